/*
 * Adds three tools to the registry. Each entry has a factory that builds the page under a parent,
 * a function that registers the tool's report verbs, its command names, its settings group and its
 * help page. The IP Config factory fills the container's placeholder tabs with real pages, and its
 * verb function registers the three verbs it lists.
 */
#include "netcfg/ui/NetcfgTools.h"

#include <QTabWidget>

#include "app/SettingsKeys.h"
#include "app/ui/Commands.h"
#include "app/ui/ToolRegistry.h"
#include "netcfg/IpConfigReport.h"
#include "netcfg/RouteReport.h"
#include "netcfg/StatsReport.h"
#include "netcfg/ui/AdapterPage.h"
#include "netcfg/ui/IfConfigPage.h"
#include "netcfg/ui/IpConfigPage.h"
#include "netcfg/ui/NetworkPage.h"
#include "netcfg/ui/RoutePage.h"
#include "netcfg/ui/StatsPage.h"

// The fields are the page factory, the verb registration, the command names, the settings group
// and the help file.
void RegisterStatisticsTool(CToolRegistry& tools) {
    tools.Add(tool::Statistics, {[](QWidget* parent) -> CPageBase* { return new CStatsPage(parent); },
                                 RegisterStatisticsReportVerbs, {"statistics"}, SettingsNames::kStatistics,
                                 "statistics.html"});
}

void RegisterIpConfigTool(CToolRegistry& tools) {
    // The tab pages are built with the tab widget as their parent; SetTabPage then takes ownership
    // of each one and deletes its placeholder. The DNS tab keeps the page the container built
    // itself.
    tools.Add(tool::IpConfig, {[](QWidget* parent) -> CPageBase* {
                                   auto* page = new CIpConfigPage(parent);
                                   page->SetTabPage(CIpConfigPage::kNetworkTab, new CNetworkPage(page->Tabs()));
                                   page->SetTabPage(CIpConfigPage::kAdaptersTab, new CAdapterPage(page->Tabs()));
                                   page->SetTabPage(CIpConfigPage::kInterfaceTab, new CIfConfigPage(page->Tabs()));
                                   return page;
                               },
                               [] {
                                   // One registration for each of the three names listed below.
                                   RegisterNetworkReportVerbs();
                                   RegisterAdaptersReportVerbs();
                                   RegisterInterfacesReportVerbs();
                               },
                               {"network", "adapters", "interfaces"}, SettingsNames::kIpconfig, "ipconfig.html"});
}

void RegisterRoutesTool(CToolRegistry& tools) {
    tools.Add(tool::Routes, {[](QWidget* parent) -> CPageBase* { return new CRoutePage(parent); },
                             RegisterRoutesReportVerbs, {"routes"}, SettingsNames::kRoute, "routes.html"});
}
