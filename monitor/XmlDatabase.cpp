/*
 * Reads and writes the program's XML data file, whose root element holds three sections:
 * connection rules, HTTP items and ARP rules. Open loads the document and keeps each section as
 * printed text. Each Store method builds a fresh section document from its owner's list, replaces
 * that text and saves the whole file, so a section no owner has stored is written back as it was
 * read. Save rebuilds the root from the three texts and writes it through WriteFileAtomically, and
 * refuses when the file is locked, read-only or has no path. In rule elements, an element's
 * presence turns its condition on.
 */
#include "monitor/XmlDatabase.h"

#include <arpa/inet.h>
#include <strings.h>

#include <array>
#include <cctype>
#include <memory>

#include "platform/file/AtomicFile.h"
#include "app/FileNotices.h"
#include "app/SafeXmlFile.h"
#include "app/ProgramFolders.h"
#include "core/MacAddressText.h"
#include "core/ConnectionNumbers.h"
#include "monitor/RuleText.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

const char* const kRootName = "Larkspur";
// FindSection indexes this array by the Section value, so its order has to follow that
// enumeration.
const char* const kSectionNames[] = {"NetStat", "Http", "ARP"};
const char* const kRuleName = "Rule";
const char* const kItemName = "Item";

// Pairs an action bit with the word stored in an Action element.
struct ActionName {
    uint32_t bit;
    const char* name;
};
// Written in this order; read in any order.
const ActionName kConnectActions[] = {
    {kActionClose, "Close"},   {kActionHide, "Hide"},         {kActionTerminate, "Terminate"},
    {kActionSound, "Sound"},   {kActionRunProgram, "Command"}, {kActionSelect, "Select"},
    {kActionMessage, "Message"},
};
// Uses the shared bits for Hide, Sound, Command, Select and Message, and the ARP table's own bits
// for Restore and Add.
const ActionName kArpActions[] = {
    {kArpActionRestore, "Restore"}, {kActionHide, "Hide"},         {kArpActionAdd, "Add"},
    {kActionSound, "Sound"},        {kActionRunProgram, "Command"}, {kActionSelect, "Select"},
    {kActionMessage, "Message"},
};

// Enabled attributes are read back only as exact "TRUE"; Bold and CommandWindow accept any case.
const char* BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

// An element without text reads as an empty string, never null, so the later string comparisons
// need no check.
std::string Text(const XMLElement& element) {
    const char* text = element.GetText();
    return text ? text : "";
}

bool IsTrueAnyCase(const std::string& text) { return strcasecmp(text.c_str(), "TRUE") == 0; }

// Upper-cases state and protocol names before they are compared, so the file may hold them in any
// case.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Matching is case-sensitive. An unknown word returns 0, so an unrecognised Action element adds no
// bit.
template <size_t N>
uint32_t ActionBit(const ActionName (&names)[N], const std::string& text) {
    for (const ActionName& action : names)
        if (text == action.name) return action.bit;
    return 0;
}

// Empty text leaves the element empty, and Text reads it back as "", so empty values survive a
// save and load.
void AddChild(XMLElement& parent, const char* name, const std::string& text) {
    XMLElement* child = parent.InsertNewChildElement(name);
    if (!text.empty()) child->SetText(text.c_str());
}

// The Id, Name and Enabled attributes every rule carries.
XMLElement& AddRuleElement(XMLElement& section, int id, const std::string& name, bool enabled) {
    XMLElement* rule = section.InsertNewChildElement(kRuleName);
    rule->SetAttribute("Id", id);
    rule->SetAttribute("Name", name.c_str());
    rule->SetAttribute("Enabled", BoolText(enabled));
    return *rule;
}

// Colours and bold; connection and ARP rules name these fields alike.
template <typename Rule>
void WriteLook(XMLElement& element, const Rule& rule) {
    // A colour is written only when its flag is on, and reading the element sets the flag, so the
    // element's presence stands for the flag.
    if (rule.textColorOn) AddChild(element, "TextColor", ColorToText(rule.textColor));
    if (rule.backColorOn) AddChild(element, "BackColor", ColorToText(rule.backColor));
    // Bold is written only when set; a missing element leaves the default false.
    if (rule.bold) AddChild(element, "Bold", "TRUE");
}

template <typename Rule>
void ReadLook(const std::string& tag, const std::string& text, Rule& rule) {
    if (tag == "TextColor") {
        rule.textColorOn = true;
        rule.textColor = ColorFromText(text);
    } else if (tag == "BackColor") {
        rule.backColorOn = true;
        rule.backColor = ColorFromText(text);
    } else if (tag == "Bold") {
        rule.bold = IsTrueAnyCase(text);
    }
}

// Each rule element that carries the two required attributes.
template <typename Visit>
void ForEachRule(const XMLElement* section, Visit visit) {
    // A missing section loads no rules.
    if (!section) return;
    for (const XMLElement* rule = section->FirstChildElement(); rule; rule = rule->NextSiblingElement()) {
        const char* name = rule->Attribute("Name");
        const char* enabled = rule->Attribute("Enabled");
        // Any child element is visited, whatever its tag. One missing Name or Enabled is skipped
        // without notice, and Enabled counts as true only for exact "TRUE".
        if (name && enabled) visit(*rule, std::string(name), std::string(enabled) == "TRUE");
    }
}

// Writes the actions, then protocol, state, addresses, ports, the text conditions, the look, the
// message and the command. Only conditions whose flag is on get an element.
void WriteConnectRule(XMLElement& section, int id, const CConRule& rule) {
    XMLElement& element = AddRuleElement(section, id, rule.name, rule.enabled);
    for (const ActionName& action : kConnectActions) {
        if (!(rule.actions & action.bit)) continue;
        // A rule that hides never shows its selection, so Select is not kept.
        if (action.bit == kActionSelect && (rule.actions & kActionHide)) continue;
        AddChild(element, "Action", action.name);
    }
    if (rule.protocolOn)
        AddChild(element, "Proto", rule.protocol == kProtocolTcp ? "TCP" : rule.protocol == kProtocolUdp ? "UDP" : "");
    if (rule.stateOn) AddChild(element, "State", TcpStateName(rule.state));
    if (rule.localAddressOn) AddChild(element, "LocalAddr", rule.localAddress.ToText());
    // The stored port is in network order; the file holds host-order decimal, such as 80.
    if (rule.localPortOn) AddChild(element, "LocalPort", PortToText(rule.localPort));
    if (rule.remoteAddressOn) AddChild(element, "RemoteAddr", rule.remoteAddress.ToText());
    if (rule.remotePortOn) AddChild(element, "RemotePort", PortToText(rule.remotePort));
    if (rule.processOn) AddChild(element, "Process", rule.process);
    if (rule.hostNameOn) AddChild(element, "Hostname", rule.hostName);
    if (rule.countryOn) AddChild(element, "Country", rule.country);
    WriteLook(element, rule);
    if (!rule.message.empty()) AddChild(element, "Message", rule.message);
    // The parameters and the window flag are written only with a command. When they are read, a
    // missing CommandWindow leaves the default true.
    if (!rule.command.empty()) {
        AddChild(element, "Command", rule.command);
        AddChild(element, "CommandParams", rule.commandParameters);
        AddChild(element, "CommandWindow", BoolText(rule.commandWindow));
    }
}

// Child elements may come in any order. For a repeated tag the last one wins, except Action, whose
// bits are ORed together.
std::unique_ptr<CConRule> ReadConnectRule(const XMLElement& element, std::string name, bool enabled) {
    auto rule = std::make_unique<CConRule>();
    rule->name = std::move(name);
    rule->enabled = enabled;
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string tag = child->Name();
        const std::string text = Text(*child);
        if (tag == "Action") {
            rule->actions |= ActionBit(kConnectActions, text);
        } else if (tag == "State") {
            rule->stateOn = true;
            rule->state = TcpStateByName(Upper(text));
        } else if (tag == "Proto") {
            const std::string protocol = Upper(text);
            rule->protocolOn = true;
            // Any text other than TCP or UDP, an empty one included, gives 0 (any) while the
            // condition stays on.
            rule->protocol = protocol == "TCP" ? uint32_t{kProtocolTcp} : protocol == "UDP" ? uint32_t{kProtocolUdp} : 0u;
        } else if (tag == "LocalAddr") {
            rule->localAddressOn = true;
            rule->localAddress = CIpAddress::FromText(text);
        } else if (tag == "RemoteAddr") {
            rule->remoteAddressOn = true;
            rule->remoteAddress = CIpAddress::FromText(text);
        } else if (tag == "LocalPort") {
            rule->localPortOn = true;
            // PortFromText turns the decimal back into network order. Text without a number gives
            // port 0.
            rule->localPort = PortFromText(text);
        } else if (tag == "RemotePort") {
            rule->remotePortOn = true;
            rule->remotePort = PortFromText(text);
        } else if (tag == "Process") {
            rule->processOn = true;
            rule->process = text;
        } else if (tag == "Hostname") {
            rule->hostNameOn = true;
            rule->hostName = text;
        } else if (tag == "Country") {
            rule->countryOn = true;
            rule->country = text;
        } else if (tag == "Message") {
            rule->message = text;
        } else if (tag == "Command") {
            rule->command = text;
        } else if (tag == "CommandParams") {
            rule->commandParameters = text;
        } else if (tag == "CommandWindow") {
            rule->commandWindow = IsTrueAnyCase(text);
        } else {
            ReadLook(tag, text, *rule);  // other elements are ignored
        }
    }
    return rule;
}

// A rule's hardware address as the rule file stores it; an address that does
// not read as six bytes leaves the rule without one.
bool MacFromText(const std::string& text, std::vector<uint8_t>& mac) {
    // ParseMacText fills a fixed six-byte array; the rule's vector is replaced only when parsing
    // succeeds.
    std::array<uint8_t, 6> bytes{};
    if (!ParseMacText(text, bytes)) return false;
    mac.assign(bytes.begin(), bytes.end());
    return true;
}

// Every set action bit is written, including Select next to Hide, which the connection rules drop.
void WriteArpRule(XMLElement& section, int id, const CArpRuleData& rule) {
    XMLElement& element = AddRuleElement(section, id, rule.name, rule.enabled);
    for (const ActionName& action : kArpActions)
        if (rule.actions & action.bit) AddChild(element, "Action", action.name);
    // Family is written only for IPv6; when it is absent the rule reads back as IPv4.
    if (rule.ipv6) AddChild(element, "Family", "6");
    if (rule.ipOn && rule.ipv6) {
        char text[INET6_ADDRSTRLEN];
        std::string value = inet_ntop(AF_INET6, rule.ip6.data(), text, sizeof text);
        // A /128 prefix is written as the bare address. Length 64 gives text such as "fe80::/64",
        // which ParseIpv6Prefix reads back.
        if (rule.prefixLength6 < 128) value += "/" + std::to_string(rule.prefixLength6);
        AddChild(element, "Ip", value);
    } else if (rule.ipOn) {
        // rule.ip goes into s_addr unchanged, the same form inet_pton fills when it is read back.
        in_addr address{rule.ip};
        char text[INET_ADDRSTRLEN];
        AddChild(element, "Ip", inet_ntop(AF_INET, &address, text, sizeof text));
    }
    if (rule.macOn) AddChild(element, "Mac", MacText(rule.mac.data(), static_cast<uint32_t>(rule.mac.size())));
    if (rule.hostNameOn) AddChild(element, "Hostname", rule.hostName);
    WriteLook(element, rule);
    if (!rule.message.empty()) AddChild(element, "Message", rule.message);
    // ARP rules keep only the command text; their arguments are expanded from it when launched.
    if (!rule.command.empty()) AddChild(element, "Command", rule.command);
}

CArpRuleData ReadArpRule(const XMLElement& element, std::string name, bool enabled) {
    CArpRuleData rule;
    rule.name = std::move(name);
    rule.enabled = enabled;
    // The family first: it says how the address reads, wherever it stands.
    for (const XMLElement* child = element.FirstChildElement("Family"); child;
         child = child->NextSiblingElement("Family"))
        rule.ipv6 = Text(*child) == "6";
    // The second pass reads everything else. rule.ipv6 is already known, so an Ip element placed
    // before Family still reads in the right family.
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string tag = child->Name();
        const std::string text = Text(*child);
        if (tag == "Action") {
            rule.actions |= ActionBit(kArpActions, text);
        } else if (tag == "Ip" && rule.ipv6) {
            rule.ipOn = true;
            // A damaged address matches nothing rather than every entry: it
            // becomes ff00::/128, a multicast address no cache entry has.
            if (!ParseIpv6Prefix(text, rule.ip6, rule.prefixLength6)) {
                // {0xff} sets the first byte and zeroes the other fifteen.
                rule.ip6 = {0xff};
                rule.prefixLength6 = 128;
            }
        } else if (tag == "Ip") {
            in_addr address{};
            rule.ipOn = true;
            // An unreadable IPv4 address is stored as INADDR_NONE, and the condition stays on with
            // that value.
            rule.ip = inet_pton(AF_INET, text.c_str(), &address) == 1 ? address.s_addr : INADDR_NONE;
        } else if (tag == "Family") {
        } else if (tag == "Mac") {
            // A Mac element that does not parse turns the condition off and leaves rule.mac
            // unchanged.
            rule.macOn = MacFromText(text, rule.mac);
        } else if (tag == "Hostname") {
            rule.hostNameOn = true;
            rule.hostName = text;
        } else if (tag == "Message") {
            rule.message = text;
        } else if (tag == "Command") {
            rule.command = text;
        } else {
            ReadLook(tag, text, rule);
        }
    }
    return rule;
}

// The default applies only to empty text. Other text gives its leading number, so "abc" gives 0,
// not the default.
uint32_t NumberOr(const std::string& text, uint32_t empty) {
    return text.empty() ? empty : static_cast<uint32_t>(LeadingNumber(text));
}

// The one element of a section's own document.
XMLElement& NewSection(XMLDocument& document, const char* name) {
    XMLElement* section = document.NewElement(name);
    document.InsertEndChild(section);
    return *section;
}

// Prints a whole document into one string, used both for the section texts and for the file
// itself.
std::string PrintSection(const XMLDocument& document) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

}  // namespace

std::string CXmlDatabase::DefaultPath() { return GetDataFolder() + kFileName; }

// A function-local static, so there is one database per process, built on first use.
CXmlDatabase& CXmlDatabase::GetInstance() {
    static CXmlDatabase database;
    return database;
}

// Returns whether the file loaded. Sections missing from the document keep empty text, and Save
// writes them as empty elements.
bool CXmlDatabase::Open(const std::string& path) {
    m_path = path;
    bool loaded = false;
    if (m_readOnly) {
        // A report run only reads: a damaged file stays where it is.
        loaded = m_document.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS;
        // After a failed read-only load the document is emptied, so no partly parsed content is
        // used.
        if (!loaded) m_document.Clear();
    } else {
        RemoveStaleTemporaries(path);
        const XmlLoadResult result = LoadXmlFileSafely(m_document, path);
        // A locked result makes every later Save return false.
        m_locked = result == XmlLoadResult::kLocked;
        loaded = result == XmlLoadResult::kLoaded;
    }
    // Sections are written back as read until their owners store them.
    for (int section = 0; section < kSections; ++section) {
        const XMLElement* element = FindSection(static_cast<Section>(section));
        if (!element) {
            // An absent section keeps empty text, which Save turns into an empty element.
            m_sectionTexts[section].clear();
            continue;
        }
        // Cloning into a document of its own lets the section print alone, the same way the Store
        // methods print theirs.
        XMLDocument copy;
        copy.InsertEndChild(element->DeepClone(&copy));
        m_sectionTexts[section] = PrintSection(copy);
    }
    return loaded;
}

// Only the first root named kRootName and its first child with the section's name are looked at.
const XMLElement* CXmlDatabase::FindSection(Section section) const {
    const XMLElement* root = m_document.FirstChildElement(kRootName);
    return root ? root->FirstChildElement(kSectionNames[section]) : nullptr;
}

bool CXmlDatabase::Save() {
    // A file that could not be read nor moved aside is never written over.
    if (m_path.empty() || m_locked || m_readOnly) return false;
    XMLElement* root = m_document.FirstChildElement(kRootName);
    if (root) {
        // Nodes outside the root and the root's other attributes stay. The root's children are
        // replaced entirely by the three section texts, and Version is overwritten.
        root->DeleteChildren();
    } else {
        // A declaration is added only when the document has no nodes at all.
        if (!m_document.FirstChild()) m_document.InsertEndChild(m_document.NewDeclaration());
        root = m_document.NewElement(kRootName);
        m_document.InsertEndChild(root);
    }
    root->SetAttribute("Version", m_version.c_str());
    for (int section = 0; section < kSections; ++section) {
        XMLDocument parsed;
        const XMLElement* element = nullptr;
        // Text that does not parse, or lacks the expected section element, is written as an empty
        // section. Each section element is written once, in Section order.
        if (parsed.Parse(m_sectionTexts[section].c_str()) == tinyxml2::XML_SUCCESS)
            element = parsed.FirstChildElement(kSectionNames[section]);
        root->InsertEndChild(element ? element->DeepClone(&m_document) : m_document.NewElement(kSectionNames[section]));
    }
    // WriteFileAtomically returns an error code that is 0 on success. A failure is reported and
    // kept in m_lastSaveError.
    m_lastSaveError = WriteFileAtomically(m_path, PrintSection(m_document));
    if (m_lastSaveError) ReportSaveFailed(m_path, m_lastSaveError);
    return m_lastSaveError == 0;
}

// Every store saves the whole file. The result of Save is dropped, so a refused save keeps the new
// text only in memory until a later Save succeeds.
void CXmlDatabase::StoreSection(Section section, const XMLDocument& sectionDocument) {
    m_sectionTexts[section] = PrintSection(sectionDocument);
    Save();
}

void CXmlDatabase::LoadConnectRules(IConRuleSet& rules) {
    ForEachRule(FindSection(kNetStat), [&](const XMLElement& element, std::string name, bool enabled) {
        rules.AddConRule(ReadConnectRule(element, std::move(name), enabled));
    });
}

void CXmlDatabase::StoreConnectRules(IConRuleSet& rules) {
    XMLDocument document;
    XMLElement& section = NewSection(document, kSectionNames[kNetStat]);
    int id = 0;
    // Ids are numbered from 1 in list order each time; ForEachRule does not read them.
    for (const CConRule& rule : rules.GetConRules()) WriteConnectRule(section, ++id, rule);
    StoreSection(kNetStat, document);
}

void CXmlDatabase::LoadArpRules(IArpRuleSet& rules) {
    ForEachRule(FindSection(kArp), [&](const XMLElement& element, std::string name, bool enabled) {
        rules.AddArpRule(ReadArpRule(element, std::move(name), enabled));
    });
}

void CXmlDatabase::StoreArpRules(IArpRuleSet& rules) {
    XMLDocument document;
    XMLElement& section = NewSection(document, kSectionNames[kArp]);
    int id = 0;
    // As with connection rules, ids are numbered from 1 on every store and never read back.
    for (const CArpRuleData& rule : rules.GetArpRules()) WriteArpRule(section, ++id, rule);
    StoreSection(kArp, document);
}

void CXmlDatabase::LoadHttpItems(IHttpItemList& items) {
    const XMLElement* section = FindSection(kHttp);
    // A missing section adds no items.
    if (!section) return;
    for (const XMLElement* element = section->FirstChildElement(); element; element = element->NextSiblingElement()) {
        const char* enabled = element->Attribute("Enabled");
        // An element without an Enabled attribute is skipped; any tag is accepted, not only Item.
        if (!enabled) continue;
        CHttpItemData item;
        item.enabled = std::string(enabled) == "TRUE";
        // Only the first child with each name is read. A missing child reads as "", which NumberOr
        // turns into the default.
        auto child = [&](const char* name) {
            const XMLElement* found = element->FirstChildElement(name);
            return found ? Text(*found) : std::string();
        };
        item.url = child("Url");
        item.post = child("Post");
        // Any Method other than exact "GET", including a missing one, means POST.
        item.methodPost = child("Method") != "GET";
        // Period falls back to 10 only when its element is missing or empty.
        item.period = NumberOr(child("Period"), 10);
        item.timeAlive = NumberOr(child("TimeAlive"), 0);
        item.timeTotal = NumberOr(child("TimeTotal"), 0);
        items.AddHttpItem(item);
    }
}

// Every field is written even when it is empty, unlike the rule elements, whose optional fields
// are left out.
void CXmlDatabase::StoreHttpItems(IHttpItemList& items) {
    XMLDocument document;
    XMLElement& section = NewSection(document, kSectionNames[kHttp]);
    int id = 0;
    for (const CHttpItemData& item : items.GetHttpItems()) {
        XMLElement* element = section.InsertNewChildElement(kItemName);
        element->SetAttribute("Id", ++id);
        element->SetAttribute("Enabled", BoolText(item.enabled));
        AddChild(*element, "Url", item.url);
        AddChild(*element, "Post", item.post);
        AddChild(*element, "Method", item.methodPost ? "POST" : "GET");
        AddChild(*element, "Period", std::to_string(item.period));
        AddChild(*element, "TimeAlive", std::to_string(item.timeAlive));
        AddChild(*element, "TimeTotal", std::to_string(item.timeTotal));
    }
    StoreSection(kHttp, document);
}

bool InIpv6Prefix(const std::array<uint8_t, 16>& address, const std::array<uint8_t, 16>& prefix, uint32_t prefixLength) {
    // Lengths above 128 are treated as 128, and length 0 matches every address.
    const uint32_t bits = prefixLength > 128 ? 128 : prefixLength;
    const uint32_t whole = bits / 8;
    for (uint32_t i = 0; i < whole; ++i)
        if (address[i] != prefix[i]) return false;
    if (bits % 8 == 0) return true;
    // Length 68 compares 8 whole bytes, then masks byte 8 with 0xF0, because 0xFF00 >> 4 cut to 8
    // bits is 0xF0.
    const uint8_t mask = static_cast<uint8_t>(0xFF00u >> (bits % 8));
    return (address[whole] & mask) == (prefix[whole] & mask);
}

bool ParseIpv6Prefix(const std::string& text, std::array<uint8_t, 16>& address, uint32_t& prefixLength) {
    const size_t slash = text.find('/');
    // Without a slash the whole text is the address and the length is 128.
    prefixLength = 128;
    if (slash != std::string::npos) {
        const std::string length = text.substr(slash + 1);
        // The length must be one to three digits and at most 128; otherwise the text is rejected
        // before any address is read.
        if (length.empty() || length.size() > 3 ||
            length.find_first_not_of("0123456789") != std::string::npos || std::stoul(length) > 128)
            return false;
        prefixLength = static_cast<uint32_t>(std::stoul(length));
    }
    // substr with npos keeps the whole text, so one call serves both the slashed and the bare
    // form.
    return inet_pton(AF_INET6, text.substr(0, slash).c_str(), address.data()) == 1;
}
