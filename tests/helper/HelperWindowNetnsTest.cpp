// The connections page run as an unprivileged user ("nobody", with a data
// folder it owns) inside the namespace harness, with a pkexec stand-in
// mounted over /usr/bin/pkexec in a mount namespace of its own (the window
// starts pkexec by that path only): one that starts a copy of the helper
// carrying the rights (file capabilities stand in for pkexec's setuid root),
// one that refuses as pkexec does when the user dismisses the authentication
// (exit 126).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "LoopbackSockets.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

class HelperWindowNetns : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        const passwd* nobody = getpwnam("nobody");
        ASSERT_TRUE(nobody);
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        chmod(m_dir.Path().c_str(), 0755);

        const std::string helperCopy = m_dir.File("larkspur-helper-with-rights");
        ASSERT_EQ(testsupport::RunCommand({"cp", HELPER_PATH, helperCopy}).exitCode, 0);
        const auto setcap = testsupport::RunCommand({"setcap", "cap_net_admin,cap_kill,cap_net_raw+ep", helperCopy});
        ASSERT_EQ(setcap.exitCode, 0) << setcap.output;

        // The stand-in checks that the window asked for the helper, then runs
        // the copy with rights in its place.
        Script("grant/pkexec", "case \"$1\" in */larkspur-helper) ;; *) exit 127 ;; esac\nshift\nexec " +
                                   helperCopy + " \"$@\"");
        Script("refuse/pkexec", "exit 126");
        Script("onpath/pkexec", "exit 126");  // were it found on PATH, every grant would be refused

        mkdir(m_dir.File("data").c_str(), 0700);
        m_dir.Write("data/Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        for (const char* path : {"data", "data/Larkspur.xml"})
            ASSERT_EQ(chown(m_dir.File(path).c_str(), m_uid, m_gid), 0);
    }

    void Script(const std::string& name, const std::string& body) {
        mkdir(m_dir.File(name.substr(0, name.find('/'))).c_str(), 0755);
        m_dir.Write(name, "#!/bin/sh\n" + body + "\n");
        chmod(m_dir.File(name).c_str(), 0755);
    }

    // The page as nobody, with the stand-in of `launcher` as /usr/bin/pkexec
    // and, first on PATH, a pkexec that must never be the one started.
    testsupport::CommandResult RunWindow(const std::string& launcher, std::vector<std::string> arguments) {
        const std::string data = m_dir.File("data");
        std::vector<std::string> command = {
            "unshare", "--mount", "sh", "-c", "mount --bind \"$0\" /usr/bin/pkexec && exec \"$@\"",
            m_dir.File(launcher + "/pkexec"),
            "setpriv", "--reuid=" + std::to_string(m_uid), "--regid=" + std::to_string(m_gid), "--clear-groups",
            "env", "-i", "PATH=" + m_dir.File("onpath") + ":/usr/bin:/bin", "HOME=" + data,
            "LARKSPUR_DATA_DIR=" + data, "QT_QPA_PLATFORM=offscreen",
            "LARKSPUR_SOURCE_DIR=" + std::string(getenv("LARKSPUR_SOURCE_DIR")), WINDOW_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return testsupport::RunCommand(command);
    }
    testsupport::CommandResult RunWindow(const std::string& launcher, const std::string& mode,
                                         const testsupport::TcpPair& pair) {
        return RunWindow(launcher, {mode, std::to_string(pair.listenPort), std::to_string(pair.clientPort)});
    }

    // Every file of the data folder still belongs to the user.
    void ExpectDataOwnedByTheUser() {
        for (const char* path : {"data", "data/Larkspur.xml"}) {
            struct stat info{};
            ASSERT_EQ(stat(m_dir.File(path).c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, m_uid) << path;
        }
    }

    testsupport::TempDir m_dir;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

TEST_F(HelperWindowNetns, CloseConnectionGoesThroughTheHelper) {
    auto pair = testsupport::MakeTcpPair(false);
    const auto run = RunWindow("grant", "close", pair);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(testsupport::ReadUntilEnd(pair.client.fd()), ECONNRESET);
    ExpectDataOwnedByTheUser();
}

TEST_F(HelperWindowNetns, TerminateProcessEndsAnotherUsersProcessThroughTheHelper) {
    const pid_t sleeper = testsupport::StartProcess({"sleep", "60"});  // root's
    ASSERT_GT(sleeper, 0);
    const auto run = RunWindow("grant", {"end", std::to_string(sleeper)});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    int status = 0;
    ASSERT_EQ(waitpid(sleeper, &status, 0), sleeper);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(HelperWindowNetns, RouteChangesGoThroughTheHelper) {
    const auto run = RunWindow("grant", {"route", "10.79.0.0"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto shown = testsupport::RunCommand({"ip", "-4", "route", "show", "10.79.0.0/16"});
    EXPECT_NE(shown.output.find("dev lo"), std::string::npos) << shown.output;
    testsupport::RunCommand({"ip", "route", "del", "10.79.0.0/16"});
    ExpectDataOwnedByTheUser();
}

TEST_F(HelperWindowNetns, ARefusedAuthenticationShowsTheRightsMessageAndNothingElse) {
    auto pair = testsupport::MakeTcpPair(false);
    const auto run = RunWindow("refuse", "refuse", pair);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The connection is untouched: data still flows both ways.
    ASSERT_EQ(write(pair.client.fd(), "x", 1), 1);
    char got = 0;
    ASSERT_EQ(read(pair.server.fd(), &got, 1), 1);
    EXPECT_EQ(got, 'x');
    ExpectDataOwnedByTheUser();
}

}  // namespace
