#pragma once
// What the user must hear about the program's own files, gathered where it
// happens and shown by the window (app/ui/FileNoticeBox): a damaged file that
// was kept aside, a save that failed, log lines that could not be written.
//
// Each cause is reported once per run: a save that keeps failing for the same
// reason on the same file gives one notice (and one diagnostic-log line), a
// new reason or another file gives another. Thread-safe: the log writers
// report from their threads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class FileNoticeKind {
    kKeptAside,   // `file` could not be read; its bytes are now in `copy`
    kSaveFailed,  // `file` could not be written (`error`); the changes live in memory only
    kLinesLost,   // `count` lines for `file` could not be written (`error`)
};

struct CFileNotice {
    FileNoticeKind kind = FileNoticeKind::kSaveFailed;
    std::string file;
    std::string copy;
    int error = 0;
    uint64_t count = 0;
};

// A damaged file moved aside; always reported (each happens once).
void ReportKeptAside(const std::string& file, const std::string& copy);
// A failed save; reported the first time this file fails with this error.
// Returns whether this call reported it.
bool ReportSaveFailed(const std::string& file, int error);
// Lost log lines; the first loss for this file and error is reported.
bool ReportLinesLost(const std::string& file, int error, uint64_t count);

// The notices not yet shown, oldest first; empties the list.
std::vector<CFileNotice> TakeFileNotices();
// Called (on the reporting thread) whenever a notice is added, so a window
// can show it; empty to stop. Set by the window, cleared when it goes.
void SetFileNoticeListener(std::function<void()> listener);
// Forgets every notice and reported cause (tests).
void ResetFileNotices();
