#pragma once
// Hands a list control to the report writer: the shown columns in the
// header's display order with their current widths, rows in the order they
// are shown.
#include "app/ReportSource.h"
#include "controls/ExtReportCtrl.h"

class CReportListSource : public IReportSource {
public:
    explicit CReportListSource(const CExtReportCtrl& list, bool multiLine = false)
        : m_list(list), m_multiLine(multiLine) {
        for (int column : list.ColumnOrder())
            if (!list.isColumnHidden(column)) m_order.push_back(column);
    }

    int ColumnCount() const override { return int(m_order.size()); }
    std::string ColumnTitle(int column) const override {
        return m_list.ColumnTitle(m_order[column]).toStdString();
    }
    int ColumnWidth(int column) const override { return m_list.columnWidth(m_order[column]); }
    int RowCount() const override { return m_list.RowCount(); }
    std::string CellText(int row, int column) const override {
        return m_list.Text(row, m_order[column]).toStdString();
    }
    bool MultiLineCells() const override { return m_multiLine; }

private:
    const CExtReportCtrl& m_list;
    QVector<int> m_order;
    bool m_multiLine;
};
