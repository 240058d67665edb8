#pragma once
// Network namespaces with listening processes for the namespace tests: two
// named ones (`ip netns add`), each with a process that listens on a port of
// its own and holds one established loopback connection to itself, and one
// unnamed namespace of a process started with `unshare --net` that listens
// only. Every process is a child of the test, stopped by its pid.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct NamespaceListener {
    std::string name;      // empty for the unnamed namespace
    uint32_t inode = 0;    // of the namespace
    pid_t pid = -1;        // the listening process
    uint16_t port = 0;     // its listener's port (host order)
    bool connected = false;  // holds an established connection to that port
};

class NamespaceListeners {
public:
    // Names start with `prefix`; ports are `firstPort`, +1, +2.
    NamespaceListeners(const std::string& prefix, uint16_t firstPort);
    ~NamespaceListeners();
    NamespaceListeners(const NamespaceListeners&) = delete;
    NamespaceListeners& operator=(const NamespaceListeners&) = delete;

    // True once every process listens (and is connected); false at the deadline.
    bool WaitReady();
    const std::vector<NamespaceListener>& Members() const { return m_members; }

private:
    std::vector<NamespaceListener> m_members;
};

}  // namespace testsupport
