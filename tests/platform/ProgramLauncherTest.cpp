// The launcher hands the program exactly the argument vector it was given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "core/CommandLine.h"
#include "platform/launch/ProgramLauncher.h"
#include "support/TempDir.h"

namespace {

using Words = std::vector<std::string>;

// Records of the dump file: the arguments, then the list of inherited descriptors.
Words WaitForDump(const std::string& path) {
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::FILE* in = std::fopen(path.c_str(), "rb");
    Words records;
    if (!in) return records;
    std::string record;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == 0) records.push_back(std::move(record)), record.clear();
        else record += static_cast<char>(c);
    }
    std::fclose(in);
    return records;
}

TEST(ProgramLauncher, HostileValuesReachTheChildAsOneArgumentEach) {
    testsupport::TempDir dir;
    const std::string dump = dir.File("argv");
    setenv("ARGV_DUMP_FILE", dump.c_str(), 1);
    int leaked = open("/dev/null", O_RDONLY);  // must not reach the child

    const PlaceholderValues values = {
        {"%HOSTNAME%", "\"; rm -rf / #"},
        {"%PROCESS%", "$(touch " + dir.File("pwned") + ")"},
        {"%COUNTRY%", "Côte d'Ivoire"},
        {"%REM_PORT%", "443"},
    };
    auto argv = BuildArguments("--name \"%HOSTNAME%\" %PROCESS% '%COUNTRY%' port=%REM_PORT% \"a  b\"", values);
    argv.insert(argv.begin(), ARGV_DUMP_PATH);
    auto launcher = platform::CreateProgramLauncher();
    ASSERT_TRUE(launcher->Launch(argv, false));

    auto records = WaitForDump(dump);
    close(leaked);
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(Words(records.begin() + 1, records.end() - 1),
              (Words{"--name", "\"; rm -rf / #", "$(touch " + dir.File("pwned") + ")", "Côte d'Ivoire", "port=443", "a  b"}));
    EXPECT_EQ(records.back(), "") << "inherited descriptors: " << records.back();
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
}

TEST(ProgramLauncher, UnknownProgramStartsNothing) {
    auto launcher = platform::CreateProgramLauncher();
    EXPECT_FALSE(launcher->Launch({"no-such-program-larkspur"}, false));
    EXPECT_FALSE(launcher->Launch({}, false));
    EXPECT_EQ(platform::FindExecutable("sh").empty(), false);
    EXPECT_EQ(platform::FindExecutable("/nonexistent/tool"), "");
}

TEST(ProgramLauncher, PathLookupTakesOnlyFilesOfAbsoluteFolders) {
    // A program in the current folder is never found through an empty or
    // relative PATH entry, and a folder of the program's name is no program.
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.File("bin"));
    dir.Write("bin/larkspur-tool", "#!/bin/sh\n");
    std::filesystem::permissions(dir.File("bin/larkspur-tool"), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir.File("dirs/larkspur-tool"));
    const std::string savedPath = std::getenv("PATH");
    const auto savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(dir.File("bin"));
    for (const std::string& path : std::vector<std::string>{"", ":", ".", "bin", "../bin", dir.File("dirs")}) {
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(platform::FindExecutable("larkspur-tool"), "") << "PATH=" << path;
    }
    setenv("PATH", (dir.File("dirs") + ":" + dir.File("bin")).c_str(), 1);
    EXPECT_EQ(platform::FindExecutable("larkspur-tool"), dir.File("bin") + "/larkspur-tool");
    std::filesystem::current_path(savedFolder);
    setenv("PATH", savedPath.c_str(), 1);
}

TEST(ProgramLauncher, TerminalCommandWrapsTheArguments) {
    testsupport::TempDir dir;
    // A fake emulator on a private PATH: the first known name found is used.
    dir.Write("xterm", "#!/bin/sh\n");
    std::filesystem::permissions(dir.File("xterm"), std::filesystem::perms::owner_all);
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", dir.Path().c_str(), 1);
    unsetenv("TERMINAL");
    auto command = platform::TerminalCommand({"prog", "a b"});
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(command, (Words{"xterm", "-e", "prog", "a b"}));
}

// The children of the calling thread, zombies included, as the kernel lists them.
std::set<pid_t> ChildrenOfThisThread() {
    std::ifstream in("/proc/self/task/" + std::to_string(gettid()) + "/children");
    std::set<pid_t> children;
    for (pid_t pid; in >> pid;) children.insert(pid);
    return children;
}

// Started programs end as they like: one that has ended is reaped (no
// zombie stays), also when the launcher that started it has gone, which
// does not wait for it.
TEST(ProgramLauncher, EndedProgramsAreReapedAndRunningOnesNeverWaitedFor) {
    const std::set<pid_t> before = ChildrenOfThisThread();
    testsupport::TempDir dir;
    const std::string dump = dir.File("argv");
    setenv("ARGV_DUMP_FILE", dump.c_str(), 1);
    auto launcher = platform::CreateProgramLauncher();
    ASSERT_TRUE(launcher->Launch({ARGV_DUMP_PATH}, false));
    ASSERT_FALSE(WaitForDump(dump).empty());
    const auto reaped = [&before] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ChildrenOfThisThread() != before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return ChildrenOfThisThread() == before;
    };
    EXPECT_TRUE(reaped());

    ASSERT_TRUE(launcher->Launch({"sleep", "600"}, false));
    std::vector<pid_t> started;
    for (pid_t pid : ChildrenOfThisThread())
        if (!before.count(pid)) started.push_back(pid);
    ASSERT_EQ(started.size(), 1u);
    launcher.reset();  // returns at once: the program is not waited for
    EXPECT_EQ(kill(started[0], SIGKILL), 0);
    EXPECT_TRUE(reaped());
}

}  // namespace
