#pragma once
// Fakes of the kernel's routing and address tables for the route engine and page tests.
#include <arpa/inet.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/AddressTable.h"
#include "platform/route/RouteTable.h"
#include "platform/route/RuleTable.h"

namespace {

uint32_t A(const char* text) { return inet_addr(text); }

bool Same(const platform::KernelRoute& a, const platform::KernelRoute& b) { return platform::SameRoute(a, b); }

// A routing table in memory with the kernel's rules: a route's key is its
// destination, prefix, TOS and metric; add refuses a taken key, append adds
// beside it, replace takes the place of the first route of the key, delete
// takes exactly the route named. A route through `refusedGateway` is refused
// by add, append and replace; a delete of `undeletable` fails.
class FakeRouteTable : public platform::IRouteTable {
public:
    explicit FakeRouteTable(std::vector<platform::KernelRoute>* routes) : m_routes(routes) {}
    int Read(std::vector<platform::KernelRoute>& routes) override {
        routes = *m_routes;
        return 0;
    }
    int Add(const platform::KernelRoute& route) override {
        if (Refused(route)) return ENETUNREACH;
        for (const auto& existing : *m_routes)
            if (platform::SameRouteKey(existing, route)) return EEXIST;
        m_routes->push_back(route);
        return 0;
    }
    int Append(const platform::KernelRoute& route) override {
        if (Refused(route)) return ENETUNREACH;
        for (const auto& existing : *m_routes)
            if (Same(existing, route)) return EEXIST;
        m_routes->push_back(route);
        return 0;
    }
    int Replace(const platform::KernelRoute& route) override {
        if (Refused(route)) return ENETUNREACH;
        for (auto& existing : *m_routes)
            if (platform::SameRouteKey(existing, route)) {
                existing = route;
                return 0;
            }
        m_routes->push_back(route);
        return 0;
    }
    int Delete(const platform::KernelRoute& route) override {
        if (undeletable && Same(*undeletable, route)) return EBUSY;
        for (auto it = m_routes->begin(); it != m_routes->end(); ++it) {
            if (Same(*it, route)) {
                m_routes->erase(it);
                return 0;
            }
        }
        return ESRCH;
    }
    int BestInterface(uint32_t, uint32_t& index) override {
        index = 2;
        return 0;
    }
    std::optional<platform::KernelRoute> undeletable;

private:
    bool Refused(const platform::KernelRoute& route) const {
        for (const auto& hop : route.nextHops)
            if (hop.gateway.IsIpv4() && hop.gateway.Ipv4Value() == A("10.9.9.9")) return true;
        return false;
    }
    std::vector<platform::KernelRoute>* m_routes;
};

class FakeAddresses : public platform::IIpv4AddressTable {
public:
    int Read(std::vector<platform::Ipv4AddressRow>& rows) override {
        platform::Ipv4AddressRow lan;
        lan.address = A("192.168.1.10");
        lan.mask = A("255.255.255.0");
        lan.interfaceIndex = 2;
        rows = {lan};
        return 0;
    }
};

// A route through `gateway` ("0.0.0.0": on the link) on link 2.
platform::KernelRoute Route(const char* destination, uint8_t prefix, const char* gateway, uint32_t metric) {
    platform::KernelRoute route;
    route.destination = A(destination);
    route.prefixLength = prefix;
    platform::RouteNextHop hop;
    if (A(gateway) != 0) hop.gateway = platform::RouteAddress::Ipv4(A(gateway));
    hop.interfaceIndex = 2;
    route.nextHops = {hop};
    route.scope = A(gateway) ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
    route.metric = metric;
    return route;
}

// An IPv6 route of `table` through `gateway` ("": on the link) on link 2.
[[maybe_unused]] platform::KernelRoute Route6(const char* destination, uint8_t prefix, const char* gateway, uint32_t metric,
                             uint32_t table = RT_TABLE_MAIN) {
    platform::KernelRoute route;
    route.family = AF_INET6;
    route.table = table;
    inet_pton(AF_INET6, destination, route.destination6.data());
    route.prefixLength = prefix;
    platform::RouteNextHop hop;
    if (*gateway) {
        uint8_t bytes[16];
        inet_pton(AF_INET6, gateway, bytes);
        hop.gateway = platform::RouteAddress::Ipv6(bytes);
    }
    hop.interfaceIndex = 2;
    route.nextHops = {hop};
    route.metric = metric;
    return route;
}

// Policy rules that are what the test says.
class FakeRules : public platform::IRoutingRuleTable {
public:
    int Read(std::vector<platform::RoutingRule>& rules) override {
        rules = this->rules;
        return error;
    }
    std::vector<platform::RoutingRule> rules;
    int error = 0;
};

// A route watcher that sees a change only when the test calls Fire.
class IdleRouteMonitor : public platform::IRouteChangeMonitor {
public:
    void Fire() {
        std::lock_guard lock(m_mutex);
        ++m_changes;
        m_wake.notify_all();
    }
    int Open() override { return 0; }
    int WaitForChange() override {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_cancelled || m_changes > 0; });
        if (m_cancelled) return ECANCELED;
        --m_changes;
        return 0;
    }
    void Cancel() override {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_changes = 0;
    bool m_cancelled = false;
};

}  // namespace
