/*
 * Turns one ldns resource record into the five column texts of the DNS lists, and supplies the
 * smaller pieces that those lists and the type box use. CDnsRecordFormatter::Format collects the
 * type text (from the entry table or from ldns), the owner name, the section name, the time to
 * live in the formatter's style, and the data text. DataText picks a layout by record type. Before
 * reading, it proves through CFields that each field has the expected ldns kind and, where raw
 * bytes are copied, the exact size; a record that fails these checks gets the unsupported text.
 * The formatter holds only its style and an optional country callback, so one instance can format
 * any number of records.
 */
#include "dns/DnsRecordFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/NumberText.h"
#include "names/CountryDatabase.h"

namespace {

// Joins the language string of `label` and the value as "label: value", the form of every data
// line.
std::string Labelled(uint32_t label, const std::string& value) { return GetString(label) + ": " + value; }

// The data fields of a record, each checked for its kind and size before use.
class CFields {
public:
    // Holds the record without owning it, so the record must outlive this view.
    explicit CFields(const ldns_rr* rr) : m_rr(rr) {}
    size_t Count() const { return ldns_rr_rd_count(m_rr); }
    // Returns null when `i` is past the last field, when the field is absent, or when its ldns
    // kind differs from `kind`.
    const ldns_rdf* Field(size_t i, ldns_rdf_type kind) const {
        if (i >= Count()) return nullptr;
        const ldns_rdf* rdf = ldns_rr_rdf(m_rr, i);
        return rdf && ldns_rdf_get_type(rdf) == kind ? rdf : nullptr;
    }
    // Matches `kinds` to the fields by position from index 0, so {DNAME, INT16} needs field 0 to
    // be a DNAME and field 1 an INT16. Fields beyond the list are not looked at, and an empty list
    // gives true.
    bool Has(std::initializer_list<ldns_rdf_type> kinds) const {
        size_t i = 0;
        for (ldns_rdf_type kind : kinds)
            if (!Field(i++, kind)) return false;
        return true;
    }
    // Name, Number and Ipv4 check neither the index nor the kind themselves; call them only for
    // fields that Has or Field has already accepted.
    std::string Name(size_t i) const { return DnsNameText(ldns_rr_rdf(m_rr, i)); }
    // Reads the field as a native integer of its byte size; a field of any size other than 1, 2 or
    // 4 gives 0.
    uint32_t Number(size_t i) const {
        const ldns_rdf* rdf = ldns_rr_rdf(m_rr, i);
        switch (ldns_rdf_size(rdf)) {
        case 1: return ldns_rdf2native_int8(rdf);
        case 2: return ldns_rdf2native_int16(rdf);
        case 4: return ldns_rdf2native_int32(rdf);
        default: return 0;
        }
    }
    // Copies exactly four bytes, so the caller must first check the size with SizeIs; the bytes
    // reach FromIpv4 in their stored order, without reordering.
    CIpAddress Ipv4(size_t i) const {
        const ldns_rdf* rdf = ldns_rr_rdf(m_rr, i);
        uint32_t value = 0;
        std::memcpy(&value, ldns_rdf_data(rdf), 4);
        return CIpAddress::FromIpv4(value);
    }

private:
    const ldns_rr* m_rr;
};

// Gives false for a null field as well, so it can test Field's result directly.
bool SizeIs(const ldns_rdf* rdf, size_t size) { return rdf && ldns_rdf_size(rdf) == size; }

// The ports whose bits are set in a WKS bit map (bit 0 is the high bit of
// the first byte), as a comma-separated list.
std::string WksPorts(const uint8_t* map, size_t size) {
    std::string ports;
    // The port number is the byte index times 8 plus the bit index. For example, byte 3 holding
    // 0x40 (0x80 >> 1) gives 3 * 8 + 1 = 25. A map with no bits set gives an empty text.
    for (size_t byte = 0; byte < size; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (map[byte] & (0x80 >> bit)) {
                if (!ports.empty()) ports += ", ";
                ports += std::to_string(byte * 8 + size_t(bit));
            }
    return ports;
}

// The newer types, shown in presentation format.
bool IsPresentationType(uint16_t type) {
    switch (type) {
    case LDNS_RR_TYPE_CAA: case LDNS_RR_TYPE_DS: case LDNS_RR_TYPE_DNSKEY: case LDNS_RR_TYPE_RRSIG:
    case LDNS_RR_TYPE_NSEC: case LDNS_RR_TYPE_NSEC3: case LDNS_RR_TYPE_TLSA: case LDNS_RR_TYPE_SSHFP:
    case LDNS_RR_TYPE_NAPTR: case LDNS_RR_TYPE_SVCB: case LDNS_RR_TYPE_HTTPS:
        return true;
    default:
        return false;
    }
}

// Writes each data field with ldns_rdf2str and joins the fields with single blanks. A field that
// ldns cannot write is left out rather than failing the whole record, and each string ldns returns
// is freed here.
std::string PresentationData(const ldns_rr* rr) {
    std::string text;
    for (size_t i = 0; i < ldns_rr_rd_count(rr); ++i) {
        char* field = ldns_rdf2str(ldns_rr_rdf(rr, i));
        if (!field) continue;
        if (!text.empty()) text += ' ';
        text += field;
        free(field);
    }
    // ldns ends some fields (the type bit maps) with a blank.
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Puts a newline between lines but none after the last; an empty list gives an empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace

// A string of TXT, HINFO, X25 or ISDN data: its bytes, with control
// characters written as "\DDD" so a hostile string cannot break the list.
std::string DnsCharacterStringText(const ldns_rdf* rdf) {
    // The first data byte is the string's length, clipped to the bytes actually present. For
    // example, a length byte of 5 in a 3-byte field gives 2 characters. An empty field gives an
    // empty text.
    const uint8_t* data = ldns_rdf_data(rdf);
    const size_t size = ldns_rdf_size(rdf);
    if (size == 0) return {};
    const size_t length = std::min<size_t>(data[0], size - 1);
    std::string text;
    for (size_t i = 1; i <= length; ++i) {
        const uint8_t c = data[i];
        // Bytes 0x00 to 0x1f and 0x7f become three decimal digits, so a line feed (10) is written
        // as \010; bytes from 0x80 up pass through unchanged.
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03u", c);
            text += escaped;
        } else {
            text += char(c);
        }
    }
    return text;
}

std::string DnsNameText(const ldns_rdf* name) {
    if (!name) return {};
    // A null name or a failed conversion gives an empty text; the ldns string is freed before the
    // trailing dot is trimmed.
    char* text = ldns_rdf2str(name);
    if (!text) return {};
    std::string result = text;
    free(text);
    if (result.size() > 1 && result.back() == '.') result.pop_back();
    return result;
}

const std::vector<DnsTypeEntry>& DnsTypeEntries() {
    // Built once, on first use, and kept for the life of the program. The order is the order of
    // the type box: "all records" (255, no mnemonic) comes first, and CAA is listed after SRV.
    static const std::vector<DnsTypeEntry> entries = {
        {255, nullptr, IDS_DNS_TYPE_ALL},   {1, "A", IDS_DNS_TYPE_A},
        {2, "NS", IDS_DNS_TYPE_NS},         {3, "MD", IDS_DNS_TYPE_MD},
        {4, "MF", IDS_DNS_TYPE_MF},         {5, "CNAME", IDS_DNS_TYPE_CNAME},
        {6, "SOA", IDS_DNS_TYPE_SOA},       {7, "MB", IDS_DNS_TYPE_MB},
        {8, "MG", IDS_DNS_TYPE_MG},         {9, "MR", IDS_DNS_TYPE_MR},
        {11, "WKS", IDS_DNS_TYPE_WKS},      {12, "PTR", IDS_DNS_TYPE_PTR},
        {13, "HINFO", IDS_DNS_TYPE_HINFO},  {14, "MINFO", IDS_DNS_TYPE_MINFO},
        {15, "MX", IDS_DNS_TYPE_MX},        {16, "TXT", IDS_DNS_TYPE_TEXT},
        {28, "AAAA", IDS_DNS_TYPE_AAAA},    {33, "SRV", IDS_DNS_TYPE_SRV},
        {257, "CAA", IDS_DNS_TYPE_CAA},
        {43, "DS", IDS_DNS_TYPE_DS},        {48, "DNSKEY", IDS_DNS_TYPE_DNSKEY},
        {46, "RRSIG", IDS_DNS_TYPE_RRSIG},  {47, "NSEC", IDS_DNS_TYPE_NSEC},
        {50, "NSEC3", IDS_DNS_TYPE_NSEC3},  {52, "TLSA", IDS_DNS_TYPE_TLSA},
        {44, "SSHFP", IDS_DNS_TYPE_SSHFP},  {35, "NAPTR", IDS_DNS_TYPE_NAPTR},
        {64, "SVCB", IDS_DNS_TYPE_SVCB},    {65, "HTTPS", IDS_DNS_TYPE_HTTPS},
    };
    return entries;
}

std::string DnsTypeItemText(const DnsTypeEntry& entry) {
    if (!entry.mnemonic) return GetString(entry.description);
    return std::string(entry.mnemonic) + " - " + GetString(entry.description);
}

std::string CountryNameFromDatabase(const CIpAddress& address) {
    // The database gives a pointer to its stored name, or null when it has none; the name is
    // copied out.
    const std::string* name = CCountryDatabase::GetInstance().GetCountryName(address);
    return name ? *name : std::string();
}

// Seconds beyond whole minutes are dropped once days, hours or minutes are shown: 90061 s gives
// "1" with the day text, then "01:01" with the hours text. A whole number of days, such as 86400,
// shows no clock part. 59 s and 0 s fall to the seconds form because nothing else was written.
std::string FormatDnsDuration(uint32_t seconds) {
    std::string text;
    const uint32_t days = seconds / 86400;
    // The singular day text is used only for exactly one day.
    if (days != 0) text += std::to_string(days) + " " + GetString(days > 1 ? IDS_TTL_DAYS : IDS_TTL_DAY) + " ";
    const uint32_t hours = seconds % 86400 / 3600;
    const uint32_t minutes = seconds % 3600 / 60;
    if (hours != 0 || minutes != 0) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02u:%02u ", hours, minutes);
        text += clock + GetString(IDS_TTL_HOURS) + " ";
    }
    if (text.empty()) text = std::to_string(seconds) + " " + GetString(IDS_TTL_SECONDS) + " ";
    // Every branch leaves a blank after its last word, so this removes that blank and never runs
    // on an empty text.
    text.pop_back();
    return text;
}

CDnsRecordFormatter::CDnsRecordFormatter(DnsTtlStyle style, CountryName country)
    : m_style(style), m_country(std::move(country)) {}

DnsRecordTexts CDnsRecordFormatter::Format(const CDnsRecord& record) const {
    return {TypeText(record.Type()), DnsNameText(ldns_rr_owner(record.Rr())), SectionText(record.Section()),
            TimeText(record.Ttl()), DataText(record.Rr())};
}

std::string CDnsRecordFormatter::TypeText(uint16_t type) {
    // Type 255 is skipped because its entry is "all records", which has no mnemonic. A record of
    // type 255 is therefore named by ldns, like any type without an entry.
    if (type != 255)
        for (const DnsTypeEntry& entry : DnsTypeEntries())
            if (entry.type == type) return DnsTypeItemText(entry);
    // A type without a description still has its name ("RP", "TYPE65280").
    char* mnemonic = ldns_rr_type2str(ldns_rr_type(type));
    // When ldns gives no text, the number is written after "TYPE"; free accepts the null pointer
    // in that case.
    std::string text = mnemonic ? mnemonic : "TYPE" + std::to_string(type);
    free(mnemonic);
    return text;
}

std::string CDnsRecordFormatter::SectionText(int section) {
    static const uint32_t kTexts[] = {IDS_DNS_SECTION_QUESTION, IDS_DNS_SECTION_ANSWER, IDS_DNS_SECTION_AUTHORITY,
                                      IDS_DNS_SECTION_ADDITIONAL};
    // Masking with 3 keeps any section number inside the four-entry table: 0 is question, 1
    // answer, 2 authority and 3 additional. A section number of 5 would show as answer.
    return GetString(kTexts[section & 3]);
}

std::string CDnsRecordFormatter::TimeText(uint32_t seconds) const {
    // The Duration style writes days and a clock through FormatDnsDuration; the Seconds style
    // writes a grouped number through FormatNumber.
    return m_style == DnsTtlStyle::Duration ? FormatDnsDuration(seconds) : FormatNumber(seconds);
}

std::string CDnsRecordFormatter::DataText(const ldns_rr* rr) const {
    // Each case returns only when its checks pass and otherwise breaks out to the unsupported text
    // at the end, so no field is read that the checks did not accept.
    const CFields f(rr);
    const uint16_t type = uint16_t(ldns_rr_get_type(rr));
    switch (type) {
    case LDNS_RR_TYPE_A:
        if (f.Has({LDNS_RDF_TYPE_A}) && SizeIs(f.Field(0, LDNS_RDF_TYPE_A), 4)) {
            const CIpAddress address = f.Ipv4(0);
            std::string text = Labelled(IDS_DNS_DATA_ADDRESS, address.ToText());
            // The country line is added only when a callback was given and it returns a non-empty
            // name.
            const std::string country = m_country ? m_country(address) : std::string();
            if (!country.empty()) text += "\n" + Labelled(IDS_COL_COUNTRY, country);
            return text;
        }
        break;
    case LDNS_RR_TYPE_NS: case LDNS_RR_TYPE_MD: case LDNS_RR_TYPE_MF: case LDNS_RR_TYPE_CNAME:
    case LDNS_RR_TYPE_MB: case LDNS_RR_TYPE_MG: case LDNS_RR_TYPE_MR: case LDNS_RR_TYPE_PTR:
        if (f.Has({LDNS_RDF_TYPE_DNAME})) return Labelled(IDS_COL_NAME, f.Name(0));
        break;
    case LDNS_RR_TYPE_SOA:
        // SOA needs seven fields in this order: primary server, administrator mailbox, serial,
        // then refresh, retry, expire and minimum TTL. Number reads these by byte size, so a field
        // of unusual size shows as 0.
        if (f.Has({LDNS_RDF_TYPE_DNAME, LDNS_RDF_TYPE_DNAME, LDNS_RDF_TYPE_INT32, LDNS_RDF_TYPE_PERIOD,
                   LDNS_RDF_TYPE_PERIOD, LDNS_RDF_TYPE_PERIOD, LDNS_RDF_TYPE_PERIOD})) {
            // The cache page writes the times as plain numbers.
            auto time = [&](size_t i) {
                return m_style == DnsTtlStyle::Duration ? FormatDnsDuration(f.Number(i))
                                                        : std::to_string(f.Number(i));
            };
            return JoinLines({Labelled(IDS_DNS_DATA_PRIMARY_SERVER, f.Name(0)),
                              Labelled(IDS_DNS_DATA_ADMINISTRATOR, f.Name(1)),
                              Labelled(IDS_DNS_DATA_SERIAL, FormatNumber(f.Number(2))),
                              Labelled(IDS_DNS_DATA_REFRESH, time(3)), Labelled(IDS_DNS_DATA_RETRY, time(4)),
                              Labelled(IDS_DNS_DATA_EXPIRE, time(5)), Labelled(IDS_COL_TTL, time(6))});
        }
        break;
    case LDNS_RR_TYPE_WKS:
        // The WKS field holds a protocol byte followed by the port bit map. Requiring at least one
        // byte lets the protocol byte be read and keeps size - 1 from wrapping.
        if (f.Has({LDNS_RDF_TYPE_A, LDNS_RDF_TYPE_WKS}) && SizeIs(f.Field(0, LDNS_RDF_TYPE_A), 4) &&
            ldns_rdf_size(f.Field(1, LDNS_RDF_TYPE_WKS)) >= 1) {
            const ldns_rdf* wks = f.Field(1, LDNS_RDF_TYPE_WKS);
            const uint8_t protocol = ldns_rdf_data(wks)[0];
            // Protocols 6 and 17 get the TCP and UDP texts; any other protocol number is written
            // as digits.
            const std::string protocolText = protocol == 6    ? GetString(IDS_TCP)
                                             : protocol == 17 ? GetString(IDS_UDP)
                                                              : std::to_string(protocol);
            return JoinLines({Labelled(IDS_DNS_DATA_ADDRESS, f.Ipv4(0).ToText()),
                              Labelled(IDS_COL_PROTOCOL, protocolText),
                              Labelled(IDS_COL_MASK, WksPorts(ldns_rdf_data(wks) + 1, ldns_rdf_size(wks) - 1))});
        }
        break;
    case LDNS_RR_TYPE_HINFO: case LDNS_RR_TYPE_TXT: case LDNS_RR_TYPE_X25: case LDNS_RR_TYPE_ISDN: {
        // Each field becomes its own data line. A single field of another kind makes the whole
        // record unsupported, and a record with no fields also falls through to that text.
        std::vector<std::string> lines;
        for (size_t i = 0; i < f.Count(); ++i) {
            const ldns_rdf* text = f.Field(i, LDNS_RDF_TYPE_STR);
            if (!text) return GetString(IDS_DNS_DATA_UNSUPPORTED);
            lines.push_back(Labelled(IDS_DNS_COL_DATA, DnsCharacterStringText(text)));
        }
        if (!lines.empty()) return JoinLines(lines);
        break;
    }
    case LDNS_RR_TYPE_MINFO: case LDNS_RR_TYPE_RP:
        // RP shares the MINFO layout: two names, shown as the mailbox and the error mailbox.
        if (f.Has({LDNS_RDF_TYPE_DNAME, LDNS_RDF_TYPE_DNAME}))
            return JoinLines({Labelled(IDS_DNS_DATA_MAILBOX, f.Name(0)),
                              Labelled(IDS_DNS_DATA_ERROR_MAILBOX, f.Name(1))});
        break;
    case LDNS_RR_TYPE_MX: case LDNS_RR_TYPE_AFSDB: case LDNS_RR_TYPE_RT:
        // The preference is field 0 on the wire but is shown after the name.
        if (f.Has({LDNS_RDF_TYPE_INT16, LDNS_RDF_TYPE_DNAME}) && SizeIs(f.Field(0, LDNS_RDF_TYPE_INT16), 2))
            return JoinLines({Labelled(IDS_COL_NAME, f.Name(1)),
                              Labelled(IDS_DNS_DATA_PREFERENCE, std::to_string(f.Number(0)))});
        break;
    case LDNS_RR_TYPE_AAAA:
        if (f.Has({LDNS_RDF_TYPE_AAAA}) && SizeIs(f.Field(0, LDNS_RDF_TYPE_AAAA), 16)) {
            // The canonical text form (RFC 5952), as every list of the program writes it.
            const CIpAddress address = CIpAddress::FromIpv6(ldns_rdf_data(f.Field(0, LDNS_RDF_TYPE_AAAA)));
            return Labelled(IDS_DNS_DATA_IPV6_ADDRESS, address.ToText());
        }
        break;
    case LDNS_RR_TYPE_SRV:
        // The SRV fields are priority, weight, port and target, and each of the three numbers must
        // be exactly 2 bytes. The text puts the target on the first line, and port, priority and
        // weight together on the second.
        if (f.Has({LDNS_RDF_TYPE_INT16, LDNS_RDF_TYPE_INT16, LDNS_RDF_TYPE_INT16, LDNS_RDF_TYPE_DNAME}) &&
            SizeIs(f.Field(0, LDNS_RDF_TYPE_INT16), 2) && SizeIs(f.Field(1, LDNS_RDF_TYPE_INT16), 2) &&
            SizeIs(f.Field(2, LDNS_RDF_TYPE_INT16), 2))
            return Labelled(IDS_COL_NAME, f.Name(3)) + "\n" + Labelled(IDS_DNS_DATA_PORT, std::to_string(f.Number(2))) +
                   " " + Labelled(IDS_DNS_DATA_PRIORITY, std::to_string(f.Number(0))) + " " +
                   Labelled(IDS_DNS_DATA_WEIGHT, std::to_string(f.Number(1)));
        break;
    default:
        // A type with no layout of its own is written by ldns only if IsPresentationType lists it;
        // any other type gets the unsupported text.
        if (IsPresentationType(type)) return PresentationData(rr);
        break;
    }
    return GetString(IDS_DNS_DATA_UNSUPPORTED);
}

std::string DnsRecordTarget(const CDnsRecord& record) {
    // Uses the same field checks as DataText. Types 2 to 9 include SOA, so its first name field,
    // the primary server, is returned. A record with no name field gives an empty text.
    const CFields f(record.Rr());
    const uint16_t type = record.Type();
    if (type == LDNS_RR_TYPE_A)
        return f.Has({LDNS_RDF_TYPE_A}) && SizeIs(f.Field(0, LDNS_RDF_TYPE_A), 4) ? f.Ipv4(0).ToText() : std::string();
    if (type >= LDNS_RR_TYPE_NS && type <= LDNS_RR_TYPE_MR) {
        for (size_t i = 0; i < f.Count(); ++i)
            if (f.Field(i, LDNS_RDF_TYPE_DNAME)) return f.Name(i);
    }
    return {};
}
