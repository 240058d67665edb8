#include "netstat/ui/NetstatTool.h"

#include "app/SettingsKeys.h"
#include "app/ui/Commands.h"
#include "app/ui/ToolRegistry.h"
#include "netstat/NetstatReport.h"
#include "netstat/ui/NetstatPage.h"

// Registers NetStat with the window: a factory that creates its page, its report verbs, the
// "netstat" name, its settings group and its help file.
void RegisterNetstatTool(CToolRegistry& tools) {
    tools.Add(tool::NetStat, {[](QWidget* parent) -> CPageBase* { return new CNetstatPage(parent); },
                              RegisterNetstatReportVerbs, {"netstat"}, SettingsNames::kNetStat, "netstat.html"});
}
