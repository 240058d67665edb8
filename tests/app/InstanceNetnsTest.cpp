// The real program as the desktop sees it: without a display it ends with one
// line, a second start on the same data
// folder raises the running window and ends, a crashed program does not
// block the next start, and SIGTERM, SIGINT and SIGHUP run the normal
// shutdown (the settings file gets what only the shutdown writes).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "app/Version.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(60);

const char* Program() {
    const char* program = std::getenv("LARKSPUR_EXE");
    return program ? program : "";
}

// One data folder with logging on, so the test can see how far the program got.
struct DataFolder {
    testsupport::TempDir dir;
    DataFolder() {
        dir.Write("Larkspur.xml",
                  "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur><General><Country>0</Country>"
                  "<Log.Enabled>1</Log.Enabled><Log.Path>" + dir.File("larkspur.log") +
                      "</Log.Path></General></Larkspur>");
    }
    std::string Log() const { return dir.Read("larkspur.log"); }
    std::string Settings() const { return dir.Read("Larkspur.xml"); }
};

pid_t Start(const DataFolder& data) {
    setenv("LARKSPUR_DATA_DIR", data.dir.Path().c_str(), 1);
    return testsupport::StartProcess({Program()});
}

// Polls until `done` holds or the deadline passes.
template <typename Predicate>
bool WaitFor(Predicate done) {
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

bool LogHas(const DataFolder& data, const std::string& text) {
    return WaitFor([&] { return data.Log().find(text) != std::string::npos; });
}

bool WindowUp(const DataFolder& data) {
    std::string line = "CLarkspurDlg::OnInitDialog";
    line.resize(36, ' ');
    return LogHas(data, line + " Done.");
}

// The exit status once the process ended; -1 when it did not end in time.
int WaitExit(pid_t pid) {
    int status = -1;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class InstanceTest : public ::testing::Test {
protected:
    testsupport::TempDir runtime;
    void SetUp() override {
        ASSERT_STRNE(Program(), "");
        chmod(runtime.Path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
};

// Without any display: the version, a one-line hint at the command line, and
// a usage error for an unknown option, never the toolkit's abort.
TEST_F(InstanceTest, WithoutADisplayEveryStartEndsWithALine) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    DataFolder data;
    setenv("LARKSPUR_DATA_DIR", data.dir.Path().c_str(), 1);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string expected;
    };
    const Case cases[] = {
        {{"--version"}, 0, std::string("larkspur ") + kProgramVersion + "\n"},
        {{}, 1, "needs a graphical session"},
        {{"--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{"-style", "fusion", "-x"}, 2, "unknown option '-x'"},
    };
    for (const Case& test : cases) {
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(no options)");
        const testsupport::CommandResult result = testsupport::RunCommand(argv);
        EXPECT_EQ(result.exitCode, test.exitCode) << result.output;
        EXPECT_NE(result.output.find(test.expected), std::string::npos) << result.output;
        if (test.exitCode == 1) {
            EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
            EXPECT_NE(result.output.find("larkspur report"), std::string::npos) << result.output;
        }
    }
    // No window was started, so nothing was written to the data folder.
    EXPECT_EQ(data.Settings().find("MainDlg"), std::string::npos);
}

TEST_F(InstanceTest, ShutdownSignalsSaveSettings) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        DataFolder data;
        const pid_t pid = Start(data);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WindowUp(data));
        // The window placement is written only by the shutdown.
        EXPECT_EQ(data.Settings().find("MainDlg"), std::string::npos);
        kill(pid, signal);
        EXPECT_EQ(WaitExit(pid), 0);
        EXPECT_NE(data.Log().find("Signal " + std::to_string(signal) + ": shutting down."), std::string::npos);
        EXPECT_NE(data.Log().find("Save settings..."), std::string::npos);
        EXPECT_NE(data.Settings().find("MainDlg"), std::string::npos);
    }
}

TEST_F(InstanceTest, SecondStartRaisesTheFirstAndEnds) {
    DataFolder data;
    const pid_t first = Start(data);
    ASSERT_TRUE(WindowUp(data));

    const pid_t second = Start(data);
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_TRUE(LogHas(data, "Activated by a second start."));
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first program must still run";

    // Another data folder is another program.
    DataFolder other;
    const pid_t third = Start(other);
    EXPECT_TRUE(WindowUp(other));
    kill(third, SIGTERM);
    EXPECT_EQ(WaitExit(third), 0);

    kill(first, SIGTERM);
    EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(InstanceTest, CrashedProgramDoesNotBlockTheNextStart) {
    DataFolder data;
    const pid_t crashed = Start(data);
    ASSERT_TRUE(WindowUp(data));
    kill(crashed, SIGKILL);
    WaitExit(crashed);

    data.dir.Write("larkspur.log", "");
    const pid_t next = Start(data);
    EXPECT_TRUE(WindowUp(data));
    kill(next, SIGTERM);
    EXPECT_EQ(WaitExit(next), 0);
}
}  // namespace
