#pragma once
// Tools ▸ Desktop Tools: the desktop's own programs next to the network
// tools (a system monitor, a terminal, the desktop's network settings and a
// configuration editor). Each entry has candidates in order of preference,
// each a fixed argument vector; the first whose program lies in one of PATH's
// folders is offered, and an entry none of whose candidates is installed is
// left out of the menu. A tool starts through posix_spawn, never a shell.
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

struct DesktopTool {
    int command;    // menu command number
    uint32_t text;  // language string of the menu entry
    std::vector<std::vector<std::string>> candidates;
};

// Every entry of the menu, in menu order.
const std::vector<DesktopTool>& DesktopTools();

// A tool found on this system: the command line that starts it, its program
// given by full path.
struct FoundDesktopTool {
    int command;
    uint32_t text;
    std::vector<std::string> argv;
};

// The entries installed now (PATH is read on each call), in menu order.
std::vector<FoundDesktopTool> FindDesktopTools();

// Starts a found tool; tells the user (a warning box naming the program) when
// it cannot be started.
void StartDesktopTool(const FoundDesktopTool& tool, QWidget* parent);
