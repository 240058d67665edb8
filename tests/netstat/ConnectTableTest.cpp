// The connection table's pass logic on a fake socket table.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "netstat/QuillConnectTable.h"
#include "tests/netstat/FakeSocketTable.h"

namespace {

using platform::SocketRow;

using netstattest::FakeSocketTable;
using netstattest::Row;

// Records every call as one line: "added 3", "changed 3", "closed 3", "rules".
class RecordingListener : public IConnectListener {
public:
    // Logs the addition first. When judge is set, it then runs the rules on the record at once, so
    // any "matched" lines follow directly after their "added" line.
    void OnConnectionAdded(CConnection& record) override {
        Log("added", record);
        if (judge) judge->MatchRules(record);  // as the list judges every record it is given
    }
    void OnConnectionChanged(CConnection& record) override { Log("changed", record); }
    void OnConnectionClosed(CConnection& record) override { Log("closed", record); }
    void OnRuleMatched(CConRule& rule, CConnection& record) override {
        calls.push_back("matched " + rule.name + " " + std::to_string(record.id));
    }
    void OnRulesChanged() override { calls.push_back("rules"); }

    // Returns the calls logged so far and clears them, so each check sees only the events since
    // the previous Take.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
    // Null by default, so added records are not judged unless a test sets it.
    CQuillConnectTable* judge = nullptr;

private:
    void Log(const char* what, const CConnection& record) {
        calls.push_back(std::string(what) + " " + std::to_string(record.id));
    }
};

class ConnectTableTest : public testing::Test {
protected:
    // Ownership of the fake moves into the table, so a raw pointer is kept first. Tests use it to
    // edit rows and results later; it stays valid as long as the table lives.
    ConnectTableTest() {
        auto fake = std::make_unique<FakeSocketTable>();
        source = fake.get();
        table = std::make_unique<CQuillConnectTable>(std::move(fake));
        table->SetListener(&listener);
    }

    // Ids are process-wide serial numbers: tests speak of them relative to the first.
    std::string Event(const char* what, int offset) { return std::string(what) + " " + std::to_string(base + offset); }
    // Sets base to the id of the first record of the first pass: a TCP record if any, otherwise
    // UDP. The first pass needs at least one row. Example: if that pass creates ids 41 to 44, base
    // is 41 and Event("added", 2) gives "added 43".
    void RefreshFirst() {
        table->Refresh();
        base = table->GetTcpList().begin() != table->GetTcpList().end() ? table->GetTcpList().begin()->id
                                                                          : table->GetUdpList().begin()->id;
    }
    // Takes the record addresses in list order so tests can index them. Each address stays valid
    // while its record remains in the table.
    std::vector<const CConnection*> Records(const CConnectionList& list) {
        std::vector<const CConnection*> out;
        for (const auto& record : list) out.push_back(&record);
        return out;
    }

    FakeSocketTable* source;
    std::unique_ptr<CQuillConnectTable> table;
    RecordingListener listener;
    int base = 0;
};

TEST_F(ConnectTableTest, AddsRowsInOrderAndASecondIdenticalPassSaysNothing) {
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000), Row("0.0.0.0", 80, "0.0.0.0", 0, platform::kTcpListen)};
    // The trailing -1 gives this row the pid -1 checked below; the test expects pid 100 for rows
    // built without it.
    source->rows[platform::kTcp6] = {Row("::1", 631, "::", 0, platform::kTcpListen, -1)};
    // A UDP row uses the listen code and comes out as kStateListen.
    source->rows[platform::kUdp4] = {Row("0.0.0.0", 53, "0.0.0.0", 0, platform::kTcpListen)};
    RefreshFirst();
    // Records are added in list order TCP4, TCP6, UDP4, and ids follow that order, so they run
    // from base to base + 3.
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{Event("added", 0), Event("added", 1), Event("added", 2),
                                                         Event("added", 3)}));
    ASSERT_EQ(table->GetTcpCount(), 3u);
    ASSERT_EQ(table->GetUdpCount(), 1u);

    auto tcp = Records(table->GetTcpList());
    EXPECT_EQ(tcp[0]->localAddress.ToText(), "10.0.0.1");
    EXPECT_EQ(ntohs(tcp[0]->localPort), 22);
    EXPECT_EQ(tcp[0]->remoteAddress.ToText(), "10.0.0.2");
    EXPECT_EQ(ntohs(tcp[0]->remotePort), 5000);
    EXPECT_EQ(tcp[0]->state, kStateEstablished);
    EXPECT_EQ(tcp[0]->status, kStatusNew);
    EXPECT_EQ(tcp[0]->protocol, kProtocolTcp);
    EXPECT_EQ(tcp[0]->pid, 100);
    EXPECT_EQ(tcp[2]->localAddress.ToText(), "::1");
    EXPECT_EQ(tcp[2]->pid, -1);
    const CConnection& udp = *table->GetUdpList().begin();
    EXPECT_EQ(udp.protocol, kProtocolUdp);
    EXPECT_EQ(udp.state, kStateListen);

    // Predecessors chain through the pass, from TCP into UDP.
    EXPECT_EQ(tcp[0]->predecessor, nullptr);
    EXPECT_EQ(tcp[1]->predecessor, tcp[0]);
    EXPECT_EQ(tcp[2]->predecessor, tcp[1]);
    EXPECT_EQ(udp.predecessor, tcp[2]);

    // Nothing changed in the source, so a second pass reports nothing and adds nothing.
    table->Refresh();
    EXPECT_TRUE(listener.Take().empty());
    EXPECT_EQ(table->GetTcpCount(), 3u);
}

TEST_F(ConnectTableTest, StateChangeIsReportedOnceAndKeepsIdentity) {
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 40000, "10.0.0.2", 80, platform::kTcpSynSent)};
    RefreshFirst();
    listener.Take();
    const CConnection& record = *table->GetTcpList().begin();
    const uint32_t firstSeen = record.firstSeen;
    EXPECT_GT(firstSeen, 0u);

    // The row is edited in place. The same endpoint is found again, so the existing record is
    // updated rather than replaced.
    source->rows[platform::kTcp4][0].state = platform::kTcpEstablished;
    table->Refresh();
    // A second identical pass checks that the change is reported only once.
    table->Refresh();
    EXPECT_EQ(listener.Take(), std::vector<std::string>{Event("changed", 0)});
    EXPECT_EQ(record.state, kStateEstablished);
    EXPECT_EQ(record.id, base);
    EXPECT_EQ(record.firstSeen, firstSeen);
    EXPECT_EQ(record.status, kStatusNew);
}

TEST_F(ConnectTableTest, SameEndpointInBothFamiliesGivesTwoRecords) {
    SocketRow v4 = Row("0.0.0.0", 8080, "0.0.0.0", 0, platform::kTcpListen);
    SocketRow v6 = v4;
    v6.ipv6 = true;  // same sixteen bytes, other family
    source->rows[platform::kTcp4] = {v4};
    source->rows[platform::kTcp6] = {v6};
    table->Refresh();
    // The address family is part of the key, so equal bytes and ports in both families give two
    // records.
    EXPECT_EQ(table->GetTcpCount(), 2u);
}

TEST_F(ConnectTableTest, FailedReadClosesItsRecordsWhichComeBackAsNewAfterPurge) {
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.2", 2)};
    source->rows[platform::kTcp6] = {Row("fe80::1", 3, "fe80::2", 4)};
    RefreshFirst();
    listener.Take();

    // Only the TCP4 read fails. The TCP6 record is left as it was.
    source->results[platform::kTcp4] = EACCES;
    table->Refresh();
    // A failed read closes every record from that table, and reports each close once.
    EXPECT_EQ(listener.Take(), std::vector<std::string>{Event("closed", 0)});
    auto records = Records(table->GetTcpList());
    EXPECT_EQ(records[0]->status, kStatusClosed);
    EXPECT_EQ(records[0]->state, kStateNone);
    EXPECT_EQ(records[1]->status, kStatusNew);

    // Back while still held as closed: its state follows, but it stays closed...
    source->results[platform::kTcp4] = 0;
    table->Refresh();
    EXPECT_EQ(listener.Take(), std::vector<std::string>{Event("changed", 0)});
    EXPECT_EQ(records[0]->status, kStatusClosed);
    EXPECT_EQ(records[0]->state, kStateEstablished);

    // ... until its hold runs out; the next pass adds it again with a new id.
    table->PurgeClosed();
    // The closed IPv4 record is purged here, leaving only the IPv6 one.
    EXPECT_EQ(table->GetTcpCount(), 1u);
    table->Refresh();
    // Ids base and base + 1 are taken, so the returning endpoint gets base + 2.
    EXPECT_EQ(listener.Take(), std::vector<std::string>{Event("added", 2)});
    EXPECT_EQ(table->GetTcpCount(), 2u);
}

TEST_F(ConnectTableTest, HoldTimeAndPurge) {
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.2", 2), Row("10.0.0.1", 3, "10.0.0.2", 4)};
    RefreshFirst();
    auto records = Records(table->GetTcpList());
    const_cast<CConnection*>(records[0])->hold = 3000;
    // Each Tick subtracts its milliseconds from every record's hold: 3000 goes to 2000, 1000, then
    // 0. A record that starts at 0 reaches -3000 after the same three ticks.
    table->Tick(1000);
    table->Tick(1000);
    EXPECT_EQ(records[0]->hold, 1000);
    table->Tick(1000);
    EXPECT_EQ(records[0]->hold, 0);
    EXPECT_EQ(records[1]->hold, -3000);  // ticks go below zero

    // Closed with hold 0 (as the view does with a zero highlight time): purgeable.
    source->rows[platform::kTcp4].clear();
    table->Refresh();
    const_cast<CConnection*>(records[0])->hold = 0;
    const_cast<CConnection*>(records[1])->hold = 1000;
    // A closed record with hold 0 is purged, and one with hold 1000 is kept.
    table->PurgeClosed();
    ASSERT_EQ(table->GetTcpCount(), 1u);
    EXPECT_EQ(&*table->GetTcpList().begin(), records[1]);  // still held

    // A hold that went below zero (a tick passed with no highlight time, or
    // the view never held the record) has run out as well.
    table->Tick(2000);
    EXPECT_EQ(records[1]->hold, -1000);
    table->PurgeClosed();
    EXPECT_EQ(table->GetTcpCount(), 0u);
}

TEST_F(ConnectTableTest, WithUdpOffTheUdpListIsNeitherReadTickedNorPurged) {
    source->rows[platform::kUdp4] = {Row("0.0.0.0", 53, "0.0.0.0", 0, platform::kTcpListen)};
    RefreshFirst();
    listener.Take();
    // Switching UDP off is reported as a single "rules" event.
    table->SetShowUdp(false);
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"rules"});
    table->Refresh();
    // The fake's last entry in reads is false, so the UDP table was not read in this pass.
    EXPECT_EQ(source->reads.back(), false);
    EXPECT_TRUE(listener.Take().empty());  // not read, so not closed either
    CConnection& udp = const_cast<CConnection&>(*table->GetUdpList().begin());
    udp.status = kStatusClosed;
    udp.hold = 1000;
    table->Tick(1000);
    // The hold is not counted down while UDP is off.
    EXPECT_EQ(udp.hold, 1000);
    udp.hold = 0;
    table->PurgeClosed();
    // A closed UDP record with hold 0 is not purged while UDP is off.
    EXPECT_EQ(table->GetUdpCount(), 1u);
    table->SetShowUdp(false);  // unchanged: nothing happens
    EXPECT_TRUE(listener.Take().empty());
}

TEST_F(ConnectTableTest, UdpRowsHaveNoRemoteEnd) {
    // A connected UDP socket still shows as a local endpoint only.
    source->rows[platform::kUdp6] = {Row("::1", 5353, "::1", 9999, platform::kTcpListen)};
    table->Refresh();
    const CConnection& udp = *table->GetUdpList().begin();
    // The remote end is the default address, which is not IPv6, even though the row names an IPv6
    // peer.
    EXPECT_EQ(udp.remoteAddress, CIpAddress());
    EXPECT_FALSE(udp.remoteAddress.IsIpv6());
    EXPECT_EQ(udp.remotePort, 0);
    // Closing a UDP record returns 0 without passing anything to the source.
    EXPECT_EQ(table->CloseConnection(udp), 0);
    EXPECT_TRUE(source->closed.empty());  // nothing is called for UDP
}

TEST_F(ConnectTableTest, RemovingARecordMovesLinksToItsPredecessor) {
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.2", 2), Row("10.0.0.1", 3, "10.0.0.2", 4),
                                     Row("10.0.0.1", 5, "10.0.0.2", 6)};
    table->Refresh();
    auto records = Records(table->GetTcpList());
    // Removing the middle record links the third record to the first.
    table->Remove(const_cast<CConnection*>(records[1]));
    EXPECT_EQ(table->GetTcpCount(), 2u);
    EXPECT_EQ(records[2]->predecessor, records[0]);
}

TEST_F(ConnectTableTest, ClosedRecordsAreReportedInListOrderAndPurgedOnlyOnce) {
    // Enough rows that the key index orders them quite unlike the list.
    auto& rows = source->rows[platform::kTcp4];
    // 500 rows with local ports 1000 to 1499, in one pass.
    for (int i = 0; i < 500; ++i) rows.push_back(Row("10.0.0.1", static_cast<uint16_t>(1000 + i), "10.0.0.2", 443));
    RefreshFirst();
    listener.Take();
    std::vector<std::string> expected;
    // Erases rows 490, 483, and so on down to 0, going backward so the earlier indexes still name
    // the right rows: 71 rows in all. Each expected event goes to the front, so the vector ends up
    // in ascending list order.
    for (int i = 490; i >= 0; i -= 7) {
        rows.erase(rows.begin() + i);
        expected.insert(expected.begin(), Event("closed", i));
    }
    table->Refresh();
    // Closes are reported in list order, even though the key index orders these records
    // differently.
    EXPECT_EQ(listener.Take(), expected);
    table->Refresh();  // still gone, already closed: nothing more
    EXPECT_TRUE(listener.Take().empty());

    // A closed record the view removes itself (as when UDP is switched off)
    // is no longer the purge's to remove.
    auto records = Records(table->GetTcpList());
    ASSERT_EQ(records[0]->status, kStatusClosed);
    // Removing this closed record first means the purge must not remove it a second time.
    table->Remove(const_cast<CConnection*>(records[0]));
    table->PurgeClosed();
    // 500 minus the 71 closed records leaves 429, the same as the rows left in the source.
    EXPECT_EQ(table->GetTcpCount(), rows.size());
    EXPECT_EQ(&*table->GetTcpList().begin(), records[1]);
    // Record 1 is now first in the list, so it has no predecessor.
    EXPECT_EQ(records[1]->predecessor, nullptr);
    // Record 7 was one of the closed records (7 is a multiple of 7).
    EXPECT_EQ(records[8]->predecessor, records[6]);  // 7 was purged
    table->Refresh();
    EXPECT_TRUE(listener.Take().empty());

    // A closed record shown again by a re-apply is normal, and not purged.
    rows.pop_back();
    table->Refresh();
    CConnection& hidden = const_cast<CConnection&>(*std::prev(table->GetTcpList().end()));
    ASSERT_EQ(hidden.status, kStatusClosed);
    // The record is closed, hidden and has hold 0. After Reapply it is normal again, so the purge
    // keeps it, and the count is one more than the rows.
    hidden.flags = kFlagHidden;
    hidden.hold = 0;
    table->Reapply();
    table->PurgeClosed();
    EXPECT_EQ(table->GetTcpCount(), rows.size() + 1);
    EXPECT_EQ(hidden.status, kStatusNormal);
}

TEST_F(ConnectTableTest, PredecessorsSkipEveryRemovedRecordOfAChain) {
    // Rows 0..5 in one pass: each follows the one before it.
    auto& rows = source->rows[platform::kTcp4];
    // Six rows with local ports 1 to 6, added in one pass so each record follows the one before
    // it.
    for (uint16_t port = 1; port <= 6; ++port) rows.push_back(Row("10.0.0.1", port, "10.0.0.2", 80));
    table->Refresh();
    auto records = Records(table->GetTcpList());
    // 1, 2 and 3 close and go in one purge: 4 follows 0.
    rows.erase(rows.begin() + 1, rows.begin() + 4);
    table->Refresh();
    // All three closed records get hold 0, so one purge removes the whole chain at once.
    for (int i = 1; i <= 3; ++i) const_cast<CConnection*>(records[i])->hold = 0;
    table->PurgeClosed();
    ASSERT_EQ(table->GetTcpCount(), 3u);
    EXPECT_EQ(records[4]->predecessor, records[0]);
    EXPECT_EQ(records[5]->predecessor, records[4]);

    // A link set by a re-apply is followed as well: 5, shown again after 4,
    // follows 0 once 4 goes.
    auto& five = const_cast<CConnection&>(*records[5]);
    five.flags = kFlagHidden;
    table->Reapply();
    EXPECT_EQ(five.predecessor, records[4]);
    table->Remove(const_cast<CConnection*>(records[4]));
    EXPECT_EQ(five.predecessor, records[0]);
    table->Remove(const_cast<CConnection*>(records[0]));
    EXPECT_EQ(five.predecessor, nullptr);
}

// Removes another record from within OnConnectionClosed, as a listener may.
class RemovingListener : public RecordingListener {
public:
    void OnConnectionClosed(CConnection& record) override {
        RecordingListener::OnConnectionClosed(record);
        // Removes the victim when another record's close is reported, then clears the pointer so
        // this happens only once.
        if (table && victim && &record != victim) table->Remove(std::exchange(victim, nullptr));
    }
    CQuillConnectTable* table = nullptr;
    CConnection* victim = nullptr;
};

TEST_F(ConnectTableTest, ARecordTheListenerRemovesWhileClosingIsNotReportedAfterwards) {
    RemovingListener removing;
    removing.table = table.get();
    table->SetListener(&removing);
    auto& rows = source->rows[platform::kTcp4];
    for (uint16_t port = 1; port <= 4; ++port) rows.push_back(Row("10.0.0.1", port, "10.0.0.2", 80));
    RefreshFirst();
    auto records = Records(table->GetTcpList());
    removing.Take();
    // The victim is the last record. When record 0's close is reported, record 3 is removed, so
    // only three closes follow and three records remain.
    removing.victim = const_cast<CConnection*>(records[3]);
    rows.clear();
    table->Refresh();
    EXPECT_EQ(removing.Take(), (std::vector<std::string>{Event("closed", 0), Event("closed", 1), Event("closed", 2)}));
    EXPECT_EQ(table->GetTcpCount(), 3u);
}

TEST_F(ConnectTableTest, ManyRecordsStayFoundThroughGrowthAndRemovals) {
    // Enough rows to grow the key index several times; endpoints differ in
    // one field at a time so that keys share most of their bytes.
    auto& rows = source->rows[platform::kTcp6];
    // Addresses cycle through seven values and the port rises every seven rows, so all 3000
    // endpoints differ. For example, row 8 is ::1 with port 1001.
    for (int i = 0; i < 3000; ++i) {
        std::string address = "2001:db8::" + std::to_string(i % 7);
        rows.push_back(Row(address.c_str(), static_cast<uint16_t>(1000 + i / 7), "2001:db8::ff", 443));
    }
    table->Refresh();
    ASSERT_EQ(table->GetTcpCount(), 3000u);
    listener.Take();

    std::vector<CConnection*> removed;
    int index = 0;
    // Removes the records at list positions 0, 3, and so on up to 2997: 1000 records.
    for (const CConnection& record : table->GetTcpList())
        if (index++ % 3 == 0) removed.push_back(const_cast<CConnection*>(&record));
    for (CConnection* record : removed) table->Remove(record);
    ASSERT_EQ(table->GetTcpCount(), 2000u);

    // The next pass adds exactly those 1000 back, and finds the other 2000 without any event.
    table->Refresh();  // the removed ones come back, the others are found
    auto calls = listener.Take();
    EXPECT_EQ(calls.size(), 1000u);
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("added", 0) == 0; }));
    EXPECT_EQ(table->GetTcpCount(), 3000u);
    table->Refresh();
    EXPECT_TRUE(listener.Take().empty());
}

TEST_F(ConnectTableTest, ReapplyShowsHiddenRecordsAgainAndReplayShowsShownOnes) {
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.2", 2), Row("10.0.0.1", 3, "10.0.0.2", 4)};
    source->rows[platform::kUdp4] = {Row("0.0.0.0", 53, "0.0.0.0", 0, platform::kTcpListen)};
    RefreshFirst();
    listener.Take();
    auto tcp = Records(table->GetTcpList());
    auto& hidden = const_cast<CConnection&>(*tcp[1]);
    auto& shown = const_cast<CConnection&>(*tcp[0]);
    auto& udp = const_cast<CConnection&>(*table->GetUdpList().begin());
    hidden.flags = kFlagHidden;
    // The link is cleared so the test can see Reapply set it again.
    hidden.predecessor = nullptr;
    udp.flags = kFlagHidden | kFlagShown;  // hidden yet still shown: not added again
    shown.flags = kFlagShown;
    shown.selected = true;

    // Reapply adds the hidden record again, reports "rules", clears its hidden flag, makes it and
    // the UDP record normal, and drops the selection of the shown record.
    table->Reapply();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{Event("added", 1), "rules"}));
    EXPECT_EQ(hidden.predecessor, &shown);
    EXPECT_EQ(hidden.flags, 0);
    EXPECT_EQ(hidden.status, kStatusNormal);
    EXPECT_EQ(udp.status, kStatusNormal);
    EXPECT_FALSE(shown.selected);

    // ReplayShown reports "added" for the records flagged shown: records 0 and 2. The re-added
    // record now has no flags and is not replayed.
    table->ReplayShown();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{Event("added", 0), Event("added", 2)}));
}

TEST_F(ConnectTableTest, RulesIterateInInsertionOrderAndEveryChangeReapplies) {
    auto rule = [](const char* name) {
        auto r = std::make_unique<CConRule>();
        r->name = name;
        return r;
    };
    // AddRule returns the stored rule. Each add is reported as its own "rules" event.
    CConRule* a = table->AddRule(rule("a"));
    CConRule* b = table->AddRule(rule("b"));
    table->AddRule(rule("c"));
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"rules", "rules", "rules"}));
    EXPECT_EQ(table->GetRuleCount(), 3u);
    std::string names;
    for (CConRule* r = table->GetFirstRule(); r; r = table->GetNextRule(r)) names += r->name;
    EXPECT_EQ(names, "abc");
    table->RemoveRule(b);
    EXPECT_EQ(table->GetNextRule(a)->name, "c");
    table->SetMonitorEnabled(false);
    // Setting the same value twice reports once. The four calls here (remove, disable twice,
    // remove all) give three events.
    table->SetMonitorEnabled(false);
    table->RemoveAllRules();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"rules", "rules", "rules"}));
    EXPECT_EQ(table->GetFirstRule(), nullptr);
}

TEST_F(ConnectTableTest, MatchRulesChecksEveryConditionInRuleOrder) {
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 22, "192.0.2.7", 5000)};
    source->rows[platform::kUdp4] = {Row("10.0.0.1", 22, "0.0.0.0", 0, platform::kTcpListen)};
    RefreshFirst();
    auto& tcp = const_cast<CConnection&>(*table->GetTcpList().begin());
    auto& udp = const_cast<CConnection&>(*table->GetUdpList().begin());
    // These names are set by hand so the name conditions have something to compare.
    tcp.processName = udp.processName = "sshd";
    tcp.hostName = "Gate.Example.org";
    tcp.countryName = udp.countryName = "Norway";

    // Each case sets one condition and says whether the TCP and UDP records should match. The
    // expectations show process and host names matching case-insensitive parts of the name ("SSH"
    // in "sshd", "EXAMPLE" in "Gate.Example.org"), while the lowercase country matches neither
    // record.
    struct Case {
        const char* name;
        void (*set)(CConRule&);
        bool tcp, udp;
    } cases[] = {
        {"any", [](CConRule&) {}, true, true},
        {"tcp", [](CConRule& r) { r.protocolOn = true; r.protocol = kProtocolTcp; }, true, false},
        {"anyproto", [](CConRule& r) { r.protocolOn = true; r.protocol = 0; }, true, true},
        {"local", [](CConRule& r) { r.localAddressOn = true; r.localAddress = CIpAddress::FromText("10.0.0.1"); }, true, true},
        {"port", [](CConRule& r) { r.localPortOn = true; r.localPort = htons(23); }, false, false},
        {"remote", [](CConRule& r) { r.remoteAddressOn = true; r.remoteAddress = CIpAddress::FromText("192.0.2.7"); }, true, false},
        {"rport", [](CConRule& r) { r.remotePortOn = true; r.remotePort = htons(5001); }, false, false},
        {"state", [](CConRule& r) { r.stateOn = true; r.state = kStateEstablished; }, true, false},
        {"country", [](CConRule& r) { r.countryOn = true; r.country = "norway"; }, false, false},
        {"process", [](CConRule& r) { r.processOn = true; r.process = "SSH"; }, true, true},
        {"host", [](CConRule& r) { r.hostNameOn = true; r.hostName = "EXAMPLE"; }, true, false},
        {"nohost", [](CConRule& r) { r.hostNameOn = true; r.hostName = "other"; }, false, false},
        {"disabled", [](CConRule& r) { r.enabled = false; }, false, false},
    };
    // enabled is set before the case's setter runs, so the "disabled" case can switch it off
    // again.
    for (const auto& c : cases) {
        auto rule = std::make_unique<CConRule>();
        rule->name = c.name;
        rule->enabled = true;
        c.set(*rule);
        table->AddRule(std::move(rule));
    }
    listener.Take();
    std::vector<std::string> expectTcp, expectUdp;
    for (const auto& c : cases) {
        if (c.tcp) expectTcp.push_back(std::string("matched ") + c.name + " " + std::to_string(tcp.id));
        if (c.udp) expectUdp.push_back(std::string("matched ") + c.name + " " + std::to_string(udp.id));
    }
    // One "matched" line is expected for each matching rule, in the order the rules were added.
    table->MatchRules(tcp);
    EXPECT_EQ(listener.Take(), expectTcp);
    table->MatchRules(udp);
    EXPECT_EQ(listener.Take(), expectUdp);
    // With the monitor disabled, no rule matches anything.
    table->SetMonitorEnabled(false);
    listener.Take();
    table->MatchRules(tcp);
    EXPECT_TRUE(listener.Take().empty());
}

TEST_F(ConnectTableTest, AddressConditionsCompareWholeAddressesOfOneFamily) {
    // One record per address; a rule's address matches exactly the records
    // named with it. An IPv4-mapped IPv6 address is the IPv4 address.
    source->rows[platform::kTcp6] = {Row("2001:db8::1", 1, "2001:db8:ffff::99", 80),
                                     Row("2001:db8::1", 2, "2001:db8::7", 80),
                                     Row("::ffff:10.0.0.1", 3, "::ffff:192.0.2.9", 80)};
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 4, "32.1.13.184", 80), Row("10.0.0.1", 5, "192.0.2.9", 80),
                                     Row("10.0.0.1", 6, "0.0.0.0", 80)};
    table->Refresh();
    // The local ports of the records a rule on the one address matches.
    auto matchedBy = [&](const char* address, bool local) {
        table->RemoveAllRules();
        auto rule = std::make_unique<CConRule>();
        rule->enabled = true;
        (local ? rule->localAddressOn : rule->remoteAddressOn) = true;
        (local ? rule->localAddress : rule->remoteAddress) = CIpAddress::FromText(address);
        table->AddRule(std::move(rule));
        std::vector<int> ports;
        for (const CConnection& record : table->GetTcpList()) {
            listener.Take();
            table->MatchRules(const_cast<CConnection&>(record));
            if (!listener.calls.empty()) ports.push_back(ntohs(record.localPort));
        }
        std::sort(ports.begin(), ports.end());
        return ports;
    };
    const struct {
        const char* address;
        bool local;
        std::vector<int> ports;
    } cases[] = {
        {"2001:db8::7", false, {2}},
        {"32.1.13.184", false, {4}},
        {"2001:db8:ffff::99", false, {1}},
        {"192.0.2.9", false, {3, 5}},
        {"::ffff:192.0.2.9", false, {3, 5}},
        {"::", false, {}},  // the zero IPv6 address is not the zero IPv4 one
        {"10.0.0.1", true, {3, 4, 5, 6}},
        {"2001:db8::1", true, {1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(matchedBy(c.address, c.local), c.ports) << c.address;
}

TEST_F(ConnectTableTest, CloseConnectionPassesTheEndpointsOfBothFamilies) {
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000)};
    source->rows[platform::kTcp6] = {Row("2001:db8::1", 443, "2001:db8::2", 6000)};
    table->Refresh();
    // The fake's close result is passed back unchanged for both records.
    source->closeResult = ENOENT;
    for (const CConnection& record : table->GetTcpList()) EXPECT_EQ(table->CloseConnection(record), ENOENT);
    ASSERT_EQ(source->closed.size(), 2u);
    // The source must receive the row's family, both 16-byte addresses and both ports exactly as
    // they were read.
    for (size_t i = 0; i < 2; ++i) {
        const SocketRow& expected = i == 0 ? source->rows[platform::kTcp4][0] : source->rows[platform::kTcp6][0];
        const SocketRow& got = source->closed[i];
        EXPECT_EQ(got.ipv6, expected.ipv6);
        EXPECT_EQ(std::memcmp(got.local, expected.local, 16), 0);
        EXPECT_EQ(std::memcmp(got.remote, expected.remote, 16), 0);
        EXPECT_EQ(got.localPort, expected.localPort);
        EXPECT_EQ(got.remotePort, expected.remotePort);
    }
}

// Rows of other namespaces carry their inode: equal endpoints in two
// namespaces are two records; a new view drops the records of namespaces
// nothing reads any more (no closed time: they did not close) and keeps the
// others, this system's always.
TEST_F(ConnectTableTest, NamespacesKeepTheirRecordsApartAndASelectionDropsTheOthers) {
    auto inNamespace = [](uint32_t netns) {
        SocketRow row = Row("10.0.0.1", 80, "10.0.0.2", 4000);
        row.netns = netns;
        return row;
    };
    source->rows[platform::kTcp4] = {inNamespace(0), inNamespace(7), inNamespace(9)};
    // Selecting every namespace is passed on to the source as kAll.
    ASSERT_EQ(table->SelectNamespaces({platform::NamespaceSelection::kAll, 0}), 0);
    EXPECT_EQ(source->selected.kind, platform::NamespaceSelection::kAll);
    RefreshFirst();
    ASSERT_EQ(table->GetTcpCount(), 3u);
    std::vector<uint32_t> namespaces;
    for (const CConnection& record : table->GetTcpList()) namespaces.push_back(record.netns);
    EXPECT_EQ(namespaces, (std::vector<uint32_t>{0, 7, 9}));
    table->Refresh();
    EXPECT_EQ(listener.Take().size(), 3u);  // three added, nothing after

    // Close reaches the namespace of the record.
    EXPECT_EQ(table->CloseConnection(*std::next(table->GetTcpList().begin())), 0);
    ASSERT_EQ(source->closed.size(), 1u);
    EXPECT_EQ(source->closed[0].netns, 7u);

    // Viewing one namespace asks the source for this system's as well. Namespace 9's record is
    // dropped without a close event.
    ASSERT_EQ(table->SelectNamespaces({platform::NamespaceSelection::kOne, 7}), 0);
    EXPECT_TRUE(source->selected.withOwn);
    namespaces.clear();
    for (const CConnection& record : table->GetTcpList()) {
        namespaces.push_back(record.netns);
        EXPECT_EQ(record.status, kStatusNew);  // kept as it was
    }
    EXPECT_EQ(namespaces, (std::vector<uint32_t>{0, 7}));
    EXPECT_EQ(table->CountInView(), std::make_pair(1u, 0u));
    for (const std::string& call : listener.Take()) EXPECT_EQ(call.rfind("closed", 0), std::string::npos) << call;

    // A selection the source refuses changes nothing.
    source->selectResult = EPERM;
    EXPECT_EQ(table->SelectNamespaces({}), EPERM);
    EXPECT_EQ(table->GetTcpCount(), 2u);
    EXPECT_EQ(table->GetNamespaceSelection().kind, platform::NamespaceSelection::kOne);
    source->selectResult = 0;
    // An empty selection returns to this system only, which drops namespace 7's record.
    ASSERT_EQ(table->SelectNamespaces({}), 0);
    ASSERT_EQ(table->GetTcpCount(), 1u);
    EXPECT_EQ(table->GetTcpList().begin()->netns, 0u);
}

// The monitor covers this system whatever the view shows: while another
// namespace is viewed this system's records stay and their events go on,
// the viewed namespace's records are not judged, and switching back and
// forth adds, closes or judges none of this system's again. Covering every
// namespace reads them all from then on, so switching views changes nothing.
TEST_F(ConnectTableTest, TheViewLeavesTheMonitorAsItIs) {
    auto rule = std::make_unique<CConRule>();
    rule->name = "any";
    rule->enabled = true;
    table->AddRule(std::move(rule));
    // With judge set, every record is judged as soon as it is added.
    listener.judge = table.get();
    SocketRow other = Row("10.0.0.1", 80, "10.0.0.2", 4000);
    other.netns = 7;
    source->rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.3", 5000), other};
    RefreshFirst();
    listener.Take();
    const platform::NamespaceSelection viewOther{platform::NamespaceSelection::kOne, 7};

    ASSERT_EQ(table->SelectNamespaces(viewOther), 0);
    table->Refresh();
    // Viewing namespace 7 brings in its row as the record after base. It is added, but no rule is
    // run on it.
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{Event("added", 1)}));  // seen, not judged
    const CConnection& own = *table->GetTcpList().begin();
    EXPECT_TRUE(table->IsMonitored(own));
    EXPECT_FALSE(table->InView(own));

    source->rows[platform::kTcp4][0].state = platform::kTcpFinWait1;
    source->rows[platform::kTcp4].push_back(Row("10.0.0.1", 23, "10.0.0.4", 5001));
    table->Refresh();
    // Both the state change of this system's record and a new row of this system are reported, and
    // the new row is judged, even while another namespace is viewed.
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{Event("changed", 0), Event("added", 2),
                                                         "matched any " + std::to_string(base + 2)}));

    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(table->SelectNamespaces({}), 0);
        table->Refresh();
        ASSERT_EQ(table->SelectNamespaces(viewOther), 0);
        table->Refresh();
    }
    // Only the viewed namespace's record comes and goes with the view, never judged.
    for (const std::string& call : listener.Take()) {
        EXPECT_EQ(call.rfind("matched", 0), std::string::npos) << call;
        EXPECT_EQ(call.rfind("closed", 0), std::string::npos) << call;
    }
    EXPECT_EQ(table->GetTcpCount(), 3u);

    ASSERT_EQ(table->SetMonitorAllNamespaces(true), 0);
    EXPECT_EQ(source->selected.kind, platform::NamespaceSelection::kAll);
    // Monitoring every namespace asks the source for all of them, and is reported as one "rules"
    // event.
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"rules"}));  // the list judges its records again
    ASSERT_EQ(table->SelectNamespaces({}), 0);
    table->Refresh();
    ASSERT_EQ(table->SelectNamespaces(viewOther), 0);
    table->Refresh();
    EXPECT_TRUE(listener.Take().empty());
    EXPECT_EQ(table->GetTcpCount(), 3u);
    EXPECT_EQ(table->CountInView(), std::make_pair(1u, 0u));

    // Back to this system only: the other namespace is read while it is viewed.
    ASSERT_EQ(table->SetMonitorAllNamespaces(false), 0);
    EXPECT_EQ(source->selected.kind, platform::NamespaceSelection::kOne);
    EXPECT_TRUE(source->selected.withOwn);
    // A source that refuses every namespace leaves the monitor as it was.
    source->selectResult = EPERM;
    EXPECT_EQ(table->SetMonitorAllNamespaces(true), EPERM);
    EXPECT_FALSE(table->GetMonitorAllNamespaces());
}

TEST(ConnectTableTexts, StateNames) {
    // Numbers outside the known states, such as 0 or 13, give "N/A".
    EXPECT_STREQ(CQuillConnectTable::GetStateName(kStateSynReceived), "SYN_RCVD");
    EXPECT_STREQ(CQuillConnectTable::GetStateName(kStateDeleteTcb), "DELETE_TCB");
    EXPECT_STREQ(CQuillConnectTable::GetStateName(0), "N/A");
    EXPECT_STREQ(CQuillConnectTable::GetStateName(13), "N/A");
    for (const char* name : {"ESTABLISHED", "established", "EsTaBlIsHeD"})
        EXPECT_EQ(CQuillConnectTable::GetStateByName(name), kStateEstablished) << name;
    EXPECT_EQ(CQuillConnectTable::GetStateByName("time_wait"), kStateTimeWait);
    EXPECT_EQ(CQuillConnectTable::GetStateByName("N/A"), 0u);
    EXPECT_EQ(CQuillConnectTable::GetStateByName(""), 0u);
    EXPECT_EQ(CQuillConnectTable::GetStateByName("ESTABLISHED "), 0u);
}

TEST(ConnectTableTexts, PortTextUsesTheServicesDatabase) {
    CQuillConnectTable table(std::make_unique<FakeSocketTable>());
    servent* http = getservbyport(htons(80), "tcp");
    ASSERT_NE(http, nullptr) << "no services database";
    const std::string httpName = http->s_name;
    // The expected name comes from the system's services database rather than a fixed text. A port
    // with no entry, and any port once conversion is off, gives its digits.
    EXPECT_EQ(table.GetPortText(htons(80), true), httpName);
    EXPECT_EQ(table.GetPortText(htons(47999), true), "47999");
    table.SetConvertPort(false);
    EXPECT_EQ(table.GetPortText(htons(80), true), "80");
    EXPECT_EQ(table.GetPortText(htons(53), false), "53");
}

TEST(ConnectTableTexts, AddressText) {
    EXPECT_EQ(CQuillConnectTable::GetAddressText(CIpAddress::FromText("192.168.1.20")), "192.168.1.20");
    // IPv6 text compresses the longest run of zero groups.
    EXPECT_EQ(CQuillConnectTable::GetAddressText(CIpAddress::FromText("fe80:0:0:0:0:1:0:0")), "fe80::1:0:0");
}

}  // namespace

namespace {

// Builds the fake's counters in field order, marked known.
platform::SocketTraffic Counters(uint64_t sent, uint64_t received, uint32_t rtt = 0, uint32_t retransmissions = 0) {
    return {sent, received, rtt, retransmissions, true};
}

TEST_F(ConnectTableTest, TrafficRatesComeFromTwoPassesInARowWhileAsked) {
    uint64_t now = 10'000;
    // The injected clock is read in milliseconds and moved by each step below.
    table->SetClock([&] { return now; });
    auto row = Row("10.0.0.1", 40000, "10.0.0.2", 443);
    row.traffic = Counters(1000, 5000, 2500, 3);
    source->rows[platform::kTcp4] = {row};
    RefreshFirst();
    const CConnection& record = *table->GetTcpList().begin();
    EXPECT_FALSE(record.traffic.known);  // not asked for: not read
    EXPECT_FALSE(source->trafficWanted);

    table->SetTrafficWanted(true);
    EXPECT_TRUE(source->trafficWanted);
    struct Step {
        uint64_t advanceMs, sent, received;
        uint64_t sendRate, receiveRate;
    };
    // Rates are bytes per second between two passes in a row. Example: 4000 - 3000 = 1000 bytes
    // sent over 500 ms gives 2000 per second.
    const Step steps[] = {
        {1000, 3000, 5000, 0, 0},        // the first pass that reads them has no rate yet
        {500, 4000, 6000, 2000, 2000},   // per second, whatever the interval
        {2000, 4000, 6000, 0, 0},        // idle
        {1000, 100, 200, 0, 0},          // counters went down: another socket, no rate
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sent);
        now += step.advanceMs;
        source->rows[platform::kTcp4][0].traffic = Counters(step.sent, step.received, 2500, 3);
        table->Refresh();
        EXPECT_TRUE(record.traffic.known);
        EXPECT_EQ(record.traffic.bytesSent, step.sent);
        EXPECT_EQ(record.traffic.bytesReceived, step.received);
        EXPECT_EQ(record.traffic.sendRate, step.sendRate);
        EXPECT_EQ(record.traffic.receiveRate, step.receiveRate);
        EXPECT_EQ(record.traffic.rttMicroseconds, 2500u);
        EXPECT_EQ(record.traffic.retransmissions, 3u);
    }

    // Off and on again: the counters kept from before do not make a rate.
    table->SetTrafficWanted(false);
    now += 1000;
    table->Refresh();
    table->SetTrafficWanted(true);
    now += 1000;
    // Counters kept from before traffic was switched off are not used, so this first pass after
    // switching on has no rate.
    source->rows[platform::kTcp4][0].traffic = Counters(90'000, 90'000);
    table->Refresh();
    EXPECT_EQ(record.traffic.bytesSent, 90'000u);
    EXPECT_EQ(record.traffic.sendRate, 0u);
}

}  // namespace
