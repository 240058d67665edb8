#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "core/QuillIpMap.h"

namespace {

uint32_t Addr(const char* text) { return inet_addr(text); }

class FakeTable : public platform::IIpv4AddressTable {
public:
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

TEST(QuillIpMap, FindsByAddressAndByIndexInStoredKeyOrder) {
    auto table = std::make_unique<FakeTable>();
    // 1.0.0.9 is stored as 0x0900'0001 and 9.0.0.1 as 0x0100'0009 on this
    // little-endian machine: the key order is that of the stored value.
    table->next = {Row("1.0.0.9", 3), Row("9.0.0.1", 3), Row("127.0.0.1", 1)};
    CQuillIpMap map(std::move(table));
    ASSERT_EQ(map.Refresh(), 0u);
    CQuillIpMap::Row row;
    ASSERT_TRUE(map.FindByIndex(3, row));
    EXPECT_EQ(row.address, std::min(Addr("1.0.0.9"), Addr("9.0.0.1")));
    EXPECT_TRUE(map.FindByAddress(Addr("127.0.0.1"), row));
    EXPECT_EQ(row.interfaceIndex, 1u);
    EXPECT_FALSE(map.FindByAddress(Addr("10.0.0.1"), row));
    EXPECT_FALSE(map.FindByIndex(42, row));
}

TEST(QuillIpMap, FailedRefreshReturnsTheErrorAndKeepsTheMap) {
    auto owned = std::make_unique<FakeTable>();
    auto* table = owned.get();
    table->next = {Row("10.0.0.1", 2)};
    CQuillIpMap map(std::move(owned));
    ASSERT_EQ(map.Refresh(), 0u);
    table->error = ENOBUFS;
    table->next.clear();
    EXPECT_EQ(map.Refresh(), static_cast<uint32_t>(ENOBUFS));
    EXPECT_EQ(map.Rows().size(), 1u);
}

TEST(QuillIpMap, LaterRowForTheSameAddressWins) {
    auto table = std::make_unique<FakeTable>();
    table->next = {Row("10.0.0.1", 2), Row("10.0.0.1", 5)};
    CQuillIpMap map(std::move(table));
    ASSERT_EQ(map.Refresh(), 0u);
    CQuillIpMap::Row row;
    ASSERT_TRUE(map.FindByAddress(Addr("10.0.0.1"), row));
    EXPECT_EQ(row.interfaceIndex, 5u);
}

}  // namespace
