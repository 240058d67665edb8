#pragma once
// The list model of a tool: one row per record of the tool's engine, keyed by
// the record's stable id. A row holds what the tool's row-text function made
// of its record (the texts every column shows, which Copy, Save Report and
// the command-line report read too), the raw value of each column (numbers,
// address bytes, times) under RawValueRole, icons and the row's style.
//
// The model keeps the engine's order (a new record goes after the one before
// it); sorting and filtering are the proxy's (CRecordProxy), so the model
// never reorders itself. Rows are kept in blocks, so a change anywhere in a
// list of tens of thousands of rows touches only a few hundred of them.
#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "controls/BlockRows.h"
#include "controls/ListColumn.h"

namespace listrole {
// The raw value a column sorts by; invalid when the column sorts by its text.
constexpr int kRawValue = Qt::UserRole + 1;
// The record id of the row (qulonglong).
constexpr int kRecordKey = Qt::UserRole + 2;
}  // namespace listrole

// How a row is drawn apart from its texts; unset colours are the list's own
// (grid or palette).
struct CRowStyle {
    std::optional<QColor> text;
    std::optional<QColor> back;
    bool bold = false;
    bool operator==(const CRowStyle&) const = default;
};

// What a row shows of one record.
struct CRecordRow {
    QStringList texts;         // one per column; missing ones are empty
    QVector<QVariant> raw;     // one per column; missing or invalid: sorts by text
    QVector<QIcon> icons;      // per column; missing or null: none
    CRowStyle style;
};

class CRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Key = uint64_t;

    explicit CRecordModel(QObject* parent = nullptr);

    void SetColumns(const QVector<CListColumn>& columns);
    const QVector<CListColumn>& Columns() const { return m_columns; }
    void SetColumnTitle(int column, const QString& title);
    int ColumnCount() const { return int(m_columns.size()); }

    int RowCount() const { return m_rows.Count(); }
    bool Contains(Key key) const { return m_keys.count(key) != 0; }
    // The row of a key, or -1.
    int RowOf(Key key) const;
    Key KeyAt(int row) const;
    QString Text(int row, int column) const;
    QStringList Texts(int row) const;
    QVariant RawValue(int row, int column) const;

    // Adds the record's row right after the row of `after` (none or unknown:
    // at the top), or replaces the row the key has; returns its row.
    int Insert(Key key, std::optional<Key> after, CRecordRow row);
    // Adds rows in their order right after the row of `after` (none or
    // unknown: at the top) in one insertion; a key that has a row already
    // has it replaced where it is.
    void InsertRun(std::optional<Key> after, std::vector<std::pair<Key, CRecordRow>> rows);
    // Adds rows at the end in one insertion.
    void Append(std::vector<std::pair<Key, CRecordRow>> rows);
    // Replaces texts, raw values and style of the key's row; false when the key has none.
    bool Update(Key key, CRecordRow row);
    // One cell (text and raw value) of the key's row.
    void SetCell(Key key, int column, const QString& text, const QVariant& raw);
    void SetStyle(Key key, const CRowStyle& style);
    void SetIcon(Key key, int column, const QIcon& icon);
    void Remove(Key key);
    void Clear();
    // Lets `change` rewrite the texts and raw values of every row (e.g. a
    // column of counters after each pass); one change signal for them all,
    // so a proxy sorts again once, not row by row.
    void UpdateAll(const std::function<void(Key key, CRecordRow& row)>& change);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        Key key = 0;
        CRecordRow content;
    };
    using Rows = CBlockRows<Row>;

    Rows::Node* NodeOf(Key key) const;
    void EmitRowChanged(int row, const QList<int>& roles);

    QVector<CListColumn> m_columns;
    Rows m_rows;
    std::unordered_map<Key, Rows::Node*> m_keys;
};
