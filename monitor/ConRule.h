#pragma once
// A connection rule: optional conditions on a record and the actions taken
// when every condition that is on holds.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/IpAddress.h"

// Action bits (shared with ARP rules for 0x01, 0x08, 0x10, 0x20, 0x40).
enum : uint32_t {
    kActionHide = 0x01,
    kActionClose = 0x02,
    kActionTerminate = 0x04,
    kActionSound = 0x08,
    kActionSelect = 0x10,
    kActionRunProgram = 0x20,
    kActionMessage = 0x40,
};

struct CConRule {
    bool localAddressOn = false;
    CIpAddress localAddress;
    bool localPortOn = false;
    uint16_t localPort = 0;       // network order
    bool remoteAddressOn = false; // TCP records only
    CIpAddress remoteAddress;
    bool remotePortOn = false;    // TCP records only
    uint16_t remotePort = 0;      // network order
    bool protocolOn = false;
    uint32_t protocol = 0;        // 2 TCP, 1 UDP, 0 any
    bool stateOn = false;
    uint32_t state = 0;           // 0 matches records that have closed
    bool countryOn = false;
    std::string country;          // compared exactly
    bool processOn = false;
    std::string process;          // part of the process name, any case
    bool hostNameOn = false;      // TCP records only
    std::string hostName;         // part of the host name, any case
    std::string command;
    std::string commandParameters;
    bool commandWindow = true;
    std::string message;
    bool textColorOn = false;
    uint32_t textColor = 0x000000;   // red in the lowest byte
    bool backColorOn = false;
    uint32_t backColor = 0xFFFFFF;
    bool bold = false;
    uint32_t actions = 0;
    std::string name;
    bool enabled = false;

    bool operator==(const CConRule&) const = default;
};

// The connection table's side of the rule file: the table owns its rules.
class IConRuleSet {
public:
    virtual ~IConRuleSet() = default;
    virtual void AddConRule(std::unique_ptr<CConRule> rule) = 0;
    // Copies of the rules, in their order.
    virtual std::vector<CConRule> GetConRules() = 0;
};
