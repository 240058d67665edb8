// The HTTP checker on real sockets inside the private namespace: nginx on
// loopback (a page, a 404, a redirect, a POST sink, TLS with a test
// authority and with a self-signed certificate) and small servers for the
// awkward cases (silent, stalling, closing), with the real resolver reading
// the namespace's hosts file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/TinyHttpServer.h"
#include "HttpFakes.h"
#include "HttpTestSites.h"
#include "monitor/XmlDatabase.h"
#include "support/Netns.h"
#include "tools/HttpItemText.h"
#include "tools/HttpReport.h"

namespace {

class HttpCheckNetnsTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. It loads the English strings that the expected statuses use
    // through GetString, then starts the shared test sites a single time, because every test
    // reuses the same sites.
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        // ASSERT_TRUE inside this void static function only returns from it. A missing
        // LARKSPUR_SOURCE_DIR therefore leaves the rest of the suite setup unrun.
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
        s_sites = new testsupport::CHttpTestSites;
        // The start error is kept rather than asserted here, so that each test reports it in
        // SetUp, after the private-namespace requirement has been checked.
        s_startError = s_sites->Start();
    }
    static void TearDownTestSuite() {
        delete s_sites;
        s_sites = nullptr;
    }
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        // An empty string means every site came up. Any other text is the reason the sites failed
        // to start.
        ASSERT_EQ(s_startError, "");
        CHttpCheckerOptions options;
        // The one-second limit is what the silent and trickling servers are measured against. It
        // is also the bound for the responseMs check in the first test.
        options.timeoutMs = 1000;
        options.threadCount = 5;
        // The user agent and referer are set here so that the request-header test can find them
        // verbatim in what the server received.
        options.userAgent = "LarkspurTest/1";
        options.referer = "http://referer.test/";
        checker.SetOptions(options);
        checker.SetObserver(&answers);
    }

    // Checks every item once and waits until each has answered.
    void CheckAll(const std::vector<std::pair<std::string, CHttpItemData>>& items) {
        // The names map to checker ids. A repeated name overwrites its earlier id, but the item
        // stays in the checker.
        for (const auto& [name, data] : items) ids[name] = checker.AddItem(data);
        checker.Start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            checker.OnDispatchTick();
            bool done = true;
            // An item counts as answered once its timeTotal is positive. This is checked over
            // every item the checker holds, including items from an earlier CheckAll.
            for (const CHttpItem& item : checker.Items()) done = done && item.timeTotal > 0;
            if (done) return;
            // A fatal assertion in this helper ends only the helper, not the calling test.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "checks still running";
            // Waits for the answer count to pass its current value, for at most 200 ms, then ticks
            // the dispatcher again.
            answers.WaitFor(answers.Count() + 1, std::chrono::milliseconds(200));
        }
    }
    // Returns a copy of the item. The at() call throws for a name that CheckAll never added.
    CHttpItem Item(const std::string& name) { return *checker.GetItem(ids.at(name)); }

    static CHttpItemData Get(const std::string& url) {
        CHttpItemData data;
        data.url = url;
        data.methodPost = false;
        data.enabled = true;
        return data;
    }

    static testsupport::CHttpTestSites* s_sites;
    static std::string s_startError;
    AnswerCounter answers;
    // Every address maps to the same code and name, so every item's country is "Testland" whatever
    // it resolved to.
    CHttpChecker checker{CHttpChecker::DefaultRequests(), [](const CIpAddress&) {
                             return std::pair<std::string, std::string>{"ZZ", "Testland"};
                         }};
    // Maps each test's own name to the id that AddItem returned.
    std::map<std::string, uint64_t> ids;
};
testsupport::CHttpTestSites* HttpCheckNetnsTest::s_sites = nullptr;
std::string HttpCheckNetnsTest::s_startError;

}  // namespace

TEST_F(HttpCheckNetnsTest, RealSitesGiveTheirStatusLines) {
    CHttpItemData post = Get("http://www.test:8080/sink");
    post.methodPost = true;
    // The body "a=1&b=2" is seven bytes. That is the 7 the POST log line at the end of this test
    // expects.
    post.post = "a=1&b=2";
    // "six.test" is expected to resolve only to ::1, so that check goes over IPv6. The other hosts
    // resolve to 127.0.0.1.
    CheckAll({{"ok", Get("www.test:8080/ok")},
              {"missing", Get("www.test:8080/missing")},
              {"moved", Get("www.test:8080/moved")},
              {"post", post},
              {"tls", Get("https://secure.test:8443/")},
              {"six", Get("six.test:8080/ok")}});

    const struct {
        const char* name;
        const char* status;
        const char* address;
    } expected[] = {
        {"ok", "200 OK", "127.0.0.1"},
        {"missing", "404 Not Found", "127.0.0.1"},
        {"moved", "301 Moved Permanently", "127.0.0.1"},
        {"post", "200 OK", "127.0.0.1"},
        // The test authority's certificate has five days to run.
        {"tls", "200 OK (certificate expires in 5 days)", "127.0.0.1"},
        {"six", "200 OK", "::1"},
    };
    for (const auto& e : expected) {
        const CHttpItem item = Item(e.name);
        EXPECT_EQ(item.status, e.status) << e.name;
        EXPECT_TRUE(item.alive) << e.name;
        EXPECT_EQ(item.address.ToText(), e.address) << e.name;
        // One successful check adds 10 to timeAlive for an item whose period was never set.
        EXPECT_EQ(item.timeAlive, 10u) << e.name;
        EXPECT_EQ(item.country, "Testland") << e.name;
        ASSERT_TRUE(item.responseMs.has_value()) << e.name;
        // A real local answer must come well inside the one-second time-out set in SetUp.
        EXPECT_LT(*item.responseMs, 1000u) << e.name;
    }
    // The body went out as given, with its length.
    EXPECT_NE(s_sites->PostLog().find("POST /sink 7 a=1&b=2"), std::string::npos) << s_sites->PostLog();
}

TEST_F(HttpCheckNetnsTest, AwkwardPeersFailWithTheirOwnStatus) {
    constexpr int kForever = 600000;  // until the server object goes
    // The silent server never sends anything, so its check can only end by the idle time-out. The
    // stalling server sends only a status line and then holds the connection. As the expected
    // table shows, that status line alone is enough for "200 OK" and alive.
    testsupport::CTinyHttpServer silent("", kForever, 8001);
    testsupport::CTinyHttpServer stalling("HTTP/1.0 200 OK\r\n", kForever, 8002);
    // The closing server sends nothing and closes at once. The garbage server sends a line that is
    // not an HTTP status line. Both are expected to give the same no-data status.
    testsupport::CTinyHttpServer closing("", 0, 8004);
    testsupport::CTinyHttpServer garbage("<html>not http</html>\r\n", 0, 8005);
    // If any server failed to bind, its check would fail for a different reason and the expected
    // statuses below would be wrong.
    ASSERT_TRUE(silent.Listening() && stalling.Listening() && closing.Listening() && garbage.Listening());
    CheckAll({{"silent", Get("www.test:8001/")},
              {"stalling", Get("www.test:8002/")},
              {"refused", Get("www.test:8003/")},
              {"closing", Get("www.test:8004/")},
              {"garbage", Get("www.test:8005/")},
              {"unknown", Get("nowhere.test/")},
              {"selfsigned", Get("https://self.test:9443/")},
              {"wrongname", Get("https://www.test:8443/")}});

    // The status is a std::string because several expected values come from GetString at run time.
    const struct {
        const char* name;
        std::string status;
        bool alive;
        bool enabled;
    } expected[] = {
        {"silent", GetString(IDS_HTTP_STATUS_TIMEOUT), false, true},
        {"stalling", "200 OK", true, true},
        {"refused", "Can't connect to www.test, port 8003", false, true},
        {"closing", GetString(IDS_HTTP_STATUS_NO_DATA), false, true},
        {"garbage", GetString(IDS_HTTP_STATUS_NO_DATA), false, true},
        {"unknown", GetString(IDS_HOST_NOT_RESOLVED), false, true},
    };
    for (const auto& e : expected) {
        const CHttpItem item = Item(e.name);
        EXPECT_EQ(item.status, e.status) << e.name;
        EXPECT_EQ(item.alive, e.alive) << e.name;
        EXPECT_EQ(item.enabled, e.enabled) << e.name;
        // A failed check still adds its 10 to timeTotal, so every item, alive or not, shows 10.
        EXPECT_EQ(item.timeTotal, 10u) << e.name;
    }
    // Certificates that do not verify: a status of their own, and the item stays in the checks.
    const std::string prefix = GetString(IDS_HTTP_STATUS_CERTIFICATE);
    for (const char* name : {"selfsigned", "wrongname"}) {
        const CHttpItem item = Item(name);
        // An rfind at position 0 that returns 0 means the status begins with the certificate
        // prefix. The size check on the next line then requires a reason after it.
        EXPECT_EQ(item.status.rfind(prefix, 0), 0u) << item.status;
        EXPECT_GT(item.status.size(), prefix.size()) << name;
        EXPECT_FALSE(item.alive) << name;
        EXPECT_TRUE(item.enabled) << name;
    }
    EXPECT_NE(Item("selfsigned").status.find("self"), std::string::npos) << Item("selfsigned").status;
}

TEST_F(HttpCheckNetnsTest, RequestIsHttp10WithTheHeadersAndBodyAsGiven) {
    testsupport::CTinyHttpServer server("HTTP/1.0 204 No Content\r\n\r\n", 0, 8006);
    ASSERT_TRUE(server.Listening());
    CHttpItemData post = Get("www.test:8006/form?x=1");
    post.methodPost = true;
    post.post = "a=1&b=2";
    CheckAll({{"post", post}});
    // The ids are cleared so the second CheckAll records only "get". The POST item stays in the
    // checker and already has its timeTotal set.
    ids.clear();
    CheckAll({{"get", Get("http://www.test:8006/")}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls until the server has logged both requests, giving up after 10 seconds. The answer
    // count of 1000 is far above what two items produce, so each WaitFor acts as a 20 ms pause.
    while (server.Requests().size() < 2 && std::chrono::steady_clock::now() < deadline)
        answers.WaitFor(1000, std::chrono::milliseconds(20));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string& postRequest = requests[0];
    // The path keeps its query string, and the request line says HTTP/1.0.
    EXPECT_EQ(postRequest.rfind("POST /form?x=1 HTTP/1.0\r\n", 0), 0u) << postRequest;
    for (const char* header : {"\r\nHost: www.test\r\n", "\r\nContent-Length: 7\r\n",
                               "\r\nContent-Type: application/x-www-form-urlencoded\r\n", "\r\nAccept: text/*\r\n",
                               "\r\nAccept-Language: en-us\r\n", "\r\nUser-Agent: LarkspurTest/1\r\n",
                               "\r\nReferer: http://referer.test/\r\n"})
        EXPECT_NE(postRequest.find(header), std::string::npos) << header << " in\n" << postRequest;
    const std::string& getRequest = requests[1];
    EXPECT_EQ(getRequest.rfind("GET / HTTP/1.0\r\n", 0), 0u) << getRequest;
    // A GET still carries the form Content-Type header but has no Content-Length.
    EXPECT_NE(getRequest.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_EQ(getRequest.find("Content-Length"), std::string::npos) << getRequest;
    EXPECT_EQ(Item("get").status, "204 No Content");
}

// The time-out is an idle time-out: a status line that trickles in a byte
// every 300 ms takes far longer than the second allowed, and still counts.
TEST_F(HttpCheckNetnsTest, EveryByteRestartsTheIdleTimeOut) {
    // The fifth argument spaces the bytes 300 ms apart. The 21 bytes of "HTTP/1.0 200 Slowly\r\n"
    // take 21 × 300 = 6300 ms in all, over six times the one-second limit, yet no single gap
    // reaches it.
    testsupport::CTinyHttpServer trickling("HTTP/1.0 200 Slowly\r\n", 0, 8007, 300);
    ASSERT_TRUE(trickling.Listening());
    CheckAll({{"trickle", Get("www.test:8007/")}});
    EXPECT_EQ(Item("trickle").status, "200 Slowly");
    EXPECT_TRUE(Item("trickle").alive);
}

// An IPv6 address with its zone is checked on that interface, and a POST
// body goes out form-encoded.
TEST_F(HttpCheckNetnsTest, ZonedAddressesAndFormEncodedBodies) {
    // A veth pair gives the namespace an interface, lz0, that the zone "%lz0" in the URL can name.
    testsupport::Ip("link add lz0 type veth peer name lz1");
    testsupport::Ip("link set lz0 up");
    testsupport::Ip("link set lz1 up");
    // With nodad the link-local address is usable at once, without waiting for duplicate address
    // detection.
    testsupport::Ip("-6 addr add fe80::80/64 dev lz0 nodad");
    testsupport::CTinyHttpServer server("HTTP/1.0 200 Zoned\r\n\r\n", 0, 8009, 0,
                                        testsupport::CTinyHttpServer::Bind::kAnyIpv6);
    ASSERT_TRUE(server.Listening());
    CHttpItemData post = Get("[fe80::80%lz0]:8009/form");
    post.methodPost = true;
    // The expected Content-Length of 32 counts the space as one character and the ü as two UTF-8
    // bytes of three characters each: 9 + 1 + 5 + 6 + 1 + 6 + 4.
    post.post = "name=John Smith&city=Zürich";
    CheckAll({{"zoned", post}});
    EXPECT_EQ(Item("zoned").status, "200 Zoned");
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
    const std::string request = server.Requests().at(0);
    // The Host header keeps the brackets but drops the zone.
    EXPECT_NE(request.find("\r\nHost: [fe80::80]\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nContent-Length: 32\r\n"), std::string::npos) << request;
}

TEST_F(HttpCheckNetnsTest, ReportVerbChecksTheGivenUrlsOrTheStoredList) {
    report::Arguments args;
    // The three URLs give a plain success, a TLS success and a refused port. They become rows 0 to
    // 2 in the same order.
    args.positional = {"www.test:8080/ok", "https://secure.test:8443/", "www.test:8003/"};
    report::Document document;
    std::string error;
    CXmlDatabase unused;
    ASSERT_EQ(RunHttpReport(args, document, error, CHttpChecker::DefaultRequests(), unused), report::kExitOk) << error;
    ASSERT_EQ(document.sections.size(), 1u);
    const report::Table& table = document.sections[0].table;
    ASSERT_EQ(table.columns.size(), size_t(kHttpColumnCount));
    EXPECT_EQ(table.columns[kHttpColResponseTime].key, "response_ms");
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0][kHttpColStatus], "200 OK");
    EXPECT_EQ(table.rows[0][kHttpColAddress], "127.0.0.1");
    // One successful check of a fresh item gives 100.00% uptime, and the refused one gives 0.00%.
    EXPECT_EQ(table.rows[0][kHttpColUptime], "100.00%");
    EXPECT_FALSE(table.rows[0][kHttpColResponseTime].empty());
    EXPECT_EQ(table.rows[1][kHttpColStatus], "200 OK (certificate expires in 5 days)");
    EXPECT_EQ(table.rows[2][kHttpColStatus], "Can't connect to www.test, port 8003");
    EXPECT_EQ(table.rows[2][kHttpColUptime], "0.00%");

    // The stored list, with its uptime so far; a disabled item is listed unchecked.
    testsupport::TempDir dir;
    // Item 1 starts at 5 of 15 with period 5. Item 2 is disabled.
    dir.Write("Monitor.xml",
              "<Larkspur Version=\"3.5.0\"><Http>"
              "<Item Id=\"1\" Enabled=\"TRUE\"><Url>www.test:8080/missing</Url><Post/><Method>GET</Method>"
              "<Period>5</Period><TimeAlive>5</TimeAlive><TimeTotal>15</TimeTotal></Item>"
              "<Item Id=\"2\" Enabled=\"FALSE\"><Url>www.test:8080/ok</Url><Post/><Method>GET</Method>"
              "<Period>5</Period><TimeAlive>0</TimeAlive><TimeTotal>0</TimeTotal></Item>"
              "</Http></Larkspur>");
    CXmlDatabase store;
    ASSERT_TRUE(store.Open(dir.File("Monitor.xml")));
    // The file's text is read before the report runs, for the comparison after it.
    const std::string before = dir.Read("Monitor.xml");
    report::Arguments stored;
    stored.options["--stored"] = "";
    report::Document storedDocument;
    ASSERT_EQ(RunHttpReport(stored, storedDocument, error, CHttpChecker::DefaultRequests(), store), report::kExitOk);
    const report::Table& storedTable = storedDocument.sections[0].table;
    ASSERT_EQ(storedTable.rows.size(), 2u);
    // The 404 still counts as alive, so the period 5 is added to both figures: 5 + 5 of 15 + 5,
    // which makes 50%.
    EXPECT_EQ(storedTable.rows[0][kHttpColStatus], "404 Not Found");
    EXPECT_EQ(storedTable.rows[0][kHttpColUptime], "50.00%");  // 10 of 20 minutes
    // The disabled item appears as a row with an empty status.
    EXPECT_EQ(storedTable.rows[1][kHttpColStatus], "");
    EXPECT_EQ(dir.Read("Monitor.xml"), before);  // a report never writes the rule file

    // Bad input is a usage error with a reason.
    report::Arguments bad;
    // 70000 is above the largest port, 65535, so the report gives a usage error naming the bad
    // port.
    bad.positional = {"www.test:70000/"};
    EXPECT_EQ(RunHttpReport(bad, document, error, CHttpChecker::DefaultRequests(), store), report::kExitUsage);
    EXPECT_NE(error.find(GetString(IDS_HTTP_URL_BAD_PORT)), std::string::npos) << error;
    // With no URLs and no --stored, there is nothing to check, which is also a usage error.
    EXPECT_EQ(RunHttpReport({}, document, error, CHttpChecker::DefaultRequests(), store), report::kExitUsage);
}
