#include "names/HostCache.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Reads an address written in numeric form. False for anything else (a
// name), leaving `address` untouched.
bool ParseNumericAddress(const std::string& text, CIpAddress& address) {
    const std::optional<CIpAddress> parsed = CIpAddress::Parse(text);
    if (parsed) address = *parsed;
    return parsed.has_value();
}

// One line of "hosts.ini": an optional run of blanks or tabs, the address, ONE
// blank or tab, then the name up to a tab or the end of the line (so the name
// may hold blanks, including a second blank behind the address). Tabs right
// behind the separator are skipped. False for comments, blank lines, lines
// holding only an address, and lines whose address is not numeric.
bool ParseHostsLine(const std::string& line, CIpAddress& address, std::string& name) {
    if (line.empty() || line[0] == '#') return false;
    const size_t addressStart = line.find_first_not_of(" \t");
    if (addressStart == std::string::npos) return false;
    const size_t addressEnd = line.find_first_of(" \t", addressStart);
    if (addressEnd == std::string::npos) return false;  // nothing behind the address
    const size_t nameStart = line.find_first_not_of("\t\r\n", addressEnd + 1);
    if (nameStart == std::string::npos) return false;
    const size_t nameEnd = line.find_first_of("\t\r\n", nameStart);
    name = line.substr(nameStart, nameEnd == std::string::npos ? std::string::npos : nameEnd - nameStart);
    return ParseNumericAddress(line.substr(addressStart, addressEnd - addressStart), address);
}

}  // namespace

CQuillHostCache& CQuillHostCache::GetInstance() {
    // Never destroyed, for the resolver's worker (see CQuillResolver::GetInstance).
    static auto* instance = new CQuillHostCache(platform::CreateNameLookup());
    return *instance;
}

CQuillHostCache::CQuillHostCache(std::unique_ptr<platform::INameLookup> lookup) : m_lookup(std::move(lookup)) {}

bool CQuillHostCache::LoadHostsFile(const std::string& path, uint64_t maxLines) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    // Lines of at most 1023 bytes; a longer line comes in pieces, each read as a line.
    char buffer[1024];
    uint64_t lines = 0;
    bool capped = false;
    while (std::fgets(buffer, sizeof buffer, file)) {
        if (lines++ == maxLines) {
            capped = true;
            break;
        }
        CIpAddress address;
        std::string name;
        if (ParseHostsLine(buffer, address, name)) Add(address, name);
    }
    std::fclose(file);
    return capped;
}

std::string CQuillHostCache::Find(const CIpAddress& address) {
    Quill::CAutoLock lock(*this);
    auto found = m_names.find(address);
    return found == m_names.end() ? std::string() : found->second;
}

void CQuillHostCache::Add(const CIpAddress& address, const std::string& name) {
    Quill::CAutoLock lock(*this);
    m_names[address] = name;
    m_addresses[name] = address;
    ++m_storeCount;
}

bool CQuillHostCache::ResolveAddress(const CIpAddress& address, std::string& name) {
    // A cached name is final, even one stored after a failed look-up.
    name = Find(address);
    if (!name.empty()) return true;

    const bool found = m_lookup->NameOfAddress(address.address.data(), address.IsIpv6() ? 16 : 4, name);
    if (!found) name = address.ToText();
    if (Enabled) Add(address, name);
    return found;
}

bool CQuillHostCache::ResolveName(const std::string& name, CIpAddress& address) {
    address = CIpAddress();
    // A name that is an IPv4 address needs no look-up; it is not stored either,
    // since storing it would give the address its own text as its host name
    // and keep reverse look-ups from ever finding the real one.
    if (ParseNumericAddress(name, address) && !address.IsIpv6()) return true;
    {
        Quill::CAutoLock lock(*this);
        auto found = m_addresses.find(name);
        if (found != m_addresses.end()) {
            address = found->second;
            return true;
        }
    }
    uint32_t ipv4 = 0;
    if (!m_lookup->FirstIpv4OfName(name, ipv4)) return false;
    address = CIpAddress::FromIpv4(ipv4);
    Add(address, name);  // whatever Enabled says: forward answers are always kept
    return true;
}
