#include "app/main/ReportVerbs.h"

#include "netstat/NetstatReport.h"

void RegisterReportVerbs() {
    RegisterNetstatReportVerbs();
}
