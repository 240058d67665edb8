#pragma once
// The "Windows Tools" menu on this system: the nearest tools found on PATH
// for System Information (a system monitor), the command prompt (a terminal)
// and the registry editor (a configuration editor).
#include <string>
#include <vector>

class QWidget;

struct SystemToolCandidates {
    int command;
    std::vector<std::string> programs;  // looked for on PATH in this order
};

// The candidates of a menu command (33029, 33028, 33027); empty for others.
const SystemToolCandidates* FindSystemTool(int command);

// The programs looked for, one per line ("\n  • name"), for the message
// shown when none of them is installed.
std::string SystemToolCandidateList(const SystemToolCandidates& tool);

// Path of the first candidate found on PATH, found once and cached.
std::string SystemToolPath(int command);

// Starts the tool, or shows the warning box (string 264 with the list of
// programs looked for when none was found, 263 with the path of the one that
// could not be started).
void RunSystemTool(int command, QWidget* parent);
