#pragma once
// Protocol and TCP state numbers, with the states' names, shared by the
// connection records and the connection rules of the rule file.
#include <cstdint>
#include <string_view>

enum : uint32_t {
    kStateNone = 0,  // a record marked closed; also "N/A"
    kStateClosed = 1,
    kStateListen = 2,
    kStateSynSent = 3,
    kStateSynReceived = 4,
    kStateEstablished = 5,
    kStateFinWait1 = 6,
    kStateFinWait2 = 7,
    kStateCloseWait = 8,
    kStateClosing = 9,
    kStateLastAck = 10,
    kStateTimeWait = 11,
    kStateDeleteTcb = 12,
};

enum : uint32_t { kProtocolUdp = 1, kProtocolTcp = 2 };

// "ESTABLISHED", "SYN_RCVD" ...; "N/A" for kStateNone and numbers beyond the list.
const char* TcpStateName(uint32_t state);
// The state of a name, any case; kStateNone for a name not in the list.
uint32_t TcpStateByName(std::string_view name);
