#pragma once
// Registers the `larkspur report` verbs of every tool (each tool's
// registration names its own, see AllTools.h).
void RegisterReportVerbs();
// Opens the rule file (connection rules, HTTP checker items) read-only for
// the verbs that read it.
void OpenRuleFileForReports();
