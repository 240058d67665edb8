// The whois engine without a network: server texts, answer folding, referral
// keys of today's registries, the server list's suffix rules, display text,
// query checks and RDAP rendering.
#include <gtest/gtest.h>

#include "tools/RdapText.h"
#include "tools/WhoisAnswerBox.h"
#include "tools/WhoisAnswer.h"
#include "tools/WhoisServerList.h"

namespace {

TEST(WhoisServerText, PortsAreReadStrictly)
{
    // A port must be all digits in 1..65535; without a port the default is 43. An IPv6 address
    // with a port needs brackets. A bare address with many colons is read as a host on port 43.
    // 4294967339 is 2^32 + 43, so a read that wrapped at 32 bits would accept it as 43. An empty
    // host or a control byte makes the text invalid.
    struct Case {
        const char* text;
        const char* host;
        int port;
        bool valid;
    } cases[] = {
        {"whois.example", "whois.example", 43, true},
        {"whois.example:4343", "whois.example", 4343, true},
        {"whois.example:65535", "whois.example", 65535, true},
        {"[2001:db8::43]:4343", "2001:db8::43", 4343, true},
        {"2001:db8::43", "2001:db8::43", 43, true},  // a bare IPv6 address
        {"whois.example:", "whois.example", 0, false},
        {"whois.example:0", "whois.example", 0, false},
        {"whois.example:65536", "whois.example", 0, false},
        {"whois.example:abc", "whois.example", 0, false},
        {"whois.example:12ab", "whois.example", 0, false},
        {"whois.example:4294967339", "whois.example", 0, false},  // atoi once read this as 43
        {"whois.example:-43", "whois.example", 0, false},
        {"[2001:db8::43]x", "[2001:db8::43]x", 43, false},
        {":43", "", 43, false},
        {"who\x1bis.example", "who\x1bis.example", 43, false},
    };
    for (const Case& c : cases) {
        const WhoisServerAddress server = ParseWhoisServer(c.text);
        EXPECT_EQ(server.valid, c.valid) << c.text;
        // Host and port are compared only for valid results; for invalid ones the fields in the
        // table are not checked.
        if (!c.valid) continue;
        EXPECT_EQ(server.host, c.host) << c.text;
        EXPECT_EQ(server.port, c.port) << c.text;
    }
    // Port 43 is omitted and an IPv6 host with another port is bracketed, so the formatted text
    // parses back to the same address.
    EXPECT_EQ(FormatWhoisServer({"a.example", 43}), "a.example");
    EXPECT_EQ(FormatWhoisServer({"a.example", 4321}), "a.example:4321");
    EXPECT_EQ(FormatWhoisServer({"2001:db8::43", 4321}), "[2001:db8::43]:4321");
}

TEST(WhoisReferral, PortsOutOfRangeAreIgnored)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Whois Server: whois.b.example:4294967339\r\n", ""},
        {"Whois Server: whois.b.example:70000\r\n", ""},
        {"Whois Server: whois.b.example:4343\r\n", "whois.b.example:4343"},
        {"ReferralServer: whois://whois.b.example:4294967339\r\n", ""},
        {"ReferralServer: whois://[2001:db8::1]:4343\r\n", "[2001:db8::1]:4343"},
        {"ReferralServer: rwhois://whois.b.example\r\n", "whois.b.example:4321"},
        {"refer: whois.b\x1b]0;x\x07.example\r\n", ""},  // control bytes never become a server
    };
    for (const auto& [answer, expected] : cases)
        EXPECT_EQ(FindWhoisReferral(answer, "whois.a.example").value_or(""), expected) << answer;
}

// Runs of blanks fold to one, even across Append calls ("   tail" becomes " tail"), and each LF is
// stored as CRLF.
TEST(WhoisAnswerFolding, LineFeedsBecomeCrLfAndBlankRunsFold)
{
    CWhoisAnswer answer;
    answer.Append("Domain:    EXAMPLE\nStatus:  ok\n");
    answer.Append("   tail");
    EXPECT_EQ(answer.Bytes(), "Domain: EXAMPLE\r\nStatus: ok\r\n tail");
    EXPECT_FALSE(answer.Truncated());
}

TEST(WhoisAnswerFolding, KeepsAtMostTheLimitAndSaysSo)
{
    CWhoisAnswer answer;
    const std::string chunk(64 * 1024, 'x');
    bool more = true;
    // 40 chunks of 64 KiB come to 2.5 MiB. The loop stops at the first Append that returns false,
    // and after that Bytes never exceeds kLimit and Truncated reports the cut.
    for (int i = 0; i < 40 && more; ++i) more = answer.Append(chunk);
    EXPECT_FALSE(more);
    EXPECT_TRUE(answer.Truncated());
    EXPECT_LE(answer.Bytes().size(), CWhoisAnswer::kLimit);
}

TEST(WhoisReferral, FollowsTheKeysOfTodaysRegistries)
{
    struct Case {
        const char* answer;
        const char* current;
        const char* next;  // nullptr: no referral
    } cases[] = {
        {"refer:        whois.registry.example\r\n", "whois.iana.example", "whois.registry.example"},
        {"whois:        whois.registry.example\r\n", "whois.iana.example", "whois.registry.example"},
        {"   Registrar WHOIS Server: whois.registrar.example\r\n", "whois.registry.example", "whois.registrar.example"},
        {"Whois Server: whois.old.example \r\r\n", "x", "whois.old.example"},  // trailing blank and CR go
        {"ReferralServer:  whois://whois.rir.example:4343\r\n", "whois.arin.example", "whois.rir.example:4343"},
        {"ReferralServer: whois://whois.rir.example\r\n", "x", "whois.rir.example"},
        {"ReferralServer: rwhois://rwhois.isp.example\r\n", "x", "rwhois.isp.example:4321"},
        {"ReferralServer: rwhois://rwhois.isp.example:4321/\r\n", "x", "rwhois.isp.example:4321"},
        // Not referrals: self-reference, bad ports, other schemes, prose, no line end.
        {"Whois Server: WHOIS.self.example\r\n", "whois.self.example", nullptr},
        {"ReferralServer: whois://whois.rir.example:70000\r\n", "x", nullptr},
        {"ReferralServer: whois://whois.rir.example:0\r\n", "x", nullptr},
        {"ReferralServer: http://www.example\r\n", "x", nullptr},
        {"Whois Server: not a host name\r\n", "x", nullptr},
        {"refer: whois.unfinished.example", "x", nullptr},
        {"Registrar: Example Registrar\r\nDomain Name: EXAMPLE.COM\r\n", "x", nullptr},
    };
    for (const Case& c : cases) {
        // A nullptr in the table means the answer must yield no referral at all.
        const std::optional<std::string> next = FindWhoisReferral(c.answer, c.current);
        if (c.next)
            EXPECT_EQ(next.value_or("(none)"), c.next) << c.answer;
        else
            EXPECT_FALSE(next.has_value()) << c.answer << " gave " << next.value_or("");
    }
}

// Both lines are referrals, and the later one wins even though its key was split across two Append
// calls; Bytes holds the joined text.
TEST(WhoisReferral, TheLastReferralOfAnAnswerWinsAndSplitLinesAreJoined)
{
    CWhoisAnswer answer;
    answer.Append("refer: whois.first.example\nWhois Ser");
    answer.Append("ver: whois.second.example\n");
    EXPECT_EQ(FindWhoisReferral(answer.Bytes(), "x").value_or(""), "whois.second.example");
}

TEST(WhoisServerList, ShortestMatchingSuffixWinsAndKeysAreCaseSensitive)
{
    CWhoisServerList list;
    ASSERT_TRUE(list.LoadText(R"(<?xml version="1.0"?>
<Larkspur>
  <S><Domain>.uk</Domain><Server>whois.uk.example</Server><Rdap>https://rdap.uk.example/</Rdap></S>
  <S><Domain>.co.uk</Domain><Server>whois.co.uk.example</Server></S>
  <S><Domain>.uk</Domain><Server>whois.uk.example</Server></S>
  <S><Domain>.uk</Domain><Server>whois2.uk.example:4343</Server></S>
  <S><Domain>.com</Domain></S>
  <S><Domain>ip</Domain><Server>whois.rir.example</Server></S>
</Larkspur>)"));
    const WhoisServerEntry* uk = list.FindForDomain("www.shop.co.uk");
    ASSERT_NE(uk, nullptr);
    EXPECT_EQ(uk->servers, (std::vector<std::string>{"whois.uk.example", "whois2.uk.example:4343"}));
    EXPECT_EQ(uk->rdapBases, std::vector<std::string>{"https://rdap.uk.example/"});
    EXPECT_EQ(list.FindForDomain("SHOP.CO.UK"), nullptr);
    EXPECT_EQ(list.FindForDomain("localhost"), nullptr);
    EXPECT_EQ(list.FindForDomain("example.com"), nullptr);  // a key without a server is skipped

    // The "ip" entry serves any address literal under Auto, and any text under Address; Domain
    // always uses the suffix rules.
    EXPECT_EQ(SelectWhoisEntry(list, "192.0.2.1", WhoisQueryKind::Auto), list.Find("ip"));
    EXPECT_EQ(SelectWhoisEntry(list, "2001:db8::1", WhoisQueryKind::Auto), list.Find("ip"));
    EXPECT_EQ(SelectWhoisEntry(list, "shop.co.uk", WhoisQueryKind::Address), list.Find("ip"));
    EXPECT_EQ(SelectWhoisEntry(list, "shop.co.uk", WhoisQueryKind::Domain), uk);

    CWhoisServerList broken;
    // Broken XML fails the load and leaves the list empty rather than half filled.
    EXPECT_FALSE(broken.LoadText("<Larkspur><S><Domain>.uk"));
    EXPECT_TRUE(broken.Empty());
}

TEST(WhoisDisplayText, LineEndsAreNormalisedAndLatin1IsKept)
{
    // CR CR LF, CRLF and a lone CR each become one LF. Bytes that are not valid UTF-8 are read as
    // Latin-1 (0xDF becomes C3 9F), valid UTF-8 is kept as it is, and NUL bytes are dropped.
    EXPECT_EQ(WhoisAnswerToDisplayText("a\r\r\nb\r\nc\rd"), "a\nb\nc\nd");
    EXPECT_EQ(WhoisAnswerToDisplayText("Stra\xdf" "e"), "Stra\xc3\x9f" "e");   // Latin-1 sharp s
    EXPECT_EQ(WhoisAnswerToDisplayText("Stra\xc3\x9f" "e"), "Stra\xc3\x9f" "e");  // already UTF-8
    EXPECT_EQ(WhoisAnswerToDisplayText(std::string("a\0b", 3)), "ab");
}

TEST(WhoisAnswerBox, TheAnswerReplacesTheChainsLinesAndKeepsTheNotesAfterIt)
{
    // Lines added before the answer, such as status and redirect lines, are replaced by OnAnswer;
    // messages after it are appended on lines of their own. Cut turns true only through
    // OnAnswerCut.
    CWhoisAnswerBox box;
    box.AddLine("Resolving...");
    box.OnRedirect("whois.b.example");
    box.OnAnswer("final answer");
    box.OnMessage("The referral chain stops here.");
    EXPECT_EQ(box.Text(), "final answer\nThe referral chain stops here.\n");
    EXPECT_TRUE(box.Answered());
    EXPECT_FALSE(box.Cut());
    box.OnAnswerCut();
    EXPECT_TRUE(box.Cut());
    box.Clear();
    EXPECT_EQ(box.Text(), "");
}

TEST(WhoisQueryCheck, ControlCharactersNeverReachAServer)
{
    // Blanks are allowed inside a query, but an empty query, CR, LF, tab and DEL are refused.
    EXPECT_TRUE(IsSendableWhoisQuery("example.com"));
    EXPECT_TRUE(IsSendableWhoisQuery("-T dn example.com"));
    for (const char* bad : {"", "example.com\r\nsecond", "a\nb", "tab\there", "del\x7f"})
        EXPECT_FALSE(IsSendableWhoisQuery(bad)) << bad;
}

TEST(RdapRendering, ShowsNamesStatusEventsNameserversAndEntities)
{
    // Nested entities are indented two more spaces per level. A newline inside a vCard value
    // becomes a space, and the adr parts are flattened with the empty ones dropped and the rest
    // joined by ", ".
    const char* answer = R"({
      "objectClassName": "domain", "handle": "D1-EX", "ldhName": "EXAMPLE.TEST",
      "status": ["client transfer prohibited", "active"],
      "events": [{"eventAction": "registration", "eventDate": "1995-08-14T04:00:00Z"}],
      "nameservers": [{"ldhName": "NS1.EXAMPLE.TEST"}, {"ldhName": "NS2.EXAMPLE.TEST"}],
      "entities": [{"roles": ["registrar"], "handle": "376",
                    "vcardArray": ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", "Example Registrar\nInc."],
                                             ["adr", {}, "text", ["", "", ["1 Main St", "Suite 2"], "Town", "", "", "XX"]]]],
                    "entities": [{"roles": ["abuse"], "vcardArray": ["vcard", [["email", {}, "text", "abuse@example.test"]]]}]}],
      "links": [{"rel": "related", "type": "application/rdap+json", "href": "https://rdap.registrar.test/domain/EXAMPLE.TEST"}]
    })";
    const std::optional<std::string> text = RenderRdapAnswer(answer);
    ASSERT_TRUE(text);
    for (const char* expected :
         {"ldhName: EXAMPLE.TEST", "status: client transfer prohibited, active",
          "event registration: 1995-08-14T04:00:00Z", "nameserver: NS2.EXAMPLE.TEST", "entity: registrar",
          "  fn: Example Registrar Inc.", "  adr: 1 Main St, Suite 2, Town, XX", "    email: abuse@example.test"})
        EXPECT_NE(text->find(expected), std::string::npos) << expected << "\n" << *text;
    // The registrar link is the "related" link whose type is application/rdap+json.
    EXPECT_EQ(FindRdapRegistrarLink(answer).value_or(""), "https://rdap.registrar.test/domain/EXAMPLE.TEST");
}

TEST(RdapRendering, HostileAnswersRenderOrAreRefused)
{
    // Text that is not JSON, and JSON that is not an object, give no rendering. A related link
    // over http rather than https is not returned.
    EXPECT_FALSE(RenderRdapAnswer("not json"));
    EXPECT_FALSE(RenderRdapAnswer("[1,2,3]"));
    EXPECT_FALSE(FindRdapRegistrarLink(R"({"links":[{"rel":"related","type":"application/rdap+json","href":"http://plain.test/"}]})"));
    // Entities nested far deeper than any registry answers.
    std::string deep = R"({"handle":"top")";
    for (int i = 0; i < 200; ++i) deep += R"(,"entities":[{"handle":"h")";
    for (int i = 0; i < 200; ++i) deep += "}]";
    deep += "}";
    const std::optional<std::string> text = RenderRdapAnswer(deep);
    ASSERT_TRUE(text);
    // 200 levels, each indented two more spaces, would far exceed 2000 bytes, so rendering must
    // stop at some depth while still returning text.
    EXPECT_LT(text->size(), 2000u);
}

}  // namespace
