#include "app/main/ReportVerbs.h"

#include "netcfg/RouteReport.h"
#include "netcfg/StatsReport.h"
#include "netstat/NetstatReport.h"
#include "tools/DnsReportVerbs.h"
#include "tools/HttpReport.h"
#include "tools/WhoisReport.h"

void RegisterReportVerbs() {
    RegisterNetstatReportVerbs();
    RegisterRoutesReportVerbs();
    RegisterStatisticsReportVerbs();
    RegisterDnsReportVerbs();
    RegisterWhoisReportVerbs();
    RegisterHttpReportVerbs();
}
