/*
 * Answers what this process may do through the capget system call, and learns facts about other
 * processes from fields of /proc/<pid>/status, where an unreadable file counts as a process that
 * is gone. HasEffectiveCapability asks for the version-3 capability sets and tests one bit of the
 * effective words. ThreadGroupOf, IsOwnProcess and ClassifyProcess each read one status field and
 * parse its numbers. The pidfd functions are thin raw-syscall wrappers that return the kernel's
 * result.
 */
#include "platform/privileged/ProcessRights.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

bool HasEffectiveCapability(int capability) {
    // Capability 33, for example, is bit 1 of word 1; a negative number or one past the last word
    // is refused rather than read out of range.
    if (capability < 0 || capability / 32 >= _LINUX_CAPABILITY_U32S_3) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // A failed capget counts as not holding the capability.
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool HasNetworkAdminCapability() { return HasEffectiveCapability(CAP_NET_ADMIN); }
bool HasSystemAdminCapability() { return HasEffectiveCapability(CAP_SYS_ADMIN); }
bool CanReadEveryProcess() {
    return HasEffectiveCapability(CAP_SYS_PTRACE) && HasEffectiveCapability(CAP_DAC_READ_SEARCH);
}

namespace {

std::string StatusPath(pid_t pid) { return "/proc/" + std::to_string(pid) + "/status"; }

// The numbers after "<key>:" in /proc/<pid>/status; empty when it is gone.
std::string StatusField(pid_t pid, const std::string& key) {
    std::ifstream status(StatusPath(pid));
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0) return line.substr(key.size() + 1);
    return {};
}

}  // namespace

pid_t ThreadGroupOf(pid_t id) {
    if (id <= 0) return 0;
    std::istringstream field(StatusField(id, "Tgid"));
    pid_t group = 0;
    // A missing field or unparsable text gives 0, the same as "no such process".
    return field >> group ? group : 0;
}

int OpenProcessHandle(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

int SignalProcessHandle(int handle, int signal) {
    return int(syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0));
}

bool IsOwnProcess(pid_t pid) {
    if (pid <= 0) return false;
    // The Uid line lists real, effective, saved and filesystem ids, and only the first, the real
    // one, is read.
    std::istringstream uids(StatusField(pid, "Uid"));
    uid_t real = 0;
    return static_cast<bool>(uids >> real) && real == geteuid();
}

ProcessKind ClassifyProcess(pid_t pid) {
    if (pid <= 0) return ProcessKind::kGone;
    if (pid == 1) return ProcessKind::kNamespaceInit;
    std::istringstream ids(StatusField(pid, "NSpid"));
    pid_t innermost = 0;
    bool any = false;
    // NSpid lists the pid from the outermost namespace inward, so the last number is the
    // innermost: "4321 1" leaves 1.
    for (pid_t id; ids >> id; any = true) innermost = id;
    if (!any) {
        // Kernels without NSpid still show the process when it exists.
        struct stat info{};
        // With no NSpid line, the process's /proc folder existing is what decides between
        // kOrdinary and kGone.
        return stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 ? ProcessKind::kOrdinary : ProcessKind::kGone;
    }
    return innermost == 1 ? ProcessKind::kNamespaceInit : ProcessKind::kOrdinary;
}

}  // namespace platform
