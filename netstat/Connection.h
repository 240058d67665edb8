#pragma once
// One connection record of the connection table.
#include <cstdint>
#include <string>

#include "core/ConnectionNumbers.h"
#include "platform/IpAddress.h"

enum : uint32_t { kStatusNormal = 0, kStatusNew = 1, kStatusClosed = 2 };

// CConnection::flags
enum : uint8_t {
    kFlagHidden = 0x01,         // hidden by a rule
    kFlagMessageShown = 0x02,   // a rule's message was shown for it
    kFlagProgramRun = 0x04,     // a rule's program was run for it
    kFlagShown = 0x08,          // the view shows it
};

// What a TCP connection sent and received, while the table reads it
// (CQuillConnectTable::SetTrafficWanted).
struct CConnectionTraffic {
    uint64_t bytesSent = 0;       // acknowledged by the peer
    uint64_t bytesReceived = 0;
    uint64_t sendRate = 0;        // bytes per second between the last two passes
    uint64_t receiveRate = 0;
    uint32_t rttMicroseconds = 0;
    uint32_t retransmissions = 0;
    bool known = false;           // the last pass read the counters
};

// Owned by the table, which creates and destroys it; the view and the rules
// fill the process, name and country fields and the flags and colours.
struct CConnection {
    int32_t id = -1;             // serial number; -1 on a candidate
    uint32_t firstSeen = 0;      // seconds since 1970 (low 32 bits) of the pass that added it
    CIpAddress localAddress;
    uint16_t localPort = 0;      // network order
    CIpAddress remoteAddress;    // the zero IPv4 address for UDP
    uint16_t remotePort = 0;     // network order; 0 for UDP
    uint32_t netns = 0;          // inode of the network namespace; 0 for the program's own
    uint32_t state = kStateNone;
    uint32_t lastState = kStateNone;  // the state the record had when it was marked closed
    uint32_t protocol = kProtocolTcp;
    uint32_t status = kStatusNormal;
    int32_t pid = -1;
    int32_t parentPid = -1;
    std::string processName;
    std::string processPath;
    std::string hostName;
    std::string countryName;
    std::string countryCode;
    // The record of the row just before this one in the pass that added it
    // (or the re-apply walk that showed it again); null for the first row.
    CConnection* predecessor = nullptr;
    uint32_t generation = 0;     // the table's pass counter when last seen
    int32_t hold = 0;            // remaining highlight time, milliseconds
    uint8_t flags = 0;
    bool selected = false;
    bool textColorOn = false;
    bool backColorOn = false;
    bool bold = false;
    uint32_t textColor = 0;      // red in the lowest byte, then green, then blue
    uint32_t backColor = 0;
    CConnectionTraffic traffic;

    bool IsTcp() const { return protocol == kProtocolTcp; }
};
