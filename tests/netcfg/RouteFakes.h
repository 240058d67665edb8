#pragma once
// Fakes of the kernel's routing and address tables for the route engine and page tests.
#include <arpa/inet.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/AddressTable.h"
#include "platform/route/RouteTable.h"

namespace {

uint32_t A(const char* text) { return inet_addr(text); }

bool Same(const platform::Ipv4Route& a, const platform::Ipv4Route& b) {
    return a.destination == b.destination && a.prefixLength == b.prefixLength && a.gateway == b.gateway &&
           a.interfaceIndex == b.interfaceIndex && a.metric == b.metric;
}

// A routing table in memory with the kernel's add, replace and delete rules.
class FakeRouteTable : public platform::IRouteTable {
public:
    explicit FakeRouteTable(std::vector<platform::Ipv4Route>* routes) : m_routes(routes) {}
    int Read(std::vector<platform::Ipv4Route>& routes) override {
        routes = *m_routes;
        return 0;
    }
    int Add(const platform::Ipv4Route& route) override {
        for (const auto& existing : *m_routes)
            if (Same(existing, route)) return EEXIST;
        m_routes->push_back(route);
        return 0;
    }
    int Replace(const platform::Ipv4Route& route) override {
        if (route.gateway == A("10.9.9.9")) return ENETUNREACH;  // a gateway no link reaches
        return Add(route);
    }
    int Delete(const platform::Ipv4Route& route) override {
        for (auto it = m_routes->begin(); it != m_routes->end(); ++it) {
            if (it->destination == route.destination && it->prefixLength == route.prefixLength &&
                (!route.gateway || it->gateway == route.gateway) && (!route.metric || it->metric == route.metric)) {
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

private:
    std::vector<platform::Ipv4Route>* m_routes;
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

platform::Ipv4Route Route(const char* destination, uint8_t prefix, const char* gateway, uint32_t metric) {
    platform::Ipv4Route route;
    route.destination = A(destination);
    route.prefixLength = prefix;
    route.gateway = A(gateway);
    route.interfaceIndex = 2;
    route.metric = metric;
    return route;
}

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
