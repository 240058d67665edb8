/*
 * Finds and starts the desktop's own tools. The fixed table lists candidates per entry.
 * FindDesktopTools keeps, for each entry, the first candidate found on PATH, with its program
 * replaced by the full path. StartDesktopTool launches that vector and warns on failure.
 */
#include "app/ui/SystemTools.h"

#include <QMessageBox>

#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "platform/launch/ProgramLauncher.h"

namespace {
std::vector<std::vector<std::string>> Terminals() {
    std::vector<std::vector<std::string>> terminals;
    // Each terminal emulator name becomes a one-element candidate, in the order the platform gives
    // them.
    for (const std::string& name : platform::TerminalEmulators()) terminals.push_back({name});
    return terminals;
}
}  // namespace

const std::vector<DesktopTool>& DesktopTools() {
    // Built once on first call, so the terminal list is read only then.
    static const std::vector<DesktopTool> tools = {
        {cmd::kSystemMonitor, IDS_CMD_SYSTEM_MONITOR,
         {{"gnome-system-monitor"}, {"plasma-systemmonitor"}, {"ksysguard"}, {"mate-system-monitor"},
          {"xfce4-taskmanager"}, {"lxtask"}, {"qps"}}},
        {cmd::kTerminal, IDS_CMD_TERMINAL, Terminals()},
        {cmd::kNetworkSettings, IDS_CMD_NETWORK_SETTINGS,
         {{"gnome-control-center", "network"}, {"systemsettings", "kcm_networkmanagement"},
          {"cinnamon-settings", "network"}, {"nm-connection-editor"}}},
        {cmd::kConfigurationEditor, IDS_CMD_CONFIGURATION_EDITOR, {{"dconf-editor"}}},
    };
    return tools;
}

std::vector<FoundDesktopTool> FindDesktopTools() {
    std::vector<FoundDesktopTool> found;
    for (const DesktopTool& tool : DesktopTools()) {
        for (const std::vector<std::string>& candidate : tool.candidates) {
            // Only the program name is looked up; the remaining elements are fixed arguments.
            const std::string path = platform::FindExecutable(candidate.front());
            if (path.empty()) continue;
            std::vector<std::string> argv = candidate;
            argv.front() = path;
            found.push_back({tool.command, tool.text, std::move(argv)});
            // The first installed candidate wins; an entry with none found is left out.
            break;
        }
    }
    return found;
}

void StartDesktopTool(const FoundDesktopTool& tool, QWidget* parent) {
    if (platform::CreateProgramLauncher()->Launch(tool.argv, false)) return;
    // The warning names argv's first element, which is the resolved full path.
    QMessageBox::warning(parent, QString::fromUtf8(kAppTitle),
                         Tr(IDS_TOOL_START_FAILED) + QStringLiteral(" \"%1\"!").arg(QString::fromStdString(tool.argv.front())));
}
