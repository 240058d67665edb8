#pragma once
// The notices of the popup window: one per connection record or ARP entry,
// in arrival order, with the position the user pages to. A notice for an item
// already queued replaces that notice's copy of the item and keeps its message.
// The popup window drives this queue and draws its current notice.
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CriticalSection.h"
#include "netstat/Connection.h"

enum : uint32_t { kNoticeConnection = 1, kNoticeArp = 2 };

struct CNotice {
    uint32_t type = kNoticeConnection;
    int64_t itemId = -1;      // the record id, or the ARP entry's id
    CConnection connection;   // kNoticeConnection
    std::any arpEntry;        // kNoticeArp: the ARP engine's copy of its entry
    std::string message;
};

class CNotifyQueue : public Quill::CCriticalSection {
public:
    void ShowConnectionNotice(const CConnection& record, const std::string& message);
    void ShowArpNotice(int64_t entryId, std::any entry, const std::string& message);

    // The window was closed: every notice goes, the position returns to 1.
    void Clear();

    size_t Count();
    uint32_t Position();                 // 1-based; 1 while empty
    // Moves to `position`, kept within 1 ... count.
    void SetPosition(int64_t position);
    // "%d/%d": position and count ("1/1" before the first notice arrives).
    std::string CounterText();
    // A copy of the notice at the position; none while the queue is empty.
    std::optional<CNotice> Current();

private:
    void Add(CNotice notice);

    std::vector<CNotice> m_notices;
    uint32_t m_position = 1;
};

// The text of a connection notice, one item per line: the process name (when
// process ids are available), "local : port", for records other than
// listeners "remote : port" and the country when known, an empty line, and
// then an empty line and the message when there is one.
std::string ConnectionNoticeText(const CConnection& record, const std::string& message, bool pidAvailable);
