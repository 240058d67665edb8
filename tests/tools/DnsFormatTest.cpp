// The record texts both DNS pages list, the checks a domain passes before a
// query is sent, and the cache engine on a fake resolver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <random>
#include <stdexcept>

#include "app/Language.h"
#include "core/NumberText.h"
#include "dns/DnsCache.h"
#include "dns/DnsName.h"
#include "dns/DnsQuery.h"
#include "dns/DnsRecordFormat.h"

namespace {

// The expected type and field texts are the English ones, so the suite loads English.rc from the
// source tree once before any test; without LARKSPUR_SOURCE_DIR or with a file that fails to load,
// the setup assertion fails.
class DnsFormat : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source);
        ASSERT_TRUE(LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }

    // Parses one presentation-format line with ldns into a record of the given section, the answer
    // section unless told otherwise. A parse failure is reported against the line, but a record is
    // still built and returned so the calling test goes on.
    static CDnsRecord Record(const std::string& line, int section = kDnsAnswer) {
        ldns_rr* rr = nullptr;
        EXPECT_EQ(ldns_rr_new_frm_str(&rr, line.c_str(), 0, nullptr, nullptr), LDNS_STATUS_OK) << line;
        return CDnsRecord(rr, section);
    }
};

TEST_F(DnsFormat, DataTextOfEveryClassicType) {
    const CDnsRecordFormatter query(DnsTtlStyle::Duration, [](const CIpAddress& address) {
        return address.ToText() == "192.0.2.10" ? std::string("Netherlands") : std::string();
    });
    // Worked SOA times: 3661 s is 1 h 1 min and shows as 01:01 h, 59 s stays in seconds, 1209600 s
    // is 14 × 86400 and shows as 14 days, and 90000 s is 86400 + 3600 and shows as 1 day 01:00 h.
    // The serial is grouped by threes with spaces.
    const struct {
        const char* line;
        const char* type;
        const char* data;
    } cases[] = {
        {"www.example.test. 60 IN A 192.0.2.10", "A - host address", "Address: 192.0.2.10\nCountry: Netherlands"},
        {"www.example.test. 60 IN A 192.0.2.11", "A - host address", "Address: 192.0.2.11"},
        {"example.test. 60 IN NS ns1.example.test.", "NS - name server", "Name: ns1.example.test"},
        {"alias.example.test. 60 IN CNAME www.example.test.", "CNAME - canonical name", "Name: www.example.test"},
        {"x.example.test. 60 IN MD m.example.test.", "MD - mail destination", "Name: m.example.test"},
        {"x.example.test. 60 IN MF m.example.test.", "MF - mail forwarder", "Name: m.example.test"},
        {"x.example.test. 60 IN MB m.example.test.", "MB - mailbox domain name", "Name: m.example.test"},
        {"x.example.test. 60 IN MG m.example.test.", "MG - mail group member", "Name: m.example.test"},
        {"x.example.test. 60 IN MR m.example.test.", "MR - mail rename domain name", "Name: m.example.test"},
        {"10.2.0.192.in-addr.arpa. 60 IN PTR www.example.test.", "PTR - domain name pointer", "Name: www.example.test"},
        {"example.test. 60 IN SOA ns1.example.test. admin.example.test. 2024010101 3661 59 1209600 90000", "SOA - start of authority",
         "Primary server: ns1.example.test\nAdministrator: admin.example.test\nSerial number: 2 024 010 101\n"
         "Refresh: 01:01 h\nRetry: 59 s\nExpire: 14 days\nTTL: 1 day 01:00 h"},
        {"wks.example.test. 60 IN WKS 192.0.2.30 6 25 80", "WKS - well-known service",
         "Address: 192.0.2.30\nProtocol: TCP\nMask: 25, 80"},
        {"wks.example.test. 60 IN WKS 192.0.2.30 17 53", "WKS - well-known service",
         "Address: 192.0.2.30\nProtocol: UDP\nMask: 53"},
        {"info.example.test. 60 IN HINFO \"PC\" \"Linux\"", "HINFO - host information", "Data: PC\nData: Linux"},
        {"txt.example.test. 60 IN TXT \"first string\" \"second string\"", "TXT - text strings",
         "Data: first string\nData: second string"},
        {"txt.example.test. 60 IN TXT \"bell\\007ring\"", "TXT - text strings", "Data: bell\\007ring"},
        {"x25.example.test. 60 IN X25 \"311061700956\"", "X25", "Data: 311061700956"},
        {"isdn.example.test. 60 IN ISDN \"150862028003217\" \"004\"", "ISDN", "Data: 150862028003217\nData: 004"},
        {"mbox.example.test. 60 IN MINFO admin.example.test. errors.example.test.", "MINFO - mailbox information",
         "Responsible mailbox: admin.example.test\nError mailbox: errors.example.test"},
        {"rp.example.test. 60 IN RP admin.example.test. txt.example.test.", "RP",
         "Responsible mailbox: admin.example.test\nError mailbox: txt.example.test"},
        {"example.test. 60 IN MX 10 mail.example.test.", "MX - mail exchange", "Name: mail.example.test\nPreference: 10"},
        {"afs.example.test. 60 IN AFSDB 1 afs1.example.test.", "AFSDB", "Name: afs1.example.test\nPreference: 1"},
        {"rt.example.test. 60 IN RT 20 relay.example.test.", "RT", "Name: relay.example.test\nPreference: 20"},
        {"www.example.test. 60 IN AAAA 2001:db8::10", "AAAA - IPv6 address", "IPv6 address: 2001:db8::10"},
        {"_sip._tcp.example.test. 60 IN SRV 10 5 5060 sip.example.test.", "SRV - service location",
         "Name: sip.example.test\nPort: 5060 Priority: 10 Weight: 5"},
        {"example.test. 60 IN LOC 52 22 23.000 N 4 53 32.000 E -2.00m 0.00m 10000m 10m", "LOC",
         "Record type not supported"},
    };
    // Every line carries TTL 60 and the default section, so each case must also give the section
    // text Answer and the TTL 00:01 h, 60 s being one minute.
    for (const auto& c : cases) {
        const DnsRecordTexts texts = query.Format(Record(c.line));
        EXPECT_EQ(texts.type, c.type) << c.line;
        EXPECT_EQ(texts.data, c.data) << c.line;
        EXPECT_EQ(texts.section, "Answer");
        EXPECT_EQ(texts.ttl, "00:01 h");
    }
}

TEST_F(DnsFormat, NewerTypesInPresentationFormat) {
    // No country lookup is given here; the newer types are expected in ldns presentation format
    // rather than as labelled fields, with DS hex turned to lower case.
    const CDnsRecordFormatter query(DnsTtlStyle::Duration);
    const struct {
        const char* line;
        const char* type;
        const char* data;
    } cases[] = {
        {"example.test. 60 IN CAA 0 issue \"ca.example.net\"", "CAA - certification authority authorization",
         "0 issue \"ca.example.net\""},
        {"sub.example.test. 60 IN DS 12345 13 2 "
         "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", "DS - delegation signer", "12345 13 2 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"example.test. 60 IN SSHFP 1 1 123456789abcdef67890123456789abcdef67890", "SSHFP - SSH key fingerprint",
         "1 1 123456789abcdef67890123456789abcdef67890"},
        {"example.test. 60 IN NAPTR 100 10 \"S\" \"SIP+D2U\" \"\" _sip._udp.example.test.", "NAPTR - naming authority pointer",
         "100 10 \"S\" \"SIP+D2U\" \"\" _sip._udp.example.test."},
        {"example.test. 60 IN NSEC www.example.test. A NS SOA", "NSEC - next secure record", "www.example.test. A NS SOA"},
    };
    for (const auto& c : cases) {
        const DnsRecordTexts texts = query.Format(Record(c.line));
        EXPECT_EQ(texts.type, c.type) << c.line;
        EXPECT_EQ(texts.data, c.data) << c.line;
    }
}

TEST_F(DnsFormat, TimesToLive) {
    const struct {
        uint32_t seconds;
        const char* text;
    } durations[] = {{0, "0 s"},       {59, "59 s"},           {60, "00:01 h"},        {3661, "01:01 h"},
                     {86400, "1 day"}, {90000, "1 day 01:00 h"}, {2 * 86400 + 61, "2 days 00:01 h"}};
    // Below 60 s the text stays in seconds, from one minute on it is hh:mm h, and whole days go in
    // front. Seconds beyond the minute are dropped: 2 × 86400 + 61 = 172861 gives 2 days 00:01 h,
    // and 3661 gives 01:01 h.
    for (const auto& d : durations) EXPECT_EQ(FormatDnsDuration(d.seconds), d.text) << d.seconds;
    // The cache page: grouped seconds, and the SOA times as plain numbers.
    const CDnsRecordFormatter cache(DnsTtlStyle::Seconds);
    // The Seconds style groups the TTL by thousands with a space, 86400 giving 86 400.
    EXPECT_EQ(cache.TimeText(86400), "86 400");
    const DnsRecordTexts soa =
        cache.Format(Record("example.test. 86400 IN SOA ns1.example.test. admin.example.test. 1 3600 600 86400 60"));
    // Only the record TTL is grouped; the SOA times inside the data stay plain, Expire showing
    // 86400 and not 86 400.
    EXPECT_EQ(soa.ttl, "86 400");
    EXPECT_NE(soa.data.find("Refresh: 3600\nRetry: 600\nExpire: 86400\nTTL: 60"), std::string::npos) << soa.data;
    // Grouping starts only past three digits, so 100 stays as it is.
    EXPECT_EQ(FormatNumber(12345), "12 345");
    EXPECT_EQ(FormatNumber(100), "100");
}

TEST_F(DnsFormat, SectionsAndSendToTargets) {
    const CDnsRecordFormatter query(DnsTtlStyle::Duration);
    // The section text comes from the section number the record was built with, not from the
    // record line.
    EXPECT_EQ(query.Format(Record("example.test. 60 IN NS ns1.example.test.", kDnsAuthority)).section, "Authority");
    EXPECT_EQ(query.Format(Record("ns1.example.test. 60 IN A 127.0.0.1", kDnsAdditional)).section, "Additional");
    // An A record's target is its address and a CNAME's is its name without the final dot; MX and
    // TXT records give an empty target.
    EXPECT_EQ(DnsRecordTarget(Record("www.example.test. 60 IN A 192.0.2.10")), "192.0.2.10");
    EXPECT_EQ(DnsRecordTarget(Record("alias.example.test. 60 IN CNAME www.example.test.")), "www.example.test");
    EXPECT_EQ(DnsRecordTarget(Record("example.test. 60 IN MX 10 mail.example.test.")), "");
    EXPECT_EQ(DnsRecordTarget(Record("example.test. 60 IN TXT \"x\"")), "");
}

// An A record whose data is three bytes long, as a hostile server may send it.
TEST_F(DnsFormat, ShortRecordDataIsNeverReadPastItsEnd) {
    const uint8_t wire[] = {
        0x12, 0x34, 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0,                  // header: one question, one answer
        3, 'w', 'w', 'w', 0, 0, 1, 0, 1,                                  // www. A IN
        0xc0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 3, 192, 0, 2};             // A with three data bytes
    ldns_pkt* packet = nullptr;
    // If ldns rejects the packet there is nothing to check and the test passes; if it accepts it,
    // three data bytes cannot hold an IPv4 address, so each record must be reported as unsupported
    // and give no target.
    if (ldns_wire2pkt(&packet, wire, sizeof wire) != LDNS_STATUS_OK) return;  // ldns refused it: fine too
    // The records are collected before the packet is freed; the loop afterwards reads only them.
    const std::vector<CDnsRecord> records = RecordsOfPacket(packet);
    ldns_pkt_free(packet);
    const CDnsRecordFormatter query(DnsTtlStyle::Duration);
    for (const CDnsRecord& record : records) {
        EXPECT_EQ(query.Format(record).data, "Record type not supported");
        EXPECT_EQ(DnsRecordTarget(record), "");
    }
}

// Answers of every type, damaged byte by byte and cut short, as a hostile
// server may send them: whatever ldns accepts is formatted without a fault
// (the sanitizer build and scripts/fuzz-dns.sh look closer).
TEST_F(DnsFormat, DamagedAnswersAreFormattedWithoutFault) {
    ldns_pkt* packet = ldns_pkt_new();
    // One record of each listed type is pushed into the answer section of a single packet, which
    // is then serialised to give the undamaged bytes that every round starts from.
    for (const char* line : {"www.example.test. 60 IN A 192.0.2.10", "www.example.test. 60 IN AAAA 2001:db8::10",
                             "example.test. 60 IN SOA ns1.example.test. a.example.test. 1 2 3 4 5",
                             "wks.example.test. 60 IN WKS 192.0.2.30 6 25 80", "t.example.test. 60 IN TXT \"a\" \"b\"",
                             "example.test. 60 IN MX 10 mail.example.test.", "s.example.test. 60 IN SRV 1 2 3 x.test.",
                             "example.test. 60 IN CAA 0 issue \"ca.example.net\"",
                             "m.example.test. 60 IN MINFO a.test. b.test.", "i.example.test. 60 IN ISDN \"1\" \"2\""})
        ldns_pkt_push_rr(packet, LDNS_SECTION_ANSWER, Record(line).Rr() ? ldns_rr_clone(Record(line).Rr()) : nullptr);
    uint8_t* wire = nullptr;
    size_t size = 0;
    // ldns allocates the wire buffer; it is copied into original and released with free.
    ASSERT_EQ(ldns_pkt2wire(&wire, packet, &size), LDNS_STATUS_OK);
    ldns_pkt_free(packet);
    const std::vector<uint8_t> original(wire, wire + size);
    free(wire);
    // A fixed seed makes every run damage the bytes the same way, so a failing round can be
    // repeated.
    std::mt19937 random(20261213);
    // A lookup that returns the address text makes the country path run on damaged addresses too.
    const CDnsRecordFormatter query(DnsTtlStyle::Duration, [](const CIpAddress& a) { return a.ToText(); });
    int parsed = 0;
    // Each of the 3000 rounds overwrites 1 to 4 random bytes, random() % 4 giving 0 to 3 plus one;
    // every third round also cuts the packet to between 12 and size − 1 bytes, never shorter than
    // the 12-byte header.
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = original;
        for (int flips = 1 + int(random() % 4); flips > 0; --flips)
            damaged[random() % damaged.size()] = uint8_t(random());
        if (round % 3 == 0) damaged.resize(12 + random() % (damaged.size() - 12));
        ldns_pkt* answer = nullptr;
        // Packets ldns rejects are skipped and do not count as parsed.
        if (ldns_wire2pkt(&answer, damaged.data(), damaged.size()) != LDNS_STATUS_OK) continue;
        ++parsed;
        for (const CDnsRecord& record : RecordsOfPacket(answer)) {
            // The results are discarded: the test only requires that formatting and target lookup
            // run to their end on whatever ldns accepted.
            query.Format(record);
            DnsRecordTarget(record);
        }
        ldns_pkt_free(answer);
    }
    // At least 100 of the 3000 rounds must parse, so the damage cannot leave the formatting loop
    // with nothing to do.
    EXPECT_GT(parsed, 100);
}

TEST_F(DnsFormat, NamesAreCheckedBeforeSending) {
    // A label of 63 characters is the longest allowed and 64 the shortest refused.
    const std::string label63(63, 'a'), label64(64, 'a');
    std::string long254;
    while (long254.size() < 254) long254 += "abcdefghi.";
    long254.resize(254);
    const struct {
        std::string text;
        DnsNameError error;
        const char* ascii;
    } cases[] = {
        {" www.example.test ", DnsNameError::None, "www.example.test"},
        {"www.example.test.", DnsNameError::None, "www.example.test."},
        {".", DnsNameError::None, "."},
        {"_sip._tcp.example.test", DnsNameError::None, "_sip._tcp.example.test"},
        {"*.example.test", DnsNameError::None, "*.example.test"},
        {label63 + ".test", DnsNameError::None, nullptr},
        {label64 + ".test", DnsNameError::LabelTooLong, nullptr},
        {long254, DnsNameError::TooLong, nullptr},
        {"", DnsNameError::Empty, nullptr},
        {"a..b", DnsNameError::BadCharacters, nullptr},
        {"bad name.test", DnsNameError::BadCharacters, nullptr},
        {"semi;colon.test", DnsNameError::BadCharacters, nullptr},
        {"b\xc3\xbc" "cher.example", DnsNameError::None, "xn--bcher-kva.example"},
        {"\xe2\x98\x83\xe2\x80\x8d.test", DnsNameError::Idn, nullptr},
    };
    // Surrounding spaces are trimmed, a final dot is kept, the root name, underscores and a
    // leading wildcard are accepted, empty labels and spaces or semicolons are refused, a
    // non-ASCII name is converted to its xn-- form, and one the IDN conversion refuses gives Idn.
    for (const auto& c : cases) {
        const DnsNameCheck check = PrepareDnsName(c.text);
        EXPECT_EQ(check.error, c.error) << c.text;
        // A null ascii means the case checks only the error, not the prepared text.
        if (c.ascii) {
            EXPECT_EQ(check.ascii, c.ascii) << c.text;
        }
        // Every refused name must come with a message to show.
        if (c.error != DnsNameError::None) {
            EXPECT_FALSE(DnsNameErrorText(check).empty());
        }
    }
    EXPECT_EQ(DnsNameErrorText(PrepareDnsName(label64 + ".test")),
              "A part of the domain name between two dots is longer than 63 characters.");
}

TEST_F(DnsFormat, AddressesWithTypePtrBecomeReverseNames) {
    std::string name, error;
    ASSERT_TRUE(CQuillDnsQuery::PrepareQueryName("192.0.2.10", LDNS_RR_TYPE_PTR, name, error));
    EXPECT_EQ(name, "10.2.0.192.in-addr.arpa");
    ASSERT_TRUE(CQuillDnsQuery::PrepareQueryName("2001:db8::1", LDNS_RR_TYPE_PTR, name, error));
    // An IPv6 address is expanded to all 32 hex digits, which are then written in reverse order,
    // one per label, under ip6.arpa.
    EXPECT_EQ(name, "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa");
    // With another type an address is asked as the name it is.
    ASSERT_TRUE(CQuillDnsQuery::PrepareQueryName("192.0.2.10", LDNS_RR_TYPE_A, name, error));
    EXPECT_EQ(name, "192.0.2.10");
    // Preparing the name fails on a name with a space and fills error with the text of that check.
    EXPECT_FALSE(CQuillDnsQuery::PrepareQueryName("bad name", LDNS_RR_TYPE_A, name, error));
    EXPECT_EQ(error, "The domain name contains characters that are not allowed in a name.");
    // Mnemonics are matched regardless of case, ANY maps to 255 and an unknown mnemonic to 0.
    EXPECT_EQ(DnsTypeOfMnemonic("mx"), LDNS_RR_TYPE_MX);
    EXPECT_EQ(DnsTypeOfMnemonic("ANY"), 255);
    EXPECT_EQ(DnsTypeOfMnemonic("NOPE"), 0);
    // NXDOMAIN has its own sentence; another rcode falls back to a general sentence that names it.
    EXPECT_EQ(CQuillDnsQuery::RcodeText(LDNS_RCODE_NXDOMAIN), "The domain name does not exist (NXDOMAIN).");
    EXPECT_EQ(CQuillDnsQuery::RcodeText(LDNS_RCODE_NOTIMPL), "The server answered with the error NOTIMPL.");
}

TEST_F(DnsFormat, TypeBoxHoldsThePartsTypesSrvThenTheNewerOnes) {
    const auto& entries = DnsTypeEntries();
    // The list has 29 entries: index 0 is All records, indexes 1 to 15 run from A to TXT, 16 is
    // AAAA, 17 is SRV, and the newer types follow up to HTTPS at 28.
    ASSERT_EQ(entries.size(), 29u);
    EXPECT_EQ(DnsTypeItemText(entries[0]), "All records");
    EXPECT_EQ(DnsTypeItemText(entries[1]), "A - host address");
    EXPECT_EQ(DnsTypeItemText(entries[15]), "TXT - text strings");
    EXPECT_EQ(DnsTypeItemText(entries[16]), "AAAA - IPv6 address");
    EXPECT_EQ(DnsTypeItemText(entries[17]), "SRV - service location");
    EXPECT_EQ(DnsTypeItemText(entries[28]), "HTTPS - HTTPS service binding");
    // Every type of the list shows its mnemonic, also one without an entry.
    for (const DnsTypeEntry& entry : entries)
        if (entry.mnemonic) EXPECT_EQ(CDnsRecordFormatter::TypeText(entry.type).rfind(entry.mnemonic, 0), 0u);
    // A type number without an entry is shown as TYPE followed by the number.
    EXPECT_EQ(CDnsRecordFormatter::TypeText(65280), "TYPE65280");
}

// The cache engine on a fake resolver layer.
class FakeResolverCache : public platform::IResolverCache {
public:
    // Hands the cache engine fixed content in place of a real resolver; Read returns it unchanged
    // every time.
    explicit FakeResolverCache(platform::ResolverCacheContent content) : m_content(std::move(content)) {}
    platform::ResolverCacheContent Read() override { return m_content; }
    // The request carries the resolver kind and the dnsmasq pid from the content, with an empty
    // third field.
    platform::ResolverCacheRequest Request() const override { return {m_content.resolver, m_content.dnsmasqPid, ""}; }

private:
    platform::ResolverCacheContent m_content;
};

// Builds a cache engine on the fake with an optional CHAOS query callback and returns the view of
// one Read.
DnsCacheView ReadCache(platform::ResolverCacheContent content, CQuillDnsCache::ChaosQuery chaos = {}) {
    CQuillDnsCache cache(std::make_unique<FakeResolverCache>(std::move(content)), std::move(chaos));
    return cache.Read();
}

TEST_F(DnsFormat, CacheViewOfEachResolver) {
    using platform::CachingResolver;
    // Default-constructed content stands for a computer on which no caching resolver was found.
    EXPECT_EQ(ReadCache({}).text, "No caching DNS resolver runs on this computer.");

    platform::ResolverCacheContent unbound;
    unbound.resolver = CachingResolver::Unbound;
    unbound.listed = true;
    // Lines starting with ;rrset and the line not a record are left out, so exactly the A and the
    // NS record remain.
    unbound.zoneText = ";rrset 86395 1 0 8 3\nwww.example.test.\t86395\tIN\tA\t192.0.2.10\nnot a record\n"
                       ";rrset 3600 1 0 8 3\nexample.test.\t3600\tIN\tNS\tns1.example.test.\n";
    const DnsCacheView listed = ReadCache(unbound);
    ASSERT_TRUE(listed.listed);
    ASSERT_EQ(listed.records.size(), 2u);
    EXPECT_EQ(listed.records[0].Type(), LDNS_RR_TYPE_A);
    // The second record is the NS line, whose TTL 3600 is taken over as it stands.
    EXPECT_EQ(listed.records[1].Ttl(), 3600u);

    platform::ResolverCacheContent resolved;
    resolved.resolver = CachingResolver::Resolved;
    resolved.text = "Cache\n  Current Cache Size: 12\n";
    // For systemd-resolved the text it supplied is shown after a heading that names the resolver
    // and a blank line.
    EXPECT_EQ(ReadCache(resolved).text, "Resolver: systemd-resolved\n\nCache\n  Current Cache Size: 12\n");

    platform::ResolverCacheContent dnsmasq;
    dnsmasq.resolver = CachingResolver::Dnsmasq;
    dnsmasq.dnsmasqPid = 4242;
    dnsmasq.address = "192.0.2.53";
    // The callback answers only when asked at the content's address, so the text shows that the
    // counters are asked there; misses.bind is refused and appears as N/A, cachesize.bind gives
    // 150 and every other counter 7.
    const DnsCacheView counters = ReadCache(dnsmasq, [](const std::string& server, const std::string& name, std::string& value) {
        if (server != "192.0.2.53" || name == "misses.bind") return false;
        value = name == "cachesize.bind" ? "150" : "7";
        return true;
    });
    EXPECT_EQ(counters.text, "Resolver: dnsmasq (192.0.2.53)\nCache size: 150\nInsertions: 7\nHits: 7\nMisses: N/A\n");

    platform::ResolverCacheContent other;
    other.resolver = CachingResolver::Other;
    other.program = "named";
    other.address = "127.0.0.1";
    // A resolver of another kind is named by its program and address, followed by a sentence that
    // its cache cannot be read.
    EXPECT_EQ(ReadCache(other).text, "Resolver: named (127.0.0.1)\nThis resolver offers no way to read its cache.\n");

    // With an error in the content the records are not listed, and the text begins with the
    // heading and the cannot-read sentence; rfind at position 0 checks only that prefix, leaving
    // the system's error text free.
    unbound.error = EACCES;
    const DnsCacheView denied = ReadCache(unbound);
    EXPECT_FALSE(denied.listed);
    EXPECT_EQ(denied.text.rfind("Resolver: unbound\nCan't read the resolver cache: ", 0), 0u) << denied.text;
}

}  // namespace

namespace {

}  // namespace
