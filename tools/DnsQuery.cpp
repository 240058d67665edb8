/*
 * Sends one DNS query with ldns to a single chosen server and keeps the parsed answer. Query turns
 * the user's text into a query name through PrepareQueryName, builds a fresh resolver with
 * MakeResolver for that call alone, sends, then fills m_answer with header flags, round-trip time
 * and records before judging the response code. Failures surface as CQuillException with a
 * localized message. The free helpers convert type mnemonics both ways and turn a server given as
 * an address or a host name into a CIpAddress.
 */
#include "tools/DnsQuery.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/QuillException.h"
#include "names/HostCache.h"
#include "tools/DnsName.h"

namespace {
// Advertised to the server as the resolver's EDNS UDP payload size in MakeResolver.
constexpr uint16_t kEdnsBufferSize = 1232;

// Lets unique_ptr release an ldns object with the ldns free function given as a template argument,
// so each alias below frees with its own function.
template <typename T, void (*Free)(T*)>
struct LdnsDeleter {
    void operator()(T* object) const { Free(object); }
};
using ResolverPtr = std::unique_ptr<ldns_resolver, LdnsDeleter<ldns_resolver, ldns_resolver_deep_free>>;
using RdfPtr = std::unique_ptr<ldns_rdf, LdnsDeleter<ldns_rdf, ldns_rdf_deep_free>>;
using PacketPtr = std::unique_ptr<ldns_pkt, LdnsDeleter<ldns_pkt, ldns_pkt_free>>;

// Wraps the raw address bytes as an A field of 4 bytes or an AAAA field of 16 bytes; a null result
// makes MakeResolver throw.
RdfPtr ServerAddress(const CIpAddress& server) {
    return RdfPtr(server.IsIpv6()
                      ? ldns_rdf_new_frm_data(LDNS_RDF_TYPE_AAAA, 16, server.address.data())
                      : ldns_rdf_new_frm_data(LDNS_RDF_TYPE_A, 4, server.address.data()));
}

ResolverPtr MakeResolver(const CIpAddress& server, const DnsQueryOptions& options) {
    ResolverPtr resolver(ldns_resolver_new());
    if (!resolver) throw CQuillException(GetString(IDS_DNS_ERR_SEND, "%s", "out of memory"));
    RdfPtr address = ServerAddress(server);
    if (!address || ldns_resolver_push_nameserver(resolver.get(), address.get()) != LDNS_STATUS_OK)
        throw CQuillException(GetString(IDS_DNS_ERR_SEND, "%s", "bad server address"));
    ldns_resolver_set_port(resolver.get(), options.port);
    ldns_resolver_set_recursive(resolver.get(), true);
    ldns_resolver_set_usevc(resolver.get(), false);
    ldns_resolver_set_fallback(resolver.get(), true);  // TCP when the UDP answer is truncated
    ldns_resolver_set_edns_udp_size(resolver.get(), kEdnsBufferSize);
    ldns_resolver_set_retry(resolver.get(), options.tries);
    ldns_resolver_set_retrans(resolver.get(), 0);
    // Splits milliseconds into a timeval: 2500 ms becomes 2 seconds and 500000 microseconds.
    ldns_resolver_set_timeout(resolver.get(), timeval{time_t(options.timeoutMs / 1000),
                                                       suseconds_t(options.timeoutMs % 1000 * 1000)});
    // Servers are taken in order and no default domain or search list is added, so the name goes
    // out exactly as prepared.
    ldns_resolver_set_random(resolver.get(), false);
    ldns_resolver_set_defnames(resolver.get(), false);
    ldns_resolver_set_dnsrch(resolver.get(), false);
    return resolver;
}
}  // namespace

// Joins the names of the set flags with single spaces in the order AA TC RD RA AD: aa and rd set
// give "AA RD", no flag set gives an empty string.
std::string DnsAnswer::FlagsText() const {
    std::string text;
    for (const auto& [set, name] : {std::pair{aa, "AA"}, {tc, "TC"}, {rd, "RD"}, {ra, "RA"}, {ad, "AD"}}) {
        if (!set) continue;
        if (!text.empty()) text += ' ';
        text += name;
    }
    return text;
}

// A PTR query for an address literal asks for its reverse name; any other input must pass
// PrepareDnsName and is sent in its ASCII form. On failure the reason goes into error and name is
// left untouched.
bool CQuillDnsQuery::PrepareQueryName(const std::string& domain, uint16_t type, std::string& name,
                                      std::string& error) {
    CIpAddress address;
    if (type == LDNS_RR_TYPE_PTR && ParseIpAddressText(domain, address)) {
        name = ReverseLookupName(address);
        return true;
    }
    const DnsNameCheck check = PrepareDnsName(domain);
    if (check.error != DnsNameError::None) {
        error = DnsNameErrorText(check);
        return false;
    }
    name = check.ascii;
    return true;
}

// NXDOMAIN, SERVFAIL and REFUSED have their own messages; any other code is named from ldns's
// rcode table, or by its number when the table lacks it.
std::string CQuillDnsQuery::RcodeText(uint8_t rcode) {
    switch (rcode) {
    case LDNS_RCODE_NXDOMAIN: return GetString(IDS_DNS_ERR_NXDOMAIN);
    case LDNS_RCODE_SERVFAIL: return GetString(IDS_DNS_ERR_SERVFAIL);
    case LDNS_RCODE_REFUSED: return GetString(IDS_DNS_ERR_REFUSED);
    default: break;
    }
    const ldns_lookup_table* entry = ldns_lookup_by_id(ldns_rcodes, rcode);
    return GetString(IDS_DNS_ERR_RCODE, "%s", entry ? entry->name : std::to_string(rcode));
}

// m_answer is reset first, so a call that throws before a packet arrives leaves an empty answer
// rather than the previous one.
void CQuillDnsQuery::Query(const std::string& domain, const CIpAddress& server, uint16_t type,
                           const DnsQueryOptions& options) {
    m_answer = DnsAnswer();
    std::string name, error;
    if (!PrepareQueryName(domain, type, name, error)) throw CQuillException(error);
    RdfPtr owner(ldns_dname_new_frm_str(name.c_str()));
    if (!owner) throw CQuillException(GetString(IDS_DNS_ERR_NAME_CHARS));

    ResolverPtr resolver = MakeResolver(server, options);
    ldns_pkt* raw = nullptr;
    // The start time lets failures be told apart: one that lasted the whole time-out is reported
    // as a time-out whatever the status.
    const auto started = std::chrono::steady_clock::now();
    const ldns_status status = ldns_resolver_send(&raw, resolver.get(), owner.get(), ldns_rr_type(type),
                                                  ldns_rr_class(options.qclass), LDNS_RD);
    // The guard takes the packet before any check, so each throw below still frees it.
    PacketPtr packet(raw);
    if (status != LDNS_STATUS_OK || !packet) {
        const auto waited = std::chrono::steady_clock::now() - started;
        // ldns reports a server that stays silent as a network error once every try has timed out.
        if (status == LDNS_STATUS_NETWORK_ERR || status == LDNS_STATUS_RES_NO_NS ||
            waited >= std::chrono::milliseconds(options.timeoutMs))
            throw CQuillException(GetString(IDS_DNS_ERR_TIMEOUT));
        throw CQuillException(GetString(IDS_DNS_ERR_BAD_ANSWER, "%s", ldns_get_errorstr_by_id(status)));
    }
    // Flags, time and records are stored before the response code is judged, so a caller that
    // catches the exception still finds them in the answer.
    m_answer.rcode = uint8_t(ldns_pkt_get_rcode(packet.get()));
    m_answer.aa = ldns_pkt_aa(packet.get());
    m_answer.tc = ldns_pkt_tc(packet.get());
    m_answer.rd = ldns_pkt_rd(packet.get());
    m_answer.ra = ldns_pkt_ra(packet.get());
    m_answer.ad = ldns_pkt_ad(packet.get());
    m_answer.roundTripMs = ldns_pkt_querytime(packet.get());
    m_answer.records = RecordsOfPacket(packet.get());
    if (m_answer.rcode != LDNS_RCODE_NOERROR) throw CQuillException(RcodeText(m_answer.rcode), true);
}

// The text from ldns is copied and then released with free; a null result falls back to the
// decimal number.
std::string DnsTypeMnemonic(uint16_t type) {
    char* text = ldns_rr_type2str(ldns_rr_type(type));
    std::string result = text ? text : std::to_string(type);
    free(text);
    return result;
}

// The wildcard and ANY spellings are handled here; other names go to ldns, and the dns verb takes
// a result of 0 as an unknown type.
uint16_t DnsTypeOfMnemonic(const std::string& text) {
    if (text == "*" || text == "ANY" || text == "any") return LDNS_RR_TYPE_ANY;
    return uint16_t(ldns_get_rr_type_by_name(text.c_str()));
}

// An address literal is used as is; otherwise the text must be a valid DNS name and is resolved
// through the shared host cache, false on either failure.
bool ResolveDnsServer(const std::string& text, CIpAddress& address) {
    if (ParseIpAddressText(text, address)) return true;
    const DnsNameCheck check = PrepareDnsName(text);
    if (check.error != DnsNameError::None) return false;
    return CQuillHostCache::GetInstance().ResolveName(check.ascii, address);
}
