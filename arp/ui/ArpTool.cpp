/*
 * Registers the ARP tool: a factory building its page, its report verbs, the word arp, its
 * settings group and help page.
 */
#include "arp/ui/ArpTool.h"

#include "app/SettingsKeys.h"
#include "app/ui/Commands.h"
#include "app/ui/ToolRegistry.h"
#include "arp/ArpReport.h"
#include "arp/ui/ArpPage.h"

void RegisterArpTool(CToolRegistry& tools) {
    tools.Add(tool::Arp, {[](QWidget* parent) -> CPageBase* { return new CArpPage(parent); }, RegisterArpReportVerbs,
                          {"arp"}, SettingsNames::kArp, "arp.html"});
}
