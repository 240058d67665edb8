// The update check against a small HTTP server on loopback port 80, inside
// the test's private network namespace, found through the namespace's own
// hosts file.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/UpdateChecker.h"
#include "app/Version.h"
#include "support/Netns.h"
#include "TinyHttpServer.h"

namespace {

using testsupport::CTinyHttpServer;

constexpr const char* kHost = "updates.larkspur.test";
// Begins with the exact XML declaration the checker looks for, and its build 3.6.0 must count as
// newer than the program version.
constexpr const char* kAnswer =
    "<?xml version=\"1.0\"?>\n<Larkspur><Version>3.6</Version><Build>3.6.0</Build>"
    "<Changes>Fixed A. -Fixed B</Changes></Larkspur>\n";

// A mutex guards the answers because the checker may report from another thread while the test
// reads them.
class CRecordingListener : public IVersionListener {
public:
    void OnVersionAnswer(const std::string& answer) override {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(answer);
    }
    std::vector<std::string> Answers() {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_answers;
};

class UpdateCheckNetns : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        testsupport::WriteHosts(std::string("127.0.0.1\tlocalhost\n127.0.0.1\t") + kHost + "\n");
        checker.SetServer(kHost);
    }
    // Runs one check to its end.
    void RunCheck() {
        checker.Start(&listener);
        // Thirty seconds bounds each check, and once Wait succeeds the checker must no longer
        // report itself running.
        ASSERT_TRUE(checker.Wait(30000));
        EXPECT_FALSE(checker.IsRunning());
    }
    CVersionChecker checker;
    CRecordingListener listener;
};

TEST_F(UpdateCheckNetns, SendsTheRequestAndHandsOverTheXmlPart) {
    CTinyHttpServer server(std::string("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n") + kAnswer);
    ASSERT_TRUE(server.Listening());
    RunCheck();
    ASSERT_EQ(server.Requests().size(), 1u);
    // The server records everything it read up to the blank line, so the request is compared byte
    // for byte.
    EXPECT_EQ(server.Requests()[0], BuildVersionRequest(kHost, kProductNumber));
    ASSERT_EQ(listener.Answers().size(), 1u);
    // The status line and headers are dropped, and only the text from the XML declaration onwards
    // is handed over.
    EXPECT_EQ(listener.Answers()[0], kAnswer);
    auto parsed = ParseVersionAnswer(listener.Answers()[0]);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(IsNewerVersion(parsed->build, kProgramVersion));
}

TEST_F(UpdateCheckNetns, AnswerLargerThanTheReceiveBufferArrivesWhole) {
    // The 5000 bytes of changes need several reads to arrive, and the 500 status shows that the
    // answer is kept whatever the status.
    std::string changes(5000, 'x');
    std::string answer = std::string("<?xml version=\"1.0\"?><Larkspur><Version>9</Version><Build>9</Build><Changes>") +
                         changes + "</Changes></Larkspur>";
    CTinyHttpServer server("HTTP/1.0 500 Oops\r\n\r\n" + answer);
    RunCheck();
    ASSERT_EQ(listener.Answers().size(), 1u);
    EXPECT_EQ(listener.Answers()[0], answer);
}

TEST_F(UpdateCheckNetns, SilentServerIsReadUntilTheLimitThenExamined) {
    // The server holds the connection for 6000 ms after replying, so only the 2500 ms limit can
    // end reading, which the elapsed time checks.
    checker.SetReadLimit(2500);
    CTinyHttpServer server(std::string("HTTP/1.0 200 OK\r\n\r\n") + kAnswer, 6000);
    auto started = std::chrono::steady_clock::now();
    RunCheck();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    ASSERT_EQ(listener.Answers().size(), 1u);
    EXPECT_EQ(listener.Answers()[0], kAnswer);
}

TEST_F(UpdateCheckNetns, FailuresGiveNoAnswer) {
    {
        CTinyHttpServer server("HTTP/1.0 200 OK\r\n\r\n<Larkspur/>");
        RunCheck();  // no XML declaration
        EXPECT_EQ(server.Requests().size(), 1u);
    }
    // The server's scope has ended, so nothing listens on port 80, and every later failure must
    // also leave the shared listener empty.
    RunCheck();  // connection refused: nothing listens now
    checker.SetServer("unknown.larkspur.test");
    RunCheck();  // not resolvable
    checker.SetServer("");
    RunCheck();  // no server configured
    EXPECT_TRUE(listener.Answers().empty());
}

TEST_F(UpdateCheckNetns, SecondStartWhileRunningIsIgnored) {
    // The 1500 ms hold keeps the first check running when the second Start call arrives.
    CTinyHttpServer server(std::string("HTTP/1.0 200 OK\r\n\r\n") + kAnswer, 1500);
    checker.Start(&listener);
    checker.Start(&listener);
    EXPECT_TRUE(checker.IsRunning());
    ASSERT_TRUE(checker.Wait(30000));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(listener.Answers().size(), 1u);
}

TEST_F(UpdateCheckNetns, DestroyingTheCheckerEndsARunningCheck) {
    CTinyHttpServer server(std::string("HTTP/1.0 200 OK\r\n\r\n") + kAnswer, 10000);
    auto started = std::chrono::steady_clock::now();
    {
        CVersionChecker running;
        running.SetServer(kHost);
        running.Start(&listener);
        // Destroyed while the answer is held open.
        ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
    }
    // The server records a request only after replying, so the checker was destroyed during the
    // hold; ending well before the ten-second hold shows that the destructor cancels the check
    // rather than waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
    EXPECT_TRUE(listener.Answers().empty());  // a cancelled check reports nothing
}

}  // namespace
