#pragma once
// Command-line reports: `larkspur report VERB [ARG ...] [--OPTION VALUE ...]
// [--format html|txt|csv|json] [-o FILE]`.
//
// Every tool that can save a report registers one verb per report (netstat,
// arp, routes, statistics, interfaces, adapters, dns, dns-cache, ping, trace,
// whois, http). A verb runs without a window and without Qt: it drives the
// tool's engine, fills a ReportDocument with the same rows, columns and texts
// as the tool's Save Report, and returns an exit status. Formatting (html and
// txt as Save Report writes them, csv per RFC 4180, json), option parsing,
// --help and writing the output file belong to the command-line front end,
// never to a verb.
//
// Registration is explicit (a tool library exposes a Register...ReportVerbs()
// function that the executable calls before it dispatches), because objects
// of a static library that nothing references are dropped by the linker.
//
// Settings: the front end opens the data folder's settings and rule files
// read-only before a verb runs, so a verb reads them through the usual
// settings accessors; a report run never writes a file of the data folder.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace report {

// Exit statuses of `larkspur report`.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the query or the table read failed
inline constexpr int kExitUsage = 2;   // bad verb, option or value

struct Column {
    // Where a column is written: in every format; only in the text formats
    // (html, txt, csv), where a cell may carry marks such as the "*" of a
    // persistent route; or only in json, as the typed field that stands for
    // such a mark.
    enum class Shown { kEverywhere, kTextOnly, kJsonOnly };

    std::string key;       // stable English JSON key: "local_address", "pid"
    std::string title;     // the column title Save Report writes (language text)
    bool numeric = false;  // JSON writes a cell of this column as a number
                           // (an empty cell as null)
    int width = 100;       // pixels, for the HTML table's header cells
    Shown shown = Shown::kEverywhere;
    bool boolean = false;  // JSON writes "1" as true and anything else as false
};

// One list of a report. Cells are plain UTF-8 text, never escaped or marked up.
struct Table {
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;  // rows[r][c], c < columns.size()
    bool multiLineCells = false;                 // "\n" inside a cell separates lines
};

// A part of a report: an optional heading, then a table or a block of text
// (whois answers, resolver statistics).
struct Section {
    std::string heading;
    Table table;
    std::string text;  // used when the table has no columns
};

struct Document {
    std::string title;    // report title, as the page's Save Report sets it
    std::string heading;  // optional heading line(s) below the title
    std::vector<Section> sections;
    // The exit status once the document is written: kExitFailed for a run
    // whose report is worth reading but that did not get what it asked for
    // (a ping that no reply answered, a whois answer cut off), as the
    // system's own tools end.
    int statusAfterWriting = kExitOk;
};

// An option a verb accepts besides --format, -o and --help.
struct Option {
    std::string name;       // "--count"
    std::string valueName;  // "N"; empty for a flag without a value
    std::string help;       // one line for `larkspur report VERB --help`
};

// What the front end parsed for a verb: positional arguments in order, option
// values by name ("--count" -> "4"), flags given without a value as "".
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = {}) const
    {
        const auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
};

// Runs the verb: fills `out` and returns kExitOk, or writes a one-line reason
// into `error` and returns kExitFailed (query failed) or kExitUsage (bad
// arguments). Nothing is written to the output file unless it returns kExitOk;
// the document's statusAfterWriting is then the exit status.
using RunVerb = std::function<int(const Arguments& args, Document& out, std::string& error)>;

struct Verb {
    std::string name;       // "netstat"
    std::string arguments;  // positional arguments for the usage line: "HOST"
    std::string summary;    // one line for `larkspur report --help`
    std::vector<Option> options;
    RunVerb run;
};

// Puts the table's columns into the order and widths the page stores under
// its settings group ("Columns order", "Columns width"), as the page's own
// list shows them and Save Report writes them. Nothing stored: unchanged.
// JSON-only columns, which the page does not have, stay after the others.
void ApplyStoredColumns(Table& table, const std::string& settingsGroup);

// Adds a verb (a second verb of the same name replaces the first).
void RegisterVerb(Verb verb);
// The verb of that name, or null.
const Verb* FindVerb(const std::string& name);
// Every registered verb, sorted by name.
std::vector<const Verb*> AllVerbs();

}  // namespace report
