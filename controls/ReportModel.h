#pragma once
// Table model behind CExtReportCtrl. A list of tens of thousands of rows
// costs one small record per row and no widget; a row carries its cell texts,
// an optional raw sort value per cell, optional per-cell icons, its own text
// and background colours and a bold flag.
//
// Rows are kept in blocks (CBlockRows), so inserting or removing a row
// anywhere in a long list moves only its block's neighbours. A row may carry
// a key (a pointer-sized value, such as the record it shows); FindRow gives
// the row of a key without walking the list.
//
// Sorting orders by the raw value when a cell has one (numbers, addresses,
// times) and by the text otherwise; it reorders the rows in place and keeps
// persistent indexes (selection, current row) on their rows. The model
// remembers the last sort: InsertRowInOrder puts a row where that sort
// wants it, and KeepSorted sorts again once a cell of the sort column changed.
#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "controls/BlockRows.h"
#include "controls/ListColumn.h"

class CReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Column = CListColumn;

    explicit CReportModel(QObject* parent = nullptr);

    void SetColumns(const QVector<Column>& columns);
    const QVector<Column>& Columns() const { return m_columns; }
    void SetColumnTitle(int column, const QString& title);

    // Appends a row; returns its index.
    int AppendRow(const QStringList& texts);
    // Inserts a row right after `after` (-1: at the top); returns its index.
    // `sortValues` gives the raw sort value of each column (invalid: its text).
    int InsertRowAfter(int after, const QStringList& texts, const QVector<QVariant>& sortValues = {});
    // Inserts a row at its place in the last sort, or right after `after`
    // when the list is not sorted; returns its index.
    int InsertRowInOrder(int after, const QStringList& texts, const QVector<QVariant>& sortValues = {});
    // Sorts again by the last sort when a cell of its column changed since.
    void KeepSorted();
    // The column of the last sort, or -1.
    int SortColumn() const { return m_sortColumn; }
    // Replaces the texts and sort values of every column of a row at once.
    void SetRowContent(int row, const QStringList& texts, const QVector<QVariant>& sortValues = {});
    void RemoveRow(int row);
    void Clear();

    // Row keys: at most one row per key; 0 means none.
    void SetRowKey(int row, quintptr key);
    quintptr RowKey(int row) const;
    // The row carrying the key, or -1.
    int FindRow(quintptr key) const;

    int RowCount() const { return m_rows.Count(); }
    int ColumnCount() const { return int(m_columns.size()); }
    QString Text(int row, int column) const;
    QStringList RowTexts(int row) const;
    void SetText(int row, int column, const QString& text);
    // Raw value the column sorts by (number, byte string ...); text when unset.
    void SetSortValue(int row, int column, const QVariant& value);
    void SetIcon(int row, int column, const QIcon& icon);
    void SetRowTextColor(int row, std::optional<QColor> color);
    void SetRowBackColor(int row, std::optional<QColor> color);
    void SetRowBold(int row, bool bold);
    // Text colour, background and bold of a row at once (one change signal).
    void SetRowStyle(int row, std::optional<QColor> textColor, std::optional<QColor> backColor, bool bold);
    void SetRowData(int row, const QVariant& data);
    QVariant RowData(int row) const;

    // Alternating row backgrounds: colour 1 for rows 0, 2, ..., colour 2 for odd rows.
    void SetGridColors(bool enabled, const QColor& color1, const QColor& color2);
    bool GridEnabled() const { return m_gridEnabled; }
    // The background a row is painted with when not selected (invalid: the view's own).
    QColor RowBackground(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    struct Cell {
        QString text;
        QVariant sortValue;
        QIcon icon;
    };
    struct Row {
        QVector<Cell> cells;
        std::optional<QColor> textColor;
        std::optional<QColor> backColor;
        bool bold = false;
        QVariant data;
        quintptr key = 0;
    };
    using Rows = CBlockRows<Row>;

    Row MakeRow(const QStringList& texts, const QVector<QVariant>& sortValues) const;
    static void FillCells(Row& row, const QStringList& texts, const QVector<QVariant>& sortValues);
    Row* RowAt(int row) const { return m_rows.At(row); }
    Cell* CellAt(int row, int column);
    void EmitRowChanged(int row);
    // True when `left` goes before `right` in the last sort.
    bool SortsBefore(const Cell& left, const Cell& right) const;
    void NoteChangedCell(int column);

    QVector<Column> m_columns;
    Rows m_rows;
    std::unordered_map<quintptr, Rows::Node*> m_keys;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_sortBroken = false;  // a cell of the sort column changed since the last sort
    bool m_gridEnabled = true;
    QColor m_gridColor1{240, 235, 235};
    QColor m_gridColor2{255, 255, 255};
};
