// The external-address query on a fake GET: which bodies count as an
// address, what is asked of the transfer, and that an empty or foreign URL
// sends nothing.
#include <gtest/gtest.h>

#include "app/Language.h"
#include "app/StringIds.h"
#include "netcfg/ExternalAddress.h"

namespace {

class ExternalAddressTest : public ::testing::Test {
protected:
    // Loads the English language file once for the whole suite so GetString and the failure texts
    // compared below resolve; the suite stops at once if LARKSPUR_SOURCE_DIR is unset or the file
    // does not load.
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }

    // Runs the query against an answer the test made; `calls` counts the GETs.
    ExternalAddressResult Query(const std::string& url, const HttpsAnswer& answer, bool answered = true) {
        ExternalAddressQuery query;
        query.url = url;
        // The fake GET counts its calls, keeps the last request for inspection, copies the
        // prepared answer into the out parameter and returns `answered`, so false models a
        // transfer that got no answer at all.
        query.get = [&](const HttpsRequest& request, HttpsAnswer& out) {
            ++calls;
            sent = request;
            out = answer;
            return answered;
        };
        return QueryExternalAddress(query);
    }

    // gtest builds a fresh fixture for each test, so the count starts at 0 in every test;
    // AnEmptyOrForeignUrlSendsNothing relies on it staying 0 over all its cases.
    int calls = 0;
    HttpsRequest sent;
};

// `truncated` marks a body the transfer cut at its size limit; by default the body is whole.
HttpsAnswer Answer(long status, std::string body, bool truncated = false) {
    HttpsAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.truncated = truncated;
    return answer;
}

TEST_F(ExternalAddressTest, OnlyABodyOfOneAddressIsAnAddress) {
    // Each pair is a body and the address expected back, empty for none: surrounding blanks and
    // line ends are dropped and IPv6 comes back lower-case and compressed, but extra text, a
    // second address, a NUL inside the string (the literal built with length 16 keeps it), a short
    // or out-of-range IPv4, hex notation or a zone suffix all give no address.
    const std::pair<std::string, std::string> cases[] = {
        {"203.0.113.7\n", "203.0.113.7"},
        {" \t203.0.113.7\r\n\r\n", "203.0.113.7"},
        {"2001:DB8:0:0::7\n", "2001:db8::7"},
        {"::ffff:203.0.113.7", "::ffff:203.0.113.7"},
        {"", ""},
        {"\n", ""},
        {"<html><body>203.0.113.7</body></html>", ""},
        {"203.0.113.7 198.51.100.1", ""},
        {"Your address: 203.0.113.7", ""},
        {std::string("203.0.113.7\0evil", 16), ""},
        {"203.0.113", ""},
        {"203.0.113.256", ""},
        {"0x7f.1", ""},
        {"fe80::1%eth0", ""},
    };
    // value_or("") lets a missing address compare equal to the empty expectation.
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(ExternalAddressFromBody(body).value_or(""), expected) << "body: " << body;
}

TEST_F(ExternalAddressTest, AnEmptyOrForeignUrlSendsNothing) {
    // Blank URLs are expected as kNotConfigured; another scheme, no scheme or an empty host as
    // kBadUrl, and in every case the GET must not run.
    const std::pair<std::string, ExternalAddressStatus> cases[] = {
        {"", ExternalAddressStatus::kNotConfigured},
        {"  ", ExternalAddressStatus::kNotConfigured},
        {"ftp://echo.test/ip", ExternalAddressStatus::kBadUrl},
        {"file:///etc/passwd", ExternalAddressStatus::kBadUrl},
        {"echo.test/ip", ExternalAddressStatus::kBadUrl},
        {"http://", ExternalAddressStatus::kBadUrl},
    };
    for (const auto& [url, status] : cases) {
        EXPECT_EQ(Query(url, Answer(200, "203.0.113.7")).status, status) << url;
        EXPECT_EQ(calls, 0) << url;
    }
    // A default-constructed result is expected to render as the not-configured text.
    EXPECT_EQ(ExternalAddressText({}, 10000), GetString(IDS_EXTERNAL_NOT_CONFIGURED));
}

TEST_F(ExternalAddressTest, AsksForASmallPlainAnswerOverHttpOrHttps) {
    // Outer spaces and an upper-case scheme are accepted; the request carries the trimmed URL with
    // the scheme's case unchanged.
    const ExternalAddressResult result = Query(" HTTP://echo.test/ip ", Answer(200, "203.0.113.7\n"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result.status, ExternalAddressStatus::kOk);
    EXPECT_EQ(ExternalAddressText(result, 10000), "203.0.113.7");
    EXPECT_EQ(sent.url, "HTTP://echo.test/ip");
    // Plain http must be allowed explicitly, the body limit kept at 1024 bytes or less, and the
    // time-out is the query's own 10000 ms since Query sets none.
    EXPECT_TRUE(sent.allowHttp);
    EXPECT_EQ(sent.userAgent, "Larkspur 3.0");
    EXPECT_LE(sent.limit, 1024u);
    EXPECT_EQ(sent.timeoutMs, 10000);
    Query("https://echo.test/ip", Answer(200, "2001:db8::7"));
    EXPECT_EQ(calls, 2);
}

// Each case pairs an answer with its expected status and text; the time-out text is rendered from
// the 2500 ms passed below, shown in whole seconds as 3 s, and no failure may leave an address in
// the result.
TEST_F(ExternalAddressTest, EveryFailureHasItsOwnText) {
    HttpsAnswer refused;
    refused.error = "Could not connect to server";
    // `late` keeps the error text of `refused` and adds timedOut, so the timed-out status must win
    // over the plain no-answer case.
    HttpsAnswer late = refused;
    late.timedOut = true;
    const struct {
        HttpsAnswer answer;
        bool answered;
        ExternalAddressStatus status;
        std::string text;
    } cases[] = {
        {refused, false, ExternalAddressStatus::kNoAnswer,
         "No answer from the address-echo server: Could not connect to server"},
        {late, false, ExternalAddressStatus::kTimedOut, "The address-echo server did not answer within its time-out of 3 s."},
        {Answer(404, "203.0.113.7"), true, ExternalAddressStatus::kHttpError,
         "The address-echo server answered with HTTP status 404."},
        {Answer(200, "<html>203.0.113.7</html>"), true, ExternalAddressStatus::kNotAnAddress,
         GetString(IDS_EXTERNAL_NOT_ADDRESS)},
        // A body cut at the limit may start with an address: it still is none.
        {Answer(200, "203.0.113.7\n", true), true, ExternalAddressStatus::kTooLong, GetString(IDS_EXTERNAL_TOO_LONG)},
    };
    for (const auto& c : cases) {
        const ExternalAddressResult result = Query("http://echo.test/ip", c.answer, c.answered);
        EXPECT_EQ(result.status, c.status) << c.text;
        EXPECT_EQ(ExternalAddressText(result, 2500), c.text);
        EXPECT_TRUE(result.address.empty());
    }
}

}  // namespace
