/*
 * Runs the whois look-up for the report command. It reads the options into a WhoisLookupInput,
 * prepares the request against the server list, runs the session into a CWhoisAnswerBox and writes
 * the box text as the document's one section. Bad options and unsendable requests return
 * kExitUsage; a look-up with no answer returns kExitFailed with the box text as the error.
 */
#include "tools/WhoisReport.h"

#include <cstdlib>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "tools/WhoisAnswerBox.h"
#include "tools/WhoisLookup.h"

namespace {

bool ReadKind(const std::string& text, WhoisQueryKind& kind)
{
    // An unknown text leaves kind unchanged and returns false, which the caller reports as a usage
    // error.
    if (text.empty() || text == "auto") kind = WhoisQueryKind::Auto;
    else if (text == "ip") kind = WhoisQueryKind::Address;
    else if (text == "domain") kind = WhoisQueryKind::Domain;
    else return false;
    return true;
}

}  // namespace

int RunWhoisReport(const report::Arguments& args, report::Document& out, std::string& error)
{
    if (args.positional.size() != 1) {
        error = "whois takes one host name or address";
        return report::kExitUsage;
    }
    WhoisLookupInput input;
    input.host = args.positional[0];
    input.server = args.Get("--server");
    // Either the --no-redirect flag or the setting turned off stops referrals.
    input.autoRedirect = !args.Has("--no-redirect") && AppSettings().Whois.AutoRedirect.Get() != 0;
    input.useRdap = args.Has("--rdap");
    input.rdapFallback = AppSettings().Whois.RdapFallback.Get() != 0;
    if (!ReadKind(args.Get("--query"), input.kind)) {
        error = "--query takes auto, ip or domain";
        return report::kExitUsage;
    }
    const std::string timeout = args.Get("--timeout", "10");
    char* end = nullptr;
    const long seconds = std::strtol(timeout.c_str(), &end, 10);
    // end at the start means no digits were read, and a non-NUL end means trailing text such as
    // "10s"; both are refused, as are values outside 1-120.
    if (end == timeout.c_str() || *end || seconds < 1 || seconds > 120) {
        error = "--timeout takes 1 to 120 seconds";
        return report::kExitUsage;
    }
    input.timeoutSeconds = static_cast<int>(seconds);

    CWhoisServerList servers;
    // The load result is not checked. An unreadable list is empty, so preparing then fails with
    // the no-server text unless --server or --rdap is given.
    servers.Load(WhoisServerListPath());
    WhoisSessionRequest request;
    if (const uint32_t problem = PrepareWhoisRequest(input, servers, request)) {
        error = GetString(problem);
        return report::kExitUsage;
    }
    // What the page's answer box would show: the final answer with the notes
    // below it (a loop, the referral limit, a cut), or why none came.
    CWhoisAnswerBox answer;
    CWhoisSession session(request, answer);
    session.Run();
    if (!answer.Answered()) {
        // Without an answer the box holds only messages; trailing line feeds are removed so the
        // error ends with the last message.
        error = answer.Text().empty() ? GetString(IDS_WHOIS_NO_SERVER) : answer.Text();
        while (!error.empty() && error.back() == '\n') error.pop_back();
        return report::kExitFailed;
    }
    out.title = GetString(IDS_TOOL_WHOIS) + ": " + input.host;
    report::Section section;
    section.text = answer.Text();
    out.sections.push_back(std::move(section));
    // A cut answer is still written, but the command ends with the failure status afterwards.
    if (answer.Cut()) out.statusAfterWriting = report::kExitFailed;
    return report::kExitOk;
}

void RegisterWhoisReportVerbs()
{
    report::RegisterVerb({"whois",
                          "HOST",
                          "the whois answer for a domain or address, following referrals",
                          {{"--server", "HOST[:PORT]", "ask this server first (default: from the server list)"},
                           {"--query", "auto|ip|domain", "what kind of query (default auto)"},
                           {"--timeout", "SECONDS", "time-out of each query, 1-120 (default 10)"},
                           {"--no-redirect", "", "do not follow referrals"},
                           {"--rdap", "", "ask the RDAP service instead of port 43"}},
                          RunWhoisReport});
}
