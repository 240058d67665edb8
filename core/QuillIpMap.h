#pragma once
// A snapshot of the machine's IPv4 address table, keyed by address.
#include <cstdint>
#include <map>
#include <memory>

#include "core/QuillSubject.h"
#include "platform/AddressTable.h"

class CQuillIpMap : public CQuillSubject {
public:
    using Row = platform::Ipv4AddressRow;

    // Reads from the kernel unless a table is given (tests pass a fake).
    explicit CQuillIpMap(std::unique_ptr<platform::IIpv4AddressTable> table = nullptr);

    // Replaces the whole map with the current table; 0 or the errno, in which
    // case the map keeps its previous contents. Does not notify.
    uint32_t Refresh();
    bool FindByAddress(uint32_t address, Row& row) const;
    // The first row in key order (the address value as stored, network
    // order read as an unsigned number) whose interface index matches.
    bool FindByIndex(uint32_t interfaceIndex, Row& row) const;
    const std::map<uint32_t, Row>& Rows() const { return m_rows; }

private:
    std::unique_ptr<platform::IIpv4AddressTable> m_table;
    std::map<uint32_t, Row> m_rows;
};
