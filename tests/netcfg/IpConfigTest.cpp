// The IP Config engine on a fake link table: rows joined to their links,
// the property rows of the Interface and Adapters tabs, the type and
// operational-state mapping and the network parameters (resolv.conf fixtures).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/Language.h"
#include "app/StringIds.h"
#include "IpConfigFakes.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/QuillIfConfig.h"
#include "support/TempDir.h"

namespace {

// Fixture shared by every test below: each test fills m_fake with links, addresses and gateways,
// then reads the engine's rows through Rows() or through an engine it builds itself.
class IpConfigTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because the property rows are compared against language texts
    // from GetString and need the English file loaded. The check on source short-circuits, so an
    // unset LARKSPUR_SOURCE_DIR fails the assertion rather than building a std::string from a null
    // pointer.
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }

    // Refreshes an engine over the fake and returns its rows.
    std::vector<CIfRow> Rows() {
        // make_unique copies m_fake into a new table, so a test must finish filling m_fake before
        // it calls Rows(); later changes to m_fake do not reach this engine.
        auto table = std::make_unique<FakeLinkTable>(m_fake);
        CQuillIfConfig engine(std::move(table));
        EXPECT_EQ(engine.Refresh(), 0u);
        return engine.GetRows();
    }

    // Template data for the fake table; each Rows() call takes a fresh copy of it.
    FakeLinkTable m_fake;
};

// Values by language text; a name that occurs several times keeps every value in order.
std::multimap<uint32_t, std::string> ByName(const std::vector<CPropertyRow>& rows) {
    // A multimap keeps equal keys in insertion order, so repeated names such as two IP address
    // rows keep the order the property builder produced them in.
    std::multimap<uint32_t, std::string> values;
    for (const auto& row : rows) values.emplace(row.nameString, PropertyValueText(row));
    return values;
}

std::vector<std::string> All(const std::multimap<uint32_t, std::string>& values, uint32_t name) {
    std::vector<std::string> found;
    // equal_range spans every entry for the name; an absent name yields an empty vector, and tests
    // compare that against an expected list.
    for (auto [it, end] = values.equal_range(name); it != end; ++it) found.push_back(it->second);
    return found;
}

TEST_F(IpConfigTest, JoinsAddressesAndGatewaysToTheirLinksAndKeepsOldRowsOnFailure) {
    m_fake.links = {EthernetLink(2, "eth0"), EthernetLink(3, "eth1")};
    m_fake.addresses = {Ipv4Address(3, "10.0.0.5", 24), Ipv4Address(2, "192.168.1.2", 24)};
    m_fake.gateways = {Gateway(2, "192.168.1.1")};
    auto table = std::make_unique<FakeLinkTable>(m_fake);
    // The raw pointer stays valid after the move because the engine now owns the table; the test
    // keeps it to inject an error after the first refresh.
    FakeLinkTable* fake = table.get();
    CQuillIfConfig engine(std::move(table));
    ASSERT_EQ(engine.Refresh(), 0u);
    // Positions follow link order, not link index: eth0 (index 2) is at 0 and eth1 (index 3) at 1,
    // while an unknown index such as 9 gives -1.
    EXPECT_EQ(engine.PositionOf(3), 1);
    EXPECT_EQ(engine.PositionOf(9), -1);
    CIfRow row;
    ASSERT_TRUE(engine.Find(3, row));
    ASSERT_EQ(row.addresses.size(), 1u);
    EXPECT_EQ(AdapterAddresses(row).front().first, "10.0.0.5");
    EXPECT_TRUE(row.gateways.empty());

    // With error set, the next Refresh returns that errno as its result, and the rows from the
    // previous successful refresh must survive unchanged.
    fake->error = EPERM;
    EXPECT_EQ(engine.Refresh(), static_cast<uint32_t>(EPERM));
    EXPECT_EQ(engine.GetRows().size(), 2u);
}

TEST_F(IpConfigTest, InterfaceRowsShowEveryAddressGroupedNumbersAndCounters) {
    platform::LinkRow link = EthernetLink(2, "eth0");
    link.driver = "e1000e";
    link.speedMbps = 100;
    link.counters.rxBytes = 1234567;
    m_fake.links = {link};
    // The first address has an explicit broadcast; the second omits it, which shows up below as
    // 0.0.0.0. The IPv6 address goes into its own row type rather than the IPv4 rows.
    m_fake.addresses = {Ipv4Address(2, "192.168.1.2", 24, "192.168.1.255"), Ipv4Address(2, "10.9.0.1", 16),
                        Ipv6Address(2, "fe80::1", 64)};
    const auto values = ByName(InterfaceProperties(Rows().at(0)));
    EXPECT_EQ(All(values, IDS_ROW_DESCRIPTION), std::vector<std::string>{"eth0 (e1000e)"});
    EXPECT_EQ(All(values, IDS_ROW_MAC_ADDRESS), std::vector<std::string>{"02-00-5E-10-AB-01"});
    EXPECT_EQ(All(values, IDS_ROW_IP_ADDRESS), (std::vector<std::string>{"192.168.1.2", "10.9.0.1"}));
    EXPECT_EQ(All(values, IDS_ROW_SUBNET_MASK), (std::vector<std::string>{"255.255.255.0", "255.255.0.0"}));
    EXPECT_EQ(All(values, IDS_ROW_BROADCAST_ADDRESS), (std::vector<std::string>{"192.168.1.255", "0.0.0.0"}));
    EXPECT_EQ(All(values, IDS_ROW_IPV6_ADDRESS), std::vector<std::string>{"fe80::1/64"});
    // Speed is set in Mbps but shown in bits per second with space-grouped thousands: 100 Mbps
    // becomes 100000000, shown as 100 000 000. MTU and byte counters use the same grouping.
    EXPECT_EQ(All(values, IDS_ROW_SPEED), std::vector<std::string>{"100 000 000"});
    EXPECT_EQ(All(values, IDS_ROW_MTU), std::vector<std::string>{"1 500"});
    EXPECT_EQ(All(values, IDS_ROW_BYTES_RECEIVED), std::vector<std::string>{"1 234 567"});
    EXPECT_EQ(All(values, IDS_COL_TYPE), std::vector<std::string>{GetString(IDS_ADAPTER_TYPE_ETHERNET)});
}

TEST_F(IpConfigTest, InterfaceWithoutAddressesOrSpeedShowsNoAddressRowsAndNotAvailable) {
    platform::LinkRow link = EthernetLink(4, "dummy0");
    link.hardwareAddress.clear();
    m_fake.links = {link};
    const auto values = ByName(InterfaceProperties(Rows().at(0)));
    // A link with no addresses produces none of these rows at all, rather than rows with empty
    // values.
    for (uint32_t name : {IDS_ROW_IP_ADDRESS, IDS_ROW_SUBNET_MASK, IDS_ROW_BROADCAST_ADDRESS, IDS_ROW_REASSEMBLY_SIZE,
                          IDS_ROW_IPV6_ADDRESS})
        EXPECT_EQ(values.count(name), 0u) << name;
    // Zero speed and an empty hardware address both display the language's not-available text.
    EXPECT_EQ(All(values, IDS_ROW_SPEED), std::vector<std::string>{GetString(IDS_NOT_AVAILABLE)});
    EXPECT_EQ(All(values, IDS_ROW_MAC_ADDRESS), std::vector<std::string>{GetString(IDS_NOT_AVAILABLE)});
}

TEST_F(IpConfigTest, OperationalStatusFollowsAdministrativeAndKernelState) {
    struct Case {
        uint32_t flags;
        uint8_t operState;
        uint32_t expected;
    } cases[] = {
        {IFF_UP | IFF_LOWER_UP, IF_OPER_UP, kOperOperational},
        {0, IF_OPER_DOWN, kOperNonOperational},            // administratively down
        {IFF_UP, IF_OPER_DOWN, kOperDisconnected},         // up, no carrier
        {IFF_UP, IF_OPER_LOWERLAYERDOWN, kOperDisconnected},
        {IFF_UP, IF_OPER_DORMANT, kOperConnecting},
        {IFF_UP | IFF_LOWER_UP, IF_OPER_UNKNOWN, kOperOperational},  // loopback, tunnels
        {IFF_UP, IF_OPER_UNKNOWN, kOperNonOperational},
        {IFF_UP, IF_OPER_NOTPRESENT, kOperNonOperational},
    };
    for (const Case& c : cases) {
        platform::LinkRow link;
        link.flags = c.flags;
        link.operState = c.operState;
        // The state is cast to int because a uint8_t would stream as a character. The cases show
        // that an unknown kernel state counts as operational only when both IFF_UP and
        // IFF_LOWER_UP are set.
        EXPECT_EQ(OperationalStatus(link), c.expected) << "flags " << c.flags << " state " << int(c.operState);
    }
    EXPECT_EQ(InterfaceType(ARPHRD_LOOPBACK), kIfTypeLoopback);
    EXPECT_EQ(InterfaceType(ARPHRD_PPP), kIfTypePpp);
    // Hardware types without their own mapping, such as IEEE 802.11, fall back to the other type.
    EXPECT_EQ(InterfaceType(ARPHRD_IEEE80211), kIfTypeOther);
}

TEST_F(IpConfigTest, AdaptersLeaveOutLoopbackAndListAddressesAndGatewaysOfBothFamilies) {
    platform::LinkRow loopback;
    loopback.index = 1;
    loopback.name = "lo";
    loopback.hardwareType = ARPHRD_LOOPBACK;
    m_fake.links = {loopback, EthernetLink(2, "eth0"), EthernetLink(3, "eth1")};
    m_fake.addresses = {Ipv4Address(1, "127.0.0.1", 8), Ipv4Address(2, "192.168.1.2", 24),
                        Ipv4Address(2, "192.168.7.2", 23)};
    m_fake.gateways = {Gateway(2, "192.168.1.1"), Gateway(2, "fe80::1")};
    // AdapterRows drops the loopback link (ARPHRD_LOOPBACK), which leaves eth0 and eth1 in link
    // order.
    const std::vector<CIfRow> adapters = AdapterRows(Rows());
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].link.name, "eth0");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(AdapterAddresses(adapters[0]),
              (Pairs{{"192.168.1.2", "255.255.255.0"}, {"192.168.7.2", "255.255.254.0"}}));
    // Gateways of both families appear together, in the order the fake table lists them.
    EXPECT_EQ(AdapterGateways(adapters[0]), (std::vector<std::string>{"192.168.1.1", "fe80::1"}));
    // An adapter without an IPv4 address shows the unassigned address.
    EXPECT_EQ(AdapterAddresses(adapters[1]), (Pairs{{"0.0.0.0", "0.0.0.0"}}));
    EXPECT_TRUE(AdapterGateways(adapters[1]).empty());
    const auto values = ByName(AdapterProperties(adapters[0]));
    // Shown as not available for this adapter rather than yes or no.
    EXPECT_EQ(All(values, IDS_ROW_DHCP_ENABLED), std::vector<std::string>{GetString(IDS_NOT_AVAILABLE)});
    EXPECT_EQ(All(values, IDS_ROW_OPERATIONAL), std::vector<std::string>{GetString(IDS_FLAG_YES)});
}

TEST_F(IpConfigTest, NetworkParametersComeFromResolvConfAndForwarding) {
    testsupport::TempDir dir;
    struct Case {
        const char* resolvConf;
        const char* forward;
        std::string domain;
        std::vector<std::string> servers;
        bool forwarding;
    } cases[] = {
        {"# comment\nsearch corp.example other.example\nnameserver 192.0.2.53\nnameserver fe80::53%eth0\n", "1\n",
         "corp.example", {"192.0.2.53", "fe80::53"}, true},
        {"domain lab.example\nnameserver 198.51.100.1\n", "0\n", "lab.example", {"198.51.100.1"}, false},
        {nullptr, nullptr, "", {}, false},  // neither file present
    };
    for (const Case& c : cases) {
        const std::string resolv = dir.File("resolv.conf"), forward = dir.File("ip_forward");
        // Both files are removed before each case, so a file left by an earlier case cannot leak
        // into the third, no-file case.
        std::remove(resolv.c_str());
        std::remove(forward.c_str());
        // The temporary ofstream is destroyed at the end of the statement, which flushes and
        // closes the file before Read opens it.
        if (c.resolvConf) std::ofstream(resolv) << c.resolvConf;
        if (c.forward) std::ofstream(forward) << c.forward;
        platform::NetworkParameters parameters;
        // The smb.conf path is never written, so the Samba part of the parameters stays empty;
        // Read still returns 0 when neither file exists.
        ASSERT_EQ(platform::CreateNetworkParameterSource(resolv, forward, dir.File("smb.conf"))->Read(parameters), 0);
        // The host name must be filled even when no file is present.
        EXPECT_FALSE(parameters.hostName.empty());
        EXPECT_EQ(parameters.domainName, c.domain);
        // In the first case the domain comes from the first search entry, and the zone suffix
        // %eth0 is dropped from the IPv6 name server.
        EXPECT_EQ(parameters.dnsServers, c.servers);
        EXPECT_EQ(parameters.ipForwarding, c.forwarding);
        const auto values = ByName(NetworkProperties(parameters));
        EXPECT_EQ(All(values, IDS_ROW_ROUTING_ENABLED),
                  std::vector<std::string>{GetString(c.forwarding ? IDS_FLAG_YES : IDS_FLAG_NO)});
        // No Samba configuration: no NetBIOS row at all.
        for (uint32_t netbios : {IDS_ROW_NODE_TYPE, IDS_ROW_SCOPE_ID, IDS_ROW_PROXY_ENABLED, IDS_ROW_DNS_ENABLED})
            EXPECT_EQ(values.count(netbios), 0u) << netbios;
    }
}

TEST_F(IpConfigTest, SambaConfigurationIsReadAsSambaReadsIt) {
    std::istringstream config(
        "# a share before the globals would be wrong, but a key before any section is global\n"
        "netbios scope = corp\n"
        "[Global]\n"
        "  WINS_Server = tag1:192.168.1.2 tag2:192.168.1.3, 10.0.0.9\n"
        "  ; wins proxy = yes\n"
        "  name resolve order = lmhosts \\\n"
        "      BCAST wins\n"
        "  wins proxy = maybe\n"
        "  dns proxy = No\n"
        "[homes]\n"
        "  wins server = 10.9.9.9\n"
        "  dns proxy = yes\n");
    const platform::NetbiosSettings settings = platform::ParseSambaConfig(config);
    // Per this expectation, the key before any section counts as global, and the key name matches
    // despite capitals and an underscore. The tag: prefixes are dropped, spaces and commas both
    // separate values, and the [homes] section's server is ignored.
    EXPECT_EQ(settings.winsServers, (std::vector<std::string>{"192.168.1.2", "192.168.1.3", "10.0.0.9"}));
    // The backslash joins the continued line and the values are lowercased, so BCAST becomes
    // bcast. The semicolon line is a comment and sets no proxy value.
    EXPECT_EQ(settings.resolveOrder, (std::vector<std::string>{"lmhosts", "bcast", "wins"}));
    // A value that is neither yes nor no leaves the setting unset, while "No" in any case reads as
    // false.
    EXPECT_EQ(settings.winsProxy, std::nullopt);  // neither yes nor no
    EXPECT_EQ(settings.dnsProxy, std::optional<bool>(false));
    EXPECT_EQ(settings.scope, std::optional<std::string>("corp"));
    // A missing file yields empty settings rather than an error.
    EXPECT_TRUE(platform::ReadSambaConfig("/nonexistent/smb.conf").winsServers.empty());
}

// NetBIOS rows appear only with a value of Samba's configuration; the node
// type follows the order of WINS and broadcast in the name resolve order.
TEST_F(IpConfigTest, NetbiosRowsOnlyWhereSambaSetsThem) {
    const struct {
        std::vector<std::string> order;
        uint32_t nodeType;
    } cases[] = {
        {{"lmhosts", "wins", "host", "bcast"}, IDS_NODE_TYPE_HYBRID},
        {{"bcast", "wins"}, IDS_NODE_TYPE_MIXED},
        {{"wins"}, IDS_NODE_TYPE_PEER_TO_PEER},
        {{"host", "bcast"}, IDS_NODE_TYPE_BROADCAST},
        {{"host", "lmhosts"}, 0},
    };
    for (const auto& c : cases) {
        platform::NetworkParameters parameters;
        parameters.netbios.resolveOrder = c.order;
        const auto values = ByName(NetworkProperties(parameters));
        // Node type 0 marks an order with neither wins nor bcast, which must produce no node-type
        // row.
        if (c.nodeType)
            EXPECT_EQ(All(values, IDS_ROW_NODE_TYPE), std::vector<std::string>{GetString(c.nodeType)});
        else
            EXPECT_EQ(values.count(IDS_ROW_NODE_TYPE), 0u);
    }
    platform::NetworkParameters parameters;
    // Each optional NetBIOS setting that is given produces its own row; the bool ones show yes or
    // no texts.
    parameters.netbios.winsProxy = true;
    parameters.netbios.dnsProxy = false;
    parameters.netbios.scope = "corp";
    const auto values = ByName(NetworkProperties(parameters));
    EXPECT_EQ(All(values, IDS_ROW_PROXY_ENABLED), std::vector<std::string>{GetString(IDS_FLAG_YES)});
    EXPECT_EQ(All(values, IDS_ROW_DNS_ENABLED), std::vector<std::string>{GetString(IDS_FLAG_NO)});
    EXPECT_EQ(All(values, IDS_ROW_SCOPE_ID), std::vector<std::string>{"corp"});

    CIfRow adapter;
    adapter.link.name = "eth0";
    // Without NetBIOS settings, AdapterProperties emits none of the WINS rows.
    for (uint32_t wins : {IDS_ROW_WINS_IN_USE, IDS_ROW_PRIMARY_WINS, IDS_ROW_SECONDARY_WINS})
        EXPECT_EQ(ByName(AdapterProperties(adapter)).count(wins), 0u) << wins;
    platform::NetbiosSettings netbios;
    netbios.winsServers = {"192.168.1.2"};
    // With one server, WINS is in use and that server is primary, but there is no secondary row.
    const auto one = ByName(AdapterProperties(adapter, {}, netbios));
    EXPECT_EQ(All(one, IDS_ROW_WINS_IN_USE), std::vector<std::string>{GetString(IDS_FLAG_YES)});
    EXPECT_EQ(All(one, IDS_ROW_PRIMARY_WINS), std::vector<std::string>{"192.168.1.2"});
    EXPECT_EQ(one.count(IDS_ROW_SECONDARY_WINS), 0u);
    // A second server fills the secondary WINS row.
    netbios.winsServers.push_back("192.168.1.3");
    EXPECT_EQ(All(ByName(AdapterProperties(adapter, {}, netbios)), IDS_ROW_SECONDARY_WINS),
              std::vector<std::string>{"192.168.1.3"});
}

}  // namespace
