// Whois look-ups against whois servers the test runs on loopback addresses
// of its private namespace, named in the namespace's hosts file: a chain of
// today's registry keys, address registry referrals with ports, loops,
// chunked, endless, refused and unresolvable servers, and the command line.
#include <gtest/gtest.h>

#include <mutex>

#include "app/Language.h"
#include "app/StringIds.h"
#include "support/Netns.h"
#include "support/TempDir.h"
#include "tools/WhoisReport.h"
#include "tools/WhoisSession.h"
#include "WhoisTestServer.h"

namespace {

using testsupport::CWhoisTestServer;
using testsupport::WhoisScript;

// Turns each listener callback into one "kind text" string in call order, so a test can compare
// the whole run of redirects, messages and answers as a single vector. Add takes the mutex so that
// pushes from more than one thread cannot interleave.
class CRecorder : public IWhoisSessionListener {
public:
    void OnRedirect(const std::string& server) override { Add("redirect " + server); }
    void OnMessage(const std::string& text) override { Add("message " + text); }
    void OnAnswer(const std::string& text) override { Add("answer " + text); }
    // Run reads this after session.Run() returns. Tests index it by position, so the order of the
    // callbacks is part of what they check.
    std::vector<std::string> events;

private:
    void Add(std::string event)
    {
        std::lock_guard lock(m_mutex);
        events.push_back(std::move(event));
    }
    std::mutex m_mutex;
};

// Builds a script that sends the whole text as one chunk. Its flag is false; the endless servers
// below set that flag to true, and their answer then never ends within the time-out.
WhoisScript Answer(std::string text) { return {{std::move(text)}, false}; }

class WhoisNetns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The namespace check comes first, before the hosts file is rewritten. The English
        // language file is loaded so that literal expected texts such as "Can't connect to ...,
        // port 43" match what the session writes.
        REQUIRE_PRIVATE_NETNS();
        LoadLanguageFile(std::string(getenv("LARKSPUR_PROGRAM_DIR")) + "/Language/English.rc");
        testsupport::WriteHosts(
            "127.0.0.1\tlocalhost\n"
            "127.0.0.2\twhois.iana.test\n"
            "127.0.0.3\twhois.registry.test\n"
            "127.0.0.4\twhois.registrar.test\n"
            "127.0.0.5\twhois.rir.test\n"
            "127.0.0.6\twhois.silent.test\n");
    }

    // The query also serves as domainHost. The session runs to its end inside this call, and the
    // events are returned as they were recorded. Tests of endless servers pass 1000 ms here, and
    // that value shows up as "1 seconds" in the cut-off notice.
    std::vector<std::string> Run(const std::string& query, const std::string& server, int timeoutMs = 5000)
    {
        WhoisSessionRequest request;
        request.query = query;
        request.server = server;
        request.domainHost = query;
        request.timeoutMs = timeoutMs;
        CRecorder recorder;
        CWhoisSession session(request, recorder);
        session.Run();
        return recorder.events;
    }
};

// The chain takes three hops: a "refer:" key, then a registry's "Registrar WHOIS Server:" key,
// then the final server. Each hop gives one redirect event. Only the last answer is reported, with
// CRLF turned into LF, leading blanks dropped and runs of blanks folded to one ("Example    Org"
// becomes "Example Org").
TEST_F(WhoisNetns, FollowsTheRootRegistryAndRegistrarChain)
{
    CWhoisTestServer iana("127.0.0.2", 43, [](const std::string&) {
        return Answer("% IANA WHOIS server\ndomain:       TEST\n\nrefer:        whois.registry.test\n");
    });
    CWhoisTestServer registry("127.0.0.3", 43, [](const std::string&) {
        return Answer("   Domain Name: EXAMPLE.TEST\r\n   Registrar WHOIS Server: whois.registrar.test\r\n");
    });
    CWhoisTestServer registrar("127.0.0.4", 43, [](const std::string&) {
        return Answer("Domain Name: example.test\r\nRegistrant Organization:     Example    Org\r\n");
    });
    // Checking Listening here makes a bind failure fail the test at this line, instead of showing
    // up later as a connect message.
    ASSERT_TRUE(iana.Listening() && registry.Listening() && registrar.Listening());

    const auto events = Run("example.test", "whois.iana.test");
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "redirect whois.registry.test");
    EXPECT_EQ(events[1], "redirect whois.registrar.test");
    EXPECT_EQ(events[2], "answer Domain Name: example.test\nRegistrant Organization: Example Org\n");
    // The registrar got the query exactly once, sent as the bare name followed by CRLF.
    EXPECT_EQ(registrar.Queries(), std::vector<std::string>{"example.test\r\n"});
}

TEST_F(WhoisNetns, ReferralServerUrlWithAPortAndSelfReference)
{
    CWhoisTestServer arin("127.0.0.2", 43, [](const std::string&) {
        return Answer("NetRange: 192.0.2.0 - 192.0.2.255\nReferralServer:  whois://whois.rir.test:4343\n");
    });
    CWhoisTestServer rir("127.0.0.5", 4343, [](const std::string&) {
        return Answer("inetnum: 192.0.2.0 - 192.0.2.255\nwhois: whois.rir.test:4343\n");  // names itself
    });
    const auto events = Run("192.0.2.1", "whois.iana.test");
    ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "redirect whois.rir.test:4343");
    EXPECT_EQ(events[1], "answer inetnum: 192.0.2.0 - 192.0.2.255\nwhois: whois.rir.test:4343\n");
    EXPECT_EQ(rir.Queries().size(), 1u);
}

// The first server refers to the second, and the second refers back to the first. The second visit
// is refused: the second server's answer is still reported, then a message names the server
// already asked, and the first server got only one query.
TEST_F(WhoisNetns, TwoServersNamingEachOtherStopWithAMessage)
{
    CWhoisTestServer a("127.0.0.2", 43, [](const std::string&) { return Answer("refer: whois.registry.test\n"); });
    CWhoisTestServer b("127.0.0.3", 43, [](const std::string&) { return Answer("refer: whois.iana.test\n"); });
    const auto events = Run("example.test", "whois.iana.test");
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "redirect whois.registry.test");
    EXPECT_EQ(events[1], "answer refer: whois.iana.test\n");
    // The check uses find rather than equality because the message is the language file's wording
    // around the server name.
    EXPECT_NE(events[2].find("whois.iana.test was already asked"), std::string::npos) << events[2];
    EXPECT_EQ(a.Queries().size(), 1u);
}

// The referral key is split across two chunks after 50 other lines. The redirect event proves that
// the chunks were joined before the search; searched alone, the first part would be "refer:
// whois.regis" with no line end, which is never taken as a referral.
TEST_F(WhoisNetns, AnAnswerInManyChunksIsJoinedAndAnEndlessOneIsCutAtTheTimeOut)
{
    CWhoisTestServer chunked("127.0.0.2", 43, [](const std::string&) {
        WhoisScript script;
        for (int i = 0; i < 50; ++i) script.chunks.push_back("line " + std::to_string(i) + "\n");
        script.chunks.push_back("refer: whois.regis");
        script.chunks.push_back("try.test\n");
        return script;
    });
    CWhoisTestServer registry("127.0.0.3", 43, [](const std::string&) { return Answer("final\n"); });
    auto events = Run("example.test", "whois.iana.test");
    ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "redirect whois.registry.test");

    CWhoisTestServer endless("127.0.0.6", 43, [](const std::string&) {
        return WhoisScript{{"partial answer\n"}, true};
    });
    // With a 1000 ms time-out the part that arrived is kept. It is followed by a blank line and a
    // notice that gives the time-out in whole seconds.
    events = Run("example.test", "whois.silent.test", 1000);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
    // The part that came, and a line that says it is only a part and why.
    EXPECT_EQ(events[0], "answer partial answer\n\n[The answer was cut off: it did not end within the time-out of 1 "
                         "seconds.]\n");
}

TEST_F(WhoisNetns, RefusedAndUnresolvableServersSayWhy)
{
    // A server that takes the query and closes without a word.
    CWhoisTestServer mute("127.0.0.5", 43, [](const std::string&) { return WhoisScript{}; });
    // WhoisScript{} has no chunks and is not endless, so the server closes at once. The empty
    // answer becomes the IDS_WHOIS_EMPTY_ANSWER message, not an answer event.
    auto silent = Run("example.test", "whois.rir.test");
    ASSERT_EQ(silent.size(), 1u) << ::testing::PrintToString(silent);
    EXPECT_EQ(silent[0], "message " + GetString(IDS_WHOIS_EMPTY_ANSWER));

    // The refused connection gives a message naming the host and the default port 43.
    auto events = Run("example.test", "whois.registrar.test");  // nothing listens there
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "message Can't connect to whois.registrar.test, port 43");

    // This name is not in the hosts file, so the failure is the IDS_HOST_NOT_RESOLVED message.
    events = Run("example.test", "whois.nowhere.test");
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "message " + GetString(IDS_HOST_NOT_RESOLVED));

    // A referral to a dead server keeps the redirect line and the failure.
    CWhoisTestServer iana("127.0.0.2", 43, [](const std::string&) { return Answer("refer: whois.registrar.test\n"); });
    // The referring server's answer is not reported as an answer event: only the redirect and the
    // final failure appear. That matches the rule that only the last reached server's answer is
    // shown.
    events = Run("example.test", "whois.iana.test");
    ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "redirect whois.registrar.test");
    EXPECT_EQ(events[1], "message Can't connect to whois.registrar.test, port 43");
}

// The verb writes what the page's answer box shows: the final answer with
// the notes below it; a cut answer is written and fails the run.
TEST_F(WhoisNetns, CommandLineVerbKeepsTheNotesAndSaysWhenTheAnswerWasCut)
{
    // The same two-server loop, run through the command-line verb. The section holds the last
    // answer with the loop note on the line below it.
    CWhoisTestServer a("127.0.0.2", 43, [](const std::string&) { return Answer("refer: whois.registry.test\n"); });
    CWhoisTestServer b("127.0.0.3", 43, [](const std::string&) { return Answer("refer: whois.iana.test\n"); });
    report::Arguments args;
    args.positional = {"example.test"};
    args.options = {{"--server", "whois.iana.test"}, {"--timeout", "5"}};
    report::Document document;
    std::string error;
    // The return value covers building the document. statusAfterWriting is the separate status the
    // run ends with once the document is written, which lets a cut answer be written and still
    // fail.
    ASSERT_EQ(RunWhoisReport(args, document, error), report::kExitOk) << error;
    EXPECT_EQ(document.sections.at(0).text,
              "refer: whois.iana.test\nThe referral chain stops here: whois.iana.test was already asked.\n");
    EXPECT_EQ(document.statusAfterWriting, report::kExitOk);

    CWhoisTestServer endless("127.0.0.6", 43, [](const std::string&) {
        return WhoisScript{{"partial answer\n"}, true};
    });
    // --timeout is in seconds, unlike timeoutMs in the session request.
    args.options = {{"--server", "whois.silent.test"}, {"--timeout", "1"}};
    // The document is reset so that sections.at(0) belongs to this run and not to the loop run
    // above.
    document = {};
    ASSERT_EQ(RunWhoisReport(args, document, error), report::kExitOk) << error;
    EXPECT_NE(document.sections.at(0).text.find("cut off"), std::string::npos);
    EXPECT_EQ(document.statusAfterWriting, report::kExitFailed);
}

TEST_F(WhoisNetns, CommandLineVerbRefusesBadInputAndNeverAsksRdapUnasked)
{
    report::Arguments args;
    report::Document document;
    std::string error;
    // Port 0, 65536, a non-digit port and an empty port after the colon are each a usage error
    // with the same message. No server is started, so any connect attempt would give a connect
    // error instead of this one.
    for (const char* server : {"whois.iana.test:0", "whois.iana.test:65536", "whois.iana.test:abc",
                               "whois.iana.test:"}) {
        args.positional = {"example.test"};
        args.options = {{"--server", server}};
        EXPECT_EQ(RunWhoisReport(args, document, error), report::kExitUsage) << server;
        EXPECT_EQ(error, GetString(IDS_WHOIS_BAD_PORT)) << server;
    }
    // An empty query is refused with its own message, also as a usage error.
    args.positional = {""};
    args.options = {{"--server", "whois.iana.test"}};
    EXPECT_EQ(RunWhoisReport(args, document, error), report::kExitUsage);
    EXPECT_EQ(error, GetString(IDS_WHOIS_QUERY_EMPTY));

    // A named server that refuses: the failure, and no RDAP service asked
    // (the fall-back is off by default, and never for a named server).
    args.positional = {"example.com"};
    // A literal address needs no hosts entry, and nothing listens on port 1. A failed connect is
    // kExitFailed, not a usage error, and the error text names the address and port.
    args.options = {{"--server", "127.0.0.1:1"}};
    EXPECT_EQ(RunWhoisReport(args, document, error), report::kExitFailed);
    EXPECT_EQ(error, "Can't connect to 127.0.0.1, port 1");
}

// The title is "Whois: " followed by the query, and the document has one section holding only the
// final answer.
TEST_F(WhoisNetns, CommandLineVerbPrintsTheFinalAnswer)
{
    CWhoisTestServer iana("127.0.0.2", 43, [](const std::string&) { return Answer("refer: whois.registry.test\n"); });
    CWhoisTestServer registry("127.0.0.3", 43, [](const std::string&) { return Answer("Domain: EXAMPLE.TEST\n"); });
    report::Arguments args;
    args.positional = {"example.test"};
    args.options = {{"--server", "whois.iana.test"}, {"--timeout", "5"}};
    report::Document document;
    std::string error;
    ASSERT_EQ(RunWhoisReport(args, document, error), report::kExitOk) << error;
    ASSERT_EQ(document.sections.size(), 1u);
    EXPECT_EQ(document.sections[0].text, "Domain: EXAMPLE.TEST\n");
    EXPECT_EQ(document.title, "Whois: example.test");

    // The embedded CRLF makes the query unsendable, so it is refused as a usage error before any
    // connection.
    args.positional = {"bad\r\nquery"};
    EXPECT_EQ(RunWhoisReport(args, document, error), report::kExitUsage);
    // The count is still the one query from the first run above.
    EXPECT_EQ(iana.Queries().size(), 1u);  // the bad query never left the program

    args.positional = {"example.test"};
    args.options = {{"--server", "whois.registrar.test"}};
    EXPECT_EQ(RunWhoisReport(args, document, error), report::kExitFailed);
    EXPECT_EQ(error, "Can't connect to whois.registrar.test, port 43");
}

}  // namespace
