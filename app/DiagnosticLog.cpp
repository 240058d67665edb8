#include "app/DiagnosticLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Process-wide state. The mutex keeps lines whole should a worker thread log
// while the user-interface thread does.
std::mutex g_logMutex;
bool g_logEnabled = false;
std::string g_logPath;

}  // namespace

void ConfigureLog(const std::string& path, bool enabled)
{
    std::lock_guard lock(g_logMutex);
    g_logPath = path;
    g_logEnabled = enabled && !path.empty();
    if (!g_logEnabled)
        return;
    // Truncate once so the log holds this run only.
    if (FILE* file = std::fopen(g_logPath.c_str(), "w+"))
        std::fclose(file);
}

void Log(const char* function, const char* format, ...)
{
    std::lock_guard lock(g_logMutex);
    if (!g_logEnabled)
        return;
    FILE* file = std::fopen(g_logPath.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%-36s ", function ? function : "");
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}
