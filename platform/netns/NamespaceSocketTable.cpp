/*
 * Reads socket tables across network namespaces. With the own selection, Read only forwards to the
 * wrapped table. Otherwise m_others holds one Other per namespace inode, with its open descriptor,
 * its own reader, its rows and the error of entering it. Read starts one thread per Other, reads
 * the own namespace on the calling thread in the meantime, joins them all, then merges the rows
 * and looks up owners once for the whole snapshot. AddOther gives each new reader the stored
 * traffic setting, so readers added later match earlier ones.
 */
#include "platform/netns/NamespaceSocketTable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <thread>
#include <vector>

#include "platform/netns/NamespaceSockets.h"
#include "platform/netns/NetNamespaces.h"
#include "platform/privileged/PrivilegedOps.h"

namespace platform {
namespace {

bool IsUdp(int kind) { return kind == kUdp4 || kind == kUdp6; }

// Reads every wanted table of `reader` into `rows`, tagging them with the namespace.
int ReadTables(SocketRowReader& reader, bool withUdp, uint32_t inode, SocketSnapshot& rows) {
    // Every kind is reset, skipped ones included, so a UDP table never keeps old rows when withUdp
    // is off; a skipped table reports 0 with no rows.
    for (int kind = 0; kind < kSocketTableKinds; ++kind) {
        auto& table = rows.tables[kind];
        table.rows.clear();
        table.result = 0;
        if (IsUdp(kind) && !withUdp) continue;
        table.result = reader.ReadRows(static_cast<SocketTableKind>(kind), table.rows);
        for (SocketRow& row : table.rows) row.netns = inode;
    }
    // Failures are kept in each table's result; a failure to enter the namespace is reported
    // through StartInNamespace.
    return 0;
}

void Append(const SocketSnapshot& from, SocketSnapshot& to) {
    // Only rows are copied; Read decides whose results the tables report.
    for (int kind = 0; kind < kSocketTableKinds; ++kind)
        to.tables[kind].rows.insert(to.tables[kind].rows.end(), from.tables[kind].rows.begin(),
                                    from.tables[kind].rows.end());
}

}  // namespace

NamespaceSocketTable::NamespaceSocketTable(std::unique_ptr<ISocketTable> own) : m_own(std::move(own)) {
    struct stat info {};
    // If stat fails, m_ownInode stays 0 and a kOne selection of the own inode is opened as another
    // namespace.
    if (stat("/proc/self/ns/net", &info) == 0) m_ownInode = static_cast<uint32_t>(info.st_ino);
}

void NamespaceSocketTable::SetTrafficWanted(bool wanted) {
    m_trafficWanted = wanted;
    m_own->SetTrafficWanted(wanted);
    m_ownReader.SetTrafficWanted(wanted);
    for (auto& [inode, other] : m_others) other->reader.SetTrafficWanted(wanted);
}

NamespaceSocketTable::Other& NamespaceSocketTable::AddOther(uint32_t inode, UniqueFd fd) {
    auto other = std::make_unique<Other>();
    other->fd = std::move(fd);
    other->reader.SetTrafficWanted(m_trafficWanted);
    // Assigning into the map replaces any Other already held for that inode.
    return *(m_others[inode] = std::move(other));
}

int NamespaceSocketTable::SelectNamespaces(const NamespaceSelection& selection) {
    NamespaceSelection wanted = selection;
    if (wanted.kind == NamespaceSelection::kOne && wanted.inode == m_ownInode) wanted = {};
    if (wanted.kind == NamespaceSelection::kOne) {
        UniqueFd fd;
        // The namespace is opened before m_others is cleared, so a failed open keeps the previous
        // selection and its descriptors.
        if (int error = OpenNamespace(wanted.inode, fd)) return error;
        m_others.clear();
        AddOther(wanted.inode, std::move(fd));
    } else {
        // kAll starts with no others and fills them at the next Read through UpdateOthers.
        m_others.clear();
    }
    m_selection = wanted;
    return 0;
}

void NamespaceSocketTable::UpdateOthers() {
    std::set<uint32_t> present;
    for (const NetNamespace& ns : ListNetNamespaces()) {
        const auto inode = static_cast<uint32_t>(ns.inode);
        if (ns.own || inode == m_ownInode) continue;
        present.insert(inode);
        // Namespaces already held keep their descriptor and reader; only new ones are opened.
        if (m_others.count(inode)) continue;
        UniqueFd fd(open(NamespacePath(ns).c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        // One we may not open, or whose process went (and its pid was taken) meanwhile, is left out.
        if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || info.st_ino != ns.inode) continue;
        AddOther(inode, std::move(fd));
    }
    // Namespaces missing from this listing are dropped, which closes their descriptors.
    std::erase_if(m_others, [&](const auto& entry) { return !present.count(entry.first); });
}

void NamespaceSocketTable::Read(bool withUdp, SocketSnapshot& snapshot) {
    if (m_selection.kind == NamespaceSelection::kOwn) {
        m_own->Read(withUdp, snapshot);
        return;
    }
    // kOne reuses the descriptor opened at selection, so the same namespace is read even if its
    // path was reused since.
    if (m_selection.kind == NamespaceSelection::kAll) UpdateOthers();
    std::vector<std::thread> readers;
    readers.reserve(m_others.size());
    for (auto& [inode, other] : m_others) {
        Other& entry = *other;
        // Each thread writes only its own Other. Those objects are held by unique_ptr and m_others
        // does not change until every thread is joined, so the captured reference stays valid.
        readers.push_back(StartInNamespace(entry.fd.Get(), entry.error, [&entry, withUdp, inode = inode] {
            return ReadTables(entry.reader, withUdp, inode, entry.rows);
        }));
    }
    // The own tables are read meanwhile, on this thread, in its own namespace.
    const bool withOwn = m_selection.kind == NamespaceSelection::kAll || m_selection.withOwn;
    if (withOwn) {
        ReadTables(m_ownReader, withUdp, 0, snapshot);
    } else {
        for (auto& table : snapshot.tables) {
            table.rows.clear();
            table.result = 0;
        }
    }
    // Joined before any Other is read, since the threads write their rows and errors.
    for (std::thread& reader : readers) reader.join();
    for (auto& [inode, other] : m_others) {
        if (!withOwn) {
            // The one namespace read: its failures are the tables' own.
            for (int kind = 0; kind < kSocketTableKinds; ++kind)
                snapshot.tables[kind].result = other->error ? other->error : other->rows.tables[kind].result;
        }
        // A namespace that could not be entered adds no rows; with the own tables read, their
        // results stay as they were.
        if (other->error == 0) Append(other->rows, snapshot);
    }
    m_owners.Resolve(snapshot);
}

int NamespaceSocketTable::CloseTcp(const SocketRow& row) { return GetPrivilegedOps().CloseConnection(row).error; }

}  // namespace platform
