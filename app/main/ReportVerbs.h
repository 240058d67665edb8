#pragma once
// Registers the `larkspur report` verb of every tool this build has. Each
// tool library exposes its own Register<Tool>ReportVerbs(); add the call here.
void RegisterReportVerbs();
