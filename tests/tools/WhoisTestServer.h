#pragma once
// A whois server for tests in the private namespace: listens on one loopback
// address and port, reads the query line of each connection and answers with
// the chunks its script gives, then closes (or holds the connection open
// until the server goes, to play a server that never ends its answer).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct WhoisScript {
    std::vector<std::string> chunks;  // sent one send() each
    bool holdOpen = false;            // never close: the client's time-out ends it
};

class CWhoisTestServer {
public:
    CWhoisTestServer(const std::string& address, uint16_t port, std::function<WhoisScript(const std::string&)> script)
        : m_script(std::move(script))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &bound.sin_addr);
        m_listening = bind(m_listener, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) == 0 &&
                      listen(m_listener, 16) == 0;
        m_thread = std::thread([this] { Serve(); });
    }
    ~CWhoisTestServer()
    {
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
    std::vector<std::string> Queries()
    {
        std::lock_guard lock(m_mutex);
        return m_queries;
    }

private:
    void Serve()
    {
        for (;;) {
            const int peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) return;
            std::string query;
            char byte = 0;
            while (query.size() < 4096 && recv(peer, &byte, 1, 0) == 1) {
                query += byte;
                if (byte == '\n') break;
            }
            {
                std::lock_guard lock(m_mutex);
                m_queries.push_back(query);
            }
            const WhoisScript script = m_script(query);
            for (const std::string& chunk : script.chunks) {
                send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                // Separate segments, so the client sees separate reads.
                std::this_thread::yield();
            }
            if (script.holdOpen) {
                std::unique_lock lock(m_mutex);
                m_stop.wait(lock, [this] { return m_stopping; });
            }
            close(peer);
        }
    }

    std::function<WhoisScript(const std::string&)> m_script;
    int m_listener = -1;
    bool m_listening = false;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::vector<std::string> m_queries;
    std::thread m_thread;
};

}  // namespace testsupport
