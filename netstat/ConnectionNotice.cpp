/*
 * Builds the popup notice for a connection record, and the multi-line text that notice shows.
 */
#include "netstat/ConnectionNotice.h"

#include "monitor/RuleText.h"

CNotice ConnectionNotice(const CConnection& record, const std::string& message) {
    CConnection copy = record;
    copy.predecessor = nullptr;  // the copy outlives the table's records
    CNotice notice;
    notice.type = kNoticeConnection;
    notice.itemId = record.id;
    notice.item = std::move(copy);
    notice.message = message;
    return notice;
}

std::string ConnectionNoticeText(const CConnection& record, const std::string& message, bool pidAvailable) {
    std::string text;
    auto line = [&](const std::string& content) { text += content + "\n"; };
    // Without process ids the process line is left out entirely, not shown empty.
    if (pidAvailable) line(record.processName);
    line(record.localAddress.ToText() + " : " + PortToText(record.localPort));
    if (record.state != kStateListen) {
        line(record.remoteAddress.ToText() + " : " + PortToText(record.remotePort));
        if (!record.countryName.empty()) line(record.countryName);
    }
    // With a message, the text ends "...\n\n\nmessage", so two blank lines separate the record
    // from the message; without one it ends in a single blank line.
    line("");
    if (!message.empty()) text += "\n" + message;
    return text;
}
