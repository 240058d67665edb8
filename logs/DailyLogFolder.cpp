/*
 * Wraps AppendLogLine with counters: a failed append counts the line as lost and reports it, and
 * the next successful append logs how many lines were lost since then.
 */
#include "logs/DailyLogFolder.h"

#include "app/DiagnosticLog.h"
#include "app/FileNotices.h"

CDailyLogFolder::CDailyLogFolder(std::string path, std::string owner)
    : m_path(std::move(path)), m_owner(std::move(owner)) {}

bool CDailyLogFolder::Append(const CLogDay& day, const std::string& line) {
    const int error = AppendLogLine(m_path, day, line);
    if (error) {
        ++m_lostLines;
        ++m_lostSinceLastLine;
        ReportLinesLost(LogDayPath(m_path, day), error, m_lostLines);
        return false;
    }
    ++m_writtenLines;
    // Logged once per gap, then reset.
    if (m_lostSinceLastLine) {
        Log(m_owner.c_str(), "  %llu lines lost before this one", static_cast<unsigned long long>(m_lostSinceLastLine));
        m_lostSinceLastLine = 0;
    }
    return true;
}
