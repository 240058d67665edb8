/*
 * Registers each diagnostic tool in the window's tool registry. Each entry gets a factory that
 * builds the tool's page on a given parent, the function that adds its report verbs, the verb
 * names, its settings group and its help page.
 */
#include "tools/ui/DiagnosticTools.h"

#include "app/SettingsKeys.h"
#include "app/ui/Commands.h"
#include "app/ui/ToolRegistry.h"
#include "tools/DnsReportVerbs.h"
#include "tools/HttpReport.h"
#include "tools/ProbeReport.h"
#include "tools/WhoisReport.h"
#include "tools/ui/DnsQueryPage.h"
#include "tools/ui/HttpCheckPage.h"
#include "tools/ui/PingPage.h"
#include "tools/ui/TracerPage.h"
#include "tools/ui/WhoisPage.h"

void RegisterDnsQueryTool(CToolRegistry& tools) {
    // Only the factory lambda is stored here, so no page is built until the registry calls it. The
    // DNS tool answers to two verbs, "dns" and "dns-cache".
    tools.Add(tool::DnsQuery, {[](QWidget* parent) -> CPageBase* { return new CDnsQueryPage(parent); },
                               RegisterDnsReportVerbs, {"dns", "dns-cache"}, SettingsNames::kDnsQuery, "dnsquery.html"});
}

// The probe verbs "ping" and "trace" are added together; each tool names its own.
void RegisterPingTool(CToolRegistry& tools) {
    tools.Add(tool::Ping, {[](QWidget* parent) -> CPageBase* { return new CPingPage(parent); },
                           RegisterPingReportVerbs, {"ping"}, SettingsNames::kPing, "ping.html"});
}

void RegisterTracerTool(CToolRegistry& tools) {
    // Passes the same verb function as the ping tool, with "trace" as its only verb name.
    tools.Add(tool::Tracer, {[](QWidget* parent) -> CPageBase* { return new CTracerPage(parent); },
                             RegisterPingReportVerbs, {"trace"}, SettingsNames::kTracer, "tracer.html"});
}

void RegisterWhoisTool(CToolRegistry& tools) {
    tools.Add(tool::Whois, {[](QWidget* parent) -> CPageBase* { return new CWhoisPage(parent); },
                            RegisterWhoisReportVerbs, {"whois"}, SettingsNames::kWhois, "whois.html"});
}

void RegisterHttpCheckerTool(CToolRegistry& tools) {
    tools.Add(tool::HttpChecker, {[](QWidget* parent) -> CPageBase* { return new CHttpCheckPage(parent); },
                                  RegisterHttpReportVerbs, {"http"}, SettingsNames::kHttpChecker,
                                  "httpchecker.html"});
}
