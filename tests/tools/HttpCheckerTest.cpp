// The HTTP checker's engine on a fake transport and resolver: URL reading,
// the answer rules (status, uptime, enabled), scheduling on minute ticks the
// test gives, and the worker pool's Start, Pause and Stop.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Language.h"
#include "app/StringIds.h"
#include "HttpFakes.h"
#include "tools/HttpUrl.h"

namespace {

// Loads the English language file once before any test, so GetString returns the texts the
// expected statuses are built from.
class LanguageEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        // Fails every test when the source directory variable is unset or the file is missing.
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }
};
// Registering at static initialisation puts the environment in place before RUN_ALL_TESTS. Google
// Test takes ownership of the object.
const auto* const g_language = ::testing::AddGlobalTestEnvironment(new LanguageEnvironment);

// A GET item with the given period and enabled flag. The other fields keep their defaults.
CHttpItemData Item(const std::string& url, uint32_t period = 10, bool enabled = true) {
    CHttpItemData data;
    data.url = url;
    data.methodPost = false;
    data.period = period;
    data.enabled = enabled;
    return data;
}

// Stands in for the country look-up and gives an empty pair for any address.
std::pair<std::string, std::string> NoCountry(const CIpAddress&) { return {}; }

class HttpCheckerTest : public ::testing::Test {
protected:
    HttpCheckerTest() : checker(FakeRequests(net), NoCountry) {
        checker.SetObserver(&answers);
        net.AddHost("www.test", "10.0.0.1");
        net.AddHost("mail.test", "10.0.0.2");
    }

    // Runs dispatch ticks, as the page's timer does, until `expected`
    // answers in all have come (a worker is idle again just after it reports).
    bool Settle(int expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each pass hands queued items to idle workers, then waits up to 20 ms for the answer
            // count.
            checker.OnDispatchTick();
            if (answers.WaitFor(expected, std::chrono::milliseconds(20))) return true;
        }
        return false;
    }
    // A minute tick, then dispatch until `expected` answers in all.
    void Tick(int expected) {
        checker.OnMinuteTick();
        // On failure, reports how many answers did arrive.
        ASSERT_TRUE(Settle(expected)) << "answers: " << answers.Count();
    }
    size_t ExchangesTo(const std::string& host) {
        std::lock_guard lock(net.mutex);
        size_t count = 0;
        // The bool comparison adds 0 or 1.
        for (const CHttpExchange& exchange : net.exchanges) count += exchange.target.host == host;
        return count;
    }
    // An empty function counts as no script: the transport then answers with the default 200 OK.
    void Answer(const std::string& host, std::function<CHttpOutcome()> answer) {
        std::lock_guard lock(net.mutex);
        net.answers[host] = std::move(answer);
    }

    FakeHttpNet net;
    AnswerCounter answers;
    CHttpChecker checker;
};

}  // namespace

TEST(HttpUrlTest, SplitsHostPortPathAndScheme) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
        bool tls;
    } cases[] = {
        {"www.test", "www.test", 80, "/", false},
        {"www.test:8080/a/b?c=d", "www.test", 8080, "/a/b?c=d", false},
        {"http://www.test/x", "www.test", 80, "/x", false},
        {"HTTPS://www.test", "www.test", 443, "/", true},
        {"https://www.test:8443/", "www.test", 8443, "/", true},
        {"[::1]:8080/v6", "::1", 8080, "/v6", false},
        {"[fe80::1%eth0]:8080/", "fe80::1%eth0", 8080, "/", false},  // the zone stays
        {"www.test?x=1", "www.test", 80, "/?x=1", false},
        {"www.test:8080?x=1", "www.test", 8080, "/?x=1", false},
        {"ftp://www.test", "ftp", 0, "//www.test", false},  // read as the Part reads it: host "ftp"
    };
    for (const Case& c : cases) {
        const CHttpTarget target = SplitHttpUrl(c.url);
        EXPECT_EQ(target.host, c.host) << c.url;
        EXPECT_EQ(target.port, c.port) << c.url;
        EXPECT_EQ(target.path, c.path) << c.url;
        EXPECT_EQ(target.tls, c.tls) << c.url;
    }
    // HostText puts the brackets back around an IPv6 host.
    EXPECT_EQ(SplitHttpUrl("[::1]:81").HostText(), "[::1]");
}

// CheckHttpUrl returns 0 for an accepted URL, else the string id of the message naming the
// problem. An empty or non-numeric port, and a port of 0 or above 65535, are all bad ports.
TEST(HttpUrlTest, RefusesWhatCannotBeChecked) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"www.test", 0},
        {"https://www.test:443/a", 0},
        {"[::1]:8080", 0},
        {"www.test/a b", IDS_HTTP_URL_BAD_CHARACTER},
        {"www.test/\tx", IDS_HTTP_URL_BAD_CHARACTER},
        {"www.test\x7f", IDS_HTTP_URL_BAD_CHARACTER},
        {"www.test:0", IDS_HTTP_URL_BAD_PORT},
        {"www.test:65536/", IDS_HTTP_URL_BAD_PORT},
        {"www.test:80x", IDS_HTTP_URL_BAD_PORT},
        {"www.test:", IDS_HTTP_URL_BAD_PORT},
        {"ftp://www.test", IDS_HTTP_URL_BAD_SCHEME},
        {"http://", IDS_HTTP_URL_NO_HOST},
        {":8080/x", IDS_HTTP_URL_NO_HOST},
        // Each gets the message that names its own problem, never the port's.
        {"http://user:pw@www.test/", IDS_HTTP_URL_CREDENTIALS},
        {"user@www.test:8080", IDS_HTTP_URL_CREDENTIALS},
        {"javascript:alert(1)", IDS_HTTP_URL_BAD_SCHEME},
        {"mailto:someone@www.test", IDS_HTTP_URL_BAD_SCHEME},
        {"www.test/page#part", IDS_HTTP_URL_FRAGMENT},
        {"www.test?x=1", 0},
        {"www.test:8080/a?b=c&d=e", 0},
        {"[fe80::1%eth0]:8080/", 0},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(CheckHttpUrl(url), expected) << url;
}

// Controls become \xHH in upper case: ESC, CR, LF and DEL here, while the printable "[2J" stays.
// The two-byte UTF-8 form of the C1 control U+009B is written as \x9B.
TEST(HttpUrlTest, MessagesQuoteControlCharactersEscaped) {
    EXPECT_EQ(UrlForMessage("www.test/a"), "www.test/a");
    EXPECT_EQ(UrlForMessage("www.test/\x1b[2J\r\n\x7f"), "www.test/\\x1B[2J\\x0D\\x0A\\x7F");
    EXPECT_EQ(UrlForMessage("a\xc2\x9b" "b\xc3\xbc"), "a\\x9Bb\xc3\xbc");  // C1 escaped, other UTF-8 kept
}

// The stored text is split on '&', and each part at its first '='. Names and values are
// percent-encoded with space as '+', so the UTF-8 bytes of "ü" become %C3%BC and a later '='
// becomes %3D.
TEST(HttpUrlTest, PostDataIsFormEncoded) {
    const std::pair<const char*, const char*> cases[] = {
        {"a=1&b=2", "a=1&b=2"},
        {"name=John Smith&city=Zürich", "name=John+Smith&city=Z%C3%BCrich"},
        {"q=a&b=c=d", "q=a&b=c%3Dd"},  // "=" inside a value
        {"x=1%2&&y", "x=1%252&y"},      // "%" itself, an empty parameter dropped, a name alone
        {"", ""},
    };
    for (const auto& [stored, body] : cases) EXPECT_EQ(FormEncoded(stored), body) << stored;
}

// The status is taken from the first "HTTP/" wherever it starts, up to the line end. Uptime is
// alive over total to two decimals: 15/20 gives 75.00%, 1/3 gives 33.33%, and 0/0 gives 0.00%
// instead of dividing by zero.
TEST(HttpStatusTest, StatusTextAndUptime) {
    EXPECT_EQ(HttpStatusText("HTTP/1.1 200 OK\r\nServer: x\r\n"), "200 OK");
    EXPECT_EQ(HttpStatusText("HTTP/1.0 404 Not Found\r\n"), "404 Not Found");
    EXPECT_EQ(HttpStatusText("junk HTTP/1.1 301 Moved"), "301 Moved");
    EXPECT_EQ(HttpStatusText("<html>"), std::nullopt);
    EXPECT_EQ(FormatHttpUptime(15, 20), "75.00%");
    EXPECT_EQ(FormatHttpUptime(0, 0), "0.00%");
    EXPECT_EQ(FormatHttpUptime(1, 3), "33.33%");
}

TEST_F(HttpCheckerTest, PeriodOneEveryTickPeriodTenEveryTenthFromStart) {
    checker.AddHttpItem(Item("www.test", 1));
    checker.AddHttpItem(Item("mail.test", 10));
    checker.AddHttpItem(Item("off.test", 1, false));
    checker.Start();  // the first minute tick runs at once and queues both enabled items
    ASSERT_TRUE(Settle(2));
    for (int tick = 2; tick <= 21; ++tick) {
        const int expected = tick + 1 + (tick >= 11) + (tick >= 21);  // mail.test at ticks 1, 11 and 21
        Tick(expected);
    }
    EXPECT_EQ(ExchangesTo("www.test"), 21u);
    EXPECT_EQ(ExchangesTo("mail.test"), 3u);  // ticks 1, 11, 21
    EXPECT_EQ(ExchangesTo("off.test"), 0u);
}

TEST_F(HttpCheckerTest, UptimeAfterThreeGoodChecksAndOneFailure) {
    // While stopped, AddItem only queues the item.
    const uint64_t id = checker.AddItem(Item("www.test", 5));  // stopped: queued, not checked
    EXPECT_EQ(checker.QueueLength(), 1u);
    checker.Start();
    ASSERT_TRUE(Settle(1));
    // Each check adds the period of 5 units to the total, and to the alive time when good. Three
    // good checks and one failure give 15 of 20.
    for (int check = 2; check <= 3; ++check) {
        checker.CheckNow(id);
        ASSERT_TRUE(Settle(check));
    }
    Answer("www.test", [] { return FakeHttpNet::Of(CHttpOutcome::Kind::ConnectFailed); });
    checker.CheckNow(id);
    ASSERT_TRUE(Settle(4));
    const CHttpItem item = *checker.GetItem(id);
    EXPECT_EQ(item.timeAlive, 15u);
    EXPECT_EQ(item.timeTotal, 20u);
    EXPECT_EQ(FormatHttpUptime(item.timeAlive, item.timeTotal), "75.00%");
    EXPECT_FALSE(item.alive);
    EXPECT_TRUE(item.enabled);
    EXPECT_EQ(item.status, "Can't connect to www.test, port 80");
    EXPECT_NE(item.lastAnswer, 0);  // kept from the last good check
}

// Every item has period 10, so one check gives a total of 10 units, with 10 alive or 0. The notice
// counts add up across cases because the counter is never reset.
TEST_F(HttpCheckerTest, EachOutcomeSetsStatusAliveAndEnabled) {
    using Kind = CHttpOutcome::Kind;
    struct Case {
        const char* host;
        std::function<CHttpOutcome()> answer;
        std::string status;
        bool alive;
        bool enabled;
        int notices;  // observer calls: a time-out is followed by its response
    };
    auto timedOut = [](const char* received) {
        CHttpOutcome outcome = FakeHttpNet::Of(Kind::TimedOut);
        outcome.received = received;
        return outcome;
    };
    auto certificate = [] {
        CHttpOutcome outcome = FakeHttpNet::Of(Kind::Certificate);
        outcome.certificateError = "self-signed certificate";
        return outcome;
    };
    auto expiring = [] {
        CHttpOutcome outcome = FakeHttpNet::Status("HTTP/1.1 200 OK");
        outcome.certificateDaysLeft = 5;
        return outcome;
    };
    const Case cases[] = {
        {"ok.test", [] { return FakeHttpNet::Status("HTTP/1.0 404 Not Found"); }, "404 Not Found", true, true, 1},
        // Says why, and stays in the checks: the next period tries again.
        {"gone.test", nullptr, GetString(IDS_HOST_NOT_RESOLVED), false, true, 1},
        {"refused.test", [] { return FakeHttpNet::Of(Kind::ConnectFailed); }, "Can't connect to refused.test, port 80", false, true, 1},
        {"send.test", [] { return FakeHttpNet::Of(Kind::SendFailed); }, GetString(IDS_SEND_FAILED), false, true, 1},
        {"mute.test", [=] { return timedOut(""); }, GetString(IDS_HTTP_STATUS_TIMEOUT), false, true, 2},
        {"stall.test", [=] { return timedOut("HTTP/1.1 200 OK\r\n"); }, "200 OK", true, true, 2},
        {"closed.test", [] { return FakeHttpNet::Of(Kind::NoStatusLine); }, GetString(IDS_HTTP_STATUS_NO_DATA), false, true, 1},
        {"self.test", certificate, GetString(IDS_HTTP_STATUS_CERTIFICATE) + "self-signed certificate", false, true, 1},
        {"soon.test", expiring, "200 OK (certificate expires in 5 days)", true, true, 1},
        {"odd.test", [] { return FakeHttpNet::Of(Kind::Failed); }, GetString(IDS_REQUEST_FAILED), false, false, 1},
    };
    // Started first, so each AddItem below is dispatched at once.
    checker.Start();
    int notices = 0;
    for (const Case& c : cases) {
        // gone.test is left out of the host table so its look-up fails.
        if (std::string(c.host) != "gone.test") net.AddHost(c.host, "10.0.0.9");
        if (c.answer) Answer(c.host, c.answer);
        // stall.test timed out but had already received a status line, so it counts as up. Only
        // odd.test's plain failure turns the item off.
        const uint64_t id = checker.AddItem(Item(c.host));
        notices += c.notices;
        ASSERT_TRUE(Settle(notices)) << c.host;
        const CHttpItem item = *checker.GetItem(id);
        EXPECT_EQ(item.status, c.status) << c.host;
        EXPECT_EQ(item.alive, c.alive) << c.host;
        EXPECT_EQ(item.enabled, c.enabled) << c.host;
        EXPECT_EQ(item.timeTotal, 10u) << c.host;
        EXPECT_EQ(item.timeAlive, c.alive ? 10u : 0u) << c.host;
        // A response time exists only for a good answer.
        EXPECT_EQ(item.responseMs.has_value(), c.alive) << c.host;
        if (c.alive) {
            EXPECT_EQ(item.address.ToText(), "10.0.0.9") << c.host;
        }
    }
}

TEST_F(HttpCheckerTest, NoStatusLineAfterAGoodCheckIsNotUp) {
    const uint64_t id = checker.AddItem(Item("www.test"));
    checker.Start();
    ASSERT_TRUE(Settle(1));
    ASSERT_TRUE(checker.GetItem(id)->alive);
    Answer("www.test", [] { return FakeHttpNet::Of(CHttpOutcome::Kind::NoStatusLine); });
    // Although the previous check was good, an answer without a status line marks the item down
    // and gives the no-data status.
    checker.CheckNow(id);
    ASSERT_TRUE(Settle(2));
    EXPECT_FALSE(checker.GetItem(id)->alive);
    EXPECT_EQ(checker.GetItem(id)->status, GetString(IDS_HTTP_STATUS_NO_DATA));
}

TEST_F(HttpCheckerTest, KeepIpReusesTheAddressWithoutItEveryCheckLooksUp) {
    checker.Start();
    const uint64_t id = checker.AddItem(Item("www.test"));
    ASSERT_TRUE(Settle(1));
    for (int check = 2; check <= 3; ++check) {
        checker.CheckNow(id);
        ASSERT_TRUE(Settle(check));
    }
    // With keepIp on, which the checker's defaults give here, three checks made a single look-up.
    EXPECT_EQ(net.lookups, 1);
    {
        std::lock_guard lock(net.mutex);
        EXPECT_EQ(net.exchanges.back().address.bytes[3], 1);  // 10.0.0.1, the known address
    }

    CHttpCheckerOptions options = checker.Options();
    options.keepIp = false;
    checker.SetOptions(options);
    // The site moved and its old address no longer answers: it is found again.
    net.AddHost("www.test", "10.0.0.7");
    Answer("www.test", [] { return FakeHttpNet::Of(CHttpOutcome::Kind::ConnectFailed); });
    checker.CheckNow(id);
    ASSERT_TRUE(Settle(4));
    Answer("www.test", nullptr);
    {
        std::lock_guard lock(net.mutex);
        net.answers.erase("www.test");
    }
    checker.CheckNow(id);
    ASSERT_TRUE(Settle(5));
    EXPECT_EQ(net.lookups, 3);
    EXPECT_TRUE(checker.GetItem(id)->alive);
    EXPECT_EQ(checker.GetItem(id)->address.ToText(), "10.0.0.7");
}

TEST_F(HttpCheckerTest, PauseKeepsWorkersStopRemovesThemAndQueuedItemsWait) {
    CHttpCheckerOptions options;
    options.threadCount = 3;
    checker.SetOptions(options);
    // Workers are created only by Start.
    EXPECT_EQ(checker.WorkerCount(), 0u);
    const uint64_t id = checker.AddItem(Item("www.test", 1));
    checker.Start();
    EXPECT_EQ(checker.WorkerCount(), 3u);
    ASSERT_TRUE(Settle(1));

    // While paused, ticks and CheckNow leave the item queued: CheckNow queues it, and dispatch
    // sends nothing.
    checker.Pause();
    EXPECT_EQ(checker.GetState(), CHttpChecker::State::Paused);
    EXPECT_EQ(checker.WorkerCount(), 3u);
    checker.OnMinuteTick();  // the timers keep firing but do nothing
    checker.CheckNow(id);
    checker.OnDispatchTick();
    EXPECT_EQ(checker.QueueLength(), 1u);

    // Stop removes the workers but keeps the queue. Starting again dispatches the waiting item as
    // the second answer.
    checker.Stop();
    EXPECT_EQ(checker.WorkerCount(), 0u);
    checker.OnDispatchTick();
    EXPECT_EQ(checker.QueueLength(), 1u);

    checker.Start();
    EXPECT_EQ(checker.WorkerCount(), 3u);
    ASSERT_TRUE(Settle(2));
    EXPECT_EQ(checker.QueueLength(), 0u);
}

TEST_F(HttpCheckerTest, ChecksCancelledByStopOrDeleteCountForNothing) {
    // Held exchanges wait until the checker cancels them or the test releases them.
    net.hold = true;
    checker.Start();
    const uint64_t stopped = checker.AddItem(Item("www.test"));
    ASSERT_TRUE(net.WaitHeld(1));
    checker.Stop();  // cancels the held exchange
    // A cancelled check adds no time and sets no status.
    EXPECT_EQ(checker.GetItem(stopped)->timeTotal, 0u);
    EXPECT_EQ(checker.GetItem(stopped)->status, "");

    checker.Start();
    const uint64_t deleted = checker.AddItem(Item("mail.test"));
    ASSERT_TRUE(net.WaitHeld(1));
    // The item is deleted while its exchange is held. The answer that arrives after Release finds
    // no item and is dropped, so no notice is sent for either check.
    checker.DeleteItem(deleted);
    net.Release();
    checker.Stop();  // waits for the worker: its answer found no item
    EXPECT_FALSE(checker.GetItem(deleted).has_value());
    EXPECT_EQ(answers.Count(), 0);
}

// The checker goes with a check in flight (the window closes): its workers
// are stopped and joined before the items and the observer they report to go.
TEST_F(HttpCheckerTest, DestroyingTheCheckerMidCheckEndsItsWorkersFirst) {
    net.hold = true;
    // A checker of its own, owned by a pointer so it can be destroyed mid-check. The fixture's
    // checker stays idle.
    auto owned = std::make_unique<CHttpChecker>(FakeRequests(net), NoCountry);
    owned->SetObserver(&answers);
    CHttpCheckerOptions options;
    options.threadCount = 2;
    owned->SetOptions(options);
    owned->Start();
    owned->AddItem(Item("www.test"));
    owned->AddItem(Item("mail.test"));
    ASSERT_TRUE(net.WaitHeld(2));
    // Destruction has to cancel both held exchanges and join the workers. held returning to 0 and
    // no notices show that the workers ended before the observer could be reached.
    owned.reset();
    std::lock_guard lock(net.mutex);
    EXPECT_EQ(net.held, 0);
    EXPECT_EQ(answers.Count(), 0);
}

TEST_F(HttpCheckerTest, ShrinkingThePoolLetsABusyWorkerFinishItsCheck) {
    CHttpCheckerOptions options;
    options.threadCount = 2;
    checker.SetOptions(options);
    net.hold = true;
    checker.Start();
    const uint64_t first = checker.AddItem(Item("www.test"));
    const uint64_t second = checker.AddItem(Item("mail.test"));
    // Both workers are inside an exchange, so nothing is queued.
    ASSERT_TRUE(net.WaitHeld(2));
    EXPECT_EQ(checker.QueueLength(), 0u);
    options.threadCount = 1;
    // The worker count drops to 1 at once, yet both busy checks still finish and report below
    // without any dispatch tick.
    checker.SetOptions(options);
    EXPECT_EQ(checker.WorkerCount(), 1u);
    net.Release();
    ASSERT_TRUE(answers.WaitFor(2));
    EXPECT_TRUE(checker.GetItem(first)->alive);
    EXPECT_TRUE(checker.GetItem(second)->alive);
}

TEST_F(HttpCheckerTest, AddDispatchesOrQueuesAndTheDispatchTickRequeuesWhenBusy) {
    net.hold = true;
    // The default options give one worker.
    checker.Start();  // one worker
    checker.AddItem(Item("www.test"));
    ASSERT_TRUE(net.WaitHeld(1));
    // The only worker is busy, so the new item waits in the queue.
    const uint64_t waiting = checker.AddItem(Item("mail.test"));
    EXPECT_EQ(checker.QueueLength(), 1u);
    checker.CheckNow(waiting);  // already queued: no duplicate
    EXPECT_EQ(checker.QueueLength(), 1u);
    checker.OnDispatchTick();   // the worker is busy: it stays queued
    EXPECT_EQ(checker.QueueLength(), 1u);
    net.Release();
    ASSERT_TRUE(Settle(2));
    EXPECT_TRUE(checker.GetItem(waiting)->alive);
}

TEST_F(HttpCheckerTest, StoredFieldsRoundTripAndChangesAskForAStore) {
    CHttpItemData data = Item("www.test:8080/a", 7, false);
    data.methodPost = true;
    data.post = "a=1&b=2";
    data.timeAlive = 3;
    data.timeTotal = 4;
    checker.AddHttpItem(data);
    // TakeStoreNeeded returns the flag and clears it, so a second call gives false.
    EXPECT_TRUE(checker.TakeStoreNeeded());
    EXPECT_FALSE(checker.TakeStoreNeeded());
    ASSERT_EQ(checker.GetHttpItems().size(), 1u);
    // The stored fields, including the given uptime, come back unchanged.
    EXPECT_EQ(checker.GetHttpItems()[0], data);
    const uint64_t id = checker.Items()[0].id;
    // Resetting the uptime sets the total to 0 and asks for a store again.
    EXPECT_TRUE(checker.ResetUptime(id));
    EXPECT_TRUE(checker.TakeStoreNeeded());
    EXPECT_EQ(checker.GetHttpItems()[0].timeTotal, 0u);
    data.period = 5000;  // kept within 1-1440
    EXPECT_TRUE(checker.ChangeItem(id, data));
    // 5000 is clamped to the upper bound.
    EXPECT_EQ(checker.GetItem(id)->period, 1440u);
}
