#pragma once
// What this process may do by itself, and facts about another process that
// decide whether it may be ended.
#include <sys/types.h>

namespace platform {

// True when the capability (CAP_NET_ADMIN, CAP_KILL ...) is in this process's
// effective set; root without a user namespace holds them all.
bool HasEffectiveCapability(int capability);
// The same for CAP_NET_ADMIN, the right to change network configuration.
bool HasNetworkAdminCapability();
// The same for CAP_SYS_ADMIN, which entering another network namespace needs.
bool HasSystemAdminCapability();

// True when the process exists and its real user is this process's effective
// user (kill() lets a user end such a process without rights).
bool IsOwnProcess(pid_t pid);

enum class ProcessKind { kGone, kOrdinary, kNamespaceInit };
// kNamespaceInit for pid 1 of any pid namespace (its innermost pid is 1):
// ending it ends every process of that namespace.
ProcessKind ClassifyProcess(pid_t pid);

}  // namespace platform
