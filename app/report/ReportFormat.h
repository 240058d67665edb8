#pragma once
// The four output formats of `larkspur report`, made from the document a verb
// filled:
//
//   html, txt  the bytes Save Report writes for the same content (CReportWriter:
//              the HTML page or the tab-separated text, CR LF line ends):
//              the sections in order, each its heading (AddHeading) and its
//              table (AddList) or text (AddText), two breaks between sections,
//              as the pages with several lists write them.
//   csv        RFC 4180: CR LF line ends; every field quoted, a quote inside
//              doubled, so commas, quotes and line breaks in a host or process
//              name stay inside their field. A table is its title row, then
//              its rows. A section heading is a one-field record before its
//              table, a text section one one-field record per line, and
//              sections are separated by an empty line.
//   json       UTF-8, one value:
//              - a document of one table section (every table tool): an array
//                with one object per row, keyed by the columns' stable keys;
//              - any other document: {"title": ..., "heading": ...,
//                "sections": [{"heading": ..., "rows": [...]} or
//                {"heading": ..., "text": ...}]}.
//              A numeric column's cell is a JSON number when its text is one
//              (digit groups "12 345" read as 12345, a share "34%" as 34, a
//              time "0.041" as 0.041), null when empty, and the text
//              otherwise (a service name under "Convert Port", "N/A").
//
// Texts are never escaped by a verb; each format escapes for itself. txt and
// csv write every control byte but line breaks and tabs as "\DDD"
// (app/TerminalText.h), so a whois answer or a process name printed to a
// terminal cannot drive it; html and json escape by their own rules.
#include <optional>
#include <string>
#include <string_view>

#include "app/ReportWriter.h"
#include "app/report/CommandReport.h"

namespace report {

enum class Format { Html, Text, Csv, Json };

// "html", "txt", "csv", "json"; nothing for any other word.
std::optional<Format> ParseFormat(std::string_view word);

// The document in that format. The clock gives the HTML page's time stamp.
std::string FormatDocument(const Document& document, Format format, CReportWriter::Clock clock = {});

// Adds one section to a Save Report writer as html and txt write it: after
// an earlier part two breaks, then the heading, then the table or the text.
// A page whose own list comes first adds its further sections this way, so
// its file holds what the command-line report holds.
void AddSection(CReportWriter& writer, const Section& section, bool html, bool afterEarlierPart);

}  // namespace report
