#include "netstat/ConnectionList.h"

namespace {

template <typename Endpoints>
size_t HashEndpoints(const Endpoints& e) {
    CIpAddressHash hashAddress;
    size_t hash = hashAddress(e.localAddress);
    hash = hash * 31 + hashAddress(e.remoteAddress);
    return hash ^ (static_cast<size_t>(e.localPort) << 16 | e.remotePort) * 0x9E3779B97F4A7C15ull;
}

template <typename A, typename B>
bool SameEndpoints(const A& a, const B& b) {
    return a.localPort == b.localPort && a.remotePort == b.remotePort && a.localAddress == b.localAddress &&
           a.remoteAddress == b.remoteAddress;
}

}  // namespace

size_t CConnectionList::KeyHash::operator()(const CConnectionKey& key) const { return HashEndpoints(key); }
size_t CConnectionList::KeyHash::operator()(Records::const_iterator it) const { return HashEndpoints(*it); }

bool CConnectionList::KeyEqual::operator()(Records::const_iterator a, Records::const_iterator b) const {
    return SameEndpoints(*a, *b);
}
bool CConnectionList::KeyEqual::operator()(const CConnectionKey& a, Records::const_iterator b) const {
    return SameEndpoints(a, *b);
}

CConnection* CConnectionList::Find(const CConnectionKey& key) {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : const_cast<CConnection*>(&**it);
}

CConnection& CConnectionList::Append(const CConnection& record) {
    m_records.push_back(record);
    auto last = std::prev(m_records.end());
    m_index.insert(last);
    return *last;
}

void CConnectionList::Erase(const CConnection& record) {
    CConnectionKey key{record.localAddress, record.localPort, record.remoteAddress, record.remotePort};
    auto it = m_index.find(key);
    if (it == m_index.end() || &**it != &record) return;
    Records::const_iterator position = *it;
    m_index.erase(it);
    m_records.erase(position);
}
