#pragma once
// A resolver for host-cache tests: answers from two small tables, counts and
// records every call, and can hold look-ups until the test lets them go.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/IpAddress.h"
#include "platform/NameLookup.h"

class FakeNameLookup : public platform::INameLookup {
public:
    struct ReverseCall {
        size_t length;
        CIpAddress address;
    };

    bool NameOfAddress(const uint8_t* bytes, size_t length, std::string& name) override {
        std::unique_lock lock(m_mutex);
        CIpAddress address;
        if (length == 16) address = CIpAddress::FromIpv6(bytes);
        else std::memcpy(address.address.data(), bytes, length);
        reverseCalls.push_back({length, address});
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        auto found = names.find(address.ToText());
        if (found == names.end()) return false;
        name = found->second;
        return true;
    }

    bool FirstIpv4OfName(const std::string& name, uint32_t& address) override {
        std::lock_guard lock(m_mutex);
        ++forwardCalls;
        auto found = addresses.find(name);
        if (found == addresses.end()) return false;
        address = CIpAddress::FromText(found->second).Ipv4();
        return true;
    }

    // Look-ups started from now on wait in the fake until Release.
    void Hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // Waits until `count` reverse look-ups have started; false after 10 s.
    bool WaitForReverseCalls(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return reverseCalls.size() >= count; });
    }
    size_t ReverseCallCount() {
        std::lock_guard lock(m_mutex);
        return reverseCalls.size();
    }

    // Set up before the fake is used; read after the look-ups have ended.
    std::map<std::string, std::string> names;      // address text -> host name
    std::map<std::string, std::string> addresses;  // host name -> IPv4 address text
    std::vector<ReverseCall> reverseCalls;
    int forwardCalls = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
};
