/*
 * Runs one DNS query against a chosen server. Query checks the name with PrepareQueryName and
 * builds a wire message with a random id through QueryMessage. It exchanges that message over UDP
 * and, for a truncated answer, over TCP, with IsAnswerTo filtering what the transport accepts and
 * RequireAnswer turning a missing answer into an exception. The parsed answer is stored in
 * m_answer before a non-zero response code is thrown, so callers can still show its flags. The
 * free functions map type mnemonics and turn the server text typed by the user into an address.
 */
#include "dns/DnsQuery.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/QuillException.h"
#include "names/HostCache.h"
#include "platform/dns/DnsTransport.h"
#include "dns/DnsName.h"

namespace {
constexpr uint16_t kEdnsBufferSize = 1232;

// Lets unique_ptr release ldns objects with ldns's own free function, chosen at compile time.
template <typename T, void (*Free)(T*)>
struct LdnsDeleter {
    void operator()(T* object) const { Free(object); }
};
using RdfPtr = std::unique_ptr<ldns_rdf, LdnsDeleter<ldns_rdf, ldns_rdf_deep_free>>;
using PacketPtr = std::unique_ptr<ldns_pkt, LdnsDeleter<ldns_pkt, ldns_pkt_free>>;

platform::DnsEndpoint Endpoint(const CIpAddress& server, uint16_t port) {
    platform::DnsEndpoint endpoint;
    endpoint.ipv6 = server.IsIpv6();
    std::memcpy(endpoint.address.data(), server.address.data(), 16);
    endpoint.scopeId = server.scope;
    endpoint.port = port;
    return endpoint;
}

// The query as it goes on the wire: recursion desired, an EDNS0 buffer size,
// and an id nobody can guess.
std::vector<uint8_t> QueryMessage(const ldns_rdf* owner, uint16_t type, uint16_t qclass, uint16_t id) {
    // The packet frees the owner name it is given, so it gets a clone and the caller's owner stays
    // valid for the answer check.
    PacketPtr packet(ldns_pkt_query_new(ldns_rdf_clone(owner), ldns_rr_type(type), ldns_rr_class(qclass), LDNS_RD));
    if (!packet) throw CQuillException(GetString(IDS_DNS_ERR_SEND, "%s", "out of memory"));
    ldns_pkt_set_id(packet.get(), id);
    ldns_pkt_set_edns_udp_size(packet.get(), kEdnsBufferSize);
    uint8_t* wire = nullptr;
    size_t size = 0;
    if (ldns_pkt2wire(&wire, packet.get(), &size) != LDNS_STATUS_OK || !wire)
        throw CQuillException(GetString(IDS_DNS_ERR_SEND, "%s", "cannot build the query"));
    std::vector<uint8_t> message(wire, wire + size);
    // ldns allocates the wire buffer with malloc, so it is released with free once copied into the
    // vector.
    free(wire);
    return message;
}

// Whether a message is the answer to our query: a response with our id that
// asks our question (an error answer may leave the question out).
bool IsAnswerTo(const uint8_t* message, size_t size, uint16_t id, const ldns_rdf* owner, uint16_t type,
                uint16_t qclass) {
    // A DNS header is 12 bytes. Bytes 0 and 1 hold the id in network order and bit 0x80 of byte 2
    // is the response flag, so queries and short datagrams are dropped before parsing.
    if (size < 12 || (uint16_t(message[0] << 8 | message[1]) != id) || !(message[2] & 0x80)) return false;
    ldns_pkt* raw = nullptr;
    if (ldns_wire2pkt(&raw, message, size) != LDNS_STATUS_OK || !raw) return false;
    const PacketPtr packet(raw);
    const ldns_rr_list* question = ldns_pkt_question(packet.get());
    const size_t count = question ? ldns_rr_list_rr_count(question) : 0;
    // A message with no question passes only with an error code; a NOERROR answer must echo
    // exactly one question with our name, type and class.
    if (count == 0) return ldns_pkt_get_rcode(packet.get()) != LDNS_RCODE_NOERROR;
    const ldns_rr* asked = ldns_rr_list_rr(question, 0);
    return count == 1 && ldns_dname_compare(ldns_rr_owner(asked), owner) == 0 &&
           uint16_t(ldns_rr_get_type(asked)) == type && uint16_t(ldns_rr_get_class(asked)) == qclass;
}

// Throws the user's text for an exchange that brought no answer; a refusal
// has the text of the step that was refused.
void RequireAnswer(const platform::DnsExchangeResult& result, uint32_t refusedText) {
    switch (result.status) {
    case platform::DnsExchangeStatus::kAnswer: return;
    case platform::DnsExchangeStatus::kTimedOut: throw CQuillException(GetString(IDS_DNS_ERR_TIMEOUT));
    // refusedText tells the user which step was refused: the UDP port, or the TCP connection after
    // a truncated answer.
    case platform::DnsExchangeStatus::kRefused: throw CQuillException(GetString(refusedText));
    case platform::DnsExchangeStatus::kFailed:
        throw CQuillException(GetString(IDS_DNS_ERR_SEND, "%s", std::strerror(result.error)));
    }
}

}  // namespace

std::string DnsAnswer::FlagsText() const {
    std::string text;
    for (const auto& [set, name] : {std::pair{aa, "AA"}, {tc, "TC"}, {rd, "RD"}, {ra, "RA"}, {ad, "AD"}}) {
        if (!set) continue;
        if (!text.empty()) text += ' ';
        text += name;
    }
    return text;
}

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

std::string CQuillDnsQuery::RcodeText(uint8_t rcode) {
    switch (rcode) {
    case LDNS_RCODE_NXDOMAIN: return GetString(IDS_DNS_ERR_NXDOMAIN);
    case LDNS_RCODE_SERVFAIL: return GetString(IDS_DNS_ERR_SERVFAIL);
    case LDNS_RCODE_REFUSED: return GetString(IDS_DNS_ERR_REFUSED);
    default: break;
    }
    // Codes without their own text are named from ldns's table, or by their number when the table
    // lacks them.
    const ldns_lookup_table* entry = ldns_lookup_by_id(ldns_rcodes, rcode);
    return GetString(IDS_DNS_ERR_RCODE, "%s", entry ? entry->name : std::to_string(rcode));
}

void CQuillDnsQuery::Query(const std::string& domain, const CIpAddress& server, uint16_t type,
                           const DnsQueryOptions& options) {
    // Cleared first, so a failed Query never leaves the previous query's answer behind.
    m_answer = DnsAnswer();
    std::string name, error;
    if (!PrepareQueryName(domain, type, name, error)) throw CQuillException(error);
    RdfPtr owner(ldns_dname_new_frm_str(name.c_str()));
    if (!owner) throw CQuillException(GetString(IDS_DNS_ERR_NAME_CHARS));

    uint8_t random[2];
    platform::DnsRandomBytes(random, sizeof random);
    // The two random bytes form the id big-endian, the same order IsAnswerTo reads it from the
    // header.
    const uint16_t id = uint16_t(random[0] << 8 | random[1]);
    const std::vector<uint8_t> message = QueryMessage(owner.get(), type, options.qclass, id);
    const platform::DnsEndpoint endpoint = Endpoint(server, options.port);
    const platform::DnsAnswerCheck check = [&](const uint8_t* data, size_t size) {
        return IsAnswerTo(data, size, id, owner.get(), type, options.qclass);
    };
    using Clock = std::chrono::steady_clock;
    const auto tryTime = std::chrono::milliseconds(options.timeoutMs);

    // UDP, one deadline per try; a refusal ends the tries at once.
    platform::DnsExchangeResult result;
    Clock::time_point started;
    // A tries value of 0 still sends once, and only a time-out leads to another try: with the
    // defaults of 2 tries and 2000 ms, silence costs about 4 seconds.
    for (uint8_t attempt = 0; attempt < std::max<uint8_t>(options.tries, 1); ++attempt) {
        started = Clock::now();
        result = platform::ExchangeDnsOverUdp(endpoint, message, started + tryTime, check);
        if (result.status != platform::DnsExchangeStatus::kTimedOut) break;
    }
    RequireAnswer(result, IDS_DNS_ERR_PORT_REFUSED);
    // A truncated answer is asked again over TCP, again with one deadline.
    if (result.answer.size() >= 3 && (result.answer[2] & 0x02)) {
        started = Clock::now();
        result = platform::ExchangeDnsOverTcp(endpoint, message, started + tryTime, check);
        RequireAnswer(result, IDS_DNS_ERR_TCP_REFUSED);
    }
    // started was set by the last exchange, so the round trip covers the answered UDP try or,
    // after truncation, only the TCP exchange.
    const auto roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);

    ldns_pkt* raw = nullptr;
    const ldns_status status = ldns_wire2pkt(&raw, result.answer.data(), result.answer.size());
    PacketPtr packet(raw);
    if (status != LDNS_STATUS_OK || !packet)
        throw CQuillException(GetString(IDS_DNS_ERR_BAD_ANSWER, "%s", ldns_get_errorstr_by_id(status)));
    m_answer.rcode = uint8_t(ldns_pkt_get_rcode(packet.get()));
    m_answer.aa = ldns_pkt_aa(packet.get());
    m_answer.tc = ldns_pkt_tc(packet.get());
    m_answer.rd = ldns_pkt_rd(packet.get());
    m_answer.ra = ldns_pkt_ra(packet.get());
    m_answer.ad = ldns_pkt_ad(packet.get());
    m_answer.roundTripMicroseconds = uint64_t(roundTrip.count());
    m_answer.records = RecordsOfPacket(packet.get());
    // The answer is fully stored before this throw, and the second argument marks that the server
    // did answer.
    if (m_answer.rcode != LDNS_RCODE_NOERROR) throw CQuillException(RcodeText(m_answer.rcode), true);
}

std::string DnsTypeMnemonic(uint16_t type) {
    char* text = ldns_rr_type2str(ldns_rr_type(type));
    std::string result = text ? text : std::to_string(type);
    free(text);
    return result;
}

uint16_t DnsTypeOfMnemonic(const std::string& text) {
    // "*", "ANY" and "any" all mean the ANY type; other texts go to ldns's lookup by name.
    if (text == "*" || text == "ANY" || text == "any") return LDNS_RR_TYPE_ANY;
    return uint16_t(ldns_get_rr_type_by_name(text.c_str()));
}

bool ResolveDnsServer(const std::string& text, CIpAddress& address) {
    // A link-local IPv6 server with its zone: "fe80::1%eth0".
    if (const size_t percent = text.find('%'); percent != std::string::npos) {
        if (!ParseIpAddressText(text.substr(0, percent), address) || !address.IsIpv6()) return false;
        // The zone text after % becomes the scope index; an unknown zone gives 0 and the server is
        // rejected, as is a zone on an IPv4 address.
        address.scope = platform::DnsZoneIndex(text.substr(percent + 1));
        return address.scope != 0;
    }
    if (ParseIpAddressText(text, address)) return true;
    // A name is looked up through the host cache only when it passes the same checks as a query
    // name.
    const DnsNameCheck check = PrepareDnsName(text);
    if (check.error != DnsNameError::None) return false;
    return CQuillHostCache::GetInstance().ResolveName(check.ascii, address);
}
