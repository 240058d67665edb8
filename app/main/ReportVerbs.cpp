#include "app/main/ReportVerbs.h"

#include "arp/ArpReport.h"
#include "netcfg/IpConfigReport.h"
#include "netcfg/RouteReport.h"
#include "netcfg/StatsReport.h"
#include "netstat/NetstatReport.h"
#include "monitor/XmlDatabase.h"
#include "tools/DnsReportVerbs.h"
#include "tools/HttpReport.h"
#include "tools/ProbeReport.h"
#include "tools/WhoisReport.h"

void RegisterReportVerbs() {
    RegisterNetstatReportVerbs();
    RegisterRoutesReportVerbs();
    RegisterStatisticsReportVerbs();
    RegisterInterfacesReportVerbs();
    RegisterAdaptersReportVerbs();
    RegisterNetworkReportVerbs();
    RegisterDnsReportVerbs();
    RegisterWhoisReportVerbs();
    RegisterHttpReportVerbs();
    RegisterPingReportVerbs();
    RegisterArpReportVerbs();
}

void OpenRuleFileForReports() {
    // Read only: a report run never moves, cleans or stores the rule file.
    CXmlDatabase& rules = CXmlDatabase::GetInstance();
    rules.SetReadOnly(true);
    rules.Open(CXmlDatabase::DefaultPath());
}
