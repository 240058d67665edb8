#pragma once
// Daily CSV log files: one folder per month ("2026-December"), one file per
// day ("Dec-13-26.csv"), named from local time with English month names
// whatever the locale, so the names never change with the user's language.
// Used by the connection log and the ARP log: writing one line, listing the
// months and days that have files, reading a file, deleting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CLogDay {
    std::string folder;  // "%Y-%B"
    std::string file;    // "%b-%d-%y.csv"
    bool operator==(const CLogDay&) const = default;
};

// The day of `time` (seconds since 1970) in local time.
CLogDay LogDayOf(int64_t time);
// The month (1-12) a month folder ("2026-December") or day file
// ("Dec-13-26.csv") name stands for; 0 when the name is not one.
int LogMonthOf(const std::string& name, bool isDay);
// "%H:%M:%S" of `time` in local time.
std::string LogTimeOf(int64_t time);

// The day's file under `logFolder`.
std::string LogDayPath(const std::string& logFolder, const CLogDay& day);

// A line is its fields, each followed by ";", then a line feed. Inside a
// field a backslash, ";", line feed and carriage return are written as a
// backslash followed by the backslash, ";", "n" and "r", so no value (a
// process or host name) can split a field or a line. Files written before carry no such sequences and read as they did;
// a backslash before any other character is kept as it stands.
std::string FormatLogLine(const std::vector<std::string>& fields);
// The fields of one line (its line end already removed): split at every
// unescaped ";", empty fields kept, the empty rest after the final ";" dropped.
std::vector<std::string> SplitLogLine(const std::string& line);

// Appends `line` to the day's file under `logFolder`, creating the folders
// as needed, whole or not at all (platform/file/AppendFile.h). Returns 0, or
// the errno value when the line could not be written (it is then dropped).
int AppendLogLine(const std::string& logFolder, const CLogDay& day, const std::string& line);

struct CLogMonth {
    std::string folder;
    std::vector<std::string> files;  // day files, oldest first
};

// The month folders under `logFolder` with their ".csv" files, oldest first
// (names that do not parse as dates come last, by name).
std::vector<CLogMonth> ListLogMonths(const std::string& logFolder);

// The lines of the file as fields (SplitLogLine), the last `maxLines` only
// (all with 0); blank lines are skipped. Empty when the file cannot be read.
std::vector<std::vector<std::string>> ReadLogFile(const std::string& path, size_t maxLines = 0);

// Removes one day file, or one month folder with everything in it.
bool DeleteLogPath(const std::string& path);
