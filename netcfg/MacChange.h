#pragma once
// The MAC address change of the Adapters tab, without the dialog: reading
// the typed address, making up a random one, and carrying the change out
// (write the address, then restart the adapter when asked).
//
// The address is written through the program's privileged commands; the
// restart goes through the adapter switch library. A link going down loses
// its routes (the kernel drops every route through it and brings back only
// those of its own addresses), so the routes through the link are read
// before and whatever the kernel dropped is put back as it was.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/privileged/PrivilegedOps.h"
#include "platform/route/RouteTable.h"

class INetworkAdapter;

// What is wrong with a typed address (language texts in MacProblemText).
enum class MacProblem { kNone, kNotSixBytes, kGroupAddress, kAllZero, kNoPermanentAddress };

// Reads the typed address: six hexadecimal pairs with any separator
// ("02-1A-2B-3C-4D-5E", "02:1a:2b:3c:4d:5e"), or the other forms the ARP
// tool reads; blanks around it are ignored. An address a link may not take
// (a group address, all zero) is refused too.
MacProblem ReadMacText(std::string_view text, std::vector<uint8_t>& mac);

// A random locally administered unicast address; no byte is FF.
std::vector<uint8_t> RandomMac(std::mt19937& random);

// The message for a problem (language text).
std::string MacProblemText(MacProblem problem);

struct CMacChangeRequest {
    uint32_t interfaceIndex = 0;
    std::string interfaceName;
    std::vector<uint8_t> address;  // what is written
    bool restart = false;
};

// The routes with a next hop on one link, kept across something that takes
// the link down.
class CLinkRouteKeeper {
public:
    explicit CLinkRouteKeeper(platform::IRouteTable& table) : m_table(table) {}
    // Reads the table and keeps every route through the link; 0 or the errno.
    int Take(uint32_t interfaceIndex);
    // Puts back, exactly as read, every kept route the table no longer
    // holds. A route through a gateway may need another route back first,
    // so this goes round while a round puts one back. The routes that could
    // not be put back, each with the errno of its last try.
    std::vector<std::pair<platform::KernelRoute, int>> Restore();
    const std::vector<platform::KernelRoute>& Kept() const { return m_kept; }

private:
    platform::IRouteTable& m_table;
    std::vector<platform::KernelRoute> m_kept;
};

struct CMacChangeResult : platform::PrivilegedResult {
    // Routes through the link that the restart took and that could not be
    // put back, with why.
    std::vector<std::pair<platform::KernelRoute, int>> lostRoutes;
};

// Writes the address and, when asked, restarts the adapter (down, then up)
// through `adapter`; the restart's result is not looked at, as the new
// address is in place either way. With `routes`, the routes through the
// link are kept before the write (a driver that needs the link down for it
// restarts the link too) and put back after. Returns what the write
// returned and the routes that could not be put back.
using MacWriter = std::function<platform::PrivilegedResult(uint32_t, const std::vector<uint8_t>&)>;
CMacChangeResult ChangeMac(const CMacChangeRequest& request, const MacWriter& write, INetworkAdapter* adapter,
                           CLinkRouteKeeper* routes = nullptr);

// The link commands of the Adapters tab; tests give the page their own.
struct CLinkCommands {
    std::function<platform::PrivilegedResult(uint32_t interfaceIndex, bool up)> setState;
    MacWriter setAddress;
};
// The program's: through its privileged commands (in-process or the helper).
CLinkCommands PrivilegedLinkCommands();
