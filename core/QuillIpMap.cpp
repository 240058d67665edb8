/*
 * Holds a copy of the IPv4 address table keyed by address, plus a map from link index to name.
 * Refresh replaces both, using injected readers or kernel-backed ones, and lookups read only these
 * copies. NoLinkNames stands in when an address table is given without a name table, so the links
 * stay nameless.
 */
#include "core/QuillIpMap.h"

#include <vector>

namespace {

class NoLinkNames final : public platform::ILinkNameTable {
public:
    int Read(std::map<uint32_t, std::string>& names) override {
        names.clear();
        return 0;
    }
};

}  // namespace

// A given name table is used as is. A given address table alone gets NoLinkNames. With neither,
// both kernel readers are created.
CQuillIpMap::CQuillIpMap(std::unique_ptr<platform::IIpv4AddressTable> table,
                         std::unique_ptr<platform::ILinkNameTable> names)
    : m_nameTable(names    ? std::move(names)
                  : table ? std::unique_ptr<platform::ILinkNameTable>(std::make_unique<NoLinkNames>())
                          : platform::CreateLinkNameTable()) {
    m_table = table ? std::move(table) : platform::CreateIpv4AddressTable();
}

uint32_t CQuillIpMap::Refresh() {
    std::vector<Row> rows;
    // Reads into a local vector first, so on an error m_rows keeps its earlier contents.
    if (int error = m_table->Read(rows)) return static_cast<uint32_t>(error);
    m_rows.clear();
    for (const auto& row : rows) m_rows[row.address] = row;  // a later row replaces an earlier one
    std::map<uint32_t, std::string> names;
    // A failed name read yields an empty map rather than an error.
    if (m_nameTable->Read(names) != 0) names.clear();
    m_names = std::move(names);
    return 0;
}

bool CQuillIpMap::FindByAddress(uint32_t address, Row& row) const {
    auto it = m_rows.find(address);
    if (it == m_rows.end()) return false;
    row = it->second;
    return true;
}

bool CQuillIpMap::FindByIndex(uint32_t interfaceIndex, Row& row) const {
    const Row* best = nullptr;
    for (const auto& [address, candidate] : m_rows) {
        if (candidate.interfaceIndex != interfaceIndex) continue;
        const bool primary = candidate.type & platform::kAddressPrimary;
        const bool bestPrimary = best && (best->type & platform::kAddressPrimary);
        // A primary address beats a non-primary one, and among equals the lower position wins.
        // Example: rows at position 2 (primary) and position 0 (secondary) select position 2.
        if (!best || (primary && !bestPrimary) || (primary == bestPrimary && candidate.position < best->position))
            best = &candidate;
    }
    if (!best) return false;
    row = *best;
    return true;
}

std::string CQuillIpMap::LinkName(uint32_t interfaceIndex) const {
    const auto it = m_names.find(interfaceIndex);
    return it == m_names.end() ? std::string() : it->second;
}

uint32_t CQuillIpMap::LinkIndex(const std::string& name) const {
    // Linear search. With duplicate names the lowest index wins, because the map iterates in key
    // order.
    for (const auto& [index, linkName] : m_names)
        if (linkName == name) return index;
    return 0;
}
