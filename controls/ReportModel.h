#pragma once
// Table model behind CExtReportCtrl. Rows live in one vector, so a list of
// tens of thousands of rows costs one small record per row and no widget; a
// row carries its cell texts, an optional raw sort value per cell, optional
// per-cell icons, its own text and background colours and a bold flag.
//
// Sorting orders by the raw value when a cell has one (numbers, addresses,
// times) and by the text otherwise; it reorders the rows in place and keeps
// persistent indexes (selection, current row) on their rows.
#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QVariant>
#include <QVector>
#include <optional>

class CReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString title;
        int width = 80;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit CReportModel(QObject* parent = nullptr);

    void SetColumns(const QVector<Column>& columns);
    const QVector<Column>& Columns() const { return m_columns; }
    void SetColumnTitle(int column, const QString& title);

    // Appends a row; returns its index.
    int AppendRow(const QStringList& texts);
    // Inserts a row right after `after` (-1: at the top); returns its index.
    int InsertRowAfter(int after, const QStringList& texts);
    void RemoveRow(int row);
    void Clear();

    int RowCount() const { return int(m_rows.size()); }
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
    };

    Row MakeRow(const QStringList& texts) const;
    Cell* CellAt(int row, int column);
    void EmitRowChanged(int row);

    QVector<Column> m_columns;
    std::vector<Row> m_rows;
    bool m_gridEnabled = true;
    QColor m_gridColor1{240, 235, 235};
    QColor m_gridColor2{255, 255, 255};
};
