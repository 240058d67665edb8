/*
 * Turns lists and texts into a report file, either an HTML page or tab-separated plain text. Each
 * Add call renders its part at once into m_body through the escaping helpers below. Finish wraps
 * all of m_body, which is never emptied here, with the heading (and, for HTML, the page) into
 * m_output. SaveList instead builds m_output from a single list and ignores m_body. WriteReport
 * then turns m_output into file bytes with FileText, writes them atomically and records the error
 * code. The html flag given to the Add calls and Finish should match the path's extension, because
 * WriteReport picks the byte form from the path alone.
 */
#include "app/ReportWriter.h"
#include "platform/PathText.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/file/AtomicFile.h"
#include "app/Language.h"
#include "app/StringIds.h"
#include "app/TerminalText.h"

namespace {

constexpr const char* kVendorWebSite = "https://larkspur.example.org/";
constexpr const char* kRule = "    <hr SIZE=\"2\">\n";
constexpr const char* kHtmlSpace = "&nbsp;";
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

// A text of the loaded language; the English one when no language is loaded
// (reports written by tests and tools that never load one).
std::string LanguageText(uint32_t number, const char* english)
{
    std::string text = GetString(number);
    return text == kLanguageError ? std::string(english) : text;
}

// The first "%s" of `text` replaced by `value`, which is put in as it is and
// never read as a format.
std::string FillField(std::string text, const std::string& value)
{
    // For example, "Report: %s" with the value "50%s off" gives "Report: 50%s off": only one
    // replacement happens, so a "%s" inside the value stays as it is. A text without "%s" comes
    // back unchanged.
    if (const size_t field = text.find("%s"); field != std::string::npos)
        text.replace(field, 2, value);
    return text;
}

// One pass over the text: replacing in place would move the rest of a
// 400,000-line whois answer once per line.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to)
{
    std::string replaced;
    replaced.reserve(text.size());
    size_t start = 0;
    // Each search resumes after the previous match, so matches never overlap and replaced text is
    // never searched again: "\r\r\n" with from "\r\n" and to "\n" keeps its first "\r" and gives
    // "\r\n".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        replaced.append(text, start, at - start);
        replaced += to;
        start = at + from.size();
    }
    replaced.append(text, start, std::string::npos);
    return replaced;
}

// Texts from Qt widgets, files and the network may end lines either way.
std::string UnixLineEnds(const std::string& text)
{
    return ReplaceAll(text, "\r\n", "\n");
}

std::string EscapeHtml(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Line ends are made uniform first, so "\r\n" becomes a single "\n", while a lone "\r" passes
    // through as it is.
    for (char c : UnixLineEnds(text)) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Escaped text whose line feeds become the given line-break tag.
std::string EscapeHtmlLines(const std::string& text, std::string_view lineBreak)
{
    // Escaping comes first, so the inserted tag is never escaped itself. Each "\n" is kept after
    // the tag: "a\nb" with "<br />" gives "a<br />\nb".
    return ReplaceAll(EscapeHtml(text), "\n", std::string(lineBreak) + "\n");
}

std::string HtmlCell(const std::string& text)
{
    // Empty text becomes the non-breaking space entity, so no header cell is left without content.
    return text.empty() ? kHtmlSpace : EscapeHtml(text);
}

std::string HtmlTable(const IReportSource& list)
{
    // Multi-line lists turn a cell's line feeds into "<br />", so each line shows on its own.
    // Single-line lists keep the plain line feed, which the browser shows as a space.
    const bool multiLine = list.MultiLineCells();
    const int columns = list.ColumnCount();
    std::string table = multiLine ? "    <table cellspacing=2 cellpadding=2 border=1>\n"
                                  : "    <table cellspacing=\"2\" cellpadding=\"2\" border=\"1\">\n";
    table += "      <tr class=\"header\">\n";
    for (int column = 0; column < columns; ++column)
        table += "\t\t\t\t<td width=" + std::to_string(list.ColumnWidth(column)) + "><b>" +
                 HtmlCell(list.ColumnTitle(column)) + "</b></td>\n";
    table += "      </tr>";
    for (int row = 0, rows = list.RowCount(); row < rows; ++row) {
        table += "\t\t\t<tr>\n";
        for (int column = 0; column < columns; ++column) {
            const std::string text = list.CellText(row, column);
            const std::string cell = text.empty() ? kHtmlSpace
                                     : multiLine  ? EscapeHtmlLines(text, "<br />")
                                                  : EscapeHtml(text);
            table += "\t\t\t\t<td>" + cell + "</td>";
        }
        table += "\t\t\t</tr>\n";
    }
    table += "    </table>\n";
    // The tab indentation becomes two spaces at the very end. EscapeHtml leaves tabs alone, so
    // this also turns any tab inside a cell or title text into two spaces.
    return ReplaceAll(table, "\t", "  ");
}

// One field of a tab-separated line: tabs and line breaks would split it,
// and other control bytes (a process named "evil\e[2J") would reach the
// terminal that shows the text.
std::string PlainField(const std::string& text)
{
    std::string field = UnixLineEnds(text);
    // This runs after CRLF became LF, so "a\r\nb" becomes "a b" with one space, not two. A tab
    // becomes a space, so a field can never shift the columns after it.
    std::replace_if(field.begin(), field.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return EscapeControlBytes(field);
}

std::string PlainTable(const IReportSource& list)
{
    const int columns = list.ColumnCount();
    // Builds one line from any callable that gives the text of column c, so the title row and
    // every data row share the same joining. Two columns "Host" and "Port" give "Host\tPort\n".
    auto line = [columns](auto&& fieldText) {
        std::string text;
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                text += '\t';
            text += PlainField(fieldText(column));
        }
        return text + "\n";
    };
    std::string table = line([&](int column) { return list.ColumnTitle(column); });
    for (int row = 0, rows = list.RowCount(); row < rows; ++row)
        table += line([&](int column) { return list.CellText(row, column); });
    return table;
}

std::string PlainLines(const std::string& text)
{
    std::string lines = EscapeControlBytes(UnixLineEnds(text), "\n\t");
    // Adds the missing final line feed so the next part starts on a new line; empty text stays
    // empty and adds nothing.
    if (!lines.empty() && lines.back() != '\n')
        lines += '\n';
    return lines;
}

// A heading line (HTML: followed by a rule) or the heading's own lines (text).
std::string HeadingBlock(const std::string& text, bool html)
{
    return html ? "    " + EscapeHtmlLines(text, "<br />") + "\n" + kRule : PlainLines(text);
}

bool HasNonAscii(const std::string& text)
{
    // Tests bytes, not characters: every byte of a multi-byte UTF-8 sequence is 0x80 or above, so
    // finding one such byte is enough.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

CReportWriter::CReportWriter(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::time(nullptr); }))
{
}

bool CReportWriter::IsHtmlPath(const std::string& path)
{
    // Only the text after the last dot of the name part counts: "Report.HTML" gives true, while
    // "list.html.txt" and "notes" give false.
    const std::string name = FileNamePart(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "htm" || extension == "html";
}

void CReportWriter::AddList(const IReportSource& list, bool html)
{
    m_body += html ? HtmlTable(list) : PlainTable(list);
}

void CReportWriter::AddHeading(const std::string& text, bool html)
{
    m_body += HeadingBlock(text, html);
}

void CReportWriter::AddBreak(bool html)
{
    m_body += html ? "    <br>\n" : "\n";
}

void CReportWriter::AddText(const std::string& text, bool html)
{
    // Text lines break with "<br>" and get neither indentation nor a final line feed, so the next
    // part follows on the same source line.
    m_body += html ? EscapeHtmlLines(text, "<br>") : PlainLines(text);
}

void CReportWriter::Finish(bool html)
{
    // Rebuilds m_output from every part added so far; calling it again after more Add calls yields
    // the earlier parts plus the new ones.
    m_output = Document(m_body, html);
}

int CReportWriter::SaveList(const IReportSource& list, const std::string& path)
{
    const bool html = IsHtmlPath(path);
    // m_body plays no part here, so parts added before this call are left out of this file.
    m_output = Document(html ? HtmlTable(list) : PlainTable(list), html);
    return WriteReport(path);
}

int CReportWriter::WriteReport(const std::string& path)
{
    // The format is chosen again from this path, not from any flag given to Finish.
    // WriteFileAtomically's result is kept as the error code, and any non-zero value maps to -1.
    m_lastError = static_cast<uint32_t>(WriteFileAtomically(path, FileText(IsHtmlPath(path))));
    return m_lastError == 0 ? 0 : -1;
}

std::string CReportWriter::FileText(bool html) const
{
    // A page without a declared encoding is read as UTF-8 only with the mark.
    const std::string mark = html && HasNonAscii(m_output) ? kUtf8Bom : "";
    // The replacement covers the whole text in one pass, turning every "\n" into "\r\n". The mark
    // goes in front only for HTML holding a byte of 0x80 or above.
    return mark + ReplaceAll(m_output, "\n", "\r\n");
}

std::string CReportWriter::FormatTimeStamp(std::time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    std::ostringstream text;
    // The classic locale makes %A and %B give English day and month names whatever the process
    // locale is; only the format itself comes from the language.
    text.imbue(std::locale::classic());
    text << std::put_time(&local, LanguageText(IDS_REPORT_TIME_FORMAT, "%A, %B %d, %Y at %H:%M:%S").c_str());
    return text.str();
}

std::string CReportWriter::Document(const std::string& parts, bool html) const
{
    // The heading is put in front of the parts each time a document is built, so it never becomes
    // part of m_body.
    const std::string content = (m_heading.empty() ? std::string() : HeadingBlock(m_heading, html)) + parts;
    return html ? Page(content) : content;
}

std::string CReportWriter::Page(const std::string& content) const
{
    // The title is escaped once and used twice. The language texts are escaped before their field
    // is filled, so markup in a translation shows as text, while the already escaped title and
    // time stamp go in without being escaped a second time.
    const std::string title = EscapeHtml(m_title);
    return "<html>\n"
           "  <head>\n"
           "    <title>" + title + "</title>\n"
           "    <style type=\"text/css\">\n"
           "      BODY { font-size: 12px; color: black; font-family: Tahoma, Verdana; }\n"
           "      TABLE { border: black 1px solid; font-size: 12px; }\n"
           "      TR.header { border: deepskyblue 1px solid; background-color: lightsteelblue; }\n"
           "      TD { text-indent: 3px; }\n"
           "    </style>\n"
           "  </head>\n"
           "  <body>\n"
           "    <div><b>" + FillField(EscapeHtml(LanguageText(IDS_REPORT_TITLE_LINE, "Report: %s")), title) + "</b></div>\n"
           "    <div>" + FillField(EscapeHtml(LanguageText(IDS_REPORT_GENERATED_ON, "Generated on %s by")),
                                 EscapeHtml(FormatTimeStamp(m_clock()))) +
           " <a href=\"" + kVendorWebSite +
           "\">Larkspur</a></div>" + kRule +
           "    " + content + "\n"
           "  </body>\n"
           "</html>\n";
}
