#pragma once
// Administrator rights for operations that change the system (closing
// connections, terminating processes, adapter commands).
#include <string>
#include <vector>

class QWidget;

// True for root or a process holding CAP_NET_ADMIN in its effective set.
bool HasAdminRights();

// The command that starts this program again with rights through pkexec,
// keeping the display, the session bus and the data folder of this copy.
std::vector<std::string> BuildElevatedCommand(const std::string& executable);

// True when the operation may go ahead: rights are held, or the user chose to
// restart the program with rights (this copy then quits through its normal
// shutdown). When the restart cannot be started an error box says so and the
// result is still true, as the user chose Yes.
bool EnsureAdminRights(QWidget* parent);
