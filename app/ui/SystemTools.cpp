#include "app/ui/SystemTools.h"

#include <QMessageBox>
#include <map>

#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "platform/launch/ProgramLauncher.h"

namespace {
const std::vector<SystemToolCandidates>& Candidates() {
    static const std::vector<SystemToolCandidates> tools = {
        {cmd::kSystemInfo,
         {"gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "mate-system-monitor",
          "xfce4-taskmanager", "lxtask", "qps"}},
        {cmd::kCommandPrompt, platform::TerminalEmulators()},
        {cmd::kRegedit, {"dconf-editor", "gconf-editor"}},
    };
    return tools;
}
}  // namespace

const SystemToolCandidates* FindSystemTool(int command) {
    for (const SystemToolCandidates& tool : Candidates()) {
        if (tool.command == command) return &tool;
    }
    return nullptr;
}

std::string SystemToolCandidateList(const SystemToolCandidates& tool) {
    std::string lines;
    for (const std::string& program : tool.programs) lines += "\n  \u2022 " + program;
    return lines;
}

std::string SystemToolPath(int command) {
    static std::map<int, std::string> cache;
    if (auto it = cache.find(command); it != cache.end()) return it->second;
    std::string path;
    if (const SystemToolCandidates* tool = FindSystemTool(command)) {
        for (const std::string& program : tool->programs) {
            path = platform::FindExecutable(program);
            if (!path.empty()) break;
        }
    }
    cache[command] = path;
    return path;
}

void RunSystemTool(int command, QWidget* parent) {
    const SystemToolCandidates* tool = FindSystemTool(command);
    if (!tool) return;
    const std::string path = SystemToolPath(command);
    if (path.empty()) {
        QMessageBox::warning(parent, QString::fromUtf8(kAppTitle),
                             Tr(IDS_TOOL_NOT_FOUND) + QStringLiteral(".\n\n") + Tr(IDS_TOOL_NONE_FOUND) +
                                 QString::fromStdString(SystemToolCandidateList(*tool)));
        return;
    }
    if (!platform::CreateProgramLauncher()->Launch({path}, false)) {
        QMessageBox::warning(parent, QString::fromUtf8(kAppTitle),
                             Tr(IDS_TOOL_START_FAILED) + QStringLiteral(" \"%1\"!").arg(QString::fromStdString(path)));
    }
}
