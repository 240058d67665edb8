// libFuzzer target: the bytes of a DHCP client's lease file read as each
// client's format (networkd, dhclient, dhcpcd). A lease that comes out must
// hold a dotted IPv4 address and times no later than the year 9999.
#include <arpa/inet.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/dhcp/DhcpLeases.h"

namespace {

void Check(const platform::DhcpLease& lease) {
    in_addr address{};
    if (inet_pton(AF_INET, lease.address.c_str(), &address) != 1) std::abort();
    if (!lease.server.empty() && inet_pton(AF_INET, lease.server.c_str(), &address) != 1) std::abort();
    constexpr int64_t kLatest = 253402300799 + 0xffffffffLL;
    if (lease.obtained < 0 || lease.expires < 0 || lease.obtained > kLatest || lease.expires > kLatest) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    platform::DhcpLease lease;
    std::istringstream networkd(bytes);
    if (platform::ReadNetworkdLease(networkd, 1765700000, lease)) Check(lease);
    std::istringstream dhclient(bytes);
    if (platform::ReadDhclientLease(dhclient, "eth0", lease)) Check(lease);
    std::istringstream dhcpcd(bytes);
    if (platform::ReadDhcpcdLease(dhcpcd, 1765700000, lease)) Check(lease);
    return 0;
}
