// RDAP look-ups against nginx serving RDAP answers over HTTPS on loopback in
// the test's private namespace (see RdapTestSite.h): a registry answer that
// links to the registrar, an address behind a redirect, the fall-back from a
// dead whois server, a missing answer and an untrusted certificate.
#include <gtest/gtest.h>

#include "app/Language.h"
#include "app/StringIds.h"
#include "RdapTestSite.h"
#include "support/Netns.h"
#include "tools/WhoisServerList.h"
#include "tools/WhoisSession.h"

namespace {

class CRecorder : public IWhoisSessionListener {
public:
    void OnRedirect(const std::string& server) override { events.push_back("redirect " + server); }
    void OnMessage(const std::string& text) override { events.push_back("message " + text); }
    void OnAnswer(const std::string& text) override { events.push_back("answer " + text); }
    std::vector<std::string> events;
};

class RdapNetns : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETNS();
        LoadLanguageFile(std::string(getenv("LARKSPUR_PROGRAM_DIR")) + "/Language/English.rc");
        testsupport::WriteHosts(std::string("127.0.0.1\tlocalhost\n") + testsupport::CRdapTestSite::kHosts);
        const std::string error = site.Start();
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(list.LoadText(std::string("<Larkspur>") + testsupport::CRdapTestSite::kListEntries + "</Larkspur>"));
    }

    std::vector<std::string> Run(const std::string& query, bool address, bool useRdap = true, bool fallback = false)
    {
        WhoisSessionRequest request;
        request.query = query;
        request.domainHost = query;
        request.addressQuery = address;
        request.useRdap = useRdap;
        request.rdapFallback = fallback;
        request.server = useRdap ? "" : "whois.nowhere.test";
        request.timeoutMs = 10000;
        request.servers = &list;
        CRecorder recorder;
        CWhoisSession session(request, recorder);
        session.Run();
        return recorder.events;
    }

    testsupport::CRdapTestSite site;
    CWhoisServerList list;
};

TEST_F(RdapNetns, DomainAnswerFollowsTheRegistrarLink)
{
    const auto events = Run("example.test", false);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
    const std::string& answer = events[0];
    for (const char* expected : {"RDAP answer from https://rdap.registry.test/v1/domain/example.test",
                                 "event registration: 2001-02-03T04:05:06Z",
                                 "RDAP answer from https://rdap.registrar.test/registrar/domain/example.test",
                                 "entity: registrant", "fn: Example Holder"})
        EXPECT_NE(answer.find(expected), std::string::npos) << expected << "\n" << answer;
}

TEST_F(RdapNetns, WhoisFailureFallsBackToRdapOnlyWhenChosenAndAnAddressFollowsTheRedirect)
{
    // Not chosen: the failure, and no RDAP service is asked.
    auto events = Run("192.0.2.1", true, false, false);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "message " + GetString(IDS_HOST_NOT_RESOLVED));

    events = Run("192.0.2.1", true, false, true);
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "message " + GetString(IDS_HOST_NOT_RESOLVED));
    EXPECT_EQ(events[1], "message " + GetString(IDS_WHOIS_RDAP_FALLBACK));
    EXPECT_NE(events[2].find("RDAP answer from https://rdap.registry.test/ripe/ip/192.0.2.1"), std::string::npos)
        << events[2];
    EXPECT_NE(events[2].find("startAddress: 192.0.2.0"), std::string::npos) << events[2];
}

TEST_F(RdapNetns, MissingAnswersAndUntrustedCertificatesAreReported)
{
    auto events = Run("missing.test", false);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "message RDAP query failed: HTTP 404");

    events = Run("example.bad", false);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_NE(events[0].find("RDAP query failed: SSL certificate problem"), std::string::npos) << events[0];
}

}  // namespace
