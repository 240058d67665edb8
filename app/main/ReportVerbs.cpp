#include "app/main/ReportVerbs.h"

#include "app/main/AllTools.h"
#include "app/ui/ToolRegistry.h"
#include "monitor/XmlDatabase.h"

void RegisterReportVerbs() {
    CToolRegistry tools;
    RegisterAllTools(tools);
    tools.RegisterReportVerbs();
}

void OpenRuleFileForReports() {
    // Read only: a report run never moves, cleans or stores the rule file.
    CXmlDatabase& rules = CXmlDatabase::GetInstance();
    rules.SetReadOnly(true);
    rules.Open(CXmlDatabase::DefaultPath());
}
