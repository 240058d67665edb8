// The add form's checks and its choice of interface: an address of this
// machine names its interface, anything else asks the kernel's route.
#include <gtest/gtest.h>

#include <arpa/inet.h>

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

class ArpFormTest : public ::testing::Test {
protected:
    ArpFormTest() : m_addresses(std::make_unique<FakeAddresses>()) { m_addresses.Refresh(); }

    ArpFormError Build(const CArpFields& fields) {
        return BuildArpEntry(fields, m_addresses, m_best, m_entry, m_interfaceText, m_lookupError);
    }

    CQuillIpMap m_addresses;
    int m_bestAnswer = 0;
    ArpBestInterface m_best = [this](uint32_t, uint32_t& index) {
        index = 7;
        return m_bestAnswer;
    };
    platform::Ipv4Neighbour m_entry;
    std::string m_interfaceText;
    int m_lookupError = -1;
};

TEST_F(ArpFormTest, RefusesBadFieldsInFormOrderWithTheirTexts) {
    const struct {
        CArpFields fields;
        ArpFormError error;
        uint32_t text;
    } cases[] = {
        {{"", "02-00-00-00-00-01", "10.2.0.1"}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"10.2.0", "02-00-00-00-00-01", ""}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"0.0.0.0", "02-00-00-00-00-01", ""}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"fe80::1", "02-00-00-00-00-01", ""}, ArpFormError::BadAddress, IDS_INVALID_IP_ADDRESS},
        {{"10.2.0.9", "02-00-00-00-00-0", ""}, ArpFormError::BadMac, IDS_INVALID_MAC_ADDRESS},
        {{"10.2.0.9", "", "nonsense"}, ArpFormError::BadMac, IDS_INVALID_MAC_ADDRESS},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Build(test.fields), test.error) << test.fields.address << " " << test.fields.mac;
        EXPECT_EQ(ArpFormMessage(test.error), test.text);
    }
}

TEST_F(ArpFormTest, AnOwnAddressNamesItsInterface) {
    ASSERT_EQ(Build({"10.2.0.9", "02:00:00:00:00:09", "10.2.0.1", true}), ArpFormError::None);
    EXPECT_EQ(m_entry.interfaceIndex, 5u);
    EXPECT_EQ(m_entry.address, inet_addr("10.2.0.9"));
    EXPECT_EQ(m_entry.hardwareLength, 6u);
    EXPECT_EQ(m_entry.hardware[5], 9);
    EXPECT_EQ(m_entry.type, platform::kNeighbourTypeStatic);
    EXPECT_EQ(m_interfaceText, "10.2.0.1");
}

TEST_F(ArpFormTest, AnyOtherInterfaceFieldTakesTheKernelsChoiceAndShowsItsAddress) {
    for (const char* field : {"", "10.9.9.9", "eth0"}) {
        ASSERT_EQ(Build({"255.255.255.255", "020000000009", field, false}), ArpFormError::None) << field;
        EXPECT_EQ(m_entry.interfaceIndex, 7u);
        EXPECT_EQ(m_entry.type, platform::kNeighbourTypeDynamic);
        EXPECT_EQ(m_interfaceText, "10.3.0.1");
    }
    m_bestAnswer = ENETUNREACH;
    EXPECT_EQ(Build({"10.8.0.1", "0200.0000.0009", ""}), ArpFormError::NoInterface);
    EXPECT_EQ(m_lookupError, ENETUNREACH);
    EXPECT_EQ(ArpFormMessage(ArpFormError::NoInterface), IDS_NO_INTERFACE_FOR_ADDRESS);
}

}  // namespace
