#pragma once
// CReportWriter: builds the "Save Report" file of a page.
//
// A page sets the title (and a heading when it has one), then either calls
// SaveList for its one list, or appends parts with AddList, AddBreak,
// AddHeading and AddText and ends with Finish and WriteReport.
//
// HTML or plain text: IsHtmlPath decides from the file name. An HTML report
// is a fixed page around the parts; any other name gets plain text: the
// heading on its own line and each list as a tab-separated table (a title
// row, then one line per row), ready for a spreadsheet.
//
// Every text handed in (title, heading, column titles, cells, AddText) is
// plain UTF-8 text. It is escaped for HTML here: host names come from reverse
// DNS answers and whois answers from remote servers, so a cell must never be
// able to add markup or script to the page. A line feed in a heading or in a
// text becomes a line break of the page.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "app/ReportSource.h"

class CReportWriter {
public:
    // Source of the time stamp written into the page; the current time when
    // none is given.
    using Clock = std::function<std::time_t()>;

    explicit CReportWriter(Clock clock = {});

    // True when the file name's extension, regardless of case, is "htm" or
    // "html". A name without a dot counts as a text file.
    static bool IsHtmlPath(const std::string& path);

    void SetTitle(const std::string& title) { m_title = title; }
    void SetHeading(const std::string& heading) { m_heading = heading; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetHeading() const { return m_heading; }
    // The finished file text (after Finish or SaveList), line ends as "\n".
    const std::string& GetOutput() const { return m_output; }

    void AddList(const IReportSource& list, bool html);
    void AddHeading(const std::string& text, bool html);
    void AddBreak(bool html);
    void AddText(const std::string& text, bool html);
    void Finish(bool html);

    // Builds the report of one list and writes it to path; WriteReport's result.
    int SaveList(const IReportSource& list, const std::string& path);
    // Writes the output text to path, replacing the file atomically; line feeds
    // are written as carriage return + line feed. Returns 0, or -1 when the file
    // cannot be written (GetLastErrorCode then holds the system's error code).
    int WriteReport(const std::string& path);
    // The bytes WriteReport writes for an HTML (true) or plain-text report:
    // line feeds as carriage return + line feed, and for HTML holding
    // characters outside ASCII a UTF-8 byte-order mark in front.
    std::string FileText(bool html) const;
    uint32_t GetLastErrorCode() const { return m_lastError; }

    // The page's time stamp in the loaded language's format (local time), e.g.
    // "Thursday, October 18, 2012 at 19:23:49"; English without a language.
    static std::string FormatTimeStamp(std::time_t when);

private:
    // The heading (when there is one) followed by parts, inside the page for HTML.
    std::string Document(const std::string& parts, bool html) const;
    std::string Page(const std::string& content) const;

    Clock m_clock;
    std::string m_title;
    std::string m_heading;
    std::string m_output;
    std::string m_body;
    uint32_t m_lastError = 0;
};
