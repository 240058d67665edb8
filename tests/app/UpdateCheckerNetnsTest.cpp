// The update check against a small HTTP server on loopback port 80, inside
// the test's private network namespace, found through the namespace's own
// hosts file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/UpdateChecker.h"
#include "app/Version.h"
#include "support/Netns.h"

namespace {

constexpr const char* kHost = "updates.larkspur.test";
constexpr const char* kAnswer =
    "<?xml version=\"1.0\"?>\n<Larkspur><Version>3.6</Version><Build>3.6.0</Build>"
    "<Changes>Fixed A. -Fixed B</Changes></Larkspur>\n";

// Serves every connection the same way: reads the request up to its empty
// line, writes `reply`, keeps the connection open for `holdMs`, closes.
class CTinyHttpServer {
public:
    CTinyHttpServer(std::string reply, int holdMs = 0) : m_reply(std::move(reply)), m_holdMs(holdMs) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(80);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_listener, 8) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1:80";
        m_thread = std::thread([this] { Serve(); });
    }
    ~CTinyHttpServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stop.notify_all();
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Serve() {
        for (;;) {
            int peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) return;
            std::string request;
            char buffer[256];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t count = recv(peer, buffer, sizeof(buffer), 0);
                if (count <= 0) break;
                request.append(buffer, static_cast<size_t>(count));
            }
            send(peer, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            std::unique_lock lock(m_mutex);
            m_requests.push_back(request);
            m_stop.wait_for(lock, std::chrono::milliseconds(m_holdMs), [this] { return m_stopping; });
            close(peer);
        }
    }

    std::string m_reply;
    int m_holdMs;
    int m_listener = -1;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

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
        ASSERT_TRUE(checker.Wait(30000));
        EXPECT_FALSE(checker.IsRunning());
    }
    CVersionChecker checker;
    CRecordingListener listener;
};

TEST_F(UpdateCheckNetns, SendsTheRequestAndHandsOverTheXmlPart) {
    CTinyHttpServer server(std::string("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n") + kAnswer);
    RunCheck();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], BuildVersionRequest(kHost, kProductNumber));
    ASSERT_EQ(listener.Answers().size(), 1u);
    EXPECT_EQ(listener.Answers()[0], kAnswer);
    auto parsed = ParseVersionAnswer(listener.Answers()[0]);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(IsNewerVersion(parsed->build, kProgramVersion));
}

TEST_F(UpdateCheckNetns, AnswerLargerThanTheReceiveBufferArrivesWhole) {
    std::string changes(5000, 'x');
    std::string answer = std::string("<?xml version=\"1.0\"?><Larkspur><Version>9</Version><Build>9</Build><Changes>") +
                         changes + "</Changes></Larkspur>";
    CTinyHttpServer server("HTTP/1.0 500 Oops\r\n\r\n" + answer);
    RunCheck();
    ASSERT_EQ(listener.Answers().size(), 1u);
    EXPECT_EQ(listener.Answers()[0], answer);
}

TEST_F(UpdateCheckNetns, SilentServerIsReadUntilTheLimitThenExamined) {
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
    RunCheck();  // connection refused: nothing listens now
    checker.SetServer("unknown.larkspur.test");
    RunCheck();  // not resolvable
    checker.SetServer("");
    RunCheck();  // no server configured
    EXPECT_TRUE(listener.Answers().empty());
}

TEST_F(UpdateCheckNetns, SecondStartWhileRunningIsIgnored) {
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
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
    EXPECT_TRUE(listener.Answers().empty());  // a cancelled check reports nothing
}

}  // namespace
