#pragma once
// Command numbers of the main window's menu, tool bar and tray menu, and the
// table of the ten tools. Command numbers double as the keys of their texts.
#include <array>
#include <cstdint>

namespace cmd {
inline constexpr int kSaveReport = 32831;
inline constexpr int kExit = 57665;
// Tools > Desktop Tools.
inline constexpr int kSystemMonitor = 33029;
inline constexpr int kTerminal = 33028;
inline constexpr int kConfigurationEditor = 33027;
inline constexpr int kNetworkSettings = 33040;
inline constexpr int kRefresh = 32797;
inline constexpr int kTopmost = 32928;
inline constexpr int kLanguage = 33031;
inline constexpr int kOptions = 32791;
inline constexpr int kHelpContents = 57670;
inline constexpr int kHelp = 57669;  // tray menu
inline constexpr int kSupport = 32836;
inline constexpr int kCheckUpdates = 33011;
inline constexpr int kAbout = 57664;
inline constexpr int kRestore = 32915;

// Tool bar.
inline constexpr int kBarSaveReport = 32920;
inline constexpr int kBarRefresh = 32921;
inline constexpr int kBarOptions = 32922;
inline constexpr int kBarHelp = 32919;
// Tool-specific buttons, forwarded to the selected page.
inline constexpr int kCloseConnection = 32793;
inline constexpr int kAddToRules = 32851;
inline constexpr int kHideConnection = 32817;
inline constexpr int kMonitor = 32838;
inline constexpr int kArpAddToRules = 32882;
inline constexpr int kArpHide = 32880;
inline constexpr int kHttpStart = 32984;
inline constexpr int kHttpPause = 32985;
inline constexpr int kHttpStop = 32986;
// Context menus of the lists.
inline constexpr int kCopyAllFields = 32943;
}  // namespace cmd

// Tool indexes: the value of "Tool", of SetActiveTool and of the send-to target.
namespace tool {
enum Index : int {
    NetStat = 0,
    Statistics = 1,
    IpConfig = 2,
    Arp = 3,
    DnsQuery = 4,
    Routes = 5,
    Ping = 6,
    Tracer = 7,
    Whois = 8,
    HttpChecker = 9,
    Count = 10,
};
}  // namespace tool

struct ToolInfo {
    int menuCommand;
    uint32_t titleString;  // tool list title
    uint32_t menuString;   // Tools menu item
    const char* icon;      // resource name under :/icons/
    int helpContext;
    const char* reportName;  // proposed file name of Save Report
};

inline constexpr std::array<ToolInfo, tool::Count> kTools = {{
    {32780, 208, 655, "tool-netstat", 0x20085, "NetStat"},
    {32783, 209, 656, "tool-statistics", 0x20086, "Statistics"},
    {32784, 210, 657, "tool-ipconfig", 0x20095, "IpConfig"},
    {32788, 211, 659, "tool-arp", 0x20097, "ARP"},
    {33016, 212, 660, "tool-dns", 0x200F4, "DNSQuery"},
    {32785, 213, 658, "tool-routes", 0x20088, "Route"},
    {32789, 214, 661, "tool-ping", 0x20090, "Ping"},
    {32790, 215, 662, "tool-tracer", 0x20091, "Tracer"},
    {32828, 216, 663, "tool-whois", 0x200B5, "Whois"},
    {32983, 217, 664, "tool-http", 0x200EA, "HTTPChecker"},
}};

// Help context when no tool is selected, and of the options dialog.
inline constexpr int kHelpContextNoTool = 0x20066;

inline bool IsToolIndex(int index) { return index >= 0 && index < tool::Count; }
