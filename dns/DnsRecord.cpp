/*
 * Wraps ldns records together with their section. The constructor gives the record to a shared_ptr
 * that frees it with ldns_rr_free, so CDnsRecord copies share one record. The two builders fill
 * vectors from a parsed packet or from zone-file text.
 */
#include "dns/DnsRecord.h"

#include <sstream>

CDnsRecord::CDnsRecord(ldns_rr* rr, int section) : m_rr(rr, ldns_rr_free), m_section(section) {}

uint16_t CDnsRecord::Type() const { return uint16_t(ldns_rr_get_type(m_rr.get())); }

uint32_t CDnsRecord::Ttl() const { return ldns_rr_ttl(m_rr.get()); }

std::vector<CDnsRecord> RecordsOfPacket(const ldns_pkt* packet) {
    std::vector<CDnsRecord> records;
    const std::pair<ldns_rr_list*, int> sections[] = {{ldns_pkt_answer(packet), kDnsAnswer},
                                                      {ldns_pkt_authority(packet), kDnsAuthority},
                                                      {ldns_pkt_additional(packet), kDnsAdditional}};
    for (const auto& [list, section] : sections) {
        if (!list) continue;
        for (size_t i = 0; i < ldns_rr_list_rr_count(list); ++i)
            records.emplace_back(ldns_rr_clone(ldns_rr_list_rr(list, i)), section);
    }
    return records;
}

std::vector<CDnsRecord> RecordsOfZoneText(const std::string& text, int section) {
    std::vector<CDnsRecord> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') continue;
        ldns_rr* rr = nullptr;
        // Each line is read alone, with a default time to live of 0 and no origin or previous
        // owner supplied, so nothing from earlier lines completes it.
        if (ldns_rr_new_frm_str(&rr, line.c_str(), 0, nullptr, nullptr) == LDNS_STATUS_OK && rr)
            records.emplace_back(rr, section);
    }
    return records;
}
