// The ARP table engine on a fake neighbour source: what each refresh reports
// to the listener (added, changed, removed, an entry that comes back, the
// same address on two interfaces, a failed read), and the MAC text forms.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/neighbour.h>

#include <string>
#include <vector>

#include "ArpFakes.h"
#include "arp/ArpText.h"
#include "arp/QuillArpTable.h"
#include "core/QuillException.h"

namespace {

using platform::Neighbour;

Neighbour Row(const char* address, uint32_t interfaceIndex, uint8_t lastByte,
                  uint32_t type = platform::kNeighbourTypeDynamic) {
    return NeighbourRow(address, interfaceIndex, lastByte, type);
}

// Every listener call as "event address/interface status".
class RecordingListener : public IArpListener {
public:
    std::vector<std::string> events;
    void OnEntryAdded(CArpEntry& entry) override { Record("added", entry); }
    void OnEntryChanged(CArpEntry& entry) override { Record("changed", entry); }
    void OnEntryStateChanged(CArpEntry& entry) override { Record("state", entry); }
    void OnEntryRemoved(CArpEntry& entry) override { Record("removed", entry); }
    // Rule callbacks are not recorded, so rule matches never show up in events.
    void OnRuleMatched(const CArpRule&, CArpEntry&) override {}
    void OnRulesChanged() override {}
    // Hands back everything recorded so far and leaves events empty, so each check sees only the
    // calls made since the previous Take.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

private:
    void Record(const char* what, const CArpEntry& entry) {
        events.push_back(std::string(what) + " " + entry.address.ToText() + "/" + std::to_string(entry.interfaceIndex) +
                         " " + std::to_string(static_cast<int>(entry.status)));
    }
};

class ArpTableTest : public ::testing::Test {
protected:
    // The table takes ownership of the fake through the unique_ptr, but the raw m_source copy
    // stays usable for the fixture's lifetime. m_source is declared before m_table, so it is set
    // before the table's constructor reads it.
    ArpTableTest() : m_source(new FakeNeighbours), m_table(std::unique_ptr<platform::INeighbourTable>(m_source)) {
        // Set before any Refresh, so the first refresh already reports to the recorder.
        m_table.listener = &m_listener;
    }
    // Not deleted here; tests change rows and readError through it between refreshes.
    FakeNeighbours* m_source;  // owned by the table
    CQuillArpTable m_table;
    RecordingListener m_listener;
};

TEST_F(ArpTableTest, ReportsNewRowsOnceInTableOrderEachAfterItsPredecessor) {
    m_source->rows = {Row("10.0.0.1", 2, 1), Row("10.0.0.2", 2, 2)};
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"added 10.0.0.1/2 1", "added 10.0.0.2/2 1"}));
    const auto& entries = m_table.Entries();
    ASSERT_EQ(entries.size(), 2u);
    // The first entry has no predecessor (0) and the second links to the first one's id. This is
    // the order the table reports in.
    EXPECT_EQ(entries.front().previousId, 0u);
    EXPECT_EQ(entries.back().previousId, entries.front().id);
    EXPECT_NE(entries.front().id, entries.back().id);
    EXPECT_EQ(entries.front().interfaceAddress, 0xFFFFFFFFu);

    // Same rows again: nothing differs from the stored entries, so no call is made.
    m_table.Refresh();
    EXPECT_TRUE(m_listener.Take().empty());
}

TEST_F(ArpTableTest, ReportsHardwareAddressAndTypeChanges) {
    m_source->rows = {Row("10.0.0.1", 2, 1)};
    m_table.Refresh();
    m_listener.Take();
    m_source->rows = {Row("10.0.0.1", 2, 9)};
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"changed 10.0.0.1/2 1"}));
    EXPECT_EQ(m_table.Entries().front().hardware[5], 9);
    m_source->rows = {Row("10.0.0.1", 2, 9, platform::kNeighbourTypeStatic)};
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"changed 10.0.0.1/2 1"}));
    EXPECT_EQ(m_table.Entries().front().type, platform::kNeighbourTypeStatic);
}

// A neighbour's state moves on all the time (REACHABLE, STALE, DELAY, PROBE):
// shown, but no change that rules, log or notices act on. An IPv6 entry
// and an IPv4 entry of the same bytes are two entries.
TEST_F(ArpTableTest, StateAndRouterFlagAloneAreNoChangeAndFamiliesStayApart) {
    platform::Neighbour router = Row("10.0.0.1", 2, 1);
    router.address = *CIpAddress::Parse("fe80::1");
    router.state = NUD_REACHABLE;
    platform::Neighbour sameBytes = Row("10.0.0.1", 2, 1);
    // "a00:1::" starts with the bytes 0a 00 00 01, which are also the bytes of 10.0.0.1. It must
    // still be an entry of its own.
    sameBytes.address = *CIpAddress::Parse("a00:1::");  // 10.0.0.1's bytes at the front
    m_source->rows = {Row("10.0.0.1", 2, 1), router, sameBytes};
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"added 10.0.0.1/2 1", "added fe80::1/2 1", "added a00:1::/2 1"}));
    // A new state and then the router flag each give a "state" call rather than "changed", with
    // status unchanged.
    m_source->rows[1].state = NUD_STALE;
    m_table.Refresh();
    m_source->rows[1].router = true;
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"state fe80::1/2 1", "state fe80::1/2 1"}));
    // Entries keep row order, so the second one is the fe80::1 router.
    const CArpEntry& entry = *std::next(m_table.Entries().begin());
    EXPECT_TRUE(entry.router);
    EXPECT_EQ(entry.state, NUD_STALE);
    m_table.Refresh();
    EXPECT_TRUE(m_listener.Take().empty());
}

TEST_F(ArpTableTest, AnEntryThatComesBackBeforeItIsRemovedTurnsNewAgainWithItsId) {
    m_source->rows = {Row("10.0.0.1", 2, 1)};
    m_table.Refresh();
    const uint32_t id = m_table.Entries().front().id;
    m_source->rows.clear();
    m_table.Refresh();
    // The entry stays in the table with status 2 after it disappears. The second refresh finds
    // nothing new to report.
    m_table.Refresh();  // reported removed once only
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"added 10.0.0.1/2 1", "removed 10.0.0.1/2 2"}));

    m_source->rows = {Row("10.0.0.1", 2, 1)};
    // Reappearing while still held counts as a change, not an add, and keeps the old id.
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"changed 10.0.0.1/2 1"}));
    ASSERT_EQ(m_table.GetCount(), 1u);
    EXPECT_EQ(m_table.Entries().front().id, id);
}

TEST_F(ArpTableTest, ARemovedEntryLetGoIsAddedAnewWithANewId) {
    m_source->rows = {Row("10.0.0.1", 2, 1)};
    m_table.Refresh();
    const uint32_t id = m_table.Entries().front().id;
    m_source->rows.clear();
    m_table.Refresh();
    // RemoveEntry drops the held entry, so a later appearance is a fresh add with a different id.
    m_table.RemoveEntry(id);
    EXPECT_EQ(m_table.GetCount(), 0u);
    EXPECT_EQ(m_table.FindEntry(id), nullptr);
    // Discards the "removed" call so the next check sees only what the reappearance reports.
    m_listener.Take();

    m_source->rows = {Row("10.0.0.1", 2, 1)};
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"added 10.0.0.1/2 1"}));
    EXPECT_NE(m_table.Entries().front().id, id);
}

TEST_F(ArpTableTest, TheSameAddressOnTwoInterfacesIsTwoEntriesInWhateverOrder) {
    m_source->rows = {Row("10.0.0.1", 2, 1), Row("10.0.0.1", 3, 7)};
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"added 10.0.0.1/2 1", "added 10.0.0.1/3 1"}));
    // Rows in the other order keep their entries: nothing changed.
    m_source->rows = {Row("10.0.0.1", 3, 7), Row("10.0.0.1", 2, 1)};
    m_table.Refresh();
    EXPECT_TRUE(m_listener.Take().empty());
    // One of them gone.
    m_source->rows = {Row("10.0.0.1", 3, 7)};
    m_table.Refresh();
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"removed 10.0.0.1/2 2"}));
}

TEST_F(ArpTableTest, AFailedReadThrowsItsCodeAndLeavesTheEntries) {
    m_source->rows = {Row("10.0.0.1", 2, 1)};
    m_table.Refresh();
    m_listener.Take();
    // With readError set, Refresh throws a CQuillException carrying that errno as its code.
    m_source->readError = EPERM;
    try {
        m_table.Refresh();
        FAIL() << "no exception";
    } catch (const CQuillException& error) {
        EXPECT_EQ(error.GetCode(), static_cast<uint32_t>(EPERM));
    }
    EXPECT_TRUE(m_listener.Take().empty());
    // The failed read changes no entry: the one row still has status kNew. The refresh at 343
    // reports nothing, so the failure was not taken as a removal.
    EXPECT_EQ(m_table.Entries().front().status, EArpStatus::kNew);
    m_source->readError = 0;
    m_table.Refresh();
    EXPECT_TRUE(m_listener.Take().empty());
}

TEST(ArpText, ReadsSeventeenFourteenAndTwelveCharacterForms) {
    const std::array<uint8_t, 6> expected{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // Accepted forms: 17 characters with one separator of any of these kinds between pairs (even
    // mixed), 14 characters as dotted or hyphenated quads, and 12 bare hex digits, in either case.
    for (const char* text : {"00-1a-2b-3c-4d-5e", "00:1A:2B:3C:4D:5E", "00 1A.2B_3C.4D+5E", "001a.2b3c.4d5e",
                             "001A-2B3C-4D5E", "001a2b3c4d5e"}) {
        std::array<uint8_t, 6> mac{};
        EXPECT_TRUE(ParseMacText(text, mac)) << text;
        EXPECT_EQ(mac, expected) << text;
    }
    // Rejected forms: empty, a short last pair, a trailing separator, a non-hex digit, 11 or 13
    // digits, a separator in the wrong place, and a leading space.
    for (const char* text : {"", "00-1a-2b-3c-4d-5", "00-1a-2b-3c-4d-5e-", "0g-1a-2b-3c-4d-5e", "001a2b3c4d5", "001a2b3c4d5e6",
                             "001a.2b3c.4d5g", "0-01a-2b-3c-4d-5e", " 001a2b3c4d5"}) {
        // Pre-filled with 9s so the check can show that a failed parse leaves the output's first
        // byte as it was.
        std::array<uint8_t, 6> mac{9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(ParseMacText(text, mac)) << text;
        EXPECT_EQ(mac[0], 9) << text;
    }
}

TEST(ArpText, WritesUpperCaseHexPairsJoinedByHyphens) {
    const uint8_t bytes[8] = {0x00, 0x1a, 0xff, 0x3c, 0x4d, 0x5e, 0x01, 0x02};
    // Length decides how many bytes are written: 0 gives an empty string and 8 gives eight pairs,
    // with no fixed limit of six.
    EXPECT_EQ(MacText(bytes, 6), "00-1A-FF-3C-4D-5E");
    EXPECT_EQ(MacText(bytes, 0), "");
    EXPECT_EQ(MacText(bytes, 8), "00-1A-FF-3C-4D-5E-01-02");
}

TEST(NeighbourType, MapsKernelStatesToTheFourTypes) {
    // Expected mapping: permanent is static; reachable, stale, delay and probe are dynamic; failed
    // and incomplete are invalid; noarp and none are other.
    const std::pair<uint16_t, uint32_t> cases[] = {
        {NUD_PERMANENT, platform::kNeighbourTypeStatic}, {NUD_REACHABLE, platform::kNeighbourTypeDynamic},
        {NUD_STALE, platform::kNeighbourTypeDynamic},    {NUD_DELAY, platform::kNeighbourTypeDynamic},
        {NUD_PROBE, platform::kNeighbourTypeDynamic},    {NUD_FAILED, platform::kNeighbourTypeInvalid},
        {NUD_INCOMPLETE, platform::kNeighbourTypeInvalid}, {NUD_NOARP, platform::kNeighbourTypeOther},
        {NUD_NONE, platform::kNeighbourTypeOther}};
    for (const auto& [state, type] : cases) EXPECT_EQ(platform::NeighbourTypeOfState(state), type) << state;
}

}  // namespace
