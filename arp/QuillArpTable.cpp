#include "arp/QuillArpTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/QuillException.h"

namespace {

std::atomic<uint32_t> g_nextEntryId{1};

}  // namespace

bool CArpEntry::SameAs(const platform::Ipv4Neighbour& row) const {
    return address == row.address && interfaceIndex == row.interfaceIndex && type == row.type &&
           hardwareLength == row.hardwareLength &&
           std::memcmp(hardware.data(), row.hardware.data(), hardwareLength) == 0;
}

void CArpEntry::CopyFrom(const platform::Ipv4Neighbour& row) {
    address = row.address;
    interfaceIndex = row.interfaceIndex;
    hardwareLength = row.hardwareLength;
    hardware = row.hardware;
    type = row.type;
}

platform::Ipv4Neighbour CArpEntry::ToRow() const {
    platform::Ipv4Neighbour row;
    row.address = address;
    row.interfaceIndex = interfaceIndex;
    row.hardwareLength = hardwareLength;
    row.hardware = hardware;
    row.type = type;
    return row;
}

CQuillArpTable& CQuillArpTable::GetInstance() {
    static CQuillArpTable instance(platform::CreateNeighbourTable());
    return instance;
}

CQuillArpTable::CQuillArpTable(std::unique_ptr<platform::INeighbourTable> source) : m_source(std::move(source)) {}

void CQuillArpTable::Refresh() {
    ++m_generation;
    if (int error = m_source->Read(m_rows)) throw CQuillException(static_cast<uint32_t>(error));

    uint32_t previousId = 0;
    for (const platform::Ipv4Neighbour& row : m_rows) {
        CArpEntry* entry = FindUnseen(row);
        if (!entry) {
            CArpEntry& added = Append(row, previousId);
            if (listener) listener->OnEntryAdded(added);
            previousId = added.id;
            continue;
        }
        entry->generation = m_generation;
        entry->previousId = previousId;
        if (entry->status == EArpStatus::kRemoved) {
            entry->status = EArpStatus::kNew;
            if (listener) listener->OnEntryChanged(*entry);
        }
        if (!entry->SameAs(row)) {
            entry->CopyFrom(row);
            if (listener) listener->OnEntryChanged(*entry);
        }
        previousId = entry->id;
    }
    MarkRemoved();
}

// The same entry is the one with the row's address not yet seen in this
// snapshot. With the address on several interfaces, the entry of the row's
// own interface is taken first, so that rows coming in another order never
// swap their entries (which would report two changes that did not happen).
CArpEntry* CQuillArpTable::FindUnseen(const platform::Ipv4Neighbour& row) {
    CArpEntry* fallback = nullptr;
    auto [begin, end] = m_byAddress.equal_range(row.address);
    for (auto it = begin; it != end; ++it) {
        CArpEntry& entry = *it->second;
        if (entry.generation == m_generation) continue;
        if (entry.interfaceIndex == row.interfaceIndex) return &entry;
        if (!fallback || entry.id < fallback->id) fallback = &entry;
    }
    return fallback;
}

CArpEntry& CQuillArpTable::Append(const platform::Ipv4Neighbour& row, uint32_t previousId) {
    CArpEntry entry;
    entry.CopyFrom(row);
    entry.id = g_nextEntryId.fetch_add(1);
    entry.generation = m_generation;
    entry.status = EArpStatus::kNew;
    entry.previousId = previousId;
    Quill::CAutoLock lock(m_entryLock);
    m_entries.push_back(std::move(entry));
    auto added = std::prev(m_entries.end());
    m_byAddress.emplace(row.address, added);
    return *added;
}

void CQuillArpTable::MarkRemoved() {
    Quill::CAutoLock lock(m_entryLock);
    for (CArpEntry& entry : m_entries) {
        if (entry.generation == m_generation || entry.status == EArpStatus::kRemoved) continue;
        entry.status = EArpStatus::kRemoved;
        if (listener) listener->OnEntryRemoved(entry);
    }
}

CArpEntry* CQuillArpTable::FindEntry(uint32_t id) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const CArpEntry& entry) { return entry.id == id; });
    return it == m_entries.end() ? nullptr : &*it;
}

void CQuillArpTable::RemoveEntry(uint32_t id) {
    Quill::CAutoLock lock(m_entryLock);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const CArpEntry& entry) { return entry.id == id; });
    if (it == m_entries.end()) return;
    auto [begin, end] = m_byAddress.equal_range(it->address);
    for (auto index = begin; index != end; ++index) {
        if (index->second == it) {
            m_byAddress.erase(index);
            break;
        }
    }
    m_entries.erase(it);
}
