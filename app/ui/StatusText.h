#pragma once
// The texts of a monitor page's status bar and tabs, shared by the
// connection and ARP pages: "Rules: 3", "Auto Refresh: On", "Time: 14:02:07".
#include <QString>
#include <cstdint>
#include <ctime>

QString SwitchText(uint32_t label, bool on);
QString CountText(uint32_t label, uint64_t count);
QString TabTitle(uint32_t text);
// "Time: HH:MM:SS" of the last refresh in local time; the label alone before any.
QString RefreshTimeText(std::time_t last);
