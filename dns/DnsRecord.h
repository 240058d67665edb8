#pragma once
// One DNS record as both DNS pages keep it: the ldns record (owner, type,
// class, time to live and typed data) and the section of the answer it came
// from. Copies share the record, which is never changed after parsing.
#include "dns/DnsLdns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum DnsSection : int { kDnsQuestion = 0, kDnsAnswer = 1, kDnsAuthority = 2, kDnsAdditional = 3 };

class CDnsRecord {
public:
    // Takes ownership of `rr`.
    CDnsRecord(ldns_rr* rr, int section);

    const ldns_rr* Rr() const { return m_rr.get(); }
    int Section() const { return m_section; }
    uint16_t Type() const;
    uint32_t Ttl() const;

private:
    std::shared_ptr<ldns_rr> m_rr;
    int m_section;
};

// Every record of a packet's answer, authority and additional sections, in
// that order (copies; the packet stays the caller's).
std::vector<CDnsRecord> RecordsOfPacket(const ldns_pkt* packet);

// Records of zone-file lines ("name ttl class type data"); lines that are
// empty, comments (";") or that ldns cannot read are skipped.
std::vector<CDnsRecord> RecordsOfZoneText(const std::string& text, int section);
