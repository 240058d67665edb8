// libFuzzer target: the rule file read (read only, as a report run opens it)
// into connection rules, ARP rules and HTTP checker items, and each section
// printed again from what was read.
#include <memory>
#include <vector>

#include "monitor/XmlDatabase.h"
#include "names/fuzz/FuzzInput.h"

namespace {

class ConRules final : public IConRuleSet {
public:
    void AddConRule(std::unique_ptr<CConRule> rule) override { m_rules.push_back(*rule); }
    std::vector<CConRule> GetConRules() override { return m_rules; }

private:
    std::vector<CConRule> m_rules;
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
    ConRules connections;
    ArpRules arp;
    HttpItems http;
    database.LoadConnectRules(connections);
    database.LoadArpRules(arp);
    database.LoadHttpItems(http);
    database.StoreConnectRules(connections);
    database.StoreArpRules(arp);
    database.StoreHttpItems(http);
    return 0;
}
