// The program's IPrivilegedOps: each command runs here when this process
// holds the capability it needs, else through the running helper of its
// class, else it is refused with EPERM (only EnsureAdminRights starts
// helpers, on the user's command).
#include <linux/capability.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/CancelEvent.h"
#include "platform/privileged/DirectOps.h"
#include "platform/privileged/HelperConnection.h"
#include "platform/arp/ArpRequest.h"
#include "platform/arp/NeighbourSolicitation.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/privileged/PrivilegedProtocol.h"
#include "platform/privileged/ProcessRights.h"

namespace platform {
namespace {

// The capability a class needs in this process; -1 means root itself (the
// resolvers' control commands check the user, not a capability).
int CapabilityOf(PrivilegedClass value) {
    // Each class not named here (closing connections, route, neighbour and link edits) falls to
    // CAP_NET_ADMIN.
    switch (value) {
    case PrivilegedClass::kEndProcesses: return CAP_KILL;
    case PrivilegedClass::kRawIcmp: return CAP_NET_RAW;
    case PrivilegedClass::kFlushResolver: return -1;
    default: return CAP_NET_ADMIN;
    }
}

// For kFlushResolver the answer is whether the effective uid is 0; for any other class it is that
// capability's bit. For example, a process with euid 1000 that holds CAP_NET_ADMIN edits routes
// itself but still sends resolver commands to a helper.
bool HoldsRight(PrivilegedClass value) {
    const int capability = CapabilityOf(value);
    return capability < 0 ? geteuid() == 0 : HasEffectiveCapability(capability);
}

// Keeps one helper slot and one "starting" flag per class, indexed by the enum value, both guarded
// by m_lock. Each command runs directly when the right is held. Otherwise it is checked locally
// where a check exists, then sent through the class's helper, or refused with EPERM when there is
// none.
class CPrivilegedRouter final : public IPrivilegedOps {
public:
    // Ending one's own process needs no helper, since kill() allows it, so this matches
    // EndProcess. The lock is taken only for the helper lookup, which also drops a helper whose
    // pipe broke, so a dead helper reports false.
    bool IsAvailable(PrivilegedClass value, pid_t pid) override {
        if (value == PrivilegedClass::kEndProcesses && IsOwnProcess(pid)) return true;
        if (HoldsRight(value)) return true;
        std::lock_guard<std::mutex> lock(m_lock);
        return HelperOf(value) != nullptr;
    }

    // A running helper makes this succeed at once with an empty result. A second start of the same
    // class while one is under way gets EBUSY. The m_starting flag holds the slot while the lock
    // is released.
    PrivilegedResult StartHelper(PrivilegedClass value, const std::string& helperPath) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (HelperOf(value)) return {};
            if (m_starting[Index(value)]) return {EBUSY, "the helper is being started"};
            m_starting[Index(value)] = true;
        }
        // Not under the lock: the user may take minutes to authenticate while
        // commands of other classes go on.
        PrivilegedResult result;
        // On failure this returns null and leaves the reason in `result`.
        std::shared_ptr<CHelperConnection> helper = CHelperConnection::Start(value, helperPath, result);
        std::lock_guard<std::mutex> lock(m_lock);
        // Cleared whether or not the start worked, so a failed or refused start can be tried
        // again.
        m_starting[Index(value)] = false;
        if (helper) m_helpers[Index(value)] = std::move(helper);
        return result;
    }

    // A row with a nonzero netns goes to the helper unless CAP_SYS_ADMIN is also held, even when
    // this process holds the close right.
    PrivilegedResult CloseConnection(const SocketRow& row) override {
        // Entering another namespace takes CAP_SYS_ADMIN besides the right to close.
        if (HoldsRight(PrivilegedClass::kCloseConnections) && (row.netns == 0 || HasEffectiveCapability(CAP_SYS_ADMIN)))
            return direct::CloseConnection(row);
        // Checked here too, so a listener tuple never even reaches the pipe.
        if (PrivilegedResult check = direct::CheckConnectionTuple(row); !check.Ok()) return check;
        return Call(PrivilegedClass::kCloseConnections, EncodeCloseConnection(row));
    }

    PrivilegedResult EndProcess(pid_t pid) override {
        // Own processes are ended directly even without CAP_KILL, as IsAvailable promises.
        if (HoldsRight(PrivilegedClass::kEndProcesses) || IsOwnProcess(pid)) return direct::EndProcess(pid);
        return Call(PrivilegedClass::kEndProcesses, EncodeEndProcess(pid));
    }

    // The cancel event reaches the direct path as a descriptor, or -1 when there is none. On every
    // refusal below, `outcome` is reset and marked kFailed with the same errno as the returned
    // result, so a caller reading only `outcome` still sees the failure.
    PrivilegedResult SendProbe(const ProbeRequest& request, ProbeOutcome& outcome,
                               const CCancelEvent* cancel) override {
        if (HoldsRight(PrivilegedClass::kRawIcmp)) return direct::SendProbe(request, outcome, cancel ? cancel->Fd() : -1);
        // Checked here too, so a request the helper refuses never reaches the pipe.
        std::string why;
        if (const int error = CheckProbeRequest(request, why)) {
            outcome = {};
            outcome.result = ProbeResult::kFailed;
            outcome.error = error;
            return {error, why};
        }
        // The shared_ptr keeps this helper alive for the whole probe even if its slot is reset
        // meanwhile, and m_lock is not held while waiting.
        const std::shared_ptr<CHelperConnection> helper = Helper(PrivilegedClass::kRawIcmp);
        if (!helper) {
            outcome = {};
            outcome.result = ProbeResult::kFailed;
            // EPERM matches the error NoHelper returns just below.
            outcome.error = EPERM;
            return NoHelper(PrivilegedClass::kRawIcmp);
        }
        return CallProbe(*helper, request, outcome, cancel);
    }

    // Each route command passes its protocol op and its direct function, and EditRoute picks
    // between them.
    PrivilegedResult AddRoute(const KernelRoute& route) override {
        return EditRoute(PrivilegedOp::kRouteAdd, direct::AddRoute, route);
    }
    PrivilegedResult AppendRoute(const KernelRoute& route) override {
        return EditRoute(PrivilegedOp::kRouteAppend, direct::AppendRoute, route);
    }
    PrivilegedResult ReplaceRoute(const KernelRoute& route) override {
        return EditRoute(PrivilegedOp::kRouteReplace, direct::ReplaceRoute, route);
    }
    PrivilegedResult DeleteRoute(const KernelRoute& route) override {
        return EditRoute(PrivilegedOp::kRouteDelete, direct::DeleteRoute, route);
    }

    PrivilegedResult SetNeighbour(const Ipv4Neighbour& entry) override {
        return EditNeighbour(PrivilegedOp::kNeighbourSet, direct::SetNeighbour, entry);
    }
    PrivilegedResult DeleteNeighbour(const Ipv4Neighbour& entry) override {
        return EditNeighbour(PrivilegedOp::kNeighbourDelete, direct::DeleteNeighbour, entry);
    }

    PrivilegedResult SetIpv6Neighbour(const Neighbour& entry) override {
        return EditIpv6Neighbour(PrivilegedOp::kIpv6NeighbourSet, direct::SetIpv6Neighbour, entry, true);
    }
    PrivilegedResult DeleteIpv6Neighbour(const Neighbour& entry) override {
        return EditIpv6Neighbour(PrivilegedOp::kIpv6NeighbourDelete, direct::DeleteIpv6Neighbour, entry, false);
    }

    PrivilegedResult FlushResolver(const ResolverCacheRequest& request) override {
        return RunResolverCommand(PrivilegedOp::kResolverFlush, direct::FlushResolver, request);
    }
    PrivilegedResult ReloadResolver(const ResolverCacheRequest& request) override {
        return RunResolverCommand(PrivilegedOp::kResolverReload, direct::ReloadResolver, request);
    }

    // This tests CAP_NET_RAW itself rather than the class's right, because kEditNeighbours maps to
    // CAP_NET_ADMIN, yet the request still goes to that class's helper.
    PrivilegedResult DetectHardwareAddress(uint32_t interfaceIndex, uint32_t address, uint32_t timeoutMs,
                                           std::array<uint8_t, 6>& mac) override {
        // A packet socket needs CAP_NET_RAW; the class's helper runs as root.
        if (HasEffectiveCapability(CAP_NET_RAW))
            return direct::DetectHardwareAddress(interfaceIndex, address, timeoutMs, mac);
        std::string why;
        // CheckArpRequest returns 0 or an errno with `why` filled in.
        if (const int error = CheckArpRequest(interfaceIndex, address, timeoutMs, why)) return {error, why};
        const std::shared_ptr<CHelperConnection> helper = Helper(PrivilegedClass::kEditNeighbours);
        if (!helper) return NoHelper(PrivilegedClass::kEditNeighbours);
        return CallDetectHardwareAddress(*helper, interfaceIndex, address, timeoutMs, mac);
    }

    PrivilegedResult DetectIpv6HardwareAddress(uint32_t interfaceIndex, const CIpAddress& target, uint32_t timeoutMs,
                                               std::array<uint8_t, 6>& mac) override {
        // A raw ICMPv6 socket needs CAP_NET_RAW; the class's helper runs as root.
        if (HasEffectiveCapability(CAP_NET_RAW))
            return direct::DetectIpv6HardwareAddress(interfaceIndex, target, timeoutMs, mac);
        std::string why;
        if (const int error = CheckNeighbourSolicitation(interfaceIndex, target, timeoutMs, why)) return {error, why};
        const std::shared_ptr<CHelperConnection> helper = Helper(PrivilegedClass::kEditNeighbours);
        if (!helper) return NoHelper(PrivilegedClass::kEditNeighbours);
        return CallDetectIpv6HardwareAddress(*helper, interfaceIndex, target, timeoutMs, mac);
    }

    PrivilegedResult SetLinkState(uint32_t interfaceIndex, bool up) override {
        // Link state has no local check before the helper call, unlike SetLinkAddress below.
        if (HoldsRight(PrivilegedClass::kChangeLinks)) return direct::SetLinkState(interfaceIndex, up);
        return Call(PrivilegedClass::kChangeLinks, EncodeLinkSetState(interfaceIndex, up));
    }

    PrivilegedResult SetLinkAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) override {
        if (HoldsRight(PrivilegedClass::kChangeLinks)) return direct::SetLinkAddress(interfaceIndex, address);
        // Checked here too, so an address the kernel would refuse never reaches the pipe.
        if (PrivilegedResult check = direct::CheckLinkAddress(interfaceIndex, address); !check.Ok()) return check;
        return Call(PrivilegedClass::kChangeLinks, EncodeLinkSetAddress(interfaceIndex, address));
    }

private:
    // The enum value is used as the array index, so every class value must be below
    // kPrivilegedClassCount.
    static int Index(PrivilegedClass value) { return static_cast<int>(value); }

    // The class's helper while it runs (under m_lock); a helper whose pipe
    // broke is dropped.
    CHelperConnection* HelperOf(PrivilegedClass value) {
        // A reference to the slot itself, so the reset below empties the stored pointer and not a
        // copy.
        std::shared_ptr<CHelperConnection>& helper = m_helpers[Index(value)];
        if (helper && !helper->Alive()) helper.reset();
        return helper.get();
    }

    // The class's helper, held for one call outside m_lock: a probe may wait
    // its whole time-out, and neither other classes nor IsAvailable (asked on
    // the window's thread) wait for it.
    std::shared_ptr<CHelperConnection> Helper(PrivilegedClass value) {
        std::lock_guard<std::mutex> lock(m_lock);
        // Called only to drop a dead helper; the slot is then read and returned as a shared copy.
        HelperOf(value);
        return m_helpers[Index(value)];
    }

    static PrivilegedResult NoHelper(PrivilegedClass value) {
        // The class's name from InfoOf makes the message say which helper is missing.
        return {EPERM, "no rights and no helper for " + std::string(InfoOf(value).name)};
    }

    PrivilegedResult Call(PrivilegedClass value, const std::vector<uint8_t>& request) {
        // The helper is taken under the lock, but the call runs outside it.
        const std::shared_ptr<CHelperConnection> helper = Helper(value);
        if (!helper) return NoHelper(value);
        return helper->Call(request);
    }

    // `run` is the direct function and `op` tells the helper which edit to make. CheckRoute runs
    // only on the helper path, because the direct function is given the route unchecked here.
    PrivilegedResult EditRoute(PrivilegedOp op, PrivilegedResult (*run)(const KernelRoute&), const KernelRoute& route) {
        if (HoldsRight(PrivilegedClass::kEditRoutes)) return run(route);
        if (PrivilegedResult check = direct::CheckRoute(route); !check.Ok()) return check;
        return Call(PrivilegedClass::kEditRoutes, EncodeRoute(op, route));
    }

    PrivilegedResult EditNeighbour(PrivilegedOp op, PrivilegedResult (*run)(const Ipv4Neighbour&),
                                   const Ipv4Neighbour& entry) {
        if (HoldsRight(PrivilegedClass::kEditNeighbours)) return run(entry);
        return Call(PrivilegedClass::kEditNeighbours, EncodeNeighbour(op, entry));
    }

    PrivilegedResult EditIpv6Neighbour(PrivilegedOp op, PrivilegedResult (*run)(const Neighbour&),
                                       const Neighbour& entry, bool set) {
        // `set` is true for SetIpv6Neighbour and false for DeleteIpv6Neighbour, so
        // CheckIpv6Neighbour can judge the two differently.
        if (HoldsRight(PrivilegedClass::kEditNeighbours)) return run(entry);
        if (PrivilegedResult check = direct::CheckIpv6Neighbour(entry, set); !check.Ok()) return check;
        return Call(PrivilegedClass::kEditNeighbours, EncodeIpv6Neighbour(op, entry));
    }

    PrivilegedResult RunResolverCommand(PrivilegedOp op, PrivilegedResult (*run)(const ResolverCacheRequest&),
                                        const ResolverCacheRequest& request) {
        // kFlushResolver maps to -1, so only euid 0 runs reload and flush directly.
        if (HoldsRight(PrivilegedClass::kFlushResolver)) return run(request);
        // A path too long for a request frame would end the helper's pipe.
        if (request.unboundConfig.size() > direct::kMaxResolverConfigPath)
            return {ENAMETOOLONG, "the resolver configuration path is too long"};
        // Both flush and reload go through the kFlushResolver helper, told apart by `op`.
        return Call(PrivilegedClass::kFlushResolver, EncodeResolverRequest(op, request));
    }

    std::mutex m_lock;
    std::shared_ptr<CHelperConnection> m_helpers[kPrivilegedClassCount];
    // All false at start; set only for the span of a StartHelper call.
    bool m_starting[kPrivilegedClassCount] = {};
};

// When set, GetPrivilegedOps returns this in place of the router.
IPrivilegedOps* g_replacement = nullptr;

}  // namespace

IPrivilegedOps& GetPrivilegedOps() {
    // Built on the first call as a function-local static.
    static CPrivilegedRouter router;
    return g_replacement ? *g_replacement : router;
}

IPrivilegedOps* SetPrivilegedOps(IPrivilegedOps* ops) {
    // Returns what was in use: the replacement if any, else the router. For example, Set(A)
    // returns the router, and a later Set(nullptr) returns A and brings the router back.
    IPrivilegedOps* previous = g_replacement ? g_replacement : &GetPrivilegedOps();
    g_replacement = ops;
    return previous;
}

}  // namespace platform
