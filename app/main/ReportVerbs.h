#pragma once
// Registers the `larkspur report` verb of every tool this build has. Each
// tool library exposes its own Register<Tool>ReportVerbs(); add the call here.
void RegisterReportVerbs();
// Opens the rule file (connection rules, HTTP checker items) read-only for
// the verbs that read it.
void OpenRuleFileForReports();
