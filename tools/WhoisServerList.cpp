/*
 * Loads the whois server list from a file or from text with tinyxml2 into a map from keys to
 * entries, and picks the entry that serves a host. Both loaders end in Read on success or Clear on
 * failure, so a failed load never leaves an earlier list behind.
 */
#include "tools/WhoisServerList.h"

#include <algorithm>
#include <tinyxml2.h>

#include "platform/IpAddress.h"

namespace {

void AddUnique(std::vector<std::string>& list, const char* text)
{
    // Null and empty texts are skipped; the linear search keeps file order without repeats.
    if (!text || !*text) return;
    if (std::find(list.begin(), list.end(), text) == list.end()) list.emplace_back(text);
}

}  // namespace

bool CWhoisServerList::Load(const std::string& path)
{
    tinyxml2::XMLDocument document;
    // Clear returns false, so the ternary yields the load's result either way.
    return document.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS ? Read(document) : Clear();
}

bool CWhoisServerList::LoadText(const std::string& text)
{
    tinyxml2::XMLDocument document;
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS ? Read(document) : Clear();
}

bool CWhoisServerList::Clear()
{
    m_entries.clear();
    return false;
}

bool CWhoisServerList::Read(const tinyxml2::XMLDocument& document)
{
    m_entries.clear();
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root) return false;
    for (const auto* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const auto* domain = child->FirstChildElement("Domain");
        const auto* server = child->FirstChildElement("Server");
        // A child whose Server element has no text still creates the key's entry, just with no
        // server added.
        if (!domain || !server || !domain->GetText()) continue;
        WhoisServerEntry& entry = m_entries[domain->GetText()];
        AddUnique(entry.servers, server->GetText());
        for (const auto* rdap = child->FirstChildElement("Rdap"); rdap; rdap = rdap->NextSiblingElement("Rdap"))
            AddUnique(entry.rdapBases, rdap->GetText());
    }
    // True even when no child was usable and the list stays empty.
    return true;
}

const WhoisServerEntry* CWhoisServerList::Find(const std::string& key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

const WhoisServerEntry* CWhoisServerList::FindForDomain(const std::string& host) const
{
    const WhoisServerEntry* found = nullptr;
    for (size_t dot = host.find('.'); dot != std::string::npos; dot = host.find('.', dot + 1)) {
        if (const WhoisServerEntry* entry = Find(host.substr(dot))) found = entry;
    }
    return found;
}

bool IsWhoisAddressText(const std::string& text)
{
    // FromText answers the zero address for anything it cannot read.
    return !CIpAddress::FromText(text).IsZero() || text == "0.0.0.0" || text == "::";
}

const WhoisServerEntry* SelectWhoisEntry(const CWhoisServerList& list, const std::string& host,
                                         WhoisQueryKind kind)
{
    const bool address =
        kind == WhoisQueryKind::Address || (kind == WhoisQueryKind::Auto && IsWhoisAddressText(host));
    return address ? list.Find(CWhoisServerList::kAddressKey) : list.FindForDomain(host);
}
