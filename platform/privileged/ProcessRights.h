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
// True when the descriptor tables of every user's processes can be read
// (CAP_SYS_PTRACE and CAP_DAC_READ_SEARCH): without it, sockets of other
// users show no owning process.
bool CanReadEveryProcess();

// True when the process exists and its real user is this process's effective
// user (kill() lets a user end such a process without rights).
bool IsOwnProcess(pid_t pid);

// The process (thread group) a pid or the id of any of its threads names;
// 0 when there is none. kill() on a thread's id ends its whole process, so
// every check is made on this one.
pid_t ThreadGroupOf(pid_t id);

// A pidfd of the process `pid` (a thread group leader), -1 with errno set
// when it is gone. A signal sent through it reaches that process or none,
// even when the pid has been given to another process since.
int OpenProcessHandle(pid_t pid);
// 0, or -1 with errno set (ESRCH once the process has ended).
int SignalProcessHandle(int handle, int signal);

enum class ProcessKind { kGone, kOrdinary, kNamespaceInit };
// kNamespaceInit for pid 1 of any pid namespace (its innermost pid is 1):
// ending it ends every process of that namespace.
ProcessKind ClassifyProcess(pid_t pid);

}  // namespace platform
