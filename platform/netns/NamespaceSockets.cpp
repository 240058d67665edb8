#include "platform/netns/NamespaceSockets.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace platform {

std::string NamespacePath(const NetNamespace& ns, const std::string& procRoot, const std::string& namedFolder) {
    if (!ns.name.empty()) return namedFolder + "/" + ns.name;
    if (ns.firstPid > 0) return procRoot + "/" + std::to_string(ns.firstPid) + "/ns/net";
    return {};
}

int ReadNamespaceSockets(const std::string& path, bool withUdp, SocketSnapshot& snapshot) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = 0;
    // The thread ends with the read, so the namespace it entered goes with it.
    std::thread reader([&] {
        if (setns(fd, CLONE_NEWNET) != 0) {
            result = errno;
            return;
        }
        CreateSockDiagSocketTable()->Read(withUdp, snapshot);
    });
    reader.join();
    close(fd);
    return result;
}

}  // namespace platform
