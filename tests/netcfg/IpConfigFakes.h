/*
 * Fake platform link tables and DHCP objects that the IP Config tests fill in directly.
 * FakeLinkTable hands out copies of its three vectors, or its error code instead. The builder
 * helpers turn text addresses into rows with inet_pton. FakeDhcpClients records each renew and
 * release as a string and hands its armed FakeLeaseWatch to one WatchLease call, wrapped in a
 * forwarding watch. The code under test then owns the wrapper, while the test keeps the shared
 * watch and can release Wait with Written or see that Cancel was called.
 */
#pragma once
// A fake link table for the IP Config engine tests.
#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_arp.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "platform/link/LinkTable.h"

struct FakeLinkTable : platform::ILinkTable {
    std::vector<platform::LinkRow> links;
    std::vector<platform::LinkAddress> addresses;
    std::vector<platform::LinkGateway> gateways;
    // When nonzero, every Read returns it without touching `out`, so a refresh fails as a whole.
    int error = 0;

    // The comma expression copies the vector into `out`, then yields 0 for success.
    int ReadLinks(std::vector<platform::LinkRow>& out) override { return error ? error : (out = links, 0); }
    int ReadAddresses(std::vector<platform::LinkAddress>& out) override { return error ? error : (out = addresses, 0); }
    int ReadGateways(std::vector<platform::LinkGateway>& out) override { return error ? error : (out = gateways, 0); }
};

inline platform::LinkRow EthernetLink(uint32_t index, const std::string& name) {
    platform::LinkRow link;
    link.index = index;
    link.name = name;
    link.hardwareType = ARPHRD_ETHER;
    link.mtu = 1500;
    // Flags and operState together describe a link that is up and has carrier.
    link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
    link.operState = IF_OPER_UP;
    link.hardwareAddress = {0x02, 0x00, 0x5e, 0x10, 0xab, 0x01};
    return link;
}

inline platform::LinkAddress Ipv4Address(uint32_t index, const char* text, uint8_t prefix, const char* broadcast = nullptr) {
    platform::LinkAddress address;
    address.interfaceIndex = index;
    address.prefixLength = prefix;
    // inet_pton writes the four bytes at the start of the address buffer in network order; its
    // result is not checked, so the helper expects well-formed text.
    inet_pton(AF_INET, text, address.address.data());
    // The broadcast is written through its address in network order and stays default when none is
    // given.
    if (broadcast) inet_pton(AF_INET, broadcast, &address.broadcast);
    return address;
}

inline platform::LinkAddress Ipv6Address(uint32_t index, const char* text, uint8_t prefix) {
    platform::LinkAddress address;
    address.interfaceIndex = index;
    address.ipv6 = true;
    address.prefixLength = prefix;
    inet_pton(AF_INET6, text, address.address.data());
    return address;
}

inline platform::LinkGateway Gateway(uint32_t index, const char* text) {
    platform::LinkGateway gateway;
    gateway.interfaceIndex = index;
    gateway.ipv6 = std::strchr(text, ':') != nullptr;
    inet_pton(gateway.ipv6 ? AF_INET6 : AF_INET, text, gateway.address.data());
    return gateway;
}

#include "platform/dhcp/DhcpLeases.h"

// A lease watch the test lets go: Wait blocks until Written or Cancel.
struct FakeLeaseWatch : platform::ILeaseWatch {
    std::mutex mutex;
    std::condition_variable wake;
    bool written = false;
    bool cancelled = false;
    bool waiting = false;

    // The time-out is ignored; Wait marks itself waiting and wakes AwaitWaiting before blocking,
    // then returns ECANCELED if Cancel came, even if Written came too, and 0 otherwise.
    int Wait(int) override {
        std::unique_lock lock(mutex);
        waiting = true;
        wake.notify_all();
        wake.wait(lock, [this] { return written || cancelled; });
        return cancelled ? ECANCELED : 0;
    }
    void Cancel() override {
        std::lock_guard lock(mutex);
        cancelled = true;
        wake.notify_all();
    }
    void Written() {
        std::lock_guard lock(mutex);
        written = true;
        wake.notify_all();
    }
    // Lets the test go on only once a worker sits inside Wait, so a lease change or a page reset
    // afterwards happens while the watch blocks.
    void AwaitWaiting() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return waiting; });
    }
};

// DHCP leases by interface index, and the renew/release calls they got.
struct FakeDhcpClients : platform::IDhcpClients {
    std::map<uint32_t, platform::DhcpLease> leases;
    std::vector<std::string> commands;  // "renew eth0", "release eth0"; "renew-new eth0" without a lease
    int answer = 0;
    bool managing = false;                       // the client runs on after a release
    std::shared_ptr<FakeLeaseWatch> watch;       // handed to the next renew, then forgotten

    // Every client kind, index and name gets the same answer.
    bool Manages(platform::DhcpClientKind, uint32_t, const std::string&) override { return managing; }
    std::unique_ptr<platform::ILeaseWatch> WatchLease(platform::DhcpClientKind, uint32_t, const std::string&) override {
        // With no watch armed, the caller gets no watch.
        if (!watch) return nullptr;
        // The page owns what it is given; the test keeps its end through a forwarding watch.
        struct Forward : platform::ILeaseWatch {
            std::shared_ptr<FakeLeaseWatch> to;
            int Wait(int timeoutMs) override { return to->Wait(timeoutMs); }
            void Cancel() override { to->Cancel(); }
        };
        auto forward = std::make_unique<Forward>();
        // Moving empties `watch`, so only the next WatchLease call gets it; the test steers it
        // through its own shared_ptr copy.
        forward->to = std::move(watch);
        return forward;
    }

    platform::DhcpLease LeaseOf(uint32_t index, const std::string&) override {
        const auto found = leases.find(index);
        // An unknown index yields a default lease, whose empty address Renew records as
        // "renew-new".
        return found == leases.end() ? platform::DhcpLease{} : found->second;
    }
    int Renew(const platform::DhcpLease& lease, const std::string& name, std::string&) override {
        // The prefix shows whether the renew had an existing lease; `answer` is the result code of
        // both Renew and Release.
        commands.push_back((lease.address.empty() ? "renew-new " : "renew ") + name);
        return answer;
    }
    int Release(const platform::DhcpLease&, const std::string& name, std::string&) override {
        commands.push_back("release " + name);
        return answer;
    }
};
