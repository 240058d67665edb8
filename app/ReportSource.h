#pragma once
// IReportSource: what a list hands to the report writer (CReportWriter).
//
// Any list that can be saved as a report implements it: the Qt list controls
// of the pages, or an engine table in a test. The writer only reads through
// it, on the thread that builds the report, and keeps no reference after the
// call that received it.
//
//   ColumnCount()           number of columns to report
//   ColumnTitle(c)          header text of column c (UTF-8, plain text)
//   ColumnWidth(c)          current width of column c in pixels
//   RowCount()              number of rows, in the order they are shown
//   CellText(r, c)          text of row r in column c (UTF-8, plain text)
//   MultiLineCells()        true for lists whose cells hold several lines
//                           (the DNS answer lists); default false
//
// Column numbers c run over the columns in the order the user sees them
// (the header's display order), not in the order they were created: an
// implementation maps c to its logical column itself. Rows r run from 0 to
// RowCount() - 1 in display order.
//
// Every text is plain text. The writer escapes it for HTML ("<", ">", "&",
// '"'), so an implementation must never pre-escape or add markup. An empty
// title or cell is fine (written as a non-breaking space in HTML). In a
// multi-line list, "\n" (or "\r\n") inside a cell separates its lines.
#include <string>

class IReportSource {
public:
    virtual ~IReportSource() = default;

    virtual int ColumnCount() const = 0;
    virtual std::string ColumnTitle(int column) const = 0;
    virtual int ColumnWidth(int column) const = 0;

    virtual int RowCount() const = 0;
    virtual std::string CellText(int row, int column) const = 0;

    virtual bool MultiLineCells() const { return false; }
};
