/*
 * Builds the interface table from an ILinkTable and maps platform link data onto the tool's codes.
 * Refresh reads links, addresses and gateways, files each address and gateway under the link whose
 * index it names, and swaps the finished rows in under the object's lock. InterfaceType and
 * OperationalStatus turn platform media and link states into the tool's numeric codes. Readers
 * always get copies, so a row they hold stays as it was when a later Refresh replaces the table.
 */
#include "netcfg/QuillIfConfig.h"

// The medium comes from platform::MediumOf; kOther, and any medium the switch does not name, fall
// through to kIfTypeOther.
uint32_t InterfaceType(uint16_t hardwareType) {
    switch (platform::MediumOf(hardwareType)) {
    case platform::LinkMedium::kEthernet: return kIfTypeEthernet;
    case platform::LinkMedium::kTokenRing: return kIfTypeTokenRing;
    case platform::LinkMedium::kFddi: return kIfTypeFddi;
    case platform::LinkMedium::kPpp: return kIfTypePpp;
    case platform::LinkMedium::kLoopback: return kIfTypeLoopback;
    case platform::LinkMedium::kSlip: return kIfTypeSlip;
    case platform::LinkMedium::kOther: break;
    }
    return kIfTypeOther;
}

// kAdminDown and kOther share kOperNonOperational; kUp, kConnecting and kDown each have their own
// code.
uint32_t OperationalStatus(const platform::LinkRow& link) {
    switch (platform::StateOf(link)) {
    case platform::LinkState::kUp: return kOperOperational;
    case platform::LinkState::kConnecting: return kOperConnecting;
    case platform::LinkState::kDown: return kOperDisconnected;
    case platform::LinkState::kAdminDown:
    case platform::LinkState::kOther: break;
    }
    return kOperNonOperational;
}

CQuillIfConfig::CQuillIfConfig(std::unique_ptr<platform::ILinkTable> table)
    : m_table(table ? std::move(table) : platform::CreateLinkTable()) {}

uint32_t CQuillIfConfig::Refresh() {
    std::vector<platform::LinkRow> links;
    std::vector<platform::LinkAddress> addresses;
    std::vector<platform::LinkGateway> gateways;
    // A failing read returns before the lock is taken, so m_rows keeps the previous refresh; the
    // errno is returned as an unsigned value.
    if (int error = m_table->ReadLinks(links)) return static_cast<uint32_t>(error);
    if (int error = m_table->ReadAddresses(addresses)) return static_cast<uint32_t>(error);
    if (int error = m_table->ReadGateways(gateways)) return static_cast<uint32_t>(error);
    std::vector<CIfRow> rows;
    rows.reserve(links.size());
    // Addresses and gateways keep the order they were read in; one that names an index no link has
    // is dropped.
    for (platform::LinkRow& link : links) {
        CIfRow row;
        row.link = std::move(link);
        for (const auto& address : addresses)
            if (address.interfaceIndex == row.link.index) row.addresses.push_back(address);
        for (const auto& gateway : gateways)
            if (gateway.interfaceIndex == row.link.index) row.gateways.push_back(gateway);
        rows.push_back(std::move(row));
    }
    Quill::CAutoLock lock(*this);
    m_rows = std::move(rows);
    return 0;
}

std::vector<CIfRow> CQuillIfConfig::GetRows() {
    Quill::CAutoLock lock(*this);
    return m_rows;
}

// A linear scan where the first row with the index wins; the position holds only until the next
// Refresh replaces the rows.
int CQuillIfConfig::PositionOf(uint32_t interfaceIndex) {
    Quill::CAutoLock lock(*this);
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].link.index == interfaceIndex) return static_cast<int>(i);
    return -1;
}

bool CQuillIfConfig::Find(uint32_t interfaceIndex, CIfRow& row) {
    Quill::CAutoLock lock(*this);
    const int position = PositionOf(interfaceIndex);
    if (position < 0) return false;
    row = m_rows[static_cast<size_t>(position)];
    return true;
}
