// The adapter commands without the kernel: reading a typed MAC address,
// random addresses, the change with and without the restart (through the
// switch library on a fake switch, with its retry rule), and the DHCP lease
// files of systemd-networkd and dhclient, sound, half-written and hostile.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <utime.h>

#include "IpConfigFakes.h"
#include "app/Language.h"
#include "app/StringIds.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/MacChange.h"
#include "nicswitch/NetworkManager.h"
#include "platform/dhcp/DhcpLeases.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

class AdapterChangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        // Fails the whole suite when LARKSPUR_SOURCE_DIR is unset or the English file does not
        // load, since MacProblemText and GetString below read their texts from it.
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }
    // Resets the switch after each test, because every ScriptedSwitch's function captures its own
    // `this` and the ScriptedSwitch is a local that is gone once the test ends.
    void TearDown() override { CNetworkManager::GetInstance().SetLinkSwitch({}); }
};

// Dashes, colons, no separator and surrounding blanks are all read. A wrong byte count, a non-hex
// digit, seven bytes or empty text give kNotSixBytes. A first byte with its low bit set (0x01,
// 0xFF) gives kGroupAddress, and six zero bytes give kAllZero.
TEST_F(AdapterChangeTest, TypedAddressesAreReadOrRefusedWithTheirReason) {
    const struct {
        const char* text;
        MacProblem problem;
        Bytes mac;
    } cases[] = {
        {"02-1A-2B-3C-4D-5E", MacProblem::kNone, {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"00:1a:2b:3c:4d:5e", MacProblem::kNone, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"  001a2b3c4d5e ", MacProblem::kNone, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"00-1A-2B-3C-4D", MacProblem::kNotSixBytes, {}},
        {"00-1A-2B-3C-4D-5G", MacProblem::kNotSixBytes, {}},
        {"00-1A-2B-3C-4D-5E-6F", MacProblem::kNotSixBytes, {}},
        {"", MacProblem::kNotSixBytes, {}},
        {"01-00-5E-00-00-01", MacProblem::kGroupAddress, {}},
        {"FF-FF-FF-FF-FF-FF", MacProblem::kGroupAddress, {}},
        {"00-00-00-00-00-00", MacProblem::kAllZero, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        Bytes mac;
        EXPECT_EQ(ReadMacText(test.text, mac), test.problem);
        // On any refusal the output stays empty, so a caller never sees a half-read address.
        EXPECT_EQ(mac, test.mac);
        // Each refusal has a text, and only kNone has none.
        EXPECT_EQ(MacProblemText(test.problem).empty(), test.problem == MacProblem::kNone);
    }
}

TEST_F(AdapterChangeTest, RandomAddressesAreLocalUnicastWithoutFF) {
    // The fixed seed makes the 2000 draws the same on every run.
    std::mt19937 random(12345);
    for (int i = 0; i < 2000; ++i) {
        const Bytes mac = RandomMac(random);
        ASSERT_EQ(mac.size(), 6u);
        // Mask 0x03 keeps the group bit (bit 0) and the local bit (bit 1): 0x02 and 0x06 pass,
        // 0x03 and 0x00 fail.
        EXPECT_EQ(mac[0] & 0x03, 0x02) << "locally administered, unicast";
        for (uint8_t byte : mac) ASSERT_NE(byte, 0xFF);
        Bytes read;
        // The round trip cannot be refused: the local bit rules out all-zero and the clear group
        // bit rules out kGroupAddress.
        ASSERT_EQ(ReadMacText(HardwareAddressText(mac), read), MacProblem::kNone);
        EXPECT_EQ(read, mac);
    }
}

// Records every switch call and answers from a script (0 after it runs out).
struct ScriptedSwitch {
    // The nth call, counted from 1, gets answers[n-1]. For {EPERM, 0} the first call gets EPERM,
    // and every call past the script gets 0.
    std::vector<int> answers;
    std::vector<std::pair<std::string, bool>> calls;
    CNetworkManager::LinkSwitch Function() {
        return [this](const std::string& name, bool up) {
            calls.emplace_back(name, up);
            return calls.size() <= answers.size() ? answers[calls.size() - 1] : 0;
        };
    }
};

// EBUSY and EAGAIN are retried, but never beyond three calls: with three busy answers the fourth
// scripted 0 is never asked for and the result is false. EPERM is not retried at all.
TEST_F(AdapterChangeTest, TheSwitchRetriesBusyLinksAtMostThreeCallsInAll) {
    const struct {
        const char* what;
        std::vector<int> answers;
        bool result;
        size_t calls;
    } cases[] = {
        {"at once", {0}, true, 1},
        {"busy twice, then done", {EBUSY, EAGAIN, 0}, true, 3},
        {"busy three times", {EBUSY, EBUSY, EBUSY, 0}, false, 3},
        {"refused", {EPERM, 0}, false, 1},
    };
    INetworkAdapter* adapter = CNetworkManager::GetInstance().GetNetworkAdapter();
    ASSERT_TRUE(adapter);
    // The manager hands out one adapter object, so the switch set later reaches this pointer.
    EXPECT_EQ(adapter, CNetworkManager::GetInstance().GetNetworkAdapter());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh fake for each case, so its call count starts at zero.
        ScriptedSwitch fake{test.answers, {}};
        CNetworkManager::GetInstance().SetLinkSwitch(fake.Function());
        EXPECT_EQ(adapter->SetConnectionState("eth0", false), test.result);
        EXPECT_EQ(fake.calls.size(), test.calls);
    }
    ScriptedSwitch fake;
    CNetworkManager::GetInstance().SetLinkSwitch(fake.Function());
    // An empty or null name is refused before the switch is ever called.
    EXPECT_FALSE(adapter->SetConnectionState("", true));
    EXPECT_FALSE(adapter->SetConnectionState(nullptr, true));
    EXPECT_TRUE(fake.calls.empty());
}

// Four runs: restart off or on, each with a write that succeeds or fails with EPERM.
TEST_F(AdapterChangeTest, AChangeRestartsTheLinkOnlyWhenAskedAndWritten) {
    INetworkAdapter* adapter = CNetworkManager::GetInstance().GetNetworkAdapter();
    const Bytes mac = {0x02, 0, 0, 0, 0, 7};
    for (bool restart : {false, true})
        for (int writeError : {0, EPERM}) {
            SCOPED_TRACE(std::to_string(restart) + " " + std::to_string(writeError));
            ScriptedSwitch fake;
            CNetworkManager::GetInstance().SetLinkSwitch(fake.Function());
            std::vector<std::pair<uint32_t, Bytes>> writes;
            const MacWriter write = [&](uint32_t index, const Bytes& address) {
                writes.emplace_back(index, address);
                // The writer's error is what ChangeMac returns, as checked below.
                return platform::PrivilegedResult{writeError, ""};
            };
            const CMacChangeRequest request{1, "eth0", mac, restart};
            EXPECT_EQ(ChangeMac(request, write, adapter).error, writeError);
            // The address is written exactly once, with the request's index 1 and its bytes,
            // whether a restart was asked or not.
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0], (std::pair<uint32_t, Bytes>{1, mac}));
            using Calls = std::vector<std::pair<std::string, bool>>;
            // Down then up on eth0 only when a restart was asked and the write succeeded; a failed
            // write leaves the link alone.
            EXPECT_EQ(fake.calls, restart && !writeError ? (Calls{{"eth0", false}, {"eth0", true}}) : Calls{});
        }
}

// LIFETIME 3600 makes the expiry the file time plus 3600; ADDRESS is the one line whose absence
// makes the read fail.
constexpr const char* kNetworkdLease =
    "# This is private data. Do not parse.\n"
    "ADDRESS=10.70.0.15\nNETMASK=255.255.255.0\nROUTER=10.70.0.1\nSERVER_ADDRESS=10.70.0.1\n"
    "T1=1800\nT2=3150\nLIFETIME=3600\nDNS=10.70.0.1\nCLIENTID=ff0102\n";

constexpr const char* kDhclientLeases =
    "lease {\n  interface \"eth0\";\n  fixed-address 10.80.0.10;\n  option dhcp-lease-time 600;\n"
    "  option dhcp-server-identifier 10.80.0.1;\n  expire 1 2026/12/14 09:00:00;\n}\n"
    "lease {\n  interface \"eth1\";\n  fixed-address 10.81.0.10;\n  expire 1 2026/12/14 09:00:00;\n}\n"
    "lease {\n  interface \"eth0\";\n  fixed-address 10.80.0.11;\n  option subnet-mask 255.255.255.0;\n"
    "  option dhcp-lease-time 7200;\n  option dhcp-server-identifier 10.80.0.2;\n"
    "  renew 1 2026/12/14 10:00:00;\n  rebind 1 2026/12/14 11:30:00;\n  expire 1 2026/12/14 12:00:00;\n}\n";

// A lease file cut, damaged or hostile, and what of it must be read.
struct DamagedLease {
    const char* what;
    std::string bytes;
    // The reader's return value; server and expires are what it must leave, where 0 means unknown.
    bool found;
    std::string server;
    int64_t expires;
};

// Reads each file with `read` (a reader that takes the file's time) and
// compares what came out.
template <size_t N>
void ExpectReadAsExpected(bool (*read)(std::istream&, int64_t, platform::DhcpLease&), const DamagedLease (&cases)[N]) {
    for (const DamagedLease& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh lease per case, so nothing read in one case can pass as found in the next.
        std::istringstream bytes(test.bytes);
        platform::DhcpLease lease;
        // Every case gets the same file time, 1765700000.
        EXPECT_EQ(read(bytes, 1765700000, lease), test.found);
        EXPECT_EQ(lease.server, test.server);
        EXPECT_EQ(lease.expires, test.expires);
    }
}

TEST_F(AdapterChangeTest, NetworkdLeaseFilesGiveServerAndTimes) {
    std::istringstream file(kNetworkdLease);
    platform::DhcpLease lease;
    ASSERT_TRUE(platform::ReadNetworkdLease(file, 1765700000, lease));
    EXPECT_EQ(lease.client, platform::DhcpClientKind::kNetworkd);
    EXPECT_EQ(lease.address, "10.70.0.15");
    EXPECT_EQ(lease.server, "10.70.0.1");
    // obtained is the file time handed in, and the expiry is 1765700000 + 3600 = 1765703600.
    EXPECT_EQ(lease.obtained, 1765700000);
    EXPECT_EQ(lease.expires, 1765700000 + 3600);

    // Hostile or cut files: what is valid stays, the rest is unknown.
    const DamagedLease cases[] = {
        {"no address", "SERVER_ADDRESS=10.70.0.1\nLIFETIME=3600\n", false, "", 0},
        {"cut in the middle", "ADDRESS=10.70.0.15\nSERVER_ADD", true, "", 0},
        {"nonsense values", "ADDRESS=10.70.0.15\nSERVER_ADDRESS=$(reboot)\nLIFETIME=-5\n", true, "", 0},
        {"huge lifetime", "ADDRESS=10.70.0.15\nLIFETIME=99999999999999999999\n", true, "", 0},
        {"binary", std::string("ADDRESS=10.70.0.15\n\0\xff\xfe=\n", 22), true, "", 0},
    };
    // A lifetime that is negative or too large for the field leaves expires 0 and the lease still
    // found. The explicit length makes the binary case keep the bytes after its embedded NUL.
    ExpectReadAsExpected(platform::ReadNetworkdLease, cases);
}

TEST_F(AdapterChangeTest, DhclientTakesTheLastCompleteLeaseOfTheInterface) {
    std::istringstream file(kDhclientLeases);
    platform::DhcpLease lease;
    ASSERT_TRUE(platform::ReadDhclientLease(file, "eth0", lease));
    EXPECT_EQ(lease.client, platform::DhcpClientKind::kDhclient);
    EXPECT_EQ(lease.address, "10.80.0.11");
    EXPECT_EQ(lease.server, "10.80.0.2");
    // The date is read as UTC; obtained is expire minus dhcp-lease-time, 1797249600 − 7200 =
    // 1797242400.
    EXPECT_EQ(lease.expires, 1797249600);  // 2026-12-14 12:00:00 UTC
    EXPECT_EQ(lease.obtained, 1797249600 - 7200);

    // A block cut while dhclient wrote it never counts; epoch times are read too.
    std::istringstream cut(std::string(kDhclientLeases) + "lease {\n  interface \"eth0\";\n  fixed-address 10.80.0.99;\n");
    ASSERT_TRUE(platform::ReadDhclientLease(cut, "eth0", lease));
    EXPECT_EQ(lease.address, "10.80.0.11");
    std::istringstream epoch("lease {\n interface \"eth2\";\n fixed-address 10.82.0.5;\n"
                             " expire epoch 1797249600; # Mon Dec 14 12:00:00 2026\n}\n");
    ASSERT_TRUE(platform::ReadDhclientLease(epoch, "eth2", lease));
    EXPECT_EQ(lease.expires, 1797249600);
    // The same lease object was filled above, so a 0 here shows the reader resets obtained rather
    // than keeping the old 1797242400.
    EXPECT_EQ(lease.obtained, 0);  // no lease time: unknown

    std::istringstream other(kDhclientLeases);
    // A file with no block for the link gives false.
    EXPECT_FALSE(platform::ReadDhclientLease(other, "eth9", lease));
    std::istringstream hostile("lease {\n interface \"eth0\";\n fixed-address `id`;\n expire 1 2026/13/45 99:00:00;\n}\n");
    // A non-address and an impossible date make the only eth0 block count for nothing.
    EXPECT_FALSE(platform::ReadDhclientLease(hostile, "eth0", lease));
}

// A DHCP answer as dhcpcd stores it: the fixed BOOTP part with the address
// given, the magic cookie, then the options (code, length, value ...).
std::string DhcpAnswer(std::array<uint8_t, 4> yourAddress, const std::vector<uint8_t>& options, uint8_t op = 2) {
    // The fixed part is 240 bytes: byte 0 is op (2 answer, 1 request), bytes 16 to 19 are the
    // offered address, and bytes 236 to 239 the cookie; options follow.
    std::string packet(240, '\0');
    packet[0] = char(op);
    packet.replace(16, 4, reinterpret_cast<const char*>(yourAddress.data()), 4);
    packet.replace(236, 4, "\x63\x82\x53\x63");
    packet.append(options.begin(), options.end());
    return packet;
}

// Message type ACK, server 10.71.0.1, lease time 600 s, mask, end.
const std::vector<uint8_t> kAckOptions = {53, 1, 5, 54, 4, 10, 71, 0, 1, 51, 4, 0, 0, 2, 88, 1, 4, 255, 255, 255, 0, 255};

TEST_F(AdapterChangeTest, DhcpcdLeaseIsTheServersAnswer) {
    std::istringstream file(DhcpAnswer({10, 71, 0, 52}, kAckOptions));
    platform::DhcpLease lease;
    ASSERT_TRUE(platform::ReadDhcpcdLease(file, 1765700000, lease));
    EXPECT_EQ(lease.client, platform::DhcpClientKind::kDhcpcd);
    EXPECT_EQ(lease.address, "10.71.0.52");
    EXPECT_EQ(lease.server, "10.71.0.1");
    EXPECT_EQ(lease.obtained, 1765700000);
    // Expiry is the file time plus option 51: 1765700000 + 600.
    EXPECT_EQ(lease.expires, 1765700000 + 600);

    std::string garbage(4096, '\0');
    std::mt19937 random(11);
    // Seed 11 makes the 4096 random bytes the same each run.
    for (char& c : garbage) c = char(random());
    // An all-ones lease time gives expires 0 with the server kept. A 200-byte length past the end
    // keeps option 54 and drops 51. Lengths 3 and 2 make both options void but the lease still
    // found. 239 bytes cut the cookie; op 1, a zero address, no cookie, noise or emptiness give
    // false.
    const DamagedLease cases[] = {
        {"endless lease", DhcpAnswer({10, 71, 0, 52}, {54, 4, 10, 71, 0, 1, 51, 4, 255, 255, 255, 255, 255}), true,
         "10.71.0.1", 0},
        {"padding, no end mark", DhcpAnswer({10, 71, 0, 52}, {0, 0, 54, 4, 10, 71, 0, 1}), true, "10.71.0.1", 0},
        // A length past the end: what came before it is kept, nothing after.
        {"option runs past the end", DhcpAnswer({10, 71, 0, 52}, {54, 4, 10, 71, 0, 1, 51, 200, 0, 0}), true,
         "10.71.0.1", 0},
        {"wrong lengths", DhcpAnswer({10, 71, 0, 52}, {54, 3, 10, 71, 0, 51, 2, 2, 88, 255}), true, "", 0},
        {"cut before the options", DhcpAnswer({10, 71, 0, 52}, {}).substr(0, 239), false, "", 0},
        {"a request, not an answer", DhcpAnswer({10, 71, 0, 52}, kAckOptions, 1), false, "", 0},
        {"no address", DhcpAnswer({0, 0, 0, 0}, kAckOptions), false, "", 0},
        {"no magic cookie", std::string(300, '\x02'), false, "", 0},
        {"random bytes", garbage, false, "", 0},
        {"empty", "", false, "", 0},
    };
    ExpectReadAsExpected(platform::ReadDhcpcdLease, cases);
}

TEST_F(AdapterChangeTest, NetworkManagerOptionsGiveServerAndTimes) {
    platform::DhcpLease lease;
    ASSERT_TRUE(platform::ReadNetworkManagerOptions({{"ip_address", "10.90.0.7"},
                                                     {"dhcp_server_identifier", "10.90.0.1"},
                                                     {"dhcp_lease_time", "3600"},
                                                     {"expiry", "1797249600"},
                                                     {"routers", "10.90.0.1"}},
                                                    lease));
    EXPECT_EQ(lease.client, platform::DhcpClientKind::kNetworkManager);
    EXPECT_EQ(lease.address, "10.90.0.7");
    EXPECT_EQ(lease.server, "10.90.0.1");
    EXPECT_EQ(lease.expires, 1797249600);
    // obtained is expiry minus dhcp_lease_time: 1797249600 − 3600 = 1797246000.
    EXPECT_EQ(lease.obtained, 1797249600 - 3600);

    ASSERT_TRUE(platform::ReadNetworkManagerOptions(
        {{"ip_address", "10.90.0.7"}, {"dhcp_server_identifier", "$(reboot)"}, {"expiry", "-1"}}, lease));
    // The server filled by the first read is cleared, so bad values replace old ones instead of
    // leaving them.
    EXPECT_EQ(lease.server, "");
    EXPECT_EQ(lease.expires, 0);
    // An IPv6 address or no ip_address at all gives false.
    EXPECT_FALSE(platform::ReadNetworkManagerOptions({{"ip_address", "fe80::1"}}, lease));
    EXPECT_FALSE(platform::ReadNetworkManagerOptions({}, lease));
}

// NetworkManager on a bus the test answers for; nothing when `options` is unset.
struct FakeNetworkManagerBus : platform::INetworkManagerBus {
    std::map<std::string, std::map<std::string, std::string>> devices;
    bool reachable = false;
    std::optional<std::map<std::string, std::string>> Dhcp4Options(const std::string& name) override {
        // Unreachable means no bus at all (nullopt). A reachable bus with no entry for the device
        // answers with an empty map, which is a different answer.
        if (!reachable) return std::nullopt;
        const auto found = devices.find(name);
        return found == devices.end() ? std::map<std::string, std::string>{} : found->second;
    }
};

TEST_F(AdapterChangeTest, TheMachinesClientsAreFoundInTheirFolders) {
    testsupport::TempDir dir;
    for (const char* folder : {"networkd", "dhcp", "dhcpcd", "dhcpcd-run", "nm"}) mkdir(dir.File(folder).c_str(), 0755);
    dir.Write("networkd/2", kNetworkdLease);
    // The file is named after eth1 but holds eth0 and eth1 blocks; LeaseOf for eth1 takes the eth1
    // block.
    dir.Write("dhcp/dhclient.eth1.leases", kDhclientLeases);
    dir.Write("dhcp/unrelated.leases", "lease {\n interface \"eth5\";\n fixed-address 10.85.0.1;\n}\n");
    dir.Write("dhcpcd/eth4.lease", DhcpAnswer({10, 71, 0, 52}, kAckOptions));
    dir.Write("dhcpcd/eth44.lease", DhcpAnswer({10, 72, 0, 52}, kAckOptions));
    dir.Write("nm/internal-0b6c1e2a-5f0e-4c5e-9d7e-3f1c2b4a5d6e-eth6.lease", "# private\nADDRESS=10.91.0.9\n");
    const platform::DhcpPaths paths{dir.File("networkd"), dir.File("dhcp"), dir.File("dhcpcd"), dir.File("dhcpcd-run"),
                                    dir.File("nm")};
    auto bus = std::make_unique<FakeNetworkManagerBus>();
    // The raw pointer is kept before ownership moves, so the test can still switch the bus on and
    // fill it later.
    FakeNetworkManagerBus* nm = bus.get();
    auto clients = platform::CreateDhcpClients(paths, std::move(bus));

    const platform::DhcpLease networkd = clients->LeaseOf(2, "eth0");
    EXPECT_EQ(networkd.client, platform::DhcpClientKind::kNetworkd);
    // networkd here can renew but not release, and Release says EOPNOTSUPP.
    EXPECT_TRUE(networkd.canRenew);
    EXPECT_FALSE(networkd.canRelease);
    std::string output;
    EXPECT_EQ(clients->Release(networkd, "eth0", output), EOPNOTSUPP);
    // A name with a leading dash is refused with EINVAL before any command runs.
    EXPECT_EQ(clients->Renew(networkd, "-eth0", output), EINVAL) << "a name read as an option is never passed";

    const platform::DhcpLease dhclient = clients->LeaseOf(3, "eth1");
    EXPECT_EQ(dhclient.client, platform::DhcpClientKind::kDhclient);
    EXPECT_EQ(dhclient.address, "10.81.0.10");
    EXPECT_FALSE(dhclient.canRenew);
    EXPECT_EQ(clients->Renew(dhclient, "eth1", output), EOPNOTSUPP);

    platform::DhcpLease dhcpcd = clients->LeaseOf(4, "eth4");
    EXPECT_EQ(dhcpcd.client, platform::DhcpClientKind::kDhcpcd);
    // eth44.lease sits next to eth4.lease, so only the exact name may match.
    EXPECT_EQ(dhcpcd.address, "10.71.0.52") << "eth44's file is not eth4's";
    // A lease file outlives its client: no command without a dhcpcd to take it.
    EXPECT_FALSE(dhcpcd.canRenew || dhcpcd.canRelease);
    EXPECT_FALSE(clients->Manages(platform::DhcpClientKind::kDhcpcd, 4, "eth4"));
    // Any of the three socket names in dhcpcd-run makes dhcpcd reachable. Each is removed again,
    // so every pass tests its name alone.
    for (const char* socket : {"eth4.sock", "eth4-4.sock", "sock"}) {
        dir.Write(std::string("dhcpcd-run/") + socket, "");
        dhcpcd = clients->LeaseOf(4, "eth4");
        EXPECT_TRUE(dhcpcd.canRenew && dhcpcd.canRelease) << socket;
        // Also without a lease: a renew reaches it.
        EXPECT_TRUE(clients->Manages(platform::DhcpClientKind::kDhcpcd, 4, "eth4")) << socket;
        std::filesystem::remove(dir.File(std::string("dhcpcd-run/") + socket));
    }
    // "-k" as a name is refused with EINVAL even while renew and release are otherwise allowed.
    EXPECT_EQ(clients->Release(dhcpcd, "-k", output), EINVAL);

    // Without the bus NetworkManager's own lease file tells the address only.
    platform::DhcpLease fromFile = clients->LeaseOf(6, "eth6");
    EXPECT_EQ(fromFile.client, platform::DhcpClientKind::kNetworkManager);
    EXPECT_EQ(fromFile.address, "10.91.0.9");
    nm->reachable = true;
    // Once the bus answers, its empty answer wins over the lease file that still names 10.91.0.9.
    EXPECT_EQ(clients->LeaseOf(6, "eth6").client, platform::DhcpClientKind::kNone) << "the bus says: no lease now";
    nm->devices["eth6"] = {{"ip_address", "10.91.0.10"}, {"dhcp_server_identifier", "10.91.0.1"}};
    const platform::DhcpLease fromBus = clients->LeaseOf(6, "eth6");
    EXPECT_EQ(fromBus.client, platform::DhcpClientKind::kNetworkManager);
    EXPECT_EQ(fromBus.server, "10.91.0.1");
    EXPECT_TRUE(fromBus.canRenew && fromBus.canRelease);

    EXPECT_EQ(clients->LeaseOf(5, "eth5").client, platform::DhcpClientKind::kNone) << "only dhclient.* files count";
    // A name holding a path does not reach dhcpcd's eth4 file.
    EXPECT_EQ(clients->LeaseOf(7, "../dhcpcd/eth4").client, platform::DhcpClientKind::kNone);
}

// A renew's watch wakes when the client writes the link's lease file, as
// dhcpcd does (a new file renamed over the old), and ends at once on Cancel.
TEST_F(AdapterChangeTest, ALeaseWatchWakesOnTheLinksLeaseFile) {
    testsupport::TempDir dir;
    for (const char* folder : {"networkd", "dhcp", "dhcpcd", "dhcpcd-run", "nm"}) mkdir(dir.File(folder).c_str(), 0755);
    auto clients = platform::CreateDhcpClients(
        {dir.File("networkd"), dir.File("dhcp"), dir.File("dhcpcd"), dir.File("dhcpcd-run"), dir.File("nm")},
        std::make_unique<FakeNetworkManagerBus>());
    // No watch for kNone or for a dash-led name.
    EXPECT_FALSE(clients->WatchLease(platform::DhcpClientKind::kNone, 4, "eth4"));
    EXPECT_FALSE(clients->WatchLease(platform::DhcpClientKind::kDhcpcd, 4, "-eth4"));
    auto watch = clients->WatchLease(platform::DhcpClientKind::kDhcpcd, 4, "eth4");
    ASSERT_TRUE(watch);
    dir.Write("dhcpcd/eth4.lease.new", DhcpAnswer({10, 71, 0, 53}, kAckOptions));
    // The rename over eth4.lease is the change the watch must see, as dhcpcd writes it.
    ASSERT_EQ(std::rename(dir.File("dhcpcd/eth4.lease.new").c_str(), dir.File("dhcpcd/eth4.lease").c_str()), 0);
    EXPECT_EQ(watch->Wait(60000), 0);

    auto networkd = clients->WatchLease(platform::DhcpClientKind::kNetworkd, 2, "eth0");
    ASSERT_TRUE(networkd);
    std::thread cancel([&] { networkd->Cancel(); });
    // Cancel from another thread ends Wait with ECANCELED instead of letting it run the 60 s out.
    EXPECT_EQ(networkd->Wait(60000), ECANCELED);
    cancel.join();
}

TEST_F(AdapterChangeTest, AdapterPropertiesShowTheLeaseOrNotAvailable) {
    CIfRow row;
    row.link = EthernetLink(2, "eth0");
    row.link.permanentAddress = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const auto value = [](const std::vector<CPropertyRow>& rows, uint32_t name) {
        for (const auto& property : rows)
            if (property.nameString == name) return PropertyValueText(property);
        // An absent row yields "missing", so a row left out cannot pass as "not available".
        return std::string("missing");
    };
    const std::string na = GetString(IDS_NOT_AVAILABLE);
    const auto none = AdapterProperties(row);
    for (uint32_t name : {IDS_ROW_DHCP_ENABLED, IDS_ROW_DHCP_CLIENT, IDS_ROW_DHCP_SERVER, IDS_ROW_LEASE_OBTAINED,
                          IDS_ROW_LEASE_EXPIRES})
        EXPECT_EQ(value(none, name), na) << name;
    // The permanent address shows in upper-case hex with dashes.
    EXPECT_EQ(value(none, IDS_ROW_PERMANENT_MAC), "00-1A-2B-3C-4D-5E");

    platform::DhcpLease lease;
    lease.client = platform::DhcpClientKind::kDhclient;
    lease.server = "10.80.0.2";
    lease.obtained = 1797242400;
    lease.expires = 1797249600;
    const auto leased = AdapterProperties(row, lease);
    EXPECT_EQ(value(leased, IDS_ROW_DHCP_ENABLED), GetString(IDS_FLAG_YES));
    EXPECT_EQ(value(leased, IDS_ROW_DHCP_CLIENT), "dhclient");
    EXPECT_EQ(value(leased, IDS_ROW_DHCP_SERVER), "10.80.0.2");
    EXPECT_EQ(value(leased, IDS_ROW_LEASE_EXPIRES), LeaseTimeText(1797249600));
    // 1797249600 is 12:00 UTC on a mid-December day, so it falls in 2026 in any time zone.
    EXPECT_NE(LeaseTimeText(1797249600).find("2026"), std::string::npos);
}

TEST_F(AdapterChangeTest, ALeaseCountsOnlyWhileTheAdapterHoldsItsAddress) {
    CIfRow row;
    row.link = EthernetLink(2, "eth0");
    row.addresses = {Ipv4Address(2, "10.80.0.11", 24)};
    FakeDhcpClients clients;
    clients.leases[2].client = platform::DhcpClientKind::kDhclient;
    clients.leases[2].address = "10.80.0.11";
    // CurrentLease keeps the client's lease only while the row holds the lease's address.
    EXPECT_EQ(CurrentLease(clients, row).client, platform::DhcpClientKind::kDhclient);
    // Released, expired, or a file of a link of the same index in another namespace.
    clients.leases[2].address = "10.80.0.12";
    EXPECT_EQ(CurrentLease(clients, row).client, platform::DhcpClientKind::kNone);
}

}  // namespace
