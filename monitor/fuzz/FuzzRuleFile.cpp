// libFuzzer target: the rule file read (read only, as a report run opens it)
// into connection rules, ARP rules and HTTP checker items, and each section
// printed again from what was read.
#include <memory>
#include <vector>

#include "names/fuzz/FuzzInput.h"
#include "netstat/QuillConnectTable.h"
#include "monitor/XmlDatabase.h"

namespace {

class NoSockets final : public platform::ISocketTable {
public:
    bool PidAvailable() const override { return false; }
    void Read(bool, platform::SocketSnapshot&) override {}
    int CloseTcp(const platform::SocketRow&) override { return 0; }
};

class ArpRules final : public IArpRuleSet {
public:
    void AddArpRule(const CArpRuleData& rule) override { m_rules.push_back(rule); }
    std::vector<CArpRuleData> GetArpRules() override { return m_rules; }

private:
    std::vector<CArpRuleData> m_rules;
};

class HttpItems final : public IHttpItemList {
public:
    void AddHttpItem(const CHttpItemData& item) override { m_items.push_back(item); }
    std::vector<CHttpItemData> GetHttpItems() override { return m_items; }

private:
    std::vector<CHttpItemData> m_items;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CFuzzFile file(data, size);
    CXmlDatabase database;
    database.SetReadOnly(true);
    if (!database.Open(file.Path())) return 0;
    CQuillConnectTable table(std::make_unique<NoSockets>());
    ArpRules arp;
    HttpItems http;
    database.LoadConnectRules(table);
    database.LoadArpRules(arp);
    database.LoadHttpItems(http);
    database.StoreConnectRules(table);
    database.StoreArpRules(arp);
    database.StoreHttpItems(http);
    return 0;
}
