#include "netcfg/QuillIfConfig.h"

#include <linux/if.h>
#include <linux/if_arp.h>

uint32_t InterfaceType(uint16_t hardwareType) {
    switch (hardwareType) {
    case ARPHRD_ETHER: return kIfTypeEthernet;
    case ARPHRD_IEEE802_TR: return kIfTypeTokenRing;
    case ARPHRD_FDDI: return kIfTypeFddi;
    case ARPHRD_PPP: return kIfTypePpp;
    case ARPHRD_LOOPBACK: return kIfTypeLoopback;
    case ARPHRD_SLIP: return kIfTypeSlip;
    default: return kIfTypeOther;
    }
}

uint32_t OperationalStatus(const platform::LinkRow& link) {
    if (!(link.flags & IFF_UP)) return kOperNonOperational;
    switch (link.operState) {
    case IF_OPER_UP: return kOperOperational;
    case IF_OPER_UNKNOWN: return (link.flags & IFF_LOWER_UP) ? kOperOperational : kOperNonOperational;
    case IF_OPER_DORMANT:
    case IF_OPER_TESTING: return kOperConnecting;
    case IF_OPER_DOWN:
    case IF_OPER_LOWERLAYERDOWN: return kOperDisconnected;
    default: return kOperNonOperational;
    }
}

CQuillIfConfig::CQuillIfConfig(std::unique_ptr<platform::ILinkTable> table)
    : m_table(table ? std::move(table) : platform::CreateLinkTable()) {}

uint32_t CQuillIfConfig::Refresh() {
    std::vector<platform::LinkRow> links;
    std::vector<platform::LinkAddress> addresses;
    std::vector<platform::LinkGateway> gateways;
    if (int error = m_table->ReadLinks(links)) return static_cast<uint32_t>(error);
    if (int error = m_table->ReadAddresses(addresses)) return static_cast<uint32_t>(error);
    if (int error = m_table->ReadGateways(gateways)) return static_cast<uint32_t>(error);
    std::vector<CIfRow> rows;
    rows.reserve(links.size());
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
