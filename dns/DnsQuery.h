#pragma once
// CQuillDnsQuery: one DNS query at a time, sent straight to the chosen server
// (never through the machine's resolver or its cache): UDP with an EDNS0
// buffer of 1232 bytes, again over TCP when the answer comes back truncated,
// recursion desired. ldns builds and reads the messages; the exchange itself
// is platform::ExchangeDnsOverUdp/Tcp.
//
// Only the answer to this query counts: from the server's address and port,
// with the query's random id, asking its question; anything else is dropped
// while the try's one deadline runs. A server whose port is closed is
// reported as refused at once, and a truncated answer whose server refuses
// TCP says so.
//
// Query keeps the last answer (records, flags, round-trip time) until the
// next Query; a failure throws CQuillException whose message is the user's
// text for it (the DNS error's meaning, a time-out, a bad name), with the
// flag set when the server did answer (so Answer() holds its flags).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/IpAddress.h"
#include "dns/DnsRecord.h"

struct DnsAnswer {
    std::vector<CDnsRecord> records;  // answer, authority, additional
    uint8_t rcode = 0;
    bool aa = false, tc = false, rd = false, ra = false, ad = false;
    uint64_t roundTripMicroseconds = 0;  // from the send of the try that was answered

    // "AA RD RA": the flags that are set, in header order.
    std::string FlagsText() const;
};

struct DnsQueryOptions {
    uint16_t port = 53;
    uint16_t qclass = LDNS_RR_CLASS_IN;
    uint32_t timeoutMs = 2000;  // per try: one deadline for the whole exchange
    uint8_t tries = 2;
};

class CQuillDnsQuery {
public:
    // The name a query sends for what the user typed: an address with type
    // PTR becomes its reverse name; otherwise the checked ASCII form of the
    // name. False and the user's message when the name is not valid.
    static bool PrepareQueryName(const std::string& domain, uint16_t type, std::string& name, std::string& error);

    // Sends the query and waits for the answer (see the header comment).
    void Query(const std::string& domain, const CIpAddress& server, uint16_t type,
               const DnsQueryOptions& options = {});

    const DnsAnswer& Answer() const { return m_answer; }

    // The user's text for a response code other than 0.
    static std::string RcodeText(uint8_t rcode);

private:
    DnsAnswer m_answer;
};

// The mnemonic of a type ("A", "TYPE1234" for unknown ones).
std::string DnsTypeMnemonic(uint16_t type);
// The type of a mnemonic or "TYPEnnn" text (any letter case), 0 when unknown.
uint16_t DnsTypeOfMnemonic(const std::string& text);

// The server text as an address: read as an IPv4 or IPv6 address (with its
// zone, "fe80::1%eth0", as the address's scope), else looked up as a name
// through the host cache. False when it cannot be.
bool ResolveDnsServer(const std::string& text, CIpAddress& address);
