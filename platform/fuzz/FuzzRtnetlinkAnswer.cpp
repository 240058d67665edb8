// libFuzzer target: rtnetlink dump answers read by every table that reads
// them: addresses, routes, neighbours, links with their addresses and
// gateways.
#include <cstdlib>

#include "platform/AddressTable.h"
#include "platform/fuzz/FuzzNetlink.h"
#include "platform/link/LinkTable.h"
#include "platform/neighbour/NeighbourTable.h"
#include "platform/route/RouteTable.h"

// Hands each data message of the fuzzed answer to every rtnetlink reader in turn, each into a
// fresh row. Only routes and neighbours have their results checked. The other readers run so that
// any crash or bad memory read they cause ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ForEachAnswerMessage(data, size, [](const nlmsghdr& message) {
        platform::Ipv4AddressRow address;
        (void)platform::Ipv4AddressRowFromMessage(message, address);
        platform::KernelRoute route;
        // A route's prefix length may not exceed the maximum its own MaxPrefixLength gives.
        if (platform::RouteFromMessage(message, route) && route.prefixLength > route.MaxPrefixLength()) std::abort();
        platform::Neighbour neighbour;
        // A neighbour's hardware address length may not exceed kMaxHardwareLength.
        if (platform::NeighbourFromMessage(message, neighbour) && neighbour.hardwareLength > platform::kMaxHardwareLength)
            std::abort();
        platform::LinkRow link;
        (void)platform::LinkFromMessage(message, link);
        platform::LinkAddress linkAddress;
        (void)platform::LinkAddressFromMessage(message, linkAddress);
        std::vector<platform::LinkGateway> gateways;
        (void)platform::GatewaysFromMessage(message, gateways);
    });
    return 0;
}
