#pragma once
// Records of one protocol in insertion order, with an index on the endpoint
// key (local address and port, remote address and port, network namespace) so that a refresh
// finds each row's record without walking the list. The index is an
// open-addressing table of (hash, list position): one probe usually touches
// one slot and the one record it points to.
//
// Each slot also keeps the pass in which its record was last found and the
// record's place in insertion order, so the records a pass did not see are
// found by one scan of the compact slot array instead of a walk over every
// record. The list also keeps the set of records marked closed, so purging
// looks at those alone.
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_set>
#include <vector>

#include "netstat/Connection.h"

struct CConnectionKey {
    CIpAddress localAddress;
    uint16_t localPort = 0;
    CIpAddress remoteAddress;
    uint16_t remotePort = 0;
    uint32_t netns = 0;  // the network namespace's inode; 0 for the program's own
};

class CConnectionList {
public:
    using Records = std::list<CConnection>;

    CConnection* Find(const CConnectionKey& key);
    // The record of the key, whose Hash is given, or null. A record found is
    // noted as seen in `pass` (see NotSeenIn); its own generation field is
    // the caller's.
    CConnection* Find(const CConnectionKey& key, uint64_t hash, uint32_t pass);
    static uint64_t Hash(const CConnectionKey& key);

    // Hints for a caller about to look up many keys in a row: start loading
    // the slot a key's lookup reads first, or (once that slot is loaded) the
    // record it points to, so that the cache misses of several lookups
    // overlap. Neither changes anything.
    void PrefetchSlot(uint64_t hash) const;
    void PrefetchRecord(uint64_t hash) const;
    // Appends a copy of the record, noted as seen in its generation; its key
    // must not be in the list yet.
    CConnection& Append(const CConnection& record);
    // Destroys the record (which must belong to this list).
    void Erase(const CConnection& record);

    // The records last found or appended in another pass than `pass`, in
    // list order.
    std::vector<CConnection*> NotSeenIn(uint32_t pass) const;

    // Calls `visit` for every record in no particular order. Reaching the
    // records from the compact index lets their loads overlap, where walking
    // the list waits for each node before the next.
    template <typename Visit>
    void ForEachUnordered(Visit&& visit) {
        for (Slot& slot : m_slots)
            if (slot.hash) visit(*slot.record);
    }

    // Records the caller marked closed; a record leaves the set when it is
    // erased. Iteration order is not the list order.
    void NoteClosed(CConnection& record) { m_closed.insert(&record); }
    void ForgetClosed(CConnection& record) { m_closed.erase(&record); }
    const std::unordered_set<CConnection*>& Closed() const { return m_closed; }

    size_t Size() const { return m_records.size(); }
    Records::iterator begin() { return m_records.begin(); }
    Records::iterator end() { return m_records.end(); }
    Records::const_iterator begin() const { return m_records.begin(); }
    Records::const_iterator end() const { return m_records.end(); }

private:
    struct Slot {
        uint64_t hash = 0;  // 0: empty; otherwise the key's hash with the top bit set
        Records::iterator record;
        uint64_t order = 0;     // place of the record in insertion order
        uint32_t seenIn = 0;    // the pass that last found or appended it
    };

    // Slot of the key, or of the empty slot where it would go.
    size_t Probe(const CConnectionKey& key, uint64_t hash) const;
    void Grow();

    Records m_records;
    std::vector<Slot> m_slots;  // size is a power of two, at most three quarters full
    uint64_t m_nextOrder = 0;
    std::unordered_set<CConnection*> m_closed;
};
