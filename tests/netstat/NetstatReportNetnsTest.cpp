// `larkspur report netstat` on the real kernel inside the private namespace,
// with no display: the JSON lists exactly the sockets `ss -tanup` lists
// (endpoints, states and pids), reads the settings and never writes them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "../platform/LoopbackSockets.h"
#include "support/Netns.h"
#include "tests/netstat/NamespaceListeners.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

using testsupport::RunCommand;

// One socket as both sides can say it; pids are compared apart, since ss
// lists every process holding a socket and the table names one of them.
using SocketKey = std::string;
using SocketMap = std::map<SocketKey, std::set<std::string>>;  // key -> pids

// Path of the program under test: LARKSPUR_PROGRAM_DIR when set, otherwise the current directory.
std::string Larkspur()
{
    const char* folder = std::getenv("LARKSPUR_PROGRAM_DIR");
    return std::string(folder ? folder : ".") + "/larkspur";
}

SocketKey Key(const std::string& protocol, const std::string& local, const std::string& localPort,
              const std::string& remote, const std::string& remotePort, const std::string& state)
{
    // Two UDP sockets on the same local address and port fall into one key, and their pids are
    // pooled in one set.
    if (protocol == "UDP")
        return "UDP " + local + " " + localPort;  // the table keeps no UDP peer or state
    // A listener's peer is left out of the key, so only address, port and state must agree between
    // the two sides.
    if (state == "LISTEN")
        return "TCP " + local + " " + localPort + " LISTEN";
    return "TCP " + local + " " + localPort + " " + remote + " " + remotePort + " " + state;
}

// "127.0.0.1:80", "[::1]:80", "127.0.0.53%lo:53", "*:*" -> address, port.
std::pair<std::string, std::string> SplitEndpoint(const std::string& text)
{
    // rfind takes the last colon, so IPv6 addresses keep their inner colons: "[::1]:80" splits
    // into "[::1]" and "80", and the brackets are then stripped to give "::1".
    const size_t colon = text.rfind(':');
    std::string address = text.substr(0, colon);
    if (!address.empty() && address.front() == '[')
        address = address.substr(1, address.size() - 2);
    if (const size_t zone = address.find('%'); zone != std::string::npos)
        address.erase(zone);
    return {address, text.substr(colon + 1)};
}

std::string StateOfSs(const std::string& state)
{
    // Maps ss's state spellings to the names the report uses; a state not in the map is returned
    // as it is.
    static const std::map<std::string, std::string> names = {
        {"ESTAB", "ESTABLISHED"}, {"LISTEN", "LISTEN"},        {"TIME-WAIT", "TIME_WAIT"},
        {"SYN-SENT", "SYN_SENT"}, {"SYN-RECV", "SYN_RCVD"},    {"FIN-WAIT-1", "FIN_WAIT1"},
        {"FIN-WAIT-2", "FIN_WAIT2"}, {"CLOSE-WAIT", "CLOSE_WAIT"}, {"CLOSING", "CLOSING"},
        {"LAST-ACK", "LAST_ACK"}};
    const auto found = names.find(state);
    return found == names.end() ? state : found->second;
}

SocketMap SocketsOfSs(const std::string& output)
{
    SocketMap sockets;
    std::istringstream lines(output);
    std::string line;
    // ss prints a header row first; it is read and dropped before the socket rows.
    std::getline(lines, line);  // the title row
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string netid, state, receiveQueue, sendQueue, local, peer, users;
        // Lines with fewer than six fields are skipped. The rest of the line, the users column, is
        // empty when no process holds the socket.
        if (!(fields >> netid >> state >> receiveQueue >> sendQueue >> local >> peer))
            continue;
        std::getline(fields, users);
        // Only bound, never listening or connected: the table leaves these out.
        if (netid == "tcp" && (state == "UNCONN" || state == "CLOSE"))
            continue;
        const auto [localAddress, localPort] = SplitEndpoint(local);
        const auto [peerAddress, peerPort] = SplitEndpoint(peer);
        auto& pids = sockets[Key(netid == "tcp" ? "TCP" : "UDP", localAddress, localPort, peerAddress, peerPort,
                                 StateOfSs(state))];
        // Collects every "pid=" in the users text, since one socket can be held by several
        // processes. For "pid=12,fd=3" the digits up to the comma give "12". An empty users text
        // leaves the set empty.
        for (size_t at = users.find("pid="); at != std::string::npos; at = users.find("pid=", at + 4))
            pids.insert(users.substr(at + 4, users.find_first_not_of("0123456789", at + 4) - at - 4));
    }
    return sockets;
}

// JSON numbers are dumped to text so that ports and pids compare with the strings parsed from ss.
std::string Text(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

SocketMap SocketsOfReport(const nlohmann::json& rows)
{
    SocketMap sockets;
    for (const auto& row : rows) {
        // Each report row adds its single pid; rows that share a key, such as UDP sockets on one
        // endpoint, pool their pids.
        auto& pids = sockets[Key(row["protocol"], row["local_address"], Text(row["local_port"]),
                                 row["remote_address"], Text(row["remote_port"]), row["state"])];
        pids.insert(Text(row["pid"]));
    }
    return sockets;
}

class NetstatReportNetnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETNS();
        // Ports as numbers, so they compare with ss -n.
        data.Write("Larkspur.xml", kSettings);
    }

    // Unsets every display variable so the program must run without a display, and points it at
    // the test's data folder, which holds kSettings.
    testsupport::CommandResult Report(std::vector<std::string> words)
    {
        std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY",
                                         "LARKSPUR_DATA_DIR=" + data.Path(), Larkspur(), "report", "netstat"};
        argv.insert(argv.end(), words.begin(), words.end());
        return RunCommand(argv);
    }

    static constexpr const char* kSettings =
        "<?xml version=\"1.0\"?>\n<Larkspur><NetStat><ConvertPort>0</ConvertPort></NetStat></Larkspur>\n";
    testsupport::TempDir data;
    testsupport::TempDir output;
};

TEST_F(NetstatReportNetnsTest, JsonListsWhatSsListsWithoutADisplay)
{
    // Every socket here belongs to this process: three TCP pairs (one connection never accepted),
    // two UDP sockets, and a TCP socket that is only bound, which SocketsOfSs drops by its state.
    auto v4 = testsupport::MakeTcpPair(false);
    auto v6 = testsupport::MakeTcpPair(true);
    auto queued = testsupport::MakeTcpPair(false, false);  // waits in the listener's queue
    auto udp4 = testsupport::MakeUdpSocket(false);
    auto udp6 = testsupport::MakeUdpSocket(true, 9);
    testsupport::Socket boundOnly(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(boundOnly.fd(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

    const std::string path = output.File("netstat.json");
    const auto run = Report({"--format", "json", "-o", path});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // All the sockets stay open across both runs, so the report and ss describe the same set.
    const auto ss = RunCommand({"ss", "-tanup"});
    ASSERT_EQ(ss.exitCode, 0) << ss.output;

    const SocketMap fromSs = SocketsOfSs(ss.output);
    const SocketMap fromReport = SocketsOfReport(nlohmann::json::parse(output.Read("netstat.json")));
    // At least, not exactly: any other socket open in the namespace shows up in both listings.
    EXPECT_GE(fromReport.size(), 11u);  // three TCP pairs of three sockets each, two UDP sockets
    std::set<SocketKey> keysOfSs, keysOfReport;
    for (const auto& [key, pids] : fromSs)
        keysOfSs.insert(key);
    for (const auto& [key, pids] : fromReport)
        keysOfReport.insert(key);
    // The key sets must match exactly. Pids are compared separately below, because the report
    // names one holder per socket while ss lists all of them.
    EXPECT_EQ(keysOfReport, keysOfSs) << ss.output << output.Read("netstat.json");

    const std::string self = std::to_string(getpid());
    for (const auto& [key, pids] : fromReport) {
        const auto seen = fromSs.find(key);
        if (seen == fromSs.end())
            continue;
        // The report gives one pid per key here. Every socket in this namespace was made by this
        // test process.
        const std::string pid = *pids.begin();
        EXPECT_EQ(pid, self) << key;
        // A connection waiting in the accept queue is in no process's files:
        // ss names none, the table names the listener's process.
        if (seen->second.empty()) {
            const std::string local = key.substr(0, key.find(' ', key.find(' ', 4) + 1));
            EXPECT_TRUE(fromSs.count(local + " LISTEN") && fromSs.at(local + " LISTEN").count(pid)) << key;
        } else {
            EXPECT_TRUE(seen->second.count(pid)) << key << " pid " << pid;
        }
    }
    // Read, never written; nothing else appears in the data folder.
    EXPECT_EQ(data.Read("Larkspur.xml"), kSettings);
    std::vector<std::string> files;
    // Lists every entry of the data folder, so any file the run wrote besides the settings would
    // break the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(data.Path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"Larkspur.xml"});
}

TEST_F(NetstatReportNetnsTest, ResolveNamesLoopbackPeersFromTheHostsFile)
{
    auto v4 = testsupport::MakeTcpPair(false);
    // --resolve with a five-second timeout; the pair's peers are loopback addresses, which resolve
    // to "localhost" from the hosts file.
    const auto run = Report({"--format", "json", "--resolve", "--timeout", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int named = 0;
    for (const auto& row : nlohmann::json::parse(run.output)) {
        if (row["state"] == "ESTABLISHED") {
            EXPECT_EQ(row["host_name"], "localhost") << row.dump();
            ++named;
        }
    }
    // Exactly two established rows: the client end and the accepted end of the one pair.
    EXPECT_EQ(named, 2);
}

// --netns NAME lists what `ip netns exec NAME ss -tanup` lists there; "all"
// lists every namespace's sockets with its label; an unknown name is a usage error.
TEST_F(NetstatReportNetnsTest, NetnsListsWhatSsListsInThatNamespace)
{
    // A name prefix and ports of its own, distinct from the "nssel-t" ones at 47301 used by the
    // table test.
    testsupport::NamespaceListeners listeners("nssel-r", 47401);
    ASSERT_TRUE(listeners.WaitReady());
    // A connection in this system's own namespace; a report on a named namespace must not list it.
    auto own = testsupport::MakeTcpPair(false);
    for (const testsupport::NamespaceListener& member : listeners.Members()) {
        // The unnamed namespace has no name to pass to --netns or to `ip netns exec`.
        if (member.name.empty())
            continue;
        const auto run = Report({"--format", "json", "--netns", member.name});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto ss = RunCommand({"ip", "netns", "exec", member.name, "ss", "-tanup"});
        ASSERT_EQ(ss.exitCode, 0) << ss.output;
        const SocketMap fromSs = SocketsOfSs(ss.output), fromReport = SocketsOfReport(nlohmann::json::parse(run.output));
        EXPECT_EQ(fromReport, fromSs) << ss.output << run.output;
        // Three keys: the listener and the two ends of its self-connection.
        EXPECT_EQ(fromReport.size(), 3u);
        // Checks the pid set of the first key in map order; all three sockets there belong to the
        // one listening process.
        EXPECT_EQ(fromReport.begin()->second, std::set<std::string>{std::to_string(member.pid)});
    }

    const auto all = Report({"--format", "json", "--netns", "all"});
    ASSERT_EQ(all.exitCode, 0) << all.output;
    std::map<std::string, std::set<std::string>> portsByLabel;
    for (const auto& row : nlohmann::json::parse(all.output))
        portsByLabel[row["namespace"]].insert(Text(row["local_port"]));
    for (const testsupport::NamespaceListener& member : listeners.Members()) {
        // The unnamed namespace has neither a name nor a container scope, so it is labelled by its
        // process as "python3 (pid)".
        const std::string label = member.name.empty() ? "python3 (" + std::to_string(member.pid) + ")" : member.name;
        EXPECT_TRUE(portsByLabel[label].count(std::to_string(member.port))) << label << " " << all.output;
    }
    EXPECT_TRUE(portsByLabel.count("This system"));

    const auto unknown = Report({"--netns", "nssel-r-none"});
    // A name that matches no namespace gives exit code 2, and the message repeats the name.
    EXPECT_EQ(unknown.exitCode, 2) << unknown.output;
    EXPECT_NE(unknown.output.find("nssel-r-none"), std::string::npos) << unknown.output;
}

TEST_F(NetstatReportNetnsTest, BadWordsAndFailuresLeaveNoFile)
{
    const std::string path = output.File("never.txt");
    // "soon" is not a number, so --timeout is refused with exit code 2 and the message names the
    // option.
    auto run = Report({"--timeout", "soon", "-o", path});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("--timeout"), std::string::npos);
    run = Report({"--no-such-option", "-o", path});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    // Neither refused run may have created the output file.
    EXPECT_FALSE(std::filesystem::exists(path));

    // Save Report's text: a title row of the eleven columns, CR LF line ends.
    run = Report({"--format", "txt"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string titles = run.output.substr(0, run.output.find("\r\n"));
    // Ten tabs separate the eleven titles on the first line.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), '\t'), 10) << run.output;
}

}  // namespace
