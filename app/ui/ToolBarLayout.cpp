/*
 * Gives the tool bar's command sequence for a tool's menu command. Each layout starts with Save
 * Report and a separator and ends with Options and Help. The tool's own buttons go between them.
 * For example, ARP gives save, separator, refresh, add to rules, hide, monitor, separator,
 * options, help.
 */
#include "app/ui/ToolBarLayout.h"

#include "app/ui/Commands.h"
#include "controls/QuillToolBar.h"

QVector<int> ToolBarCommands(int menuCommand) {
    constexpr int sep = CQuillToolBar::kSeparator;
    QVector<int> commands = {cmd::kBarSaveReport, sep};
    // Maps a tool index constant to that tool's menu command through kTools.
    const auto toolOf = [](int index) { return kTools[index].menuCommand; };

    if (menuCommand == toolOf(tool::NetStat)) {
        commands << cmd::kBarRefresh << cmd::kCloseConnection << cmd::kAddToRules << cmd::kHideConnection
                 << cmd::kMonitor << sep;
    } else if (menuCommand == toolOf(tool::Arp)) {
        commands << cmd::kBarRefresh << cmd::kArpAddToRules << cmd::kArpHide << cmd::kMonitor << sep;
    } else if (menuCommand == toolOf(tool::HttpChecker)) {
        commands << cmd::kHttpStart << cmd::kHttpPause << cmd::kHttpStop << sep;
    } else if (menuCommand == toolOf(tool::DnsQuery) || menuCommand == toolOf(tool::Ping) ||
               menuCommand == toolOf(tool::Tracer) || menuCommand == toolOf(tool::Whois)) {
        // Query tools start their runs themselves; there is nothing to refresh.
    } else {
        // Any other command, including an unknown one, gets only Refresh between the common
        // buttons.
        commands << cmd::kBarRefresh << sep;
    }
    commands << cmd::kBarOptions << cmd::kBarHelp;
    return commands;
}
