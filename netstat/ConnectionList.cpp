/*
 * Indexes the table's connection records by their endpoints and network namespace, using an
 * open-addressing hash table with linear probing. Every slot keeps the full hash, an iterator to
 * the record in m_records, an insertion number and the last pass that found the record. A hash of
 * 0 marks an empty slot. The slot count is a power of two, and Append keeps it above four thirds
 * of the record count, so a probe always reaches an empty slot. A refresh pass looks each row up
 * with Find(key, hash, pass), which stamps the slot; NotSeenIn then returns the records that pass
 * missed, in the order they were added.
 */
#include "netstat/ConnectionList.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The xor-shifts and the multiply move the high bits into the low bits, which are the only ones
// the slot mask uses.
uint64_t Mix(uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    return value;
}

uint64_t HashAddress(const CIpAddress& address) {
    uint64_t low = 0, high = 0;
    if (address.IsIpv6()) {
        std::memcpy(&low, address.address.data(), 8);
        std::memcpy(&high, address.address.data() + 8, 8);
        high ^= 0x9E3779B97F4A7C15ull;
    } else {
        // Only the first four bytes are hashed for IPv4, so an IPv4 and an IPv6 address that begin
        // alike differ only through `high`.
        std::memcpy(&low, address.address.data(), 4);  // the other bytes are not compared
    }
    return Mix(low * 0xc4ceb9fe1a85ec53ull ^ high);
}

template <typename Endpoints>
uint64_t HashEndpoints(const Endpoints& e) {
    uint64_t hash = HashAddress(e.localAddress) * 31 + HashAddress(e.remoteAddress);
    // The namespace fills bits 32 to 63, the local port bits 16 to 31 and the remote port bits 0
    // to 15, so no two of them overlap before the mix.
    hash = Mix(hash ^ (static_cast<uint64_t>(e.netns) << 32 | static_cast<uint64_t>(e.localPort) << 16 | e.remotePort));
    // Setting the top bit keeps a real hash from ever being 0, the empty-slot mark.
    return hash | 1ull << 63;
}

template <typename A, typename B>
bool SameEndpoints(const A& a, const B& b) {
    return a.localPort == b.localPort && a.remotePort == b.remotePort && a.netns == b.netns &&
           a.localAddress == b.localAddress && a.remoteAddress == b.remoteAddress;
}

}  // namespace

size_t CConnectionList::Probe(const CConnectionKey& key, uint64_t hash) const {
    const size_t mask = m_slots.size() - 1;
    // Linear probing stops at the first empty slot or at a slot with the same hash and equal
    // endpoints; the caller tells the two apart by the slot's hash.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.hash == 0 || (slot.hash == hash && SameEndpoints(*slot.record, key))) return i;
    }
}

CConnection* CConnectionList::Find(const CConnectionKey& key) {
    if (m_slots.empty()) return nullptr;
    const Slot& slot = m_slots[Probe(key, HashEndpoints(key))];
    return slot.hash ? &*slot.record : nullptr;
}

// The caller passes the hash from Hash(key); any other value misses records that are present.
CConnection* CConnectionList::Find(const CConnectionKey& key, uint64_t hash, uint32_t pass) {
    if (m_slots.empty()) return nullptr;
    Slot& slot = m_slots[Probe(key, hash)];
    if (!slot.hash) return nullptr;
    // Stamping the pass here is what keeps the record out of NotSeenIn(pass).
    slot.seenIn = pass;
    return &*slot.record;
}

uint64_t CConnectionList::Hash(const CConnectionKey& key) { return HashEndpoints(key); }

void CConnectionList::PrefetchSlot(uint64_t hash) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
}

void CConnectionList::PrefetchRecord(uint64_t hash) const {
    if (m_slots.empty()) return;
    const Slot& slot = m_slots[hash & (m_slots.size() - 1)];
    if (!slot.hash) return;
    // The endpoints span the first two cache lines of a record; a refresh
    // also stamps its generation.
    const char* record = reinterpret_cast<const char*>(&*slot.record);
    __builtin_prefetch(record);
    __builtin_prefetch(record + 64);
    // The second argument 1 asks for write access, since the refresh then stores the record's
    // generation.
    __builtin_prefetch(&slot.record->generation, 1);
}

std::vector<CConnection*> CConnectionList::NotSeenIn(uint32_t pass) const {
    std::vector<std::pair<uint64_t, CConnection*>> unseen;
    for (const Slot& slot : m_slots)
        if (slot.hash && slot.seenIn != pass) unseen.emplace_back(slot.order, &*slot.record);
    std::sort(unseen.begin(), unseen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CConnection*> records;
    records.reserve(unseen.size());
    for (const auto& entry : unseen) records.push_back(entry.second);
    return records;
}

CConnection& CConnectionList::Append(const CConnection& record) {
    // With 64 slots, adding a 49th record gives 49 * 4 = 196 > 192 and doubles the table to 128;
    // an empty table (0 slots) grows to 64 on its first Append.
    if ((m_records.size() + 1) * 4 > m_slots.size() * 3) Grow();
    m_records.push_back(record);
    auto last = std::prev(m_records.end());
    const uint64_t hash = HashEndpoints(record);
    CConnectionKey key{record.localAddress, record.localPort, record.remoteAddress, record.remotePort, record.netns};
    m_slots[Probe(key, hash)] = Slot{hash, last, m_nextOrder++, record.generation};
    return *last;
}

void CConnectionList::Erase(const CConnection& record) {
    if (m_slots.empty()) return;
    CConnectionKey key{record.localAddress, record.localPort, record.remoteAddress, record.remotePort, record.netns};
    size_t hole = Probe(key, HashEndpoints(record));
    // The endpoints may lead to another record with equal endpoints, or to nothing; in that case
    // nothing is erased.
    if (m_slots[hole].hash == 0 || &*m_slots[hole].record != &record) return;
    m_closed.erase(const_cast<CConnection*>(&record));
    m_records.erase(m_slots[hole].record);
    // Backward-shift deletion: move later members of the probe run into the
    // hole when their home slot allows it, so lookups never need tombstones.
    const size_t mask = m_slots.size() - 1;
    for (size_t next = (hole + 1) & mask; m_slots[next].hash; next = (next + 1) & mask) {
        const size_t home = m_slots[next].hash & mask;
        // An entry whose home slot lies cyclically in (hole, next] must stay, because moving it
        // back to the hole would put it before its home where a probe never looks. With mask 63,
        // hole 62 and next 1, an entry whose home is 63 stays and one whose home is 5 moves.
        const bool homeBetween = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (homeBetween) continue;
        m_slots[hole] = m_slots[next];
        hole = next;
    }
    m_slots[hole] = Slot{};
}

void CConnectionList::Grow() {
    // Entries are placed again by their stored hashes and are not compared, since keys in the
    // table are already distinct; the order and seenIn values are kept.
    std::vector<Slot> old(m_slots.size() ? m_slots.size() * 2 : 64);
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.hash) continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].hash) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}
