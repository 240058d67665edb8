/*
 * Maps times to month-folder and day-file names with fixed English month names, escapes fields
 * into lines and back, and appends, lists, reads and deletes the files. Names are parsed back into
 * a numeric date key, which both sorts listings and yields the month number for display. Writing
 * retries once after making the folders.
 */
#include "logs/LogFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>

#include "platform/file/AppendFile.h"

namespace fs = std::filesystem;

namespace {

// Fixed English names, so folder and file names and their parsing do not depend on the process
// locale.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

std::tm LocalTime(int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

// Keeps the last two digits, zero-padded: a tm_year of 126 (2026) gives "26", and a day of 5 gives
// "05".
std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// Month number 0-11 of a full or three-letter English name; -1 when none.
int MonthOf(const std::string& name, bool abbreviated) {
    // Exact, case-sensitive comparison; when abbreviated is set, only the first three letters of
    // each name are tried, so "Dec" matches but "dec" does not.
    for (int month = 0; month < 12; ++month) {
        const std::string full = kMonthNames[month];
        if (name == (abbreviated ? full.substr(0, 3) : full)) return month;
    }
    return -1;
}

// Sort key of "2026-December" or "Dec-13-26.csv"; -1 when the name is not one.
long DateKey(const std::string& name, bool isDay) {
    int year = 0, day = 0, month = -1;
    char monthName[16] = {};
    if (isDay) {
        // Day file: three letters, day, then a two-digit year; "Dec-13-26.csv" gives month 11, day
        // 13, year 26.
        if (std::sscanf(name.c_str(), "%3[A-Za-z]-%d-%d.csv", monthName, &day, &year) != 3) return -1;
        month = MonthOf(monthName, true);
    } else {
        if (std::sscanf(name.c_str(), "%d-%15[A-Za-z]", &year, monthName) != 2) return -1;
        month = MonthOf(monthName, false);
    }
    // The key packs year, month and day in decimal: "Dec-13-26.csv" gives (26*100+11)*100+13 =
    // 261113, and "2026-December" gives 20261100 with day 0. Only names of one kind are compared
    // with each other, so two-digit and four-digit years never meet.
    return month < 0 ? -1 : (year * 100L + month) * 100L + day;
}

template <typename Item, typename Name>
void SortByDate(std::vector<Item>& items, bool isDay, Name name) {
    // Keys are recomputed on every comparison; equal keys, and undated names, fall back to the
    // name itself.
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        long keyA = DateKey(name(a), isDay), keyB = DateKey(name(b), isDay);
        // Undated names after the dated ones.
        return std::make_tuple(keyA < 0, keyA, name(a)) < std::make_tuple(keyB < 0, keyB, name(b));
    });
}

}  // namespace

int LogMonthOf(const std::string& name, bool isDay) {
    const long key = DateKey(name, isDay);
    // Undoes the packing: 261113 / 100 = 2611, % 100 = 11, plus 1 gives 12; an unparsed name gives
    // 0.
    return key < 0 ? 0 : int(key / 100 % 100) + 1;
}

CLogDay LogDayOf(int64_t time) {
    const std::tm parts = LocalTime(time);
    // tm_mon is 0-11 and indexes the English names; the folder takes the full name, the file its
    // first three letters.
    const std::string month = kMonthNames[parts.tm_mon];
    return {std::to_string(parts.tm_year + 1900) + "-" + month,
            month.substr(0, 3) + "-" + TwoDigits(parts.tm_mday) + "-" + TwoDigits(parts.tm_year) + ".csv"};
}

std::string LogTimeOf(int64_t time) {
    const std::tm parts = LocalTime(time);
    return TwoDigits(parts.tm_hour) + ":" + TwoDigits(parts.tm_min) + ":" + TwoDigits(parts.tm_sec);
}

std::string LogDayPath(const std::string& logFolder, const CLogDay& day) {
    return (fs::path(logFolder) / day.folder / day.file).string();
}

// Each field is escaped and terminated by ";": {"a;b", "x"} becomes "a\;b;x;" followed by a line
// feed.
std::string FormatLogLine(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) {
        for (char c : field) {
            switch (c) {
            case '\\': line += "\\\\"; break;
            case ';': line += "\\;"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += c;
            }
        }
        line += ';';
    }
    return line + "\n";
}

std::vector<std::string> SplitLogLine(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool open = false;  // characters since the last separator
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        open = true;
        if (c == ';') {
            fields.push_back(std::move(field));
            field.clear();
            open = false;
        } else if (c == '\\' && i + 1 < line.size() && std::string_view("\\;nr").find(line[i + 1]) != std::string_view::npos) {
            // Only the four escapes are undone; a backslash before anything else, or at the very
            // end of the line, stays an ordinary character.
            const char next = line[++i];
            field += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            field += c;
        }
    }
    // "a;;b" gives {"a", "", "b"}, while "x;" gives just {"x"} because nothing follows the last
    // separator.
    if (open) fields.push_back(std::move(field));
    return fields;
}

int AppendLogLine(const std::string& logFolder, const CLogDay& day, const std::string& line) {
    const std::string file = LogDayPath(logFolder, day);
    int error = platform::AppendWholeOrNothing(file, line);
    // Only a missing path leads to folder creation and one retry; any other error is returned as
    // it is.
    if (error == ENOENT) {
        // First line of a month, or the folder was deleted meanwhile.
        std::error_code created;
        fs::create_directories(fs::path(file).parent_path(), created);
        error = platform::AppendWholeOrNothing(file, line);
    }
    return error;
}

std::vector<CLogMonth> ListLogMonths(const std::string& logFolder) {
    std::vector<CLogMonth> months;
    std::error_code error;
    // With the error_code overload, an unreadable folder yields an empty listing instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(logFolder, error)) {
        if (!entry.is_directory(error)) continue;
        CLogMonth month{entry.path().filename().string(), {}};
        for (const fs::directory_entry& file : fs::directory_iterator(entry.path(), error))
            if (file.is_regular_file(error) && file.path().extension() == ".csv")
                month.files.push_back(file.path().filename().string());
        SortByDate(month.files, true, [](const std::string& name) { return name; });
        months.push_back(std::move(month));
    }
    SortByDate(months, false, [](const CLogMonth& month) { return month.folder; });
    return months;
}

std::vector<std::vector<std::string>> ReadLogFile(const std::string& path, size_t maxLines) {
    std::deque<std::vector<std::string>> rows;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        rows.push_back(SplitLogLine(line));
        // The deque keeps a window of the last maxLines rows: with a limit of 3 and five lines,
        // rows 3 to 5 remain.
        if (maxLines && rows.size() > maxLines) rows.pop_front();
    }
    return {std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end())};
}

bool DeleteLogPath(const std::string& path) {
    std::error_code error;
    // remove_all reports failure as the all-ones count and also sets the error; either one makes
    // the result false.
    return fs::remove_all(path, error) != static_cast<std::uintmax_t>(-1) && !error;
}
