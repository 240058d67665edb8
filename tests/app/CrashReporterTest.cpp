// The crash reporter writes a report with a backtrace into its folder and
// the process still ends by the signal that hit it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/main/CrashReporter.h"
#include "core/QuillThread.h"
#include "support/TempDir.h"

namespace {
std::string ReadReport(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("crash-", 0) == 0) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
    }
    return {};
}

// Runs `crash` in a child with the reporter installed; returns its wait status.
template <typename Crash>
int RunCrashingChild(const std::string& folder, Crash crash) {
    const pid_t child = fork();
    if (child == 0) {
        if (InstallCrashReporter(folder + "/", "Larkspur Portable 3.5", "3.5.0") != 0) _exit(3);
        crash();
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A real memory fault without undefined behaviour (a write through a null
// pointer would be stopped by the undefined-behaviour checker before it faults).
void WriteToInaccessiblePage() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) _exit(5);
    *static_cast<volatile int*>(page) = 1;
}

volatile bool g_never = false;

int Recurse(int depth) {
    volatile char frame[4096];
    frame[0] = char(depth);
    if (g_never) return 0;
    return Recurse(depth + 1) + frame[0];
}
}  // namespace

TEST(CrashReporter, WritesReportAndEndsBySignal) {
    testsupport::TempDir dir;
    const int status = RunCrashingChild(dir.Path(), WriteToInaccessiblePage);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string report = ReadReport(dir.Path());
    EXPECT_NE(report.find("Crash report of Larkspur Portable 3.5"), std::string::npos);
    EXPECT_NE(report.find("Version: 3.5.0"), std::string::npos);
    EXPECT_NE(report.find("Signal: 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);
}

TEST(CrashReporter, StackOverflowOnAWorkerIsReported) {
    testsupport::TempDir dir;
    const int status = RunCrashingChild(dir.Path(), [] {
        struct Overflow : IExecutable {
            void Run() override { Recurse(0); }
            void Stop() override {}
        } body;
        CQuillThread thread;
        thread.Start(&body);
        thread.Wait(10000);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(ReadReport(dir.Path()).find("Backtrace:"), std::string::npos);
}

TEST(CrashReporter, AbortIsReported) {
    testsupport::TempDir dir;
    const int status = RunCrashingChild(dir.Path(), [] { abort(); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_NE(ReadReport(dir.Path()).find("(SIGABRT)"), std::string::npos);
}

TEST(CrashReporter, UnusableFolderIsHarmless) {
    EXPECT_NE(InstallCrashReporter("", "x", "1"), 0);
}
