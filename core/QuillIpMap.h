#pragma once
// A snapshot of the machine's IPv4 address table, keyed by address, with
// the names of the network links the addresses belong to.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/QuillSubject.h"
#include "platform/AddressTable.h"

class CQuillIpMap : public CQuillSubject {
public:
    using Row = platform::Ipv4AddressRow;

    // Reads from the kernel unless a table is given (tests pass fakes).
    // With an address table but no name table, links have no names.
    explicit CQuillIpMap(std::unique_ptr<platform::IIpv4AddressTable> table = nullptr,
                         std::unique_ptr<platform::ILinkNameTable> names = nullptr);

    // Replaces the whole map with the current tables; 0 or the errno of the
    // address table, in which case the map keeps its previous contents. A
    // name table that cannot be read leaves the links without names. Does
    // not notify.
    uint32_t Refresh();
    bool FindByAddress(uint32_t address, Row& row) const;
    // The link's own address, as the kernel picks a source address: its
    // first primary address in the kernel's order (else its first address).
    // False for a link without IPv4 address.
    bool FindByIndex(uint32_t interfaceIndex, Row& row) const;
    const std::map<uint32_t, Row>& Rows() const { return m_rows; }

    // The link's name ("eth0"); empty when the link is unknown.
    std::string LinkName(uint32_t interfaceIndex) const;
    // The index of the link of that name; 0 when there is none.
    uint32_t LinkIndex(const std::string& name) const;
    const std::map<uint32_t, std::string>& LinkNames() const { return m_names; }

private:
    std::unique_ptr<platform::IIpv4AddressTable> m_table;
    std::unique_ptr<platform::ILinkNameTable> m_nameTable;
    std::map<uint32_t, Row> m_rows;
    std::map<uint32_t, std::string> m_names;
};
