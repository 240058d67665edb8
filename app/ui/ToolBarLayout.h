#pragma once
// The main tool bar's buttons for the selected tool: save report, refresh
// (for tools that refresh), the tool's own buttons, options and help.
#include <QVector>

// The command sequence shown while the tool of `menuCommand` is selected
// (0 stands for a separator). An unknown command gives the common buttons.
QVector<int> ToolBarCommands(int menuCommand);
