#pragma once
// Records of one protocol in insertion order, with an index on the endpoint
// key (local address and port, remote address and port) so that a refresh
// finds each row's record without walking the list.
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_set>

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
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const CConnectionKey& key) const;
        size_t operator()(Records::const_iterator it) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(Records::const_iterator a, Records::const_iterator b) const;
        bool operator()(const CConnectionKey& a, Records::const_iterator b) const;
        bool operator()(Records::const_iterator a, const CConnectionKey& b) const { return (*this)(b, a); }
    };

    Records m_records;
    std::unordered_set<Records::const_iterator, KeyHash, KeyEqual> m_index;
};
