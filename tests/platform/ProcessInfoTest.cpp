// Process details read from /proc for processes this test starts itself.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>
#include <thread>

#include "platform/process/ProcessInfo.h"
#include "support/Process.h"

namespace {

// Waits until the child has replaced its image and the loader has mapped
// libc (the exe link changes before the libraries are mapped).
void WaitForExec(pid_t pid, const std::string& name) {
    // The loop makes at most 400 tries, 5 ms apart, or about two seconds. If the condition never
    // holds it returns anyway, and the caller's assertions then fail.
    for (int i = 0; i < 400; ++i) {
        CProcessInfo info(pid);
        info.Fill(true);
        // rfind with position 0 tests for a prefix, so versioned names such as libc.so.6 match.
        const bool libcMapped = std::any_of(info.Modules().begin(), info.Modules().end(),
                                            [](const CProcessModule& m) { return m.name.rfind("libc.so", 0) == 0; });
        if (info.Name() == name && libcMapped) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(ProcessInfo, ReadsAChildStartedByTheTest) {
    // nice execs sleep instead of forking it, so the sleeping process is this test's direct child.
    // A nice value of 12 falls in the 1 to 14 band that is classed below normal.
    pid_t child = testsupport::StartProcess({"nice", "-n", "12", "sleep", "30"});
    ASSERT_GT(child, 0);
    WaitForExec(child, "sleep");
    CProcessInfo info(child);
    info.Fill(true);
    EXPECT_EQ(info.Name(), "sleep");
    EXPECT_TRUE(info.Path().ends_with("/sleep")) << info.Path();
    // FolderOf keeps the trailing slash: appending the bare name gives back the full path.
    EXPECT_EQ(CProcessInfo::FolderOf(info.Path()) + "sleep", info.Path());
    EXPECT_EQ(info.ParentPid(), getpid());
    EXPECT_EQ(info.ThreadCount(), 1u);
    EXPECT_EQ(info.PriorityClass(), std::optional<uint32_t>(kPriorityBelowNormal));
    ASSERT_TRUE(info.CreationTime());
    // CreationTime is in seconds since the epoch, like std::time, and is allowed to differ from
    // now by five seconds.
    EXPECT_LE(std::abs(*info.CreationTime() - static_cast<int64_t>(std::time(nullptr))), 5);
    // Every mapped file once, in map order: the executable comes first.
    ASSERT_FALSE(info.Modules().empty());
    EXPECT_EQ(info.Modules().front().name, "sleep");
    auto libc = std::find_if(info.Modules().begin(), info.Modules().end(),
                             [](const CProcessModule& m) { return m.name.rfind("libc.so", 0) == 0; });
    EXPECT_NE(libc, info.Modules().end());
    // Each pair of modules is compared, so every mapped path appears only once.
    for (size_t i = 0; i < info.Modules().size(); ++i)
        for (size_t j = i + 1; j < info.Modules().size(); ++j)
            EXPECT_NE(info.Modules()[i].path, info.Modules()[j].path);

    // Terminate returns 0 on success. The wait status shows that it delivers SIGKILL, and waitpid
    // reaps the child so no zombie stays.
    EXPECT_EQ(info.Terminate(), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

// A process may name itself "" (prctl PR_SET_NAME): its status line then
// holds nothing after "Name:".
TEST(ProcessInfo, AProcessWithAnEmptyNameIsRead) {
    // The pipe makes the parent read /proc only after the child has set its empty name; without it
    // the read could see the name from before the fork.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "", 0, 0, 0);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    CProcessInfo info(child);
    // Only ParentPid is checked on the live process, which shows that an empty name does not stop
    // the rest of its status from being read.
    info.Fill(false);
    EXPECT_EQ(info.ParentPid(), getpid());
    // The name itself is checked through ParseStatus on a fixed text whose Name field holds only a
    // tab.
    std::istringstream status("Name:\t\nPPid:\t7\n");
    EXPECT_EQ(CProcessInfo::ParseStatus(status).name, "");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

// The child is reaped before it is read, so its pid no longer exists, and pid 0 has no /proc
// entry. Both leave every field empty, and Terminate on the gone pid reports ESRCH.
TEST(ProcessInfo, GoneProcessAndPidZeroLeaveFieldsEmpty) {
    pid_t child = testsupport::StartProcess({"true"});
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    for (pid_t pid : {child, pid_t{0}}) {
        CProcessInfo info(pid);
        info.Fill(true);
        EXPECT_TRUE(info.Name().empty());
        EXPECT_TRUE(info.Path().empty());
        EXPECT_TRUE(info.Modules().empty());
        EXPECT_FALSE(info.CreationTime());
    }
    EXPECT_EQ(CProcessInfo(child).Terminate(), ESRCH);
}

// For SCHED_OTHER and SCHED_BATCH, nice picks the class: 0 is normal, 1 to 14 below normal, 15 to
// 19 idle, -1 to -10 above normal and -11 or lower high. SCHED_IDLE is always idle, and FIFO or RR
// are realtime whatever the nice value.
TEST(ProcessInfo, PriorityClassesFromPolicyAndNice) {
    struct Case { int policy, nice; uint32_t expected; };
    const Case cases[] = {
        {SCHED_OTHER, 0, kPriorityNormal},     {SCHED_OTHER, 1, kPriorityBelowNormal},
        {SCHED_OTHER, 14, kPriorityBelowNormal}, {SCHED_OTHER, 15, kPriorityIdle},
        {SCHED_OTHER, 19, kPriorityIdle},      {SCHED_OTHER, -1, kPriorityAboveNormal},
        {SCHED_OTHER, -10, kPriorityAboveNormal}, {SCHED_OTHER, -11, kPriorityHigh},
        {SCHED_BATCH, 0, kPriorityNormal},     {SCHED_IDLE, 0, kPriorityIdle},
        {SCHED_FIFO, 0, kPriorityRealtime},    {SCHED_RR, -20, kPriorityRealtime},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyPriority(c.policy, c.nice), c.expected) << c.policy << " " << c.nice;
}

}  // namespace
