/*
 * Helpers that find the file of a network namespace, open it by inode and run work on a new thread
 * that has entered it with setns. OpenNamespace lists the namespaces again on each call and checks
 * the inode of the file it opened. ReadNamespaceSockets and DestroyTcpSocketInNamespace are built
 * on RunInNamespace, which starts a thread with StartInNamespace and joins it.
 */
#include "platform/netns/NamespaceSockets.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sockdiag/SockDiag.h"

namespace platform {

std::string NamespacePath(const NetNamespace& ns, const std::string& procRoot, const std::string& namedFolder) {
    // The named entry wins when both exist: name "blue" with firstPid 42 gives "/run/netns/blue",
    // and firstPid 42 alone gives "/proc/42/ns/net".
    if (!ns.name.empty()) return namedFolder + "/" + ns.name;
    if (ns.firstPid > 0) return procRoot + "/" + std::to_string(ns.firstPid) + "/ns/net";
    return {};
}

int OpenNamespace(uint32_t inode, UniqueFd& fd) {
    for (const NetNamespace& ns : ListNetNamespaces()) {
        if (ns.inode != inode) continue;
        UniqueFd opened(open(NamespacePath(ns).c_str(), O_RDONLY | O_CLOEXEC));
        if (!opened.Valid()) return errno;
        // The process whose link was listed may have gone and its pid been
        // reused between the listing and the opening.
        struct stat info {};
        if (fstat(opened.Get(), &info) != 0) return errno;
        // A mismatched inode gives ENOENT, the same as an inode not listed at all.
        if (info.st_ino != inode) return ENOENT;
        fd = std::move(opened);
        return 0;
    }
    return ENOENT;
}

std::thread StartInNamespace(int namespaceFd, int& result, std::function<int()> body) {
    // The thread ends with the body, so the namespace it entered goes with it.
    return std::thread([namespaceFd, &result, body = std::move(body)] {
        // body runs only once setns has succeeded; otherwise result holds the errno of setns.
        result = setns(namespaceFd, CLONE_NEWNET) == 0 ? body() : errno;
    });
}

int RunInNamespace(int namespaceFd, const std::function<int()>& body) {
    int result = 0;
    StartInNamespace(namespaceFd, result, body).join();
    return result;
}

int ReadNamespaceSockets(const std::string& path, bool withUdp, SocketSnapshot& snapshot) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return errno;
    return RunInNamespace(fd.Get(), [&] {
        CreateSockDiagSocketTable()->Read(withUdp, snapshot);
        return 0;
    });
}

int DestroyTcpSocketInNamespace(const SocketRow& row) {
    // Rows of the own namespace are destroyed on the calling thread, without opening anything.
    if (row.netns == 0) return DestroyTcpSocket(row);
    UniqueFd fd;
    if (int error = OpenNamespace(row.netns, fd)) return error;
    // The namespace is found again by inode on each call, so no descriptor is kept between calls.
    return RunInNamespace(fd.Get(), [&] { return DestroyTcpSocket(row); });
}

}  // namespace platform
