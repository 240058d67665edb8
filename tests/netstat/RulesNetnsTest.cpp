// Rules on the real connection table: real loopback connections, a rule that
// hides a port and a rule whose program writes the arguments it was given.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "../platform/LoopbackSockets.h"
#include "RulesTestSupport.h"
#include "support/Netns.h"
#include "support/TempDir.h"

namespace {

using Words = std::vector<std::string>;

// The NUL-separated records of the dump file; its last record (the child's
// inherited descriptors) is dropped.
Words WaitForArguments(const std::string& path, int milliseconds) {
    // Polls in 10 ms steps until the file exists or the time runs out.
    for (int waited = 0; waited < milliseconds && !std::filesystem::exists(path); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Words records;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // A file that never appeared gives no records.
    if (!in) return records;
    std::string record;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        // Each NUL ends a record. std::exchange stores the record and leaves it empty for the next
        // one. Bytes after the last NUL are not kept.
        if (c == 0) records.push_back(std::exchange(record, {}));
        else record += static_cast<char>(c);
    }
    std::fclose(in);
    if (!records.empty()) records.pop_back();
    return records;
}

// Ports are stored in network byte order, so the wanted ports are converted before comparing. A
// remote port of 0 finds the listener.
const CConnection* Find(const CConnectionList& list, uint16_t localPort, uint16_t remotePort) {
    for (const auto& record : list)
        if (record.localPort == htons(localPort) && record.remotePort == htons(remotePort)) return &record;
    return nullptr;
}

TEST(RulesNetns, HideAndRunTheProgramOnRealConnections) {
    // The test needs its own network namespace and stops early without one.
    REQUIRE_PRIVATE_NETNS();
    testsupport::TempDir dir;
    const std::string dump = dir.File("arguments");
    // The program run by the rule writes its arguments to this path, which WaitForArguments reads
    // below.
    setenv("ARGV_DUMP_FILE", dump.c_str(), 1);

    CQuillConnectTable& table = CQuillConnectTable::GetInstance();
    rulestest::FakeServices services;  // sound and popup have no place here
    CTableConnectionCloser closer(table);
    CProcessTerminator terminator;
    auto launcher = platform::CreateProgramLauncher();
    // The rule actions get the real closer, terminator and launcher. Only sound and notices go to
    // fakes.
    CConRuleActions actions({closer, terminator, *launcher, services.sound, services.notifier});
    rulestest::MiniView view(table, actions);
    view.fillProcess = true;
    // The table now reports its records to the view.
    table.SetListener(&view);

    auto hidden = testsupport::MakeTcpPair(false);
    auto watched = testsupport::MakeTcpPair(false);
    auto hide = std::make_unique<CConRule>();
    hide->name = "hide";
    hide->enabled = true;
    hide->actions = kActionHide;
    hide->localPortOn = true;
    // The hide rule matches on local port, which is stored in network byte order.
    hide->localPort = htons(hidden.listenPort);
    table.AddRule(std::move(hide));
    auto run = std::make_unique<CConRule>();
    run->name = "run";
    run->enabled = true;
    run->actions = kActionRunProgram;
    run->remotePortOn = true;
    // Only the client end of the watched pair has the watched listen port as its remote port. So
    // LOC_PORT becomes the client port and REM_PORT the listen port.
    run->remotePort = htons(watched.listenPort);
    run->command = ARGV_DUMP_PATH;
    // The quoted part reaches the program as one argument, with the process name put in for
    // %PROCESS%.
    run->commandParameters = "%LOC_ADDR% --ports=%LOC_PORT%,%REM_PORT% %PID% \"%PROCESS% and more\"";
    run->commandWindow = false;
    table.AddRule(std::move(run));

    // Refresh reads the connection table and applies the rules.
    table.Refresh();
    // The listener and the server end have the hidden port as their local port.
    const CConnection* listening = Find(table.GetTcpList(), hidden.listenPort, 0);
    const CConnection* server = Find(table.GetTcpList(), hidden.listenPort, hidden.clientPort);
    const CConnection* client = Find(table.GetTcpList(), hidden.clientPort, hidden.listenPort);
    ASSERT_TRUE(listening && server && client);
    EXPECT_TRUE(listening->flags & kFlagHidden);
    EXPECT_TRUE(server->flags & kFlagHidden);
    // The client end of the hidden pair has the hidden port only as its remote port, so it stays
    // shown.
    EXPECT_TRUE(client->flags & kFlagShown);

    CProcessInfo self(getpid());
    self.Fill(false);
    // The first record is the program path itself. The pid is this test's own, because both socket
    // ends live in this process.
    EXPECT_EQ(WaitForArguments(dump, 5000),
              (Words{ARGV_DUMP_PATH, "127.0.0.1", "--ports=" + std::to_string(watched.clientPort) + "," +
                                                     std::to_string(watched.listenPort),
                     std::to_string(getpid()), self.Name() + " and more"}));

    // A state change does not run the program again.
    std::filesystem::remove(dump);
    // After the half close the client end moves to FIN_WAIT2. The rule still matches it, but it is
    // not new.
    testsupport::HalfClose(watched);
    table.Refresh();
    const CConnection* watchedClient = Find(table.GetTcpList(), watched.clientPort, watched.listenPort);
    ASSERT_NE(watchedClient, nullptr);
    EXPECT_EQ(watchedClient->state, kStateFinWait2);
    EXPECT_TRUE(WaitForArguments(dump, 500).empty());

    // The table is a singleton, so its rules and listener are cleared for later tests.
    table.RemoveAllRules();
    table.SetListener(nullptr);
}

}  // namespace
