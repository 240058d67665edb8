#pragma once
// Fakes for the HTTP checker's request: a transport that answers from a
// script the test sets (and can hold an exchange until the test releases it
// or the worker cancels it), a host look-up from a table, and an observer
// that lets a test wait for answers with a deadline (CHttpAnswerCounter).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/HttpAnswerCounter.h"
#include "tools/HttpChecker.h"

struct FakeHttpNet {
    std::mutex mutex;
    std::condition_variable changed;
    // Answer per host; hosts without one answer "HTTP/1.1 200 OK".
    std::map<std::string, std::function<CHttpOutcome()>> answers;
    std::map<std::string, platform::CHostAddress> hosts;
    std::vector<CHttpExchange> exchanges;
    int lookups = 0;
    bool hold = false;     // exchanges wait until released or cancelled
    int held = 0;          // exchanges waiting now

    static CHttpOutcome Status(const std::string& line) {
        CHttpOutcome outcome;
        outcome.kind = CHttpOutcome::Kind::StatusLine;
        outcome.received = line + "\r\n";
        outcome.elapsedMs = 7;
        return outcome;
    }
    static CHttpOutcome Of(CHttpOutcome::Kind kind) {
        CHttpOutcome outcome;
        outcome.kind = kind;
        return outcome;
    }
    void AddHost(const std::string& name, const std::string& ipv4) {
        platform::CHostAddress address;
        const CIpAddress ip = CIpAddress::FromText(ipv4);
        std::memcpy(address.bytes.data(), ip.address.data(), 16);
        address.ipv6 = ip.IsIpv6();
        hosts[name] = address;
    }
    void Release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    bool WaitHeld(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return held >= count; });
    }
};

class FakeHttpTransport : public IHttpTransport {
public:
    explicit FakeHttpTransport(FakeHttpNet& net) : m_net(net) {}
    CHttpOutcome Exchange(const CHttpExchange& exchange, const std::atomic<bool>& cancel) override {
        std::function<CHttpOutcome()> answer;
        {
            std::unique_lock lock(m_net.mutex);
            m_net.exchanges.push_back(exchange);
            ++m_net.held;
            m_net.changed.notify_all();
            while (m_net.hold && !cancel) m_net.changed.wait_for(lock, std::chrono::milliseconds(20));
            --m_net.held;
            if (cancel) return FakeHttpNet::Of(CHttpOutcome::Kind::Cancelled);
            const auto it = m_net.answers.find(exchange.target.host);
            if (it != m_net.answers.end()) answer = it->second;
        }
        return answer ? answer() : FakeHttpNet::Status("HTTP/1.1 200 OK");
    }

private:
    FakeHttpNet& m_net;
};

class FakeHostLookup : public platform::IHostAddressLookup {
public:
    explicit FakeHostLookup(FakeHttpNet& net) : m_net(net) {}
    bool FirstAddressOfName(const std::string& name, platform::CHostAddress& address) override {
        std::lock_guard lock(m_net.mutex);
        ++m_net.lookups;
        const auto it = m_net.hosts.find(name);
        if (it == m_net.hosts.end()) return false;
        address = it->second;
        return true;
    }

private:
    FakeHttpNet& m_net;
};

inline CHttpChecker::RequestFactory FakeRequests(FakeHttpNet& net) {
    return [&net] {
        return std::make_unique<CHttpRequest>(std::make_unique<FakeHttpTransport>(net),
                                              std::make_unique<FakeHostLookup>(net));
    };
}

using AnswerCounter = CHttpAnswerCounter;
