#include "core/QuillIpMap.h"

#include <vector>

CQuillIpMap::CQuillIpMap(std::unique_ptr<platform::IIpv4AddressTable> table)
    : m_table(table ? std::move(table) : platform::CreateIpv4AddressTable()) {}

uint32_t CQuillIpMap::Refresh() {
    std::vector<Row> rows;
    if (int error = m_table->Read(rows)) return static_cast<uint32_t>(error);
    m_rows.clear();
    for (const auto& row : rows) m_rows[row.address] = row;  // a later row replaces an earlier one
    return 0;
}

bool CQuillIpMap::FindByAddress(uint32_t address, Row& row) const {
    auto it = m_rows.find(address);
    if (it == m_rows.end()) return false;
    row = it->second;
    return true;
}

bool CQuillIpMap::FindByIndex(uint32_t interfaceIndex, Row& row) const {
    for (const auto& [address, candidate] : m_rows) {
        if (candidate.interfaceIndex == interfaceIndex) {
            row = candidate;
            return true;
        }
    }
    return false;
}
