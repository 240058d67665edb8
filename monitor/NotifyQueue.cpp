/*
 * Keeps the popup's notices in a vector behind the queue's own critical section. Each method takes
 * that lock, so the vector and the 1-based position always change together. Adding a notice never
 * moves the position; callers move it with SetPosition, and Current holds the position within the
 * count.
 */
#include "monitor/NotifyQueue.h"

#include <algorithm>

void CNotifyQueue::Add(CNotice notice) {
    Quill::CAutoLock lock(*this);
    // A notice matches only on both type and item id, so a connection record and an ARP entry with
    // the same id stay separate notices.
    auto same = std::find_if(m_notices.begin(), m_notices.end(), [&](const CNotice& queued) {
        return queued.type == notice.type && queued.itemId == notice.itemId;
    });
    if (same == m_notices.end()) {
        m_notices.push_back(std::move(notice));
        return;
    }
    // Only the item is replaced, so the queued notice keeps its message and its place.
    same->item = std::move(notice.item);
}

uint32_t CNotifyQueue::PositionOf(uint32_t type, int64_t itemId) {
    Quill::CAutoLock lock(*this);
    for (size_t i = 0; i < m_notices.size(); ++i)
        if (m_notices[i].type == type && m_notices[i].itemId == itemId) return uint32_t(i + 1);
    return 0;
}

void CNotifyQueue::AddFirst(CNotice notice) {
    Quill::CAutoLock lock(*this);
    // m_position is left as it was. At position 1 the new notice becomes current, and every queued
    // notice moves one place back.
    m_notices.insert(m_notices.begin(), std::move(notice));
}

void CNotifyQueue::Clear() {
    Quill::CAutoLock lock(*this);
    m_notices.clear();
    m_position = 1;
}

size_t CNotifyQueue::Count() {
    Quill::CAutoLock lock(*this);
    return m_notices.size();
}

uint32_t CNotifyQueue::Position() {
    Quill::CAutoLock lock(*this);
    return m_position;
}

void CNotifyQueue::SetPosition(int64_t position) {
    Quill::CAutoLock lock(*this);
    // With an empty queue the last position is 1. With 3 notices, asking for 7 gives 3, and asking
    // for 0 or a negative number gives 1.
    const int64_t last = std::max<int64_t>(1, static_cast<int64_t>(m_notices.size()));
    m_position = static_cast<uint32_t>(std::clamp<int64_t>(position, 1, last));
}

std::string CNotifyQueue::CounterText() {
    Quill::CAutoLock lock(*this);
    return std::to_string(m_position) + "/" + std::to_string(std::max<size_t>(1, m_notices.size()));
}

std::optional<CNotice> CNotifyQueue::Current() {
    Quill::CAutoLock lock(*this);
    if (m_notices.empty()) return std::nullopt;
    // The position is 1-based, hence the -1; min keeps the index inside the vector.
    return m_notices[std::min<size_t>(m_position, m_notices.size()) - 1];
}
