#pragma once
// Records of one protocol in insertion order, with an index on the endpoint
// key (local address and port, remote address and port) so that a refresh
// finds each row's record without walking the list. The index is an
// open-addressing table of (hash, list position): one probe usually touches
// one slot and the one record it points to.
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "netstat/Connection.h"

struct CConnectionKey {
    CIpAddress localAddress;
    uint16_t localPort = 0;
    CIpAddress remoteAddress;
    uint16_t remotePort = 0;
};

class CConnectionList {
public:
    using Records = std::list<CConnection>;

    CConnection* Find(const CConnectionKey& key);
    // Appends a copy of the record; its key must not be in the list yet.
    CConnection& Append(const CConnection& record);
    // Destroys the record (which must belong to this list).
    void Erase(const CConnection& record);

    size_t Size() const { return m_records.size(); }
    Records::iterator begin() { return m_records.begin(); }
    Records::iterator end() { return m_records.end(); }
    Records::const_iterator begin() const { return m_records.begin(); }
    Records::const_iterator end() const { return m_records.end(); }

private:
    struct Slot {
        uint64_t hash = 0;  // 0: empty; otherwise the key's hash with the top bit set
        Records::iterator record;
    };

    // Slot of the key, or of the empty slot where it would go.
    size_t Probe(const CConnectionKey& key, uint64_t hash) const;
    void Grow();

    Records m_records;
    std::vector<Slot> m_slots;  // size is a power of two, at most three quarters full
};
