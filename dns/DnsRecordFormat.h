#pragma once
// The texts of one DNS record in the five columns both DNS pages list:
// type, owner name, section, time to live and data. The query page writes
// times to live as durations ("1 day 01:00 h"), the cache page as grouped
// seconds ("86 400"). Every text comes from the language table.
//
// The data text follows the record's type: labelled lines for the classic
// types, the standard presentation format (as ldns writes it) for the newer
// ones (CAA, DS, DNSKEY, RRSIG, NSEC, NSEC3, TLSA, SSHFP, NAPTR, SVCB, HTTPS).
// A record whose data does not have the fields its type needs (a hostile or
// truncated answer) is written with the unsupported-type text, never read
// past its end.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/IpAddress.h"
#include "dns/DnsRecord.h"

enum class DnsTtlStyle { Duration, Seconds };

struct DnsRecordTexts {
    std::string type;
    std::string owner;
    std::string section;
    std::string ttl;
    std::string data;  // lines separated by "\n"
};

class CDnsRecordFormatter {
public:
    // The country name of an address, or "" when no country data is loaded
    // or none covers it.
    using CountryName = std::function<std::string(const CIpAddress&)>;

    explicit CDnsRecordFormatter(DnsTtlStyle style, CountryName country = {});

    DnsRecordTexts Format(const CDnsRecord& record) const;

    static std::string TypeText(uint16_t type);
    static std::string SectionText(int section);
    std::string TimeText(uint32_t seconds) const;
    std::string DataText(const ldns_rr* rr) const;

private:
    DnsTtlStyle m_style;
    CountryName m_country;
};

// The country name the program's country database gives an address ("" when
// no data is loaded or no range covers it): the A record's country line.
std::string CountryNameFromDatabase(const CIpAddress& address);

// "2 days 03:04 h", "01:01 h", "59 s" (seconds only below one minute).
std::string FormatDnsDuration(uint32_t seconds);

// The address or name another tool is given for a record: an A record's
// address, the first name in the data of types 2 to 9; "" for other types.
std::string DnsRecordTarget(const CDnsRecord& record);

// A domain name as the pages show it: without the final dot ("." stays).
std::string DnsNameText(const ldns_rdf* name);

// The bytes of one character string (TXT, HINFO ...), control characters
// written as "\\DDD" so a hostile string cannot break a list or a report.
std::string DnsCharacterStringText(const ldns_rdf* rdf);

// The types of the type box after "all records": the classic 16 and SRV,
// then the newer ones, each with its mnemonic ("A") and description string
// number. The record list's type column shows the same "A - host address";
// a type without an entry shows its mnemonic alone.
struct DnsTypeEntry {
    uint16_t type;
    const char* mnemonic;  // null for "all records"
    uint32_t description;
};
const std::vector<DnsTypeEntry>& DnsTypeEntries();
// "A - host address"; the description alone for "all records".
std::string DnsTypeItemText(const DnsTypeEntry& entry);
