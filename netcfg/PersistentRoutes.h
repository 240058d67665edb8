#pragma once
// The persistent routes: the routes `larkspur --restore-routes` puts back at
// start-up. Linux keeps no such list, so the program keeps one of its own in
// the data folder, one route per line, each line the route's value name:
//
//   destination,mask,next hop,metric[,kind]   e.g. 10.0.0.0,255.0.0.0,192.168.1.1,1
//                                                  10.9.0.0,255.255.0.0,0.0.0.0,5,blackhole
//
// A name is split at its first three commas; the rest is the metric (a
// decimal number up to 4294967295, 0 included) and, only for a route that
// sends nothing, its kind: blackhole, unreachable, prohibit or throw. A
// plain unicast route has no fifth field, so older versions read every line
// they can restore. Names form a set (a name stored twice is kept once).
// IPv6 routes follow in a section of their own, after a line "[IPv6]", one
// per line as
//
//   destination/prefix,next hop,interface,metric[,kind]   e.g. fd00:10::/64,fe80::1,eth0,1024
//                                                              fd00:11::/64,::,,1024,blackhole
//
// with "::" for a route on the link and the interface empty where the
// gateway alone says the link. Older versions skip that section's lines as
// damaged ones and read the IPv4 lines before it as they always did.
// Lines that are not a route name are skipped, reported once per read in the
// diagnostic log, and kept in the file as they are: the file loses a line
// only when the user removes that route.
// Every change re-reads the file and writes it back atomically; a file that
// exists but cannot be read is never written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/route/RouteTable.h"  // the kernel's route kinds

struct CPersistentRoute {
    uint8_t family = AF_INET;
    // IPv4 routes.
    uint32_t destination = 0;  // network order
    uint32_t mask = 0;
    uint32_t nextHop = 0;
    // IPv6 routes.
    platform::RouteAddress destination6;
    uint8_t prefixLength = 0;
    platform::RouteAddress nextHop6;  // unset: on the link
    std::string interfaceName;        // empty: the gateway's link
    uint32_t metric = 1;
    uint8_t kind = RTN_UNICAST;  // the kernel's route type: RTN_UNICAST, RTN_BLACKHOLE ...

    static CPersistentRoute Ipv4(uint32_t destination, uint32_t mask, uint32_t nextHop, uint32_t metric,
                                 uint8_t kind = RTN_UNICAST) {
        CPersistentRoute route;
        route.destination = destination;
        route.mask = mask;
        route.nextHop = nextHop;
        route.metric = metric;
        route.kind = kind;
        return route;
    }

    // The line of the route in its family's section: "destination,mask,next
    // hop,metric" or "destination/prefix,next hop,interface,metric", and
    // ",kind" unless it is unicast.
    std::string ValueName() const;
    // The IPv4 route a value name describes, or nothing when the line is not one.
    static std::optional<CPersistentRoute> FromValueName(const std::string& name);
    // The same for a line of the IPv6 section.
    static std::optional<CPersistentRoute> FromIpv6ValueName(const std::string& name);
    // A line of the section `family` (AF_INET before "[IPv6]", AF_INET6 after).
    static std::optional<CPersistentRoute> FromLine(const std::string& line, uint8_t family);
};

// The line that starts the IPv6 section.
inline constexpr const char* kPersistentIpv6Section = "[IPv6]";

class CPersistentRoutes {
public:
    // `path` is the file; the program uses DefaultPath().
    explicit CPersistentRoutes(std::string path);
    // "PersistentRoutes" in the data folder.
    static std::string DefaultPath();
    const std::string& Path() const { return m_path; }

    // The value names in file order. 0 (also for a missing file) or the errno
    // of a file that exists but cannot be read.
    int ReadNames(std::vector<std::string>& names) const;
    // Every line as it is in the file (damaged ones and section lines too),
    // for the restore.
    int ReadLines(std::vector<std::string>& lines) const;
    // The routes of the file in order (garbage lines skipped and logged).
    int ReadRoutes(std::vector<CPersistentRoute>& routes) const;
    // Adds the route's value name unless it is there; 0 or the errno.
    int Store(const CPersistentRoute& route);
    // Removes every value with the route's family, destination, mask or
    // prefix, next hop, interface and kind, whatever its metric; 0 or the errno.
    int Remove(const CPersistentRoute& route);

private:
    int WriteLines(const std::vector<std::string>& lines) const;

    std::string m_path;
};

// The word of a kind in the file ("blackhole"); empty for unicast and for
// kinds the file cannot bring back.
std::string PersistentKindWord(uint8_t kind);
