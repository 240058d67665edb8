#pragma once
// The program's list control: a flat, sortable, multi-column list on a
// CReportModel. Rows are painted with the model's grid and per-row colours,
// a thin line in the button-face colour at the right edge of each unselected
// cell, and the selection stays visible when the list loses the focus.
//
// With persistence on, the column widths and display order are read from the
// settings file under the list's group and keys when the keys are set, and
// written back when the list is destroyed (or SaveColumns is called).
#include <QTreeView>
#include <QString>
#include <string>

#include "controls/ReportModel.h"

class CExtReportCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CExtReportCtrl(QWidget* parent = nullptr);
    ~CExtReportCtrl() override;

    CReportModel* Model() const { return m_model; }

    // Replaces the columns (titles, default widths, alignment).
    void SetColumns(const QVector<CReportModel::Column>& columns);
    void SetGridColors(bool enabled, const QColor& color1, const QColor& color2);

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
    bool m_persistent = false;
    std::string m_group;
    std::string m_widthKey;
    std::string m_orderKey;
};

// Puts `text` on the clipboard when it is not empty.
void CopyTextToClipboard(const QString& text);
