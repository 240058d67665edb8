#pragma once
// A fake link table for the IP Config engine tests.
#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_arp.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/link/LinkTable.h"

struct FakeLinkTable : platform::ILinkTable {
    std::vector<platform::LinkRow> links;
    std::vector<platform::LinkAddress> addresses;
    std::vector<platform::LinkGateway> gateways;
    int error = 0;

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
    link.flags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;
    link.operState = IF_OPER_UP;
    link.hardwareAddress = {0x02, 0x00, 0x5e, 0x10, 0xab, 0x01};
    return link;
}

inline platform::LinkAddress Ipv4Address(uint32_t index, const char* text, uint8_t prefix, const char* broadcast = nullptr) {
    platform::LinkAddress address;
    address.interfaceIndex = index;
    address.prefixLength = prefix;
    inet_pton(AF_INET, text, address.address.data());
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

// DHCP leases by interface index, and the renew/release calls they got.
struct FakeDhcpClients : platform::IDhcpClients {
    std::map<uint32_t, platform::DhcpLease> leases;
    std::vector<std::string> commands;  // "renew eth0", "release eth0"
    int answer = 0;

    platform::DhcpLease LeaseOf(uint32_t index, const std::string&) override {
        const auto found = leases.find(index);
        return found == leases.end() ? platform::DhcpLease{} : found->second;
    }
    int Renew(const platform::DhcpLease&, const std::string& name, std::string&) override {
        commands.push_back("renew " + name);
        return answer;
    }
    int Release(const platform::DhcpLease&, const std::string& name, std::string&) override {
        commands.push_back("release " + name);
        return answer;
    }
};
