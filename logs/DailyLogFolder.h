#pragma once
// One log folder of daily files as its writer sees it: appends a line to the
// file of its day, counts what was written and what was lost, and tells the
// user about the first loss for a file and cause (FileNotices.h). A lost line
// is dropped; the diagnostic log notes how many were lost before the next
// one that made it.
#include <atomic>
#include <cstdint>
#include <string>

#include "logs/LogFiles.h"

class CDailyLogFolder {
public:
    // `owner` names the writer in the diagnostic log.
    CDailyLogFolder(std::string path, std::string owner);

    const std::string& GetPath() const { return m_path; }
    // Appends `line` (FormatLogLine) to the day's file, making the folders it
    // needs; false when the line was lost. One writing thread at a time.
    bool Append(const CLogDay& day, const std::string& line);

    uint64_t GetLostLines() const { return m_lostLines; }
    uint64_t GetWrittenLines() const { return m_writtenLines; }

private:
    std::string m_path;
    std::string m_owner;
    std::atomic<uint64_t> m_lostLines{0};
    std::atomic<uint64_t> m_writtenLines{0};
    uint64_t m_lostSinceLastLine = 0;
};
