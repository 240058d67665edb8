#pragma once
// A socket table whose rows a test sets, for driving the connection table
// without the kernel, and a helper that builds one row from address texts.
#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "platform/SocketTable.h"

namespace netstattest {

inline platform::SocketRow Row(const char* local, uint16_t localPort, const char* remote, uint16_t remotePort,
                               uint8_t state = platform::kTcpEstablished, int32_t pid = 100) {
    platform::SocketRow row{};
    row.ipv6 = std::strchr(local, ':') != nullptr;
    inet_pton(row.ipv6 ? AF_INET6 : AF_INET, local, row.local);
    inet_pton(row.ipv6 ? AF_INET6 : AF_INET, remote, row.remote);
    row.localPort = htons(localPort);
    row.remotePort = htons(remotePort);
    row.state = state;
    row.pid = pid;
    return row;
}

// Returns `rows` per table kind (UDP kinds only when asked for them), or the
// error set in `results`; records every read and every close.
class FakeSocketTable : public platform::ISocketTable {
public:
    bool PidAvailable() const override { return pidAvailable; }
    void Read(bool withUdp, platform::SocketSnapshot& snapshot) override {
        reads.push_back(withUdp);
        for (int kind = 0; kind < platform::kSocketTableKinds; ++kind) {
            const bool udp = kind == platform::kUdp4 || kind == platform::kUdp6;
            const bool skipped = udp && !withUdp;
            snapshot.tables[kind].result = skipped ? 0 : results[kind];
            snapshot.tables[kind].rows.clear();
            if (skipped || results[kind]) continue;
            for (const platform::SocketRow& row : rows[kind])
                if (Selected(row.netns)) snapshot.tables[kind].rows.push_back(row);
        }
    }
    int CloseTcp(const platform::SocketRow& row) override {
        closed.push_back(row);
        return closeResult;
    }
    void SetTrafficWanted(bool wanted) override { trafficWanted = wanted; }
    int SelectNamespaces(const platform::NamespaceSelection& selection) override {
        if (selectResult == 0) selected = selection;
        return selectResult;
    }

    // Rows of namespaces the selection leaves out are not read, as on the kernel.
    bool Selected(uint32_t netns) const {
        return selected.kind == platform::NamespaceSelection::kAll ||
               netns == (selected.kind == platform::NamespaceSelection::kOne ? selected.inode : 0) ||
               (netns == 0 && selected.withOwn);
    }

    std::vector<platform::SocketRow> rows[platform::kSocketTableKinds];
    int results[platform::kSocketTableKinds] = {};
    bool pidAvailable = true;
    std::vector<bool> reads;
    std::vector<platform::SocketRow> closed;
    int closeResult = 0;
    bool trafficWanted = false;
    platform::NamespaceSelection selected;
    int selectResult = 0;
};

}  // namespace netstattest
