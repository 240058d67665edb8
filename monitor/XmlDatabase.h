#pragma once
// The rule file: connection rules, ARP rules and HTTP checker items in one
// XML document. Each section is kept in memory as printed text; a store
// operation refreshes its section's text from its owner and writes the whole
// file at once (temporary file, then rename), so no change is lost when the
// program is killed and a write that fails leaves the previous file intact.
// Sections whose owner has not stored yet are written back as they were read.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "monitor/ConRule.h"

// The two ARP actions whose bits mean something else for connection rules.
enum : uint32_t { kArpActionRestore = 0x02, kArpActionAdd = 0x04 };

// An ARP rule as the file holds it; the ARP rule engine converts to and from its own rules.
struct CArpRuleData {
    std::string name;
    bool enabled = false;
    uint32_t actions = 0;          // kAction* bits with kArpActionRestore and kArpActionAdd
    // The family of the entries the rule is for: a rule without one in the
    // file is an IPv4 rule, as every rule was before IPv6 neighbours.
    bool ipv6 = false;
    bool ipOn = false;
    uint32_t ip = 0;               // network order (IPv4 rules)
    std::array<uint8_t, 16> ip6{}; // IPv6 rules: the address or prefix
    uint32_t prefixLength6 = 128;  // 128: that one address
    bool macOn = false;
    std::vector<uint8_t> mac;      // six bytes for Ethernet
    bool hostNameOn = false;
    std::string hostName;
    bool textColorOn = false;
    uint32_t textColor = 0x000000; // red in the lowest byte
    bool backColorOn = false;
    uint32_t backColor = 0xFFFFFF;
    bool bold = false;
    std::string message;
    std::string command;

    bool operator==(const CArpRuleData&) const = default;
};

// True when the first `prefixLength` bits of `address` equal those of `prefix`.
bool InIpv6Prefix(const std::array<uint8_t, 16>& address, const std::array<uint8_t, 16>& prefix, uint32_t prefixLength);

// An IPv6 rule's address as the file and the rule dialog write it:
// "fd00::5" (prefix length 128) or "fd00::/64"; false for anything else.
bool ParseIpv6Prefix(const std::string& text, std::array<uint8_t, 16>& address, uint32_t& prefixLength);

// An HTTP checker item as the file holds it.
struct CHttpItemData {
    bool enabled = false;
    std::string url;
    std::string post;
    bool methodPost = true;        // "POST", or "GET"
    uint32_t period = 10;
    uint32_t timeAlive = 0;
    uint32_t timeTotal = 0;

    bool operator==(const CHttpItemData&) const = default;
};

// The ARP rule engine's side of the store.
class IArpRuleSet {
public:
    virtual ~IArpRuleSet() = default;
    virtual void AddArpRule(const CArpRuleData& rule) = 0;
    virtual std::vector<CArpRuleData> GetArpRules() = 0;
};

// The HTTP checker's item list as the store sees it.
class IHttpItemList {
public:
    virtual ~IHttpItemList() = default;
    virtual void AddHttpItem(const CHttpItemData& item) = 0;
    virtual std::vector<CHttpItemData> GetHttpItems() = 0;
};

class IDatabase {
public:
    virtual ~IDatabase() = default;
    // Remembers the path and loads the file; false when it could not be read
    // (a damaged file is kept aside first, SafeXmlFile.h).
    virtual bool Open(const std::string& path) = 0;
    // Writes the file from the three sections; false when it could not be written.
    virtual bool Save() = 0;
    virtual void LoadArpRules(IArpRuleSet& rules) = 0;
    virtual void LoadConnectRules(IConRuleSet& rules) = 0;
    virtual void StoreArpRules(IArpRuleSet& rules) = 0;
    virtual void StoreConnectRules(IConRuleSet& rules) = 0;
    virtual void LoadHttpItems(IHttpItemList& items) = 0;
    virtual void StoreHttpItems(IHttpItemList& items) = 0;
};

class CXmlDatabase : public IDatabase {
public:
    static constexpr const char* kFileName = "Monitor.xml";

    // "Monitor.xml" in the data folder.
    static std::string DefaultPath();
    // The store of this process.
    static CXmlDatabase& GetInstance();

    explicit CXmlDatabase(std::string version = "3.5.0") : m_version(std::move(version)) {}

    bool Open(const std::string& path) override;
    bool Save() override;
    void LoadArpRules(IArpRuleSet& rules) override;
    void LoadConnectRules(IConRuleSet& rules) override;
    void StoreArpRules(IArpRuleSet& rules) override;
    void StoreConnectRules(IConRuleSet& rules) override;
    void LoadHttpItems(IHttpItemList& items) override;
    void StoreHttpItems(IHttpItemList& items) override;

    // A read-only store (command-line reports): Open leaves a damaged file
    // where it is and Save never writes.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // 0 after a good write, else the errno of the last failed one.
    int GetLastSaveError() const { return m_lastSaveError; }

private:
    enum Section { kNetStat, kHttp, kArp, kSections };  // the order of the file

    const tinyxml2::XMLElement* FindSection(Section section) const;
    void StoreSection(Section section, const tinyxml2::XMLDocument& sectionDocument);

    std::string m_version;
    std::string m_path;
    tinyxml2::XMLDocument m_document;
    std::string m_sectionTexts[kSections];
    int m_lastSaveError = 0;
    bool m_locked = false;  // the file on disk could not be read nor kept aside
    bool m_readOnly = false;
};
