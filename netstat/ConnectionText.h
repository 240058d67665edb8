#pragma once
// What a row of the connections list shows of a record, shared by the page
// (its rows, Copy and Save Report) and the `netstat` verb of
// `larkspur report`, so the two can never tell a record apart.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netstat/Connection.h"

class CQuillConnectTable;

// The list's own columns, in their logical order (the traffic and namespace
// columns follow them).
enum ConnectColumn {
    kConnectColProtocol,
    kConnectColLocalAddress,
    kConnectColLocalPort,
    kConnectColRemoteAddress,
    kConnectColRemotePort,
    kConnectColState,
    kConnectColProcess,
    kConnectColCountry,
    kConnectColPid,
    kConnectColHostName,
    kConnectColFirstSeen,
    kConnectColumnCount
};

// The texts a row needs besides its record.
struct CConnectionTextFormat {
    std::string notAvailable;     // the remote end of a listening socket or of a record without a state
    std::string timestampFormat;  // strftime form of the first-seen column
    bool pidAvailable = true;     // whether the table gives owners (PidText)
};

// Makes the cells of records. Port names and the last first-seen time are
// kept: a busy table repeats the same ports, and every record one pass adds
// has the same time. The table's port setting ("Convert Port") is read as
// the texts are first made, so a new one is made when it or the format changes.
class CConnectionRowTexts {
public:
    CConnectionRowTexts(const CQuillConnectTable& table, CConnectionTextFormat format);

    // The cells of `record` in ConnectColumn order.
    std::vector<std::string> Row(const CConnection& record);
    // The state cell alone: a closed record shows the state it was last seen in.
    static const char* StateText(const CConnection& record);

private:
    const std::string& PortText(uint16_t port, bool tcp);
    const std::string& FirstSeenText(uint32_t seconds);

    const CQuillConnectTable& m_table;
    CConnectionTextFormat m_format;
    std::unordered_map<uint32_t, std::string> m_ports;  // (port << 1 | tcp) -> text
    std::pair<uint32_t, std::string> m_lastTime{0, {}};
    bool m_hasLastTime = false;
};
