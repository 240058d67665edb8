// The add form's checks and its choice of interface: a link's name or one
// of its addresses names it, an empty field asks the kernel's route,
// anything else is refused; addresses no neighbour can have are refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <map>
#include <string>

#include "app/StringIds.h"
#include "arp/ArpForm.h"

namespace {

class FakeAddresses : public platform::IIpv4AddressTable {
public:
    int Read(std::vector<platform::Ipv4AddressRow>& rows) override {
        rows = {{inet_addr("10.2.0.1"), 5, inet_addr("255.255.255.0")}, {inet_addr("10.3.0.1"), 7, inet_addr("255.255.0.0")}};
        return 0;
    }
};

// Link 9, "wg0", has no row in FakeAddresses, so only its name can pick it.
class FakeNames : public platform::ILinkNameTable {
public:
    int Read(std::map<uint32_t, std::string>& names) override {
        names = {{5, "eth0"}, {7, "wlan0"}, {9, "wg0"}};
        return 0;
    }
};

class ArpFormTest : public ::testing::Test {
protected:
    // Refresh runs here so the map holds both fake tables before any Build.
    ArpFormTest() : m_addresses(std::make_unique<FakeAddresses>(), std::make_unique<FakeNames>()) { m_addresses.Refresh(); }

    // BuildArpEntry writes its results into m_entry, m_interfaceText and m_lookupError, which the
    // tests read after each call.
    ArpFormError Build(const CArpFields& fields) {
        return BuildArpEntry(fields, m_addresses, m_best, m_entry, m_interfaceText, m_lookupError);
    }

    CQuillIpMap m_addresses;
    int m_bestAnswer = 0;
    // Answers the route lookup for an empty interface field: it always gives link 7 and returns
    // m_bestAnswer (0 for success, or the error a test sets).
    ArpBestInterface m_best = [this](uint32_t, uint32_t& index) {
        index = 7;
        return m_bestAnswer;
    };
    platform::Neighbour m_entry;
    std::string m_interfaceText;
    // Holds -1 until a Build writes a lookup error into it.
    int m_lookupError = -1;
};

// Each case has more than one field wrong or empty, so the error shows which check comes first.
// For example, an empty address beside a valid interface gives BadAddress, and an empty MAC beside
// "nonsense" gives BadMac rather than UnknownInterface.
TEST_F(ArpFormTest, RefusesBadFieldsInFormOrderWithTheirTexts) {
    const struct {
        CArpFields fields;
        ArpFormError error;
        uint32_t text;
    } cases[] = {
        {{"", "02-00-00-00-00-01", "10.2.0.1"}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"10.2.0", "02-00-00-00-00-01", ""}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"0.0.0.0", "02-00-00-00-00-01", ""}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"ff02::1", "02-00-00-00-00-01", "eth0"}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"::1", "02-00-00-00-00-01", "eth0"}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"::", "02-00-00-00-00-01", "eth0"}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"fe80::1", "02-00-00-00-00-01", ""}, ArpFormError::Ipv6NeedsInterface, IDS_ARP_IPV6_NEEDS_INTERFACE},
        {{"fe80::1", "02-00-00-00-00-01", "eth9"}, ArpFormError::UnknownInterface, IDS_ARP_NO_SUCH_INTERFACE},
        {{"10.2.0.9", "02-00-00-00-00-0", ""}, ArpFormError::BadMac, IDS_INVALID_MAC_ADDRESS},
        {{"10.2.0.9", "", "nonsense"}, ArpFormError::BadMac, IDS_INVALID_MAC_ADDRESS},
        {{"255.255.255.255", "02-00-00-00-00-01", ""}, ArpFormError::Broadcast, IDS_ARP_BROADCAST_ADDRESS},
        {{"10.2.0.255", "02-00-00-00-00-01", "eth0"}, ArpFormError::Broadcast, IDS_ARP_BROADCAST_ADDRESS},
        {{"10.3.255.255", "02-00-00-00-00-01", ""}, ArpFormError::Broadcast, IDS_ARP_BROADCAST_ADDRESS},
        {{"224.0.0.1", "02-00-00-00-00-01", ""}, ArpFormError::Multicast, IDS_ARP_MULTICAST_ADDRESS},
        {{"127.0.0.1", "02-00-00-00-00-01", ""}, ArpFormError::Loopback, IDS_ARP_LOOPBACK_ADDRESS},
        {{"10.2.0.9", "02-00-00-00-00-01", "eth9"}, ArpFormError::UnknownInterface, IDS_ARP_NO_SUCH_INTERFACE},
        {{"10.2.0.9", "02-00-00-00-00-01", "10.9.9.9"}, ArpFormError::UnknownInterface, IDS_ARP_NO_SUCH_INTERFACE},
    };
    // Each case checks the error and the string id ArpFormMessage gives for it.
    for (const auto& test : cases) {
        EXPECT_EQ(Build(test.fields), test.error) << test.fields.address << " " << test.fields.mac;
        EXPECT_EQ(ArpFormMessage(test.error), test.text);
    }
}

TEST_F(ArpFormTest, ALinksNameOrAddressNamesIt) {
    for (const char* field : {"10.2.0.1", "eth0"}) {
        ASSERT_EQ(Build({"10.2.0.9", "02:00:00:00:00:09", field, true}), ArpFormError::None) << field;
        EXPECT_EQ(m_entry.interfaceIndex, 5u);
        EXPECT_EQ(m_entry.address, CIpAddress::FromIpv4(inet_addr("10.2.0.9")));
        EXPECT_EQ(m_entry.hardwareLength, 6u);
        EXPECT_EQ(m_entry.hardware[5], 9);
        EXPECT_EQ(m_entry.type, platform::kNeighbourTypeStatic);
        EXPECT_EQ(m_interfaceText, field);
    }
    // A link without IPv4 address of its own is named by its name.
    ASSERT_EQ(Build({"10.2.0.9", "02:00:00:00:00:09", "wg0", true}), ArpFormError::None);
    // "wg0" maps to index 9 in FakeNames.
    EXPECT_EQ(m_entry.interfaceIndex, 9u);
    // So is the link of an IPv6 neighbour.
    ASSERT_EQ(Build({"FE80::0:9", "02:00:00:00:00:09", "wg0", false}), ArpFormError::None);
    // The padded upper-case "FE80::0:9" compares equal to "fe80::9". With the fourth field false
    // the type is Dynamic.
    EXPECT_EQ(m_entry.address, *CIpAddress::Parse("fe80::9"));
    EXPECT_EQ(m_entry.interfaceIndex, 9u);
    EXPECT_EQ(m_entry.type, platform::kNeighbourTypeDynamic);
}

TEST_F(ArpFormTest, AnEmptyInterfaceFieldTakesTheKernelsChoiceAndShowsItsName) {
    // The empty field takes link 7 from m_best, and the name shown is "wlan0", looked up for index
    // 7. A MAC written as twelve digits with no separators is accepted.
    ASSERT_EQ(Build({"10.3.0.9", "020000000009", "", false}), ArpFormError::None);
    EXPECT_EQ(m_entry.interfaceIndex, 7u);
    EXPECT_EQ(m_entry.type, platform::kNeighbourTypeDynamic);
    EXPECT_EQ(m_interfaceText, "wlan0");
    // Once the lookup fails, Build gives NoInterface and keeps the lookup's error. The dotted MAC
    // form passes its check first.
    m_bestAnswer = ENETUNREACH;
    EXPECT_EQ(Build({"10.8.0.1", "0200.0000.0009", ""}), ArpFormError::NoInterface);
    EXPECT_EQ(m_lookupError, ENETUNREACH);
    EXPECT_EQ(ArpFormMessage(ArpFormError::NoInterface), IDS_NO_INTERFACE_FOR_ADDRESS);
}

}  // namespace
