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

// kNoticeSummary: one line that stands for the notices after it (the
// matches already there when the program started).
enum : uint32_t { kNoticeConnection = 1, kNoticeArp = 2, kNoticeSummary = 3 };

struct CNotice {
    uint32_t type = kNoticeConnection;
    int64_t itemId = -1;  // the connection record's id, or the ARP entry's id
    std::any item;        // the monitor's own copy of its record or entry
    std::string message;
};

class CNotifyQueue : public Quill::CCriticalSection {
public:
    // Queues the notice, or gives the queued notice of the same type and item
    // the new copy of the item (its message stays).
    void Add(CNotice notice);
    // Puts a notice in front of all others.
    void AddFirst(CNotice notice);
    // The 1-based position of the notice of this type and item; 0 when none.
    uint32_t PositionOf(uint32_t type, int64_t itemId);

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
    std::vector<CNotice> m_notices;
    uint32_t m_position = 1;
};
