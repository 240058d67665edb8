/*
 * Maps times to the per-day CSV files of a log folder, where month folders such as "2026-December"
 * hold day files such as "Dec-13-26.csv". It appends lines to those files, lists months and files
 * sorted by date, reads a file back as semicolon-split rows, and deletes paths. All dates use
 * local time. Sorting depends on DateKey parsing the same names LogDayOf produces; names it cannot
 * parse are sorted after the dated ones.
 */
#include "netstat/LogFiles.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

std::tm LocalTime(int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

std::string TwoDigits(int value) {
    char text[8];
    // value % 100 keeps two digits: the year 2026 has tm_year 126, which gives "26".
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// Month number 0-11 of a full or three-letter English name; -1 when none.
int MonthOf(const std::string& name, bool abbreviated) {
    for (int month = 0; month < 12; ++month) {
        const std::string full = kMonthNames[month];
        // Abbreviations are compared with the first three letters of the full name, so "Dec"
        // matches December; the comparison is case-sensitive.
        if (name == (abbreviated ? full.substr(0, 3) : full)) return month;
    }
    return -1;
}

// Sort key of "2026-December" or "Dec-13-26.csv"; -1 when the name is not one.
long DateKey(const std::string& name, bool isDay) {
    int year = 0, day = 0, month = -1;
    char monthName[16] = {};
    if (isDay) {
        if (std::sscanf(name.c_str(), "%3[A-Za-z]-%d-%d.csv", monthName, &day, &year) != 3) return -1;
        month = MonthOf(monthName, true);
    } else {
        if (std::sscanf(name.c_str(), "%d-%15[A-Za-z]", &year, monthName) != 2) return -1;
        month = MonthOf(monthName, false);
    }
    // The key is (year*100 + month)*100 + day, with month 0-11. "Dec-13-26.csv" gives
    // (26*100+11)*100+13 = 261113, and the folder "2026-December" has day 0, giving 20261100.
    return month < 0 ? -1 : (year * 100L + month) * 100L + day;
}

template <typename Item, typename Name>
void SortByDate(std::vector<Item>& items, bool isDay, Name name) {
    // When keys tie, the names themselves decide, which gives std::sort a strict order.
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        long keyA = DateKey(name(a), isDay), keyB = DateKey(name(b), isDay);
        // Undated names after the dated ones.
        return std::make_tuple(keyA < 0, keyA, name(a)) < std::make_tuple(keyB < 0, keyB, name(b));
    });
}

}  // namespace

CLogDay LogDayOf(int64_t time) {
    const std::tm parts = LocalTime(time);
    const std::string month = kMonthNames[parts.tm_mon];
    // The folder name carries the full year (tm_year + 1900), while the file name carries only its
    // last two digits.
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

bool AppendLogLine(const std::string& logFolder, const CLogDay& day, const std::string& line) {
    const std::string file = LogDayPath(logFolder, day);
    std::FILE* out = std::fopen(file.c_str(), "a");
    if (!out) {
        // First line of a month, or the folder was deleted meanwhile.
        std::error_code error;
        // Errors from create_directories are ignored; the second fopen alone decides the result.
        fs::create_directories(fs::path(file).parent_path(), error);
        out = std::fopen(file.c_str(), "a");
        if (!out) return false;
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    // fclose runs even after a short write, and either failure returns false.
    return std::fclose(out) == 0 && written;
}

std::vector<CLogMonth> ListLogMonths(const std::string& logFolder) {
    std::vector<CLogMonth> months;
    std::error_code error;
    // With the error_code overloads, a failure ends the iteration instead of throwing, so a
    // missing log folder gives an empty list.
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

std::vector<std::vector<std::string>> ReadLogFile(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // Dropping a trailing carriage return makes files with CRLF line ends read the same as LF
        // ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> parts;
        size_t start = 0;
        while (start <= line.size()) {
            size_t end = line.find(';', start);
            if (end == std::string::npos) end = line.size();
            // Empty fields are dropped: the trailing ";" after each field adds nothing, ";;" moves
            // later fields left, and a line of only semicolons gives no row.
            if (end > start) parts.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        if (!parts.empty()) rows.push_back(std::move(parts));
    }
    return rows;
}

bool DeleteLogPath(const std::string& path) {
    std::error_code error;
    // remove_all reports failure as uintmax_t(-1); a path that does not exist removes 0 entries
    // and still counts as success.
    return fs::remove_all(path, error) != static_cast<std::uintmax_t>(-1) && !error;
}
