#pragma once
// A small HTTP server on 127.0.0.1, or on every IPv6 address (port 80 unless
// told) for tests that run in a private network namespace (port 80 is free
// there and binding it needs no privilege beyond the namespace's own).
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Serves every connection the same way: reads the request up to its empty
// line, writes `reply` (at once, or a byte at a time `byteGapMs` apart),
// keeps the connection open for `holdMs`, closes.
class CTinyHttpServer {
public:
    enum class Bind { kLoopback4, kAnyIpv6 };

    CTinyHttpServer(std::string reply, int holdMs = 0, uint16_t port = 80, int byteGapMs = 0,
                    Bind bind = Bind::kLoopback4)
        : m_reply(std::move(reply)), m_holdMs(holdMs), m_byteGapMs(byteGapMs) {
        m_listener = socket(bind == Bind::kAnyIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (bind == Bind::kAnyIpv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            address.sin6_addr = in6addr_any;
            m_listening = ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            m_listening = ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        }
        m_listening = m_listening && listen(m_listener, 8) == 0;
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
    bool Listening() const { return m_listening; }
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // True once `count` requests were read and answered; false at the deadline.
    bool WaitForRequests(size_t count, std::chrono::milliseconds deadline) {
        std::unique_lock lock(m_mutex);
        return m_received.wait_for(lock, deadline, [&] { return m_requests.size() >= count; });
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
            if (m_byteGapMs == 0) send(peer, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            for (size_t sent = 0; m_byteGapMs > 0 && sent < m_reply.size(); ++sent) {
                std::unique_lock lock(m_mutex);
                if (m_stop.wait_for(lock, std::chrono::milliseconds(m_byteGapMs), [this] { return m_stopping; })) break;
                send(peer, m_reply.data() + sent, 1, MSG_NOSIGNAL);
            }
            std::unique_lock lock(m_mutex);
            m_requests.push_back(request);
            m_received.notify_all();
            m_stop.wait_for(lock, std::chrono::milliseconds(m_holdMs), [this] { return m_stopping; });
            close(peer);
        }
    }

    std::string m_reply;
    int m_holdMs;
    int m_byteGapMs;
    int m_listener = -1;
    bool m_listening = false;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    std::condition_variable m_received;
    bool m_stopping = false;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

}  // namespace testsupport
