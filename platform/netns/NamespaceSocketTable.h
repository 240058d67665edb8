#pragma once
// A socket table over network namespaces: the process's own (read by the
// ordinary table, with its fallback), one other namespace (with or without
// the own one), or every namespace the process can see at each read. Rows carry the inode of the
// namespace they come from (0 for the own one).
//
// Each other namespace is dumped by a thread of its own that enters it with
// setns, all of them at once; the caller's thread never changes namespace.
// The namespaces are held open by descriptor from the selection on, so a
// path reused by another namespace meanwhile is never read. Owners are
// looked up once for all the rows with one owner map: socket inodes are
// unique on the machine, and a process may hold a socket of a namespace it
// is not in.
#include <map>
#include <memory>

#include "platform/SocketTable.h"
#include "platform/privileged/UniqueFd.h"
#include "platform/proc/SocketOwnerMap.h"
#include "platform/sockdiag/SockDiag.h"

namespace platform {

class NamespaceSocketTable final : public ISocketTable {
public:
    explicit NamespaceSocketTable(std::unique_ptr<ISocketTable> own);

    bool PidAvailable() const override { return m_own->PidAvailable(); }
    void Read(bool withUdp, SocketSnapshot& snapshot) override;
    // In the namespace the row names, here or through the helper.
    int CloseTcp(const SocketRow& row) override;
    void SetTrafficWanted(bool wanted) override;
    // kOne: ENOENT when no namespace has that inode, the errno of opening
    // it otherwise. The own namespace's inode selects kOwn.
    int SelectNamespaces(const NamespaceSelection& selection) override;

private:
    struct Other {
        UniqueFd fd;
        SockDiagRowReader reader;
        SocketSnapshot rows;
        int error = 0;
    };
    // Opens the namespaces that appeared since the last read, lets go of those gone.
    void UpdateOthers();
    Other& AddOther(uint32_t inode, UniqueFd fd);

    std::unique_ptr<ISocketTable> m_own;
    SockDiagRowReader m_ownReader;  // the own rows while others are read too
    SocketOwnerMap m_owners;
    NamespaceSelection m_selection;
    uint32_t m_ownInode = 0;
    std::map<uint32_t, std::unique_ptr<Other>> m_others;  // by inode
    bool m_trafficWanted = false;
};

}  // namespace platform
