#pragma once
// The kernel's policy routing rules (`ip rule`) of both families, read-only:
// they decide which routing table a packet is looked up in.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/route/RouteTable.h"

struct nlmsghdr;

namespace platform {

// What a rule does when it matches (the kernel's FR_ACT_* numbers).
enum RuleAction : uint8_t {
    kRuleLookup = 1,
    kRuleGoto = 2,
    kRuleNop = 3,
    kRuleBlackhole = 6,
    kRuleUnreachable = 7,
    kRuleProhibit = 8,
};

struct RoutingRule {
    uint8_t family = AF_INET;
    uint32_t priority = 0;
    RouteAddress source;           // unset: from all
    uint8_t sourceLength = 0;
    RouteAddress destination;      // unset: to all
    uint8_t destinationLength = 0;
    uint8_t tos = 0;
    std::string inputInterface;    // iif; empty: any
    std::string outputInterface;   // oif; empty: any
    uint32_t fwmark = 0;
    uint32_t fwmask = 0;           // 0: no mask given
    bool hasFwmark = false;
    bool invert = false;           // "not": the rule applies when the selector does not match
    bool l3mdev = false;           // the table of the packet's VRF
    uint8_t action = kRuleLookup;  // a RuleAction
    uint32_t table = 0;            // of a lookup
    uint32_t gotoPriority = 0;     // of a goto
    int32_t suppressPrefixLength = -1;  // -1: none
};

// The rule of one RTM_NEWRULE message; false for one of another family or
// type, or too short.
bool RuleFromMessage(const nlmsghdr& message, RoutingRule& rule);

class IRoutingRuleTable {
public:
    virtual ~IRoutingRuleTable() = default;
    // Every rule of both families, IPv4 first, each by priority; 0 or the errno.
    virtual int Read(std::vector<RoutingRule>& rules) = 0;
};

std::unique_ptr<IRoutingRuleTable> CreateRoutingRuleTable();

}  // namespace platform
