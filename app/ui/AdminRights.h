#pragma once
// Administrator rights for commands that change the system (closing
// connections, ending processes, adapter, route and ARP commands). The window
// never runs as root: a command runs in this process when it holds the right
// and otherwise through larkspur-helper (platform/privileged/PrivilegedOps.h).
// EnsureAdminRights is the one place the pages ask before such a command.
#include <sys/types.h>

#include <string>

#include "platform/privileged/PrivilegedOps.h"

class QWidget;

// True for root or a process holding CAP_NET_ADMIN in its effective set.
bool HasAdminRights();

// The helper program: the build tree's own when this program runs from the
// build tree, else the one in libexec/larkspur/ of this program's installation.
std::string HelperProgramPath();

// True when a command of the class may go ahead: the right is held, the
// class's helper already runs, or it was started now (pkexec asks the user
// to authenticate meanwhile; the window stays painted but takes no input).
// For kEndProcesses, `process` names the process: one the user owns needs
// nothing. When the helper cannot be started or the user refuses, the
// administrator-rights box says so and the result is false.
bool EnsureAdminRights(QWidget* parent, platform::PrivilegedClass what, pid_t process = 0);
