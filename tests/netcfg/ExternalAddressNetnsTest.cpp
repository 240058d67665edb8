// The external-address query on real sockets inside the private namespace:
// nginx on loopback (found as www.test through the namespace's hosts file)
// serves an address, a page that is none, a 404 and a body far larger than
// an address; a listener that never answers runs the time-out out. The
// `network` report verb asks the URL of the settings as the tab does.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "HttpTestSites.h"
#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "netcfg/ExternalAddress.h"
#include "netcfg/IpConfigReport.h"

namespace {

class ExternalAddressNetnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
        s_sites = new testsupport::CHttpTestSites;
        s_startError = s_sites->Start();
        if (!s_startError.empty()) return;
        s_sites->Folder().Write("www/ip.txt", "203.0.113.7\n");
        s_sites->Folder().Write("www/ip6.txt", "  2001:db8::7\r\n");
        s_sites->Folder().Write("www/page.html", "<html><body>Your address is 203.0.113.7</body></html>\n");
        s_sites->Folder().Write("www/big.txt", "203.0.113.7\n" + std::string(1 << 20, ' '));
    }
    static void TearDownTestSuite() {
        delete s_sites;
        s_sites = nullptr;
    }
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        ASSERT_EQ(s_startError, "");
    }

    static ExternalAddressResult Query(const std::string& url, int timeoutMs = 5000) {
        ExternalAddressQuery query;
        query.url = url;
        query.timeoutMs = timeoutMs;
        return QueryExternalAddress(query);
    }

    static testsupport::CHttpTestSites* s_sites;
    static std::string s_startError;
};
testsupport::CHttpTestSites* ExternalAddressNetnsTest::s_sites = nullptr;
std::string ExternalAddressNetnsTest::s_startError;

TEST_F(ExternalAddressNetnsTest, ReadsTheAddressTheServerSends) {
    ExternalAddressResult result = Query("http://www.test:8080/ip.txt");
    EXPECT_EQ(result.status, ExternalAddressStatus::kOk) << result.detail;
    EXPECT_EQ(result.address, "203.0.113.7");
    result = Query("http://six.test:8080/ip6.txt");
    EXPECT_EQ(result.status, ExternalAddressStatus::kOk) << result.detail;
    EXPECT_EQ(result.address, "2001:db8::7");
}

TEST_F(ExternalAddressNetnsTest, AnythingElseIsAFailureWithItsReason) {
    const std::pair<std::string, ExternalAddressStatus> cases[] = {
        {"http://www.test:8080/page.html", ExternalAddressStatus::kNotAnAddress},
        {"http://www.test:8080/missing.txt", ExternalAddressStatus::kHttpError},
        {"http://www.test:8080/big.txt", ExternalAddressStatus::kTooLong},
        // Over TLS with the test authority: an answer, but not an address.
        {"https://secure.test:8443/", ExternalAddressStatus::kNotAnAddress},
        // A certificate nobody vouches for is no answer.
        {"https://self.test:9443/", ExternalAddressStatus::kNoAnswer},
    };
    for (const auto& [url, status] : cases) {
        const ExternalAddressResult result = Query(url);
        EXPECT_EQ(result.status, status) << url << ": " << result.detail;
        EXPECT_TRUE(result.address.empty()) << url;
    }
    EXPECT_EQ(Query("http://www.test:8080/missing.txt").httpStatus, 404);
}

TEST_F(ExternalAddressNetnsTest, AServerThatNeverAnswersRunsOutOfTime) {
    // The kernel completes the handshake for a listener nobody accepts on,
    // so the request goes out and no answer ever comes.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&where), size), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size), 0);
    const ExternalAddressResult result =
        Query("http://www.test:" + std::to_string(ntohs(where.sin_port)) + "/ip.txt", 1000);
    close(listener);
    EXPECT_EQ(result.status, ExternalAddressStatus::kTimedOut) << result.detail;
    EXPECT_EQ(ExternalAddressText(result, 1000), "The address-echo server did not answer within its time-out of 1 s.");
}

TEST_F(ExternalAddressNetnsTest, NetworkReportShowsTheAddressOrWhyNot) {
    RegisterNetworkReportVerbs();
    auto externalRow = [](const std::string& url) {
        AppSettings().General.ExternalIpUrl.Set(url);
        report::Document document;
        std::string error;
        EXPECT_EQ(report::FindVerb("network")->run({}, document, error), report::kExitOk) << error;
        for (const auto& row : document.sections.at(0).table.rows)
            if (row.at(1) == GetString(IDS_ROW_EXTERNAL_ADDRESS)) return row.at(2);
        return std::string("(no row)");
    };
    EXPECT_EQ(externalRow("http://www.test:8080/ip.txt"), "203.0.113.7");
    EXPECT_EQ(externalRow("http://www.test:8080/page.html"), GetString(IDS_EXTERNAL_NOT_ADDRESS));
    EXPECT_EQ(externalRow(""), GetString(IDS_EXTERNAL_NOT_CONFIGURED));
}

}  // namespace
