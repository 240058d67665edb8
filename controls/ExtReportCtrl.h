#pragma once
// The program's list control: a flat, sortable, multi-column list. A tool's
// list shows its CRecordModel through a CRecordProxy (SetRecordModel), which
// sorts by raw values and filters; rows are then keyed by record id and every
// row index of this class is a shown row. Lists not moved to a record model
// yet use the string grid CReportModel (Model()). Rows are painted with the
// row's own colours over alternating grid colours,
// a thin line in the button-face colour at the right edge of each unselected
// cell, and the selection stays visible when the list loses the focus.
//
// With persistence on, the column widths and display order are read from the
// settings file under the list's group and keys when the keys are set, and
// written back when the list is destroyed (or SaveColumns is called).
#include <QTreeView>
#include <QString>
#include <string>

#include <functional>
#include <optional>
#include <vector>

#include "controls/RecordModel.h"
#include "controls/ReportModel.h"

class CRecordProxy;

class CExtReportCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CExtReportCtrl(QWidget* parent = nullptr);
    ~CExtReportCtrl() override;

    // The string grid of a list without a record model, else null.
    CReportModel* Model() const { return m_records ? nullptr : m_model; }

    // Shows `records` through a sorting, filtering proxy in place of the string
    // grid; columns set before keep their layout. Records owned by a widget
    // around the list become the list's own, so they outlive it.
    void SetRecordModel(CRecordModel* records);
    CRecordModel* Records() const { return m_records; }
    CRecordProxy* Proxy() const { return m_proxy; }

    // Replaces the columns (titles, default widths, alignment).
    void SetColumns(const QVector<CListColumn>& columns);
    void SetGridColors(bool enabled, const QColor& color1, const QColor& color2);

    // The shown rows and columns, whatever the model.
    int RowCount() const;
    int ColumnCount() const;
    QString ColumnTitle(int column) const;
    QString Text(int row, int column) const;
    // Every column's text of a shown row, in column order.
    QStringList RowTexts(int row) const;
    // The background a shown row is painted with when not selected: its own
    // colour, else the grid colour of its place (invalid: the view's own).
    QColor RowBackground(int row) const;

    // Record lists: the record id of a shown row, and the shown row of an id (-1: none).
    std::optional<CRecordModel::Key> KeyOfRow(int row) const;
    int RowOfKey(CRecordModel::Key key) const;
    // The record of the selection mark, and of every selected row in list order.
    std::optional<CRecordModel::Key> SelectedKey() const;
    std::vector<CRecordModel::Key> SelectedKeys() const;
    // Filters a record list's rows (an empty filter shows all); the selected
    // rows the filter lets through stay selected, the mark with them.
    void SetRowFilter(std::function<bool(const CRecordModel& model, int sourceRow)> filter);
    // Selects the shown rows of `keys` (the others are deselected) and puts
    // the mark on `mark`'s row when it is shown.
    void SelectKeys(const std::vector<CRecordModel::Key>& keys, std::optional<CRecordModel::Key> mark);

    // Turns persistence on under `group`; the keys read the stored layout at once.
    void EnablePersistence(const QString& group, const QString& widthKey, const QString& orderKey);
    void SaveColumns() const;

    // Current widths in column index order, and the column at each display position.
    QVector<int> ColumnWidths() const;
    QVector<int> ColumnOrder() const;
    void ApplyColumnOrder(const QVector<int>& order);

    // The row holding the selection mark (the current row) when that row is
    // selected, or -1: a command never acts on a row the user does not see
    // selected. When the current row is removed the list keeps no current row
    // and no selection (Qt would move the mark to a neighbour the user never
    // chose). Read it when the selection model says selectionChanged, never on
    // currentChanged alone: a mouse press moves the current row before it
    // selects.
    int SelectionMark() const;
    void SetSelectionMark(int row);
    // Selected rows in list order.
    QVector<int> SelectedRows() const;

    // The text of one column of `row`, or its shown columns in column order
    // joined by ", " when the column is -1 or not less than the number of
    // columns (a hidden column adds no empty field).
    QString CellText(int row, int column) const;
    // All selected rows, each with its shown columns joined by ", ", joined by CR LF.
    QString SelectedRowsText() const;
    // One column (or all fields, as CellText) of every selected row, in list
    // order, joined by CR LF.
    QString SelectedCellsText(int column) const;

signals:
    // A row was activated (double click or Enter).
    void rowActivated(int row);

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    CReportModel* m_model;
    CRecordModel* m_records = nullptr;
    CRecordProxy* m_proxy = nullptr;
    bool m_gridEnabled = true;
    QColor m_gridColor1{240, 235, 235};
    QColor m_gridColor2{255, 255, 255};
    bool m_persistent = false;
    std::string m_group;
    std::string m_widthKey;
    std::string m_orderKey;
};

// Puts `text` on the clipboard when it is not empty.
void CopyTextToClipboard(const QString& text);
