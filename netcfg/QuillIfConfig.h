#pragma once
// The interface table of the IP Config tool: one row per kernel link, with
// its addresses and default gateways, read in one refresh and replaced as a
// whole under the object's lock. The Interface and Adapters tabs and the
// `interfaces` and `adapters` report verbs read copies of the rows.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/CriticalSection.h"
#include "platform/link/LinkTable.h"

struct CIfRow {
    platform::LinkRow link;
    std::vector<platform::LinkAddress> addresses;  // IPv4 and IPv6, kernel order
    std::vector<platform::LinkGateway> gateways;   // default-route next hops through this link
};

// Interface types as the tool codes them (language texts 184-190).
enum : uint32_t {
    kIfTypeOther = 1,
    kIfTypeEthernet = 6,
    kIfTypeTokenRing = 9,
    kIfTypeFddi = 15,
    kIfTypePpp = 23,
    kIfTypeLoopback = 24,
    kIfTypeSlip = 28,
};

// Operational status as the tool codes it (language texts 415-420).
enum : uint32_t {
    kOperNonOperational = 0,
    kOperUnreachable = 1,
    kOperDisconnected = 2,
    kOperConnecting = 3,
    kOperConnected = 4,
    kOperOperational = 5,
};

// The tool's type code of a kernel hardware type (ARPHRD_*).
uint32_t InterfaceType(uint16_t hardwareType);
// The tool's operational status of a link: an administratively down link is
// non-operational; the kernel's "unknown" (loopback, tunnels) counts as
// operational when the link is up and its carrier is there.
uint32_t OperationalStatus(const platform::LinkRow& link);

class CQuillIfConfig : public Quill::CCriticalSection {
public:
    // Null reads the kernel's tables.
    explicit CQuillIfConfig(std::unique_ptr<platform::ILinkTable> table = nullptr);

    // Reads links, addresses and gateways; on success replaces every row.
    // Returns 0 or the errno (the previous rows then stay).
    uint32_t Refresh();

    // Row access takes the object's lock (so it is not const).
    std::vector<CIfRow> GetRows();
    // Position of the row with that interface index, or -1.
    int PositionOf(uint32_t interfaceIndex);
    // True and a copy of the row with that interface index.
    bool Find(uint32_t interfaceIndex, CIfRow& row);

private:
    std::unique_ptr<platform::ILinkTable> m_table;
    std::vector<CIfRow> m_rows;
};
