// The real polkit path, once: the helper installed as a package installs it
// (its component of the install rules, the policy among it), a system bus
// and polkitd of the test's own inside its private mount namespace, a rules
// file that allows the user "nobody" the raw-icmp class and refuses the
// end-processes class, and the window's start of a helper run as nobody
// through the real, setuid pkexec.
#include <gtest/gtest.h>

#include <pwd.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/privileged/HelperConnection.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kRules = R"(// Test rules: nobody may start the raw-icmp helper, never the end-processes one.
polkit.addRule(function(action, subject) {
    polkit.log("larkspur test rules: " + action.id + " for " + subject.user);
    if (subject.user != "nobody") return polkit.Result.NOT_HANDLED;
    if (action.id == "org.larkspur.helper.raw-icmp") return polkit.Result.YES;
    if (action.id == "org.larkspur.helper.end-processes") return polkit.Result.NO;
    return polkit.Result.NOT_HANDLED;
});
)";

bool Mount(const std::string& source, const std::string& target, const char* type, unsigned long flags) {
    if (mount(source.c_str(), target.c_str(), type, flags, nullptr) == 0) return true;
    ADD_FAILURE() << "mount " << source << " on " << target << ": " << std::strerror(errno);
    return false;
}

// Polls `ready` until it holds or the deadline passes.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polled up to the deadline
    }
    return true;
}

// As nobody: starts the class's helper through pkexec exactly as the window
// does and, once it runs, asks it one probe of loopback. Exit status 0 when
// what happened is what `allowed` says should, else the step that differed.
int StartAsNobody(platform::PrivilegedClass value, bool allowed, uid_t uid, gid_t gid) {
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) return 10;
    platform::PrivilegedResult started;
    auto helper = platform::CHelperConnection::Start(value, INSTALLED_HELPER, started);
    std::fprintf(stderr, "start %s: %d %s\n", platform::InfoOf(value).name, started.error, started.message.c_str());
    if (!allowed) return !helper && started.error == EACCES ? 0 : 11;
    if (!helper) return 12;
    platform::ProbeRequest probe;
    probe.destination = CIpAddress::FromText("127.0.0.1");
    platform::ProbeOutcome outcome;
    const platform::PrivilegedResult answered = platform::CallProbe(*helper, probe, outcome);
    std::fprintf(stderr, "probe: %d %s, outcome %d\n", answered.error, answered.message.c_str(), int(outcome.result));
    return answered.Ok() && outcome.result == platform::ProbeResult::kReply ? 0 : 13;
}

TEST(HelperPolkit, RealPkexecStartsTheInstalledHelperOnlyForAClassTheRulesAllow) {
    REQUIRE_PRIVATE_NETNS();
    if (geteuid() != 0) GTEST_SKIP() << "setuid pkexec and polkitd need real root";
    ASSERT_EQ(access(platform::kPkexecPath, X_OK), 0) << "scripts/setup.sh installs pkexec";
    // getpwnam's answer lives in one static buffer: copied at once.
    const passwd* entry = getpwnam("nobody");
    ASSERT_TRUE(entry);
    const uid_t nobodyUid = entry->pw_uid;
    const gid_t nobodyGid = entry->pw_gid;
    entry = getpwnam("polkitd");
    ASSERT_TRUE(entry);
    const uid_t polkitdUid = entry->pw_uid;
    testsupport::TempDir dir;
    chmod(dir.Path().c_str(), 0755);

    // The helper's install component into a staging folder, then over the prefix.
    const auto install = testsupport::RunCommand(
        {"env", "DESTDIR=" + dir.File("stage"), "cmake", "--install", BUILD_DIR, "--component", "helper"});
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const std::string staged = dir.File("stage") + INSTALL_PREFIX;
    ASSERT_EQ(access((dir.File("stage") + INSTALLED_HELPER).c_str(), X_OK), 0) << install.output;
    ASSERT_TRUE(Mount(staged, INSTALL_PREFIX, nullptr, MS_BIND));

    // polkit reads actions from /usr/share only: the system's and ours.
    const std::string actions = dir.File("actions");
    std::filesystem::create_directory(actions);
    std::filesystem::copy("/usr/share/polkit-1/actions", actions);
    std::filesystem::copy(staged + "/share/polkit-1/actions/org.larkspur.helper.policy", actions);
    ASSERT_TRUE(Mount(actions, "/usr/share/polkit-1/actions", nullptr, MS_BIND));
    const std::string rules = dir.File("rules");
    std::filesystem::create_directory(rules);
    dir.Write("rules/50-larkspur-test.rules", kRules);
    ASSERT_EQ(chown(rules.c_str(), polkitdUid, 0), 0);
    ASSERT_EQ(chown((rules + "/50-larkspur-test.rules").c_str(), polkitdUid, 0), 0);
    ASSERT_TRUE(Mount(rules, "/etc/polkit-1/rules.d", nullptr, MS_BIND));
    // A /run of our own: the bus socket, nothing of the machine's services.
    ASSERT_TRUE(Mount("tmpfs", "/run", "tmpfs", 0));
    mkdir("/run/dbus", 0755);

    const pid_t bus = testsupport::StartProcess({"dbus-daemon", "--system", "--nofork", "--nopidfile"});
    ASSERT_GT(bus, 0);
    EXPECT_TRUE(WaitUntil([] { return access("/run/dbus/system_bus_socket", F_OK) == 0; }));
    const pid_t authority = testsupport::StartProcess({"/usr/lib/polkit-1/polkitd", "--no-debug"});
    ASSERT_GT(authority, 0);
    EXPECT_TRUE(WaitUntil([] {
        const auto owner = testsupport::RunCommand({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                                    "string:org.freedesktop.PolicyKit1"});
        return owner.output.find("boolean true") != std::string::npos;
    })) << "polkitd did not take its name on the bus";

    const struct {
        platform::PrivilegedClass value;
        bool allowed;
    } cases[] = {
        {platform::PrivilegedClass::kRawIcmp, true},
        {platform::PrivilegedClass::kEndProcesses, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(platform::InfoOf(test.value).name);
        const pid_t window = fork();
        if (window == 0) _exit(StartAsNobody(test.value, test.allowed, nobodyUid, nobodyGid));
        ASSERT_GT(window, 0);
        int status = -1;
        ASSERT_EQ(waitpid(window, &status, 0), window);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "step " << WEXITSTATUS(status) << " (11: not refused, 12: not started, 13: no answer)";
    }
    testsupport::StopProcess(authority);
    testsupport::StopProcess(bus);
}

}  // namespace
