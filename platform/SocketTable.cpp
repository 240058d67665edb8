#include "platform/SocketTable.h"

#include <netinet/tcp.h>

#include <cerrno>

#include "platform/SocketRowReader.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/proc/ProcNetRows.h"
#include "platform/proc/SocketOwnerMap.h"
#include "platform/sockdiag/SockDiag.h"

namespace platform {
namespace {
// A half-open connection request; the C library's headers do not name it.
constexpr unsigned kKernelNewSynReceived = 12;
}  // namespace

uint8_t TcpTableStateFromKernel(unsigned kernelState) {
    switch (kernelState) {
    case TCP_ESTABLISHED: return kTcpEstablished;
    case TCP_SYN_SENT: return kTcpSynSent;
    case TCP_SYN_RECV: return kTcpSynReceived;
    case TCP_FIN_WAIT1: return kTcpFinWait1;
    case TCP_FIN_WAIT2: return kTcpFinWait2;
    case TCP_TIME_WAIT: return kTcpTimeWait;
    case TCP_CLOSE: return kTcpClosed;
    case TCP_CLOSE_WAIT: return kTcpCloseWait;
    case TCP_LAST_ACK: return kTcpLastAck;
    case TCP_LISTEN: return kTcpListen;
    case TCP_CLOSING: return kTcpClosing;
    case kKernelNewSynReceived: return kTcpSynReceived;  // a half-open request
    default: return 0;
    }
}

bool IsUnsupportedTableError(int error) {
    return error == ENOENT || error == EOPNOTSUPP || error == EPROTONOSUPPORT || error == EAFNOSUPPORT;
}

namespace {

// Rows from a primary reader (with a fallback per table kind that the primary
// cannot read at all), owners from the /proc fd links, resets via sock_diag.
class OwnedSocketTable final : public ISocketTable {
public:
    OwnedSocketTable(std::unique_ptr<SocketRowReader> primary, std::unique_ptr<SocketRowReader> fallback)
        : m_primary(std::move(primary)), m_fallback(std::move(fallback)) {}

    bool PidAvailable() const override { return m_owners.Available(); }

    void Read(bool withUdp, SocketSnapshot& snapshot) override {
        for (int kind = 0; kind < kSocketTableKinds; ++kind) {
            auto& table = snapshot.tables[kind];
            if (!withUdp && (kind == kUdp4 || kind == kUdp6)) {
                table.result = 0;
                table.rows.clear();
                continue;
            }
            table.result = ReadTable(static_cast<SocketTableKind>(kind), table.rows);
            TrimSpare(table.rows);
        }
        m_owners.Resolve(snapshot);
    }

    void SetTrafficWanted(bool wanted) override {
        m_primary->SetTrafficWanted(wanted);
        if (m_fallback) m_fallback->SetTrafficWanted(wanted);
    }

    // Here when this process holds the right, else through the helper.
    int CloseTcp(const SocketRow& row) override { return GetPrivilegedOps().CloseConnection(row).error; }

private:
    // The rows are kept for the next read; after growing by doubling they may
    // hold twice the room they need, which is given back here.
    static void TrimSpare(std::vector<SocketRow>& rows) {
        const size_t wanted = rows.size() + rows.size() / 8 + 64;
        if (rows.capacity() <= wanted + rows.size() / 8) return;
        std::vector<SocketRow> trimmed;
        trimmed.reserve(wanted);
        trimmed.assign(rows.begin(), rows.end());
        rows.swap(trimmed);
    }

    int ReadTable(SocketTableKind kind, std::vector<SocketRow>& rows) {
        if (!m_useFallback[kind]) {
            int error = m_primary->ReadRows(kind, rows);
            if (!error || !m_fallback || !IsUnsupportedTableError(error)) return error;
            m_useFallback[kind] = true;
        }
        return m_fallback->ReadRows(kind, rows);
    }

    std::unique_ptr<SocketRowReader> m_primary;
    std::unique_ptr<SocketRowReader> m_fallback;
    bool m_useFallback[kSocketTableKinds] = {};
    SocketOwnerMap m_owners;
};

}  // namespace

std::unique_ptr<ISocketTable> CreateSocketTable(std::unique_ptr<SocketRowReader> primary,
                                                std::unique_ptr<SocketRowReader> fallback) {
    return std::make_unique<OwnedSocketTable>(std::move(primary), std::move(fallback));
}

std::unique_ptr<ISocketTable> CreateSocketTable() {
    return CreateSocketTable(std::make_unique<SockDiagRowReader>(), std::make_unique<ProcNetRowReader>());
}

std::unique_ptr<ISocketTable> CreateSockDiagSocketTable() {
    return CreateSocketTable(std::make_unique<SockDiagRowReader>(), nullptr);
}

std::unique_ptr<ISocketTable> CreateProcNetSocketTable() {
    return CreateSocketTable(std::make_unique<ProcNetRowReader>(), nullptr);
}

}  // namespace platform
