/*
 * Turns the document a report verb filled into one of four texts. FormatDocument picks the path.
 * html and txt go through a CReportWriter, one AddSection per section. csv is built here by
 * quoting every field by hand, and json with nlohmann::json. Every path first passes a table
 * through ColumnsFor, which drops the columns meant only for the other kind of output. html, txt
 * and csv all count as text, so they share one column set and json has its own.
 */
#include "app/report/ReportFormat.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "app/ReportSource.h"
#include "app/TerminalText.h"

namespace report {
namespace {

// A verb's table as the report writer reads a list.
class CTableSource : public IReportSource {
public:
    // Holds only a reference, so the table must outlive the source. In AddSection the source is a
    // temporary of the AddList call, and `kept` lives to the end of that function, so both last
    // through the call.
    explicit CTableSource(const Table& table) : m_table(table) {}

    int ColumnCount() const override { return static_cast<int>(m_table.columns.size()); }
    std::string ColumnTitle(int column) const override { return m_table.columns[column].title; }
    int ColumnWidth(int column) const override { return m_table.columns[column].width; }
    int RowCount() const override { return static_cast<int>(m_table.rows.size()); }
    std::string CellText(int row, int column) const override
    {
        const auto& cells = m_table.rows[row];
        return column < static_cast<int>(cells.size()) ? cells[column] : std::string();
    }
    bool MultiLineCells() const override { return m_table.multiLineCells; }

private:
    const Table& m_table;
};

// A section counts as a table when it has columns, even with no rows, so columns without rows
// still write a title row. A section with no columns writes its text instead.
bool HasTable(const Section& section) { return !section.table.columns.empty(); }

// The table with only the columns a format writes; the table itself when
// every column is written everywhere.
const Table& ColumnsFor(const Table& table, bool json, Table& kept)
{
    // The column marked for the other format is the one dropped. Example: columns A (everywhere),
    // B (kJsonOnly) and C (kTextOnly) with json false keep A and C. A row of only two cells then
    // gets an empty C, since index 2 is past its end.
    const Column::Shown hidden = json ? Column::Shown::kTextOnly : Column::Shown::kJsonOnly;
    bool all = true;
    for (const Column& column : table.columns)
        all = all && column.shown != hidden;
    // Returning the table itself spares the copy and leaves `kept` untouched, so callers must use
    // the returned reference.
    if (all)
        return table;
    kept = Table{};
    kept.multiLineCells = table.multiLineCells;
    std::vector<size_t> taken;
    for (size_t column = 0; column < table.columns.size(); ++column) {
        if (table.columns[column].shown == hidden)
            continue;
        taken.push_back(column);
        kept.columns.push_back(table.columns[column]);
    }
    for (const auto& cells : table.rows) {
        std::vector<std::string> row;
        for (size_t column : taken)
            row.push_back(column < cells.size() ? cells[column] : std::string());
        kept.rows.push_back(std::move(row));
    }
    return kept;
}

}  // namespace

void AddSection(CReportWriter& writer, const Section& section, bool html, bool afterEarlierPart)
{
    if (afterEarlierPart) {
        writer.AddBreak(html);
        writer.AddBreak(html);
    }
    if (!section.heading.empty())
        writer.AddHeading(section.heading, html);
    Table kept;
    if (HasTable(section))
        writer.AddList(CTableSource(ColumnsFor(section.table, false, kept)), html);
    else
        writer.AddText(section.text, html);
}

namespace {

std::string SaveReportText(const Document& document, bool html, CReportWriter::Clock clock)
{
    CReportWriter writer(std::move(clock));
    writer.SetTitle(document.title);
    writer.SetHeading(document.heading);
    // Only sections after the first get the two breaks, so the first starts right under the
    // document heading.
    for (size_t index = 0; index < document.sections.size(); ++index)
        AddSection(writer, document.sections[index], html, index > 0);
    writer.Finish(html);
    return writer.FileText(html);
}

// ---- csv ------------------------------------------------------------------

std::string CsvField(const std::string& raw)
{
    // Line breaks and tabs belong to the field; other control bytes would
    // reach the terminal that shows the file.
    const std::string text = EscapeControlBytes(raw, "\r\n\t");
    // Example: a"b, a line feed, then c gives "a""b CR LF c" inside its enclosing quotes. A CR LF
    // already in the text stays a single CR LF, because a line feed after a carriage return is
    // copied as is.
    std::string field = "\"";
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            field += "\"\"";
        } else if (c == '\n' && (at == 0 || text[at - 1] != '\r')) {
            field += "\r\n";  // line breaks inside a field are CR LF, as between records
        } else {
            field += c;
        }
    }
    return field + "\"";
}

// Writes exactly `count` fields: missing ones become an empty quoted field and any beyond `count`
// are dropped. Example: fields {x} with count 3 give "x","","" then CR LF.
std::string CsvRecord(const std::vector<std::string>& fields, size_t count)
{
    std::string record;
    for (size_t index = 0; index < count; ++index) {
        if (index > 0)
            record += ',';
        record += CsvField(index < fields.size() ? fields[index] : std::string());
    }
    return record + "\r\n";
}

std::string CsvSection(const Section& section)
{
    std::string text;
    if (!section.heading.empty())
        text += CsvRecord({section.heading}, 1);
    if (!HasTable(section)) {
        // Example: one CR LF two LF gives the records one and two. The final line feed adds no
        // empty record, because the loop stops once start reaches the end. An empty line between
        // two others becomes an empty quoted record, and empty text writes only the heading.
        size_t start = 0;
        while (start < section.text.size()) {
            size_t end = section.text.find('\n', start);
            if (end == std::string::npos)
                end = section.text.size();
            std::string line = section.text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            text += CsvRecord({line}, 1);
            start = end + 1;
        }
        return text;
    }
    Table kept;
    const Table& table = ColumnsFor(section.table, false, kept);
    const size_t count = table.columns.size();
    std::vector<std::string> titles;
    for (const Column& column : table.columns)
        titles.push_back(column.title);
    text += CsvRecord(titles, count);
    for (const auto& row : table.rows)
        text += CsvRecord(row, count);
    return text;
}

std::string Csv(const Document& document)
{
    std::string text;
    // Each record already ends in CR LF, so the extra CR LF before every later section makes the
    // empty line between sections.
    for (size_t index = 0; index < document.sections.size(); ++index) {
        if (index > 0)
            text += "\r\n";
        text += CsvSection(document.sections[index]);
    }
    return text;
}

// ---- json -----------------------------------------------------------------

nlohmann::json NumberOrText(const std::string& text)
{
    // Traces: "12 345" gives 12345 as int64. "34%" drops the sign and gives 34. "0.041" fails both
    // integer reads, which stop at the dot, and parses as a double. A value above int64 but within
    // uint64 is read unsigned. "1.2.3" stops at the second dot and stays text, as do "-" alone and
    // a lone "%".
    if (text.empty())
        return nullptr;
    std::string digits;
    const std::string_view number =
        text.size() > 1 && text.back() == '%' ? std::string_view(text).substr(0, text.size() - 1) : text;
    for (char c : number) {
        if (c == ' ')
            continue;  // digit groups are separated by blanks
        if ((c < '0' || c > '9') && c != '-' && c != '.')
            return text;  // also keeps "inf" and "nan", which JSON has no number for
        digits += c;
    }
    int64_t whole = 0;
    const char* end = digits.data() + digits.size();
    if (auto [at, error] = std::from_chars(digits.data(), end, whole); error == std::errc() && at == end)
        return whole;
    uint64_t large = 0;
    if (auto [at, error] = std::from_chars(digits.data(), end, large); error == std::errc() && at == end)
        return large;
    double real = 0;
    if (auto [at, error] = std::from_chars(digits.data(), end, real, std::chars_format::fixed);
        error == std::errc() && at == end)
        return real;
    return text;
}

nlohmann::json JsonRows(const Table& all)
{
    Table kept;
    const Table& table = ColumnsFor(all, true, kept);
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& cells : table.rows) {
        nlohmann::json row = nlohmann::json::object();
        for (size_t column = 0; column < table.columns.size(); ++column) {
            const std::string& text = column < cells.size() ? cells[column] : std::string();
            const Column& info = table.columns[column];
            // A boolean cell is true only for exactly "1". Two columns with the same key leave
            // only the later one's value in the object.
            row[info.key] = info.boolean   ? nlohmann::json(text == "1")
                             : info.numeric ? NumberOrText(text)
                                            : nlohmann::json(text);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string Json(const Document& document)
{
    // Invalid UTF-8 (a process name is bytes) becomes U+FFFD rather than an error.
    constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
    // A lone table section becomes the bare row array without title or heading; a lone text
    // section still gets the wrapping object.
    if (document.sections.size() == 1 && HasTable(document.sections.front()))
        return JsonRows(document.sections.front().table).dump(2, ' ', false, kReplace) + "\n";
    nlohmann::json sections = nlohmann::json::array();
    for (const Section& section : document.sections) {
        nlohmann::json entry = {{"heading", section.heading}};
        if (HasTable(section))
            entry["rows"] = JsonRows(section.table);
        else
            entry["text"] = section.text;
        sections.push_back(std::move(entry));
    }
    const nlohmann::json value = {
        {"title", document.title}, {"heading", document.heading}, {"sections", std::move(sections)}};
    return value.dump(2, ' ', false, kReplace) + "\n";
}

}  // namespace

std::optional<Format> ParseFormat(std::string_view word)
{
    // Matching is exact and case-sensitive, so "HTML" or "text" give nothing.
    if (word == "html")
        return Format::Html;
    if (word == "txt")
        return Format::Text;
    if (word == "csv")
        return Format::Csv;
    if (word == "json")
        return Format::Json;
    return std::nullopt;
}

std::string FormatDocument(const Document& document, Format format, CReportWriter::Clock clock)
{
    switch (format) {
    case Format::Html: return SaveReportText(document, true, std::move(clock));
    case Format::Text: return SaveReportText(document, false, std::move(clock));
    case Format::Csv: return Csv(document);
    case Format::Json: return Json(document);
    }
    // Reached only for a value outside the four enumerators, giving empty output.
    return {};
}

}  // namespace report
