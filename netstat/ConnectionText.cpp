/*
 * Produces the text cells of a connection row. Port texts are cached per port and protocol, and
 * the formatted first-seen time is cached for the latest second, so repeated ports and the time
 * shared by one pass are each formatted once.
 */
#include "netstat/ConnectionText.h"

#include <ctime>

#include "netstat/ConnectionFields.h"
#include "netstat/QuillConnectTable.h"

CConnectionRowTexts::CConnectionRowTexts(const CQuillConnectTable& table, CConnectionTextFormat format)
    : m_table(table), m_format(std::move(format)) {}

const char* CConnectionRowTexts::StateText(const CConnection& record) {
    return CQuillConnectTable::GetStateName(ShownState(record));
}

const std::string& CConnectionRowTexts::PortText(uint16_t port, bool tcp) {
    // Port and protocol are packed into one key: TCP port 80 gives 80<<1|1 = 161 and UDP port 80
    // gives 160, so each protocol keeps its own text.
    const uint32_t key = uint32_t(port) << 1 | (tcp ? 1u : 0u);
    auto found = m_ports.find(key);
    if (found == m_ports.end()) found = m_ports.emplace(key, m_table.GetPortText(port, tcp)).first;
    return found->second;
}

const std::string& CConnectionRowTexts::FirstSeenText(uint32_t seconds) {
    // Only one time is remembered, so a different second replaces it and times that alternate are
    // formatted again on each call.
    if (m_hasLastTime && m_lastTime.first == seconds) return m_lastTime.second;
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char text[128] = "";
    std::strftime(text, sizeof text, m_format.timestampFormat.c_str(), &local);
    m_lastTime = {seconds, text};
    m_hasLastTime = true;
    return m_lastTime.second;
}

std::vector<std::string> CConnectionRowTexts::Row(const CConnection& record) {
    const bool tcp = record.IsTcp();
    const uint32_t state = ShownState(record);
    // A record without a state is shown like a listener, with no remote address or port.
    const bool noRemote = state == kStateListen || state == kStateNone;
    const std::string& na = m_format.notAvailable;
    return {tcp ? "TCP" : "UDP",
            record.localAddress.ToText(),
            PortText(record.localPort, tcp),
            noRemote ? na : record.remoteAddress.ToText(),
            noRemote ? na : PortText(record.remotePort, tcp),
            CQuillConnectTable::GetStateName(state),
            record.processName,
            record.countryName,
            PidText(record, m_format.pidAvailable),
            record.hostName,
            FirstSeenText(record.firstSeen)};
}
