// The DNS query engine, the report verbs and the resolver-cache layer against
// real servers inside the namespace harness: nsd with the test zone on
// 127.0.0.1, unbound caching on 127.0.0.2 (tests/tools/DnsTestServers.h).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "DnsTestServers.h"
#include "app/Language.h"
#include "app/StringIds.h"
#include "core/QuillException.h"
#include "platform/dnscache/ResolvConf.h"
#include "platform/launch/CommandOutput.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "dns/DnsCache.h"
#include "dns/DnsQuery.h"
#include "dns/DnsRecordFormat.h"
#include "tools/DnsReportVerbs.h"

namespace {

using dnstest::kNsdAddress;
using dnstest::kUnboundAddress;

// Runs only inside a private network namespace. The suite loads the English texts and starts the
// test servers once; s_servers is created here and deleted in TearDownTestSuite, and every test of
// the suite uses the same servers.
class DnsNetns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testsupport::InPrivateNetns());
        ASSERT_TRUE(LoadLanguageFile(std::string(std::getenv("LARKSPUR_SOURCE_DIR")) + "/data/Language/English.rc"));
        s_servers = new dnstest::CDnsTestServers(true);
        ASSERT_TRUE(s_servers->Ready()) << "nsd or unbound did not start";
    }
    static void TearDownTestSuite() {
        delete s_servers;
        s_servers = nullptr;
    }
    void SetUp() override { REQUIRE_PRIVATE_NETNS(); }

    // Sends one query to the given server, nsd by default, and returns query.Answer(), so the
    // reference belongs to that query object. An exception from Query is not caught here and
    // reaches the test.
    static const DnsAnswer& Ask(CQuillDnsQuery& query, const std::string& name, uint16_t type,
                                const char* server = kNsdAddress) {
        query.Query(name, CIpAddress::FromText(server), type);
        return query.Answer();
    }

    static dnstest::CDnsTestServers* s_servers;
};
dnstest::CDnsTestServers* DnsNetns::s_servers = nullptr;


// Returns pointers into answer.records, keeping only answer-section records in their order; they
// stay valid only while that answer is left unchanged.
std::vector<const CDnsRecord*> AnswersOf(const DnsAnswer& answer) {
    std::vector<const CDnsRecord*> records;
    for (const CDnsRecord& record : answer.records)
        if (record.Section() == kDnsAnswer) records.push_back(&record);
    return records;
}

// Each type is asked with a fresh query and must give exactly one answer record. The zone's TTL
// 3600 shows as 01:00 h, the Retry value 900 s as 00:15 h, and AA and RD must be set because nsd
// answers with authority for the zone. The PTR case asks for the bare address, relying on the
// reverse-name conversion.
TEST_F(DnsNetns, EveryTypeOfTheTestZoneAsThePagesShowIt) {
    const CDnsRecordFormatter formatter(DnsTtlStyle::Duration);
    const struct {
        const char* name;
        const char* type;
        const char* data;
    } cases[] = {
        {"www.example.test", "A", "Address: 192.0.2.10"},
        {"example.test", "NS", "Name: ns1.example.test"},
        {"md.example.test", "MD", "Name: mail.example.test"},
        {"mf.example.test", "MF", "Name: mail.example.test"},
        {"alias.example.test", "CNAME", "Name: www.example.test"},
        {"example.test", "SOA",
         "Primary server: ns1.example.test\nAdministrator: hostmaster.example.test\nSerial number: 2 024 010 101\n"
         "Refresh: 01:01 h\nRetry: 00:15 h\nExpire: 14 days\nTTL: 1 day 01:00 h"},
        {"mb.example.test", "MB", "Name: mail.example.test"},
        {"mg.example.test", "MG", "Name: mail.example.test"},
        {"mr.example.test", "MR", "Name: mail.example.test"},
        {"wks.example.test", "WKS", "Address: 192.0.2.30\nProtocol: TCP\nMask: 25, 80"},
        {"192.0.2.10", "PTR", "Name: www.example.test"},
        {"info.example.test", "HINFO", "Data: PC\nData: Linux"},
        {"mbox.example.test", "MINFO", "Responsible mailbox: admin.example.test\nError mailbox: errors.example.test"},
        {"example.test", "MX", "Name: mail.example.test\nPreference: 10"},
        {"txt.example.test", "TXT", "Data: first string\nData: second string"},
        {"www.example.test", "AAAA", "IPv6 address: 2001:db8::10"},
        {"_sip._tcp.example.test", "SRV", "Name: sip.example.test\nPort: 5060 Priority: 10 Weight: 5"},
        {"rp.example.test", "RP", "Responsible mailbox: admin.example.test\nError mailbox: txt.example.test"},
        {"afs.example.test", "AFSDB", "Name: afs1.example.test\nPreference: 1"},
        {"rt.example.test", "RT", "Name: relay.example.test\nPreference: 20"},
        {"x25.example.test", "X25", "Data: 311061700956"},
        {"isdn.example.test", "ISDN", "Data: 150862028003217\nData: 004"},
        {"example.test", "CAA", "0 issue \"ca.example.net\""},
        {"sub.example.test", "DS", "12345 13 2 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"example.test", "SSHFP", "1 1 123456789abcdef67890123456789abcdef67890"},
        {"_443._tcp.www.example.test", "TLSA", "3 1 1 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"example.test", "NAPTR", "100 10 \"S\" \"SIP+D2U\" \"\" _sip._udp.example.test."},
    };
    for (const auto& c : cases) {
        CQuillDnsQuery query;
        const uint16_t type = DnsTypeOfMnemonic(c.type);
        ASSERT_NO_THROW(Ask(query, c.name, type)) << c.name << " " << c.type;
        const auto answers = AnswersOf(query.Answer());
        ASSERT_EQ(answers.size(), 1u) << c.name << " " << c.type;
        EXPECT_EQ(answers[0]->Type(), type);
        EXPECT_EQ(formatter.Format(*answers[0]).data, c.data) << c.name << " " << c.type;
        EXPECT_EQ(formatter.Format(*answers[0]).ttl, "01:00 h");
        EXPECT_TRUE(query.Answer().aa);
        EXPECT_TRUE(query.Answer().rd);
    }
    // The newest types in ldns's presentation format.
    CQuillDnsQuery query;
    // One query object is reused here, so after the loop it still holds the HTTPS answer that the
    // check below the loop reads.
    for (const char* type : {"DNSKEY", "SVCB", "HTTPS"}) {
        const char* name = std::string(type) == "SVCB" ? "svc.example.test" : "example.test";
        ASSERT_NO_THROW(Ask(query, name, DnsTypeOfMnemonic(type))) << type;
        const auto answers = AnswersOf(query.Answer());
        ASSERT_EQ(answers.size(), 1u) << type;
        const std::string data = formatter.Format(*answers[0]).data;
        EXPECT_NE(data, "Record type not supported") << type;
        // These types must not be unsupported and must not fall back to labelled Data fields:
        // ldns's presentation format is expected.
        EXPECT_EQ(data.find("Data:"), std::string::npos) << data;
    }
    // The HTTPS record's data must start with its priority 1, target . and its alpn parameter.
    EXPECT_EQ(formatter.Format(*AnswersOf(query.Answer())[0]).data.rfind("1 . alpn=", 0), 0u);
    EXPECT_EQ(query.Answer().FlagsText(), "AA RD");
}

// nsd answers type 255 with one record set (RFC 8482): each record of the
// answer is listed with the text of its own type.
TEST_F(DnsNetns, AllRecordsListsEachWithItsOwnType) {
    CQuillDnsQuery query;
    const CDnsRecordFormatter formatter(DnsTtlStyle::Duration);
    // A type-255 answer may hold records of several types, so each record's type text must equal
    // the text of its own type, never that of 255 nor N/A.
    for (const char* name : {"example.test", "www.example.test", "txt.example.test"}) {
        ASSERT_NO_THROW(Ask(query, name, 255)) << name;
        const auto answers = AnswersOf(query.Answer());
        ASSERT_FALSE(answers.empty()) << name;
        for (const CDnsRecord* record : answers) {
            EXPECT_NE(record->Type(), 255);
            EXPECT_EQ(formatter.Format(*record).type, CDnsRecordFormatter::TypeText(record->Type()));
            EXPECT_NE(formatter.Format(*record).type, "N/A");
        }
    }
}

TEST_F(DnsNetns, ATruncatedAnswerIsAskedAgainOverTcp) {
    CQuillDnsQuery query;
    // The big TXT answer does not fit a UDP reply; the full record of 8 strings must still arrive,
    // and the TC flag of the answer kept must be clear.
    ASSERT_NO_THROW(Ask(query, "big.example.test", LDNS_RR_TYPE_TXT));
    const auto answers = AnswersOf(query.Answer());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(ldns_rr_rd_count(answers[0]->Rr()), 8u);
    EXPECT_FALSE(query.Answer().tc);
}

TEST_F(DnsNetns, ServerErrorsShowTheirMeaning) {
    CQuillDnsQuery query;
    try {
        Ask(query, "nothing.example.test", LDNS_RR_TYPE_A);
        FAIL() << "no error";
    } catch (const CQuillException& error) {
        // An NXDOMAIN answer throws with the rcode sentence and the flag set, and the answer is
        // still stored, as the AA check after the try shows.
        EXPECT_EQ(error.GetMessage(), "The domain name does not exist (NXDOMAIN).");
        EXPECT_TRUE(error.GetFlag());
    }
    EXPECT_TRUE(query.Answer().aa);
    try {
        Ask(query, "example.org", LDNS_RR_TYPE_A);  // a zone nsd does not serve
        FAIL() << "no error";
    } catch (const CQuillException& error) {
        EXPECT_EQ(error.GetMessage(), "The server refused the query (REFUSED).");
    }
    // A name that cannot be a name is refused before anything is sent.
    try {
        // A 64-character label fails the name check, so the exception comes with the flag clear,
        // unlike the answers the server gave above.
        Ask(query, std::string(64, 'x') + ".test", LDNS_RR_TYPE_A);
        FAIL() << "no error";
    } catch (const CQuillException& error) {
        EXPECT_FALSE(error.GetFlag());
    }
}

TEST_F(DnsNetns, ASilentServerTimesOut) {
    // A socket that takes the query and never answers.
    const int silent = dnstest::BindSilentServer("127.0.0.3");
    ASSERT_GE(silent, 0);
    CQuillDnsQuery query;
    DnsQueryOptions options;
    // With one try of 300 ms the silent socket makes the query fail with the timeout sentence.
    options.timeoutMs = 300;
    options.tries = 1;
    try {
        query.Query("www.example.test", CIpAddress::FromText("127.0.0.3"), LDNS_RR_TYPE_A, options);
        FAIL() << "no error";
    } catch (const CQuillException& error) {
        EXPECT_EQ(error.GetMessage(), "The server did not answer in time.");
    }
    // The silent socket is closed only after the query has given up.
    close(silent);
}

TEST_F(DnsNetns, AServerGivenByName) {
    testsupport::WriteHosts("127.0.0.1\tlocalhost dns.example.test\n");
    CIpAddress server;
    ASSERT_TRUE(ResolveDnsServer("dns.example.test", server));
    EXPECT_EQ(server.ToText(), "127.0.0.1");
    EXPECT_FALSE(ResolveDnsServer("nowhere.example.test", server));
    EXPECT_FALSE(ResolveDnsServer("bad name", server));
    ASSERT_TRUE(ResolveDnsServer("::1", server));
    EXPECT_TRUE(server.IsIpv6());
}

// dig's answer section: owner, TTL, type and data words of each record.
std::vector<std::vector<std::string>> DigAnswers(const std::string& name, const std::string& type) {
    // Runs dig through an argument vector against nsd without recursion and keeps only the answer
    // section.
    const auto result = testsupport::RunCommand(
        {"dig", std::string("@") + kNsdAddress, "+noall", "+answer", "+norecurse", name, type});
    std::vector<std::vector<std::string>> records;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // Blank lines and dig's comment lines starting with ; are skipped.
        if (line.empty() || line[0] == ';') continue;
        std::istringstream words(line);
        std::vector<std::string> record;
        for (std::string word; words >> word;) record.push_back(word);
        // A kept record has at least owner, TTL, class and type: word 1 is the TTL, word 3 the
        // mnemonic and words from 4 on the data.
        if (record.size() >= 4) records.push_back(record);
    }
    return records;
}

TEST_F(DnsNetns, TheDnsVerbAnswersAsDigDoes) {
    // Every type of the test zone, and "all records".
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"www.example.test", "A"}, {"example.test", "NS"}, {"md.example.test", "MD"},
             {"mf.example.test", "MF"}, {"alias.example.test", "CNAME"}, {"example.test", "SOA"},
             {"mb.example.test", "MB"}, {"mg.example.test", "MG"}, {"mr.example.test", "MR"},
             {"wks.example.test", "WKS"}, {"10.2.0.192.in-addr.arpa", "PTR"}, {"info.example.test", "HINFO"},
             {"mbox.example.test", "MINFO"}, {"example.test", "MX"}, {"txt.example.test", "TXT"},
             {"www.example.test", "AAAA"}, {"_sip._tcp.example.test", "SRV"}, {"rp.example.test", "RP"},
             {"afs.example.test", "AFSDB"}, {"rt.example.test", "RT"}, {"x25.example.test", "X25"},
             {"isdn.example.test", "ISDN"}, {"example.test", "CAA"}, {"sub.example.test", "DS"},
             {"example.test", "SSHFP"}, {"_443._tcp.www.example.test", "TLSA"}, {"example.test", "NAPTR"},
             {"example.test", "DNSKEY"}, {"svc.example.test", "SVCB"}, {"example.test", "HTTPS"},
             {"example.test", "ANY"}}) {
        // Each name and type goes through the dns verb against nsd and must give one section with
        // five columns, data being the fifth; rows whose third column is Answer are compared one
        // by one with dig's records in the same order.
        SCOPED_TRACE(name + " " + type);
        report::Arguments args;
        args.positional = {name, type};
        args.options["--server"] = kNsdAddress;
        report::Document document;
        std::string error;
        ASSERT_EQ(RunDnsReportVerb(args, document, error), report::kExitOk) << error;
        ASSERT_EQ(document.sections.size(), 1u);
        const report::Table& table = document.sections[0].table;
        ASSERT_EQ(table.columns.size(), 5u);
        EXPECT_EQ(table.columns[4].key, "data");
        std::vector<std::vector<std::string>> answers;
        for (const auto& row : table.rows)
            if (row[2] == "Answer") answers.push_back(row);
        const auto dig = DigAnswers(name, type);
        ASSERT_FALSE(dig.empty()) << "dig found nothing for " << name << " " << type;
        ASSERT_EQ(answers.size(), dig.size()) << name << " " << type;
        for (size_t i = 0; i < dig.size(); ++i) {
            EXPECT_EQ(answers[i][0].substr(0, dig[i][3].size()), dig[i][3]);  // the type shows its mnemonic
            std::string owner = dig[i][0];
            owner.pop_back();  // dig writes the final dot
            EXPECT_EQ(answers[i][1], owner);
            // The verb shows the TTL as a duration, so dig's seconds are formatted the same way
            // before comparing.
            EXPECT_EQ(answers[i][3], FormatDnsDuration(uint32_t(std::stoul(dig[i][1]))));
            // Every data word of dig is in the data text (names without their final dot).
            for (size_t word = 4; word < dig[i].size(); ++word) {
                std::string text = dig[i][word];
                // The size check keeps a lone dot, the root name, from being emptied.
                if (text.size() > 1 && text.back() == '.') text.pop_back();
                if (!text.empty() && text.front() == '"') text.erase(0, 1);
                if (!text.empty() && text.back() == '"') text.pop_back();
                // For SOA, words from 6 on are the serial and times, which the verb groups or
                // shows as durations.
                if (dig[i][3] == "SOA" && word >= 6) continue;  // times are durations here, serial grouped
                // Word 4 of WKS is the address; word 5 is the protocol number, which the verb
                // shows by name.
                if (dig[i][3] == "WKS" && word == 5) continue;  // the protocol number is shown by name
                // Records dig prints as TYPE256 are only counted; their data words are not
                // compared.
                if (dig[i][3] == "TYPE256") continue;
                if (dig[i][3] == "AAAA") {
                    // The same canonical text as dig's: zero groups compressed.
                    EXPECT_EQ(answers[i][4], "IPv6 address: " + text);
                    continue;
                }
                // Hex and key words are written in either case; dig quotes a few values.
                auto plain = [](std::string value) {
                    // Quotes are dropped and letters lowered on both sides before the substring
                    // check, so hex and key words match in either case.
                    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
                    std::transform(value.begin(), value.end(), value.begin(),
                                   [](unsigned char c) { return char(std::tolower(c)); });
                    return value;
                };
                EXPECT_NE(plain(answers[i][4]).find(plain(text)), std::string::npos)
                    << name << " " << dig[i][3] << ": " << text << " in " << answers[i][4];
            }
        }
        // The first line of the heading must name the domain asked.
        EXPECT_EQ(document.heading.substr(0, document.heading.find('\n')), "Domain: " + name);
    }
    report::Arguments bad;
    bad.positional = {"www.example.test", "NOPE"};
    report::Document document;
    std::string error;
    // An unknown type mnemonic is a usage error.
    EXPECT_EQ(RunDnsReportVerb(bad, document, error), report::kExitUsage);
    // The type is left out here, and a name the server does not know fails with the rcode sentence
    // as the error.
    bad.positional = {"nothing.example.test"};
    bad.options["--server"] = kNsdAddress;
    EXPECT_EQ(RunDnsReportVerb(bad, document, error), report::kExitFailed);
    EXPECT_EQ(error, "The domain name does not exist (NXDOMAIN).");
    // Without --server the namespace's resolv.conf names the server (127.0.0.1 here).
    EXPECT_EQ(platform::ReadResolvConfServers(), std::vector<std::string>{"127.0.0.1"});
    report::Arguments fromResolvConf;
    fromResolvConf.positional = {"www.example.test"};
    EXPECT_EQ(RunDnsReportVerb(fromResolvConf, document, error), report::kExitOk) << error;
}

// Only the answer to this query counts: a spoofed answer from another port
// and an answer with another id are dropped, and the real one still comes.
TEST_F(DnsNetns, AnAnswerFromAnotherPortOrWithAnotherIdIsIgnored) {
    using Reply = dnstest::CScriptedDnsServer::Reply;
    dnstest::CScriptedDnsServer server("127.0.0.4", [](const std::vector<uint8_t>& query) {
        return std::vector<Reply>{
            {dnstest::ScriptedAnswer(query, {"www.example.test. 60 IN A 6.6.6.6"}), true},
            {dnstest::ScriptedAnswer(query, {"www.example.test. 60 IN A 6.6.6.7"}, false, 1)},
            {dnstest::ScriptedAnswer(query, {"www.example.test. 60 IN A 192.0.2.66"}), false, 50},
        };
    });
    ASSERT_TRUE(server.Listening());
    CQuillDnsQuery query;
    ASSERT_NO_THROW(Ask(query, "www.example.test", LDNS_RR_TYPE_A, "127.0.0.4"));
    const auto answers = AnswersOf(query.Answer());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(CDnsRecordFormatter(DnsTtlStyle::Seconds).Format(*answers[0]).data, "Address: 192.0.2.66");
}

// An answer for another name with the right id is not the answer either.
TEST_F(DnsNetns, AnAnswerToAnotherQuestionIsIgnored) {
    using Reply = dnstest::CScriptedDnsServer::Reply;
    dnstest::CScriptedDnsServer server("127.0.0.4", [](const std::vector<uint8_t>& query) {
        std::vector<uint8_t> other = dnstest::ScriptedAnswer(query, {"evil.example.test. 60 IN A 6.6.6.6"});
        // Rewrite the question's first label: "www" becomes "wwx".
        for (size_t i = 12; i + 3 < other.size(); ++i)
            if (other[i] == 3 && other[i + 1] == 'w' && other[i + 2] == 'w' && other[i + 3] == 'w') {
                other[i + 3] = 'x';
                break;
            }
        return std::vector<Reply>{{other}};
    });
    ASSERT_TRUE(server.Listening());
    CQuillDnsQuery query;
    DnsQueryOptions options;
    options.timeoutMs = 300;
    options.tries = 1;
    // The only reply asks another question, so the query must time out within its one 300 ms try
    // and keep no records.
    EXPECT_THROW(query.Query("www.example.test", CIpAddress::FromText("127.0.0.4"), LDNS_RR_TYPE_A, options),
                 CQuillException);
    EXPECT_TRUE(query.Answer().records.empty());
}

// What each awkward server gives, and how long it may take: a closed port
// is refused at once, a truncated answer whose server refuses TCP says so,
// and a server that trickles its TCP answer cannot hold the try beyond its
// one deadline.
TEST_F(DnsNetns, RefusalsAndTricklingServersEndAtOnceOrAtTheDeadline) {
    using Reply = dnstest::CScriptedDnsServer::Reply;
    // Every UDP reply is truncated and has no records, which sends the query on to TCP.
    auto truncated = [](const std::vector<uint8_t>& query) {
        return std::vector<Reply>{{dnstest::ScriptedAnswer(query, {}, true)}};
    };
    dnstest::CScriptedDnsServer noTcp("127.0.0.5", truncated);
    // The TCP handler sends one zero byte every 150 ms, up to 100 bytes or until the server stops,
    // so a full trickle would last about 15 s. MSG_NOSIGNAL keeps a closed connection from raising
    // SIGPIPE in the test.
    dnstest::CScriptedDnsServer trickling("127.0.0.6", truncated, [](int connection, const std::atomic<bool>& stop) {
        for (int i = 0; i < 100 && !stop; ++i) {
            const char byte = 0;
            send(connection, &byte, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    ASSERT_TRUE(noTcp.Listening() && trickling.Listening());
    // The limits are set against a 1000 ms timeout and two tries: refusals must end within 500 ms,
    // and the trickling server within 1500 ms, less than two full tries.
    const struct {
        const char* server;
        std::string message;
        int atMostMs;
    } cases[] = {
        {"127.0.0.7", GetString(IDS_DNS_ERR_PORT_REFUSED), 500},  // nothing listens there
        {"127.0.0.5", GetString(IDS_DNS_ERR_TCP_REFUSED), 500},
        {"127.0.0.6", GetString(IDS_DNS_ERR_TIMEOUT), 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        CQuillDnsQuery query;
        DnsQueryOptions options;
        options.timeoutMs = 1000;
        options.tries = 2;
        // Elapsed time is measured on the steady clock so clock changes cannot shift it.
        const auto started = std::chrono::steady_clock::now();
        try {
            query.Query("www.example.test", CIpAddress::FromText(c.server), LDNS_RR_TYPE_A, options);
            ADD_FAILURE() << "no error";
        } catch (const CQuillException& error) {
            EXPECT_EQ(error.GetMessage(), c.message);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(c.atMostMs));
    }
}

// A link-local server named with its zone.
TEST_F(DnsNetns, AServerWithAnIpv6ZoneIsAsked) {
    testsupport::Ip("link add dz0 type veth peer name dz1");
    testsupport::Ip("link set dz0 up");
    testsupport::Ip("link set dz1 up");
    // nodad makes the link-local address usable at once, without duplicate address detection.
    testsupport::Ip("-6 addr add fe80::53/64 dev dz0 nodad");
    using Reply = dnstest::CScriptedDnsServer::Reply;
    dnstest::CScriptedDnsServer server("fe80::53%dz0", [](const std::vector<uint8_t>& query) {
        return std::vector<Reply>{{dnstest::ScriptedAnswer(query, {"www.example.test. 60 IN AAAA 2001:db8:0:1::"})}};
    });
    ASSERT_TRUE(server.Listening());
    CIpAddress address;
    // Resolving an address with its zone must set a non-zero scope; a zone naming no link fails.
    ASSERT_TRUE(ResolveDnsServer("fe80::53%dz0", address));
    EXPECT_NE(address.scope, 0u);
    EXPECT_FALSE(ResolveDnsServer("fe80::53%nosuchlink", address));
    report::Arguments args;
    args.positional = {"www.example.test", "AAAA"};
    args.options["--server"] = "fe80::53%dz0";
    report::Document document;
    std::string error;
    ASSERT_EQ(RunDnsReportVerb(args, document, error), report::kExitOk) << error;
    EXPECT_EQ(document.sections.at(0).table.rows.at(0).at(4), "IPv6 address: 2001:db8:0:1::");
}

TEST_F(DnsNetns, UnboundCacheIsListedAndFlushed) {
    CQuillDnsQuery query;
    // Asking through unbound puts these three names into its cache before it is read.
    for (const char* name : {"www.example.test", "mail.example.test"}) Ask(query, name, LDNS_RR_TYPE_A, kUnboundAddress);
    Ask(query, "txt.example.test", LDNS_RR_TYPE_TXT, kUnboundAddress);

    // The namespace's programs now ask unbound: it is the resolver whose cache is shown.
    const dnstest::ResolvConfForTest askUnbound(kUnboundAddress);
    platform::ResolverCacheConfig config;
    config.unboundConfig = s_servers->UnboundConfig();
    CQuillDnsCache cache(platform::CreateResolverCache(config), {});
    // Reads the cache, checks that unbound was found and its records listed, and returns the owner
    // names of the records.
    auto cachedNames = [&] {
        const DnsCacheView view = cache.Read();
        EXPECT_EQ(view.resolver, platform::CachingResolver::Unbound);
        EXPECT_TRUE(view.listed) << view.text;
        std::set<std::string> names;
        for (const CDnsRecord& record : view.records) names.insert(DnsNameText(ldns_rr_owner(record.Rr())));
        return names;
    };
    const std::set<std::string> before = cachedNames();
    for (const char* name : {"www.example.test", "mail.example.test", "txt.example.test"})
        EXPECT_TRUE(before.count(name)) << name;

    report::Arguments args;
    args.options["--unbound-config"] = s_servers->UnboundConfig();
    report::Document document;
    std::string error;
    ASSERT_EQ(RunDnsCacheReportVerb(args, document, error), report::kExitOk) << error;
    // The cache verb must list at least the three names asked above.
    EXPECT_GE(document.sections.at(0).table.rows.size(), 3u);

    // After a flush the cache must list no names; a reload of the configuration must also succeed.
    EXPECT_EQ(platform::FlushResolverCache(cache.Request()), 0);
    EXPECT_TRUE(cachedNames().empty());
    EXPECT_EQ(platform::ReloadResolverConfiguration(cache.Request()), 0);
    // A request that does not hold together does nothing.
    platform::ResolverCacheRequest odd = cache.Request();
    // A relative unbound configuration path is refused with EINVAL.
    odd.unboundConfig = "relative.conf";
    EXPECT_EQ(platform::FlushResolverCache(odd), EINVAL);
    // A dnsmasq request naming the test's own pid gives ESRCH, and a reload request for nscd gives
    // ENOTSUP.
    EXPECT_EQ(platform::FlushResolverCache({platform::CachingResolver::Dnsmasq, getpid(), ""}), ESRCH);
    EXPECT_EQ(platform::ReloadResolverConfiguration({platform::CachingResolver::Nscd, 0, ""}), ENOTSUP);
}

TEST_F(DnsNetns, NoCachingResolverIsSaidSo) {
    platform::ResolverCacheConfig config;
    config.lookup.resolvConf = s_servers->Folder() + "/resolv-nobody.conf";  // nothing listens on 127.0.0.9
    std::ofstream(config.lookup.resolvConf) << "nameserver 127.0.0.9\n";
    CQuillDnsCache cache(platform::CreateResolverCache(config), {});
    const DnsCacheView view = cache.Read();
    EXPECT_EQ(view.resolver, platform::CachingResolver::None);
    EXPECT_EQ(view.text, "No caching DNS resolver runs on this computer.");
}

// A real dnsmasq on the resolv.conf address is the resolver: its counters are
// asked there and its flush reaches it. A DHCP-only dnsmasq (no DNS port)
// beside it is never taken for it, nor signalled.
TEST_F(DnsNetns, DnsmasqCountsOnlyWhereItAnswersTheResolvConfAddress) {
    // -k keeps dnsmasq in the foreground, so the pid StartProcess returns is the dnsmasq process
    // itself; the other options keep it from reading any configuration, resolv.conf or hosts file.
    const std::vector<std::string> common = {"dnsmasq", "-k", "--no-resolv", "--no-hosts", "--pid-file=", "--user=root",
                                             "--conf-file=/dev/null"};
    auto start = [&](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return testsupport::StartProcess(more);
    };
    const pid_t dhcpOnly = start({"--port=0"});
    const pid_t dns = start({"--port=53", "--listen-address=127.0.0.5", "--bind-interfaces", "--cache-size=150"});
    ASSERT_GT(dhcpOnly, 0);
    ASSERT_GT(dns, 0);
    const dnstest::ResolvConfForTest askDnsmasq("127.0.0.5");
    CQuillDnsCache cache(platform::CreateResolverCache({}), AskChaosTxt);
    DnsCacheView view;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads the cache every 20 ms until dnsmasq is found as the resolver or 10 s have passed.
    while ((view = cache.Read()).resolver != platform::CachingResolver::Dnsmasq &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // until dnsmasq listens, up to the deadline
    // The counters must come from the dnsmasq on the resolv.conf address: its cache size 150 and,
    // with nothing asked yet, 0 insertions.
    EXPECT_EQ(view.text.rfind("Resolver: dnsmasq (127.0.0.5)\nCache size: 150\nInsertions: 0\n", 0), 0u) << view.text;
    // The request must name the pid of the dnsmasq with the DNS port, not of the DHCP-only one.
    EXPECT_EQ(cache.Request().dnsmasqPid, dns);
    EXPECT_EQ(platform::FlushResolverCache(cache.Request()), 0);
    // A flush request naming the DHCP-only dnsmasq is refused with ESRCH.
    EXPECT_EQ(platform::FlushResolverCache({platform::CachingResolver::Dnsmasq, dhcpOnly, ""}), ESRCH);
    // waitpid with WNOHANG returns 0 while the child still runs, so both processes must have
    // survived the flush requests.
    EXPECT_EQ(waitpid(dns, nullptr, WNOHANG), 0) << "a flush never ends dnsmasq";
    EXPECT_EQ(waitpid(dhcpOnly, nullptr, WNOHANG), 0);
    testsupport::StopProcess(dns);
    testsupport::StopProcess(dhcpOnly);
}

TEST_F(DnsNetns, ToolOutputComesThroughAPipeAndSlowToolsAreKilled) {
    // The argument vector reaches echo unchanged, so the text after the semicolon is printed as a
    // plain argument and no shell runs it.
    const platform::CommandOutput echo = platform::RunCommandOutput({"echo", "a b", "; rm -rf /"}, 5000);
    EXPECT_EQ(echo.exitCode, 0);
    EXPECT_EQ(echo.text, "a b ; rm -rf /\n");
    // A tool still running after the 200 ms limit is killed and reported as ETIMEDOUT with exit
    // code -1.
    const platform::CommandOutput slow = platform::RunCommandOutput({"sleep", "5"}, 200);
    EXPECT_EQ(slow.error, ETIMEDOUT);
    EXPECT_EQ(slow.exitCode, -1);
    // A program that cannot be found is reported as ENOENT.
    EXPECT_EQ(platform::RunCommandOutput({"no-such-tool-here"}, 1000).error, ENOENT);
}

}  // namespace
