#pragma once
// A neighbour table for the ARP engine and pages in tests (the rows the next
// read returns, and every entry written or deleted), and the cache page's
// handling of rules without a window.
#include <arpa/inet.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "arp/ArpRuleActions.h"
#include "arp/QuillArpTable.h"
#include "platform/neighbour/NeighbourTable.h"

class FakeNeighbours : public platform::INeighbourTable {
public:
    std::vector<platform::Neighbour> rows;
    std::vector<platform::Neighbour> written;
    std::vector<platform::Neighbour> deleted;
    int readError = 0;
    int writeError = 0;
    uint32_t bestInterface = 0;  // 0: no route

    int Read(std::vector<platform::Neighbour>& out) override {
        if (readError) return readError;
        out = rows;
        return 0;
    }
    int Set(const platform::Neighbour& entry) override {
        written.push_back(entry);
        return writeError;
    }
    int Delete(const platform::Neighbour& entry) override {
        deleted.push_back(entry);
        return writeError;
    }
    int BestInterface(uint32_t, uint32_t& interfaceIndex) override {
        interfaceIndex = bestInterface;
        return bestInterface ? 0 : ENETUNREACH;
    }
};

// A row of `address` on the interface, hardware address 02-00-00-00-00-<lastByte>.
inline platform::Neighbour NeighbourRow(const char* address, uint32_t interfaceIndex, uint8_t lastByte,
                                            uint32_t type = platform::kNeighbourTypeDynamic) {
    platform::Neighbour row;
    row.address = CIpAddress::FromIpv4(inet_addr(address));
    row.interfaceIndex = interfaceIndex;
    row.hardwareLength = 6;
    row.hardware = {0x02, 0, 0, 0, 0, lastByte};
    row.type = type;
    return row;
}

// Rule services that only record.
class FakeLauncher : public platform::IProgramLauncher {
public:
    std::vector<std::vector<std::string>> started;
    bool Launch(const std::vector<std::string>& argv, bool) override {
        started.push_back(argv);
        return true;
    }
};

class FakeSound : public platform::ISoundPlayer {
public:
    int played = 0;
    bool Play(const std::string&) override { return ++played, true; }
};

// The cache page's part, without a window: rules run on every entry the
// table reports, actions carried out; hidden entries have no "row".
class RuleListener : public IArpListener {
public:
    RuleListener(CQuillArpTable& table, CArpRuleActions& actions) : m_table(table), m_actions(actions) {}
    std::map<uint32_t, bool> shown;  // entry id -> has a row
    void OnEntryAdded(CArpEntry& entry) override {
        m_table.MatchRules(entry);
        shown[entry.id] = !entry.hidden;
    }
    void OnEntryChanged(CArpEntry& entry) override {
        CArpRuleActions::OnEntryChanged(entry);
        m_table.MatchRules(entry);
        shown[entry.id] = !entry.hidden;
    }
    void OnEntryRemoved(CArpEntry&) override {}
    void OnRuleMatched(const CArpRule& rule, CArpEntry& entry) override { m_actions.Apply(rule, entry); }
    void OnRulesChanged() override {
        for (const CArpEntry& listed : m_table.Entries()) {
            CArpEntry& entry = *m_table.FindEntry(listed.id);
            if (!shown[entry.id]) continue;
            m_table.MatchRules(entry);
            shown[entry.id] = !entry.hidden;
        }
    }

private:
    CQuillArpTable& m_table;
    CArpRuleActions& m_actions;
};
