/*
 * Checks CQuillIpMap against a FakeTable that hands back its rows or fails with its error. Each
 * Refresh reads the injected address table, plus an optional link-name table, and keeps the result
 * for lookups by address, by interface index and by link name.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "core/QuillIpMap.h"

namespace {

uint32_t Addr(const char* text) { return inet_addr(text); }

class FakeTable : public platform::IIpv4AddressTable {
public:
    // A nonzero error is returned before rows is touched, so the map is handed nothing new.
    int Read(std::vector<platform::Ipv4AddressRow>& rows) override {
        if (error) return error;
        rows = next;
        return 0;
    }
    std::vector<platform::Ipv4AddressRow> next;
    int error = 0;
};

platform::Ipv4AddressRow Row(const char* address, uint32_t index) {
    platform::Ipv4AddressRow row;
    row.address = Addr(address);
    row.interfaceIndex = index;
    return row;
}

// A link's address is the one the kernel sends from: its first primary
// address in the kernel's list, whatever the address values (the stored
// values here sort the other way round on this little-endian machine).
TEST(QuillIpMap, ALinksAddressIsItsFirstPrimaryInKernelOrder) {
    auto table = std::make_unique<FakeTable>();
    // position stands for the row's place in the kernel's list, independent of its place in the
    // vector.
    auto row = [](const char* address, uint32_t index, uint32_t position, bool primary) {
        platform::Ipv4AddressRow made = Row(address, index);
        made.position = position;
        made.type = primary ? platform::kAddressPrimary : 0;
        return made;
    };
    table->next = {row("2.0.0.1", 3, 2, false), row("10.0.0.1", 3, 1, true), row("192.168.1.10", 3, 0, true),
                   row("127.0.0.1", 1, 3, true), row("10.9.0.1", 4, 4, false)};
    CQuillIpMap map(std::move(table));
    ASSERT_EQ(map.Refresh(), 0u);
    CQuillIpMap::Row found;
    ASSERT_TRUE(map.FindByIndex(3, found));
    EXPECT_EQ(found.address, Addr("192.168.1.10"));
    ASSERT_TRUE(map.FindByIndex(4, found));  // only a secondary: still the link's address
    EXPECT_EQ(found.address, Addr("10.9.0.1"));
    EXPECT_TRUE(map.FindByAddress(Addr("127.0.0.1"), found));
    EXPECT_EQ(found.interfaceIndex, 1u);
    EXPECT_FALSE(map.FindByAddress(Addr("10.0.0.2"), found));
    EXPECT_FALSE(map.FindByIndex(42, found));
}

TEST(QuillIpMap, LinksAreNamedAlsoWithoutAddresses) {
    class Names : public platform::ILinkNameTable {
    public:
        int Read(std::map<uint32_t, std::string>& names) override {
            names = {{1, "lo"}, {7, "wg0"}};
            return 0;
        }
    };
    // The address table is empty, yet link 7 is still named from the name table alone.
    CQuillIpMap map(std::make_unique<FakeTable>(), std::make_unique<Names>());
    ASSERT_EQ(map.Refresh(), 0u);
    EXPECT_EQ(map.LinkName(7), "wg0");
    EXPECT_EQ(map.LinkIndex("wg0"), 7u);
    // An unknown index gives an empty name, and an unknown name gives index 0.
    EXPECT_EQ(map.LinkName(9), "");
    EXPECT_EQ(map.LinkIndex("eth0"), 0u);
}

TEST(QuillIpMap, FailedRefreshReturnsTheErrorAndKeepsTheMap) {
    auto owned = std::make_unique<FakeTable>();
    // The raw pointer lets the test change the table after its ownership has moved into the map.
    auto* table = owned.get();
    table->next = {Row("10.0.0.1", 2)};
    CQuillIpMap map(std::move(owned));
    ASSERT_EQ(map.Refresh(), 0u);
    table->error = ENOBUFS;
    table->next.clear();
    // The error comes back as its own code, while the row from the earlier refresh is kept.
    EXPECT_EQ(map.Refresh(), static_cast<uint32_t>(ENOBUFS));
    EXPECT_EQ(map.Rows().size(), 1u);
}

TEST(QuillIpMap, LaterRowForTheSameAddressWins) {
    auto table = std::make_unique<FakeTable>();
    // Both rows have the same address. The one with index 5, read later, is the one the lookup
    // returns.
    table->next = {Row("10.0.0.1", 2), Row("10.0.0.1", 5)};
    CQuillIpMap map(std::move(table));
    ASSERT_EQ(map.Refresh(), 0u);
    CQuillIpMap::Row row;
    ASSERT_TRUE(map.FindByAddress(Addr("10.0.0.1"), row));
    EXPECT_EQ(row.interfaceIndex, 5u);
}

}  // namespace
