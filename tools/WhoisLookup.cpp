/*
 * Finds the server list file and turns look-up input into a session request, choosing the server,
 * whether RDAP may stand in, and the text actually sent.
 */
#include "tools/WhoisLookup.h"

#include <algorithm>
#include <filesystem>

#include "app/ProgramFolders.h"
#include "app/StringIds.h"
#include "platform/IpAddress.h"
#include "names/HostCache.h"
#include "tools/WhoisAnswer.h"

namespace {
constexpr const char* kListFile = "Whois.xml";
}

std::string WhoisServerListPath()
{
    // The error_code overload makes an unreadable data folder count as having no copy instead of
    // throwing.
    const std::string own = GetDataFolder() + kListFile;
    std::error_code error;
    if (std::filesystem::is_regular_file(own, error)) return own;
    return GetProgramFolder() + kListFile;
}

uint32_t PrepareWhoisRequest(const WhoisLookupInput& input, const CWhoisServerList& servers,
                             WhoisSessionRequest& request)
{
    // The empty check comes first so an empty query gets its own message, not the
    // control-character one.
    if (input.host.empty()) return IDS_WHOIS_QUERY_EMPTY;
    if (!IsSendableWhoisQuery(input.host)) return IDS_WHOIS_QUERY_REJECTED;
    request = WhoisSessionRequest{};
    request.query = input.host;
    request.domainHost = input.host;
    request.timeoutMs = input.timeoutSeconds * 1000;
    request.autoRedirect = input.autoRedirect;
    request.useRdap = input.useRdap;
    request.servers = &servers;
    request.addressQuery = input.kind == WhoisQueryKind::Address ||
                           (input.kind == WhoisQueryKind::Auto && IsWhoisAddressText(input.host));
    request.server = input.server;
    const WhoisServerEntry* entry = SelectWhoisEntry(servers, input.host, input.kind);
    // listed says whether the server the user named is one the list gives for this host; only then
    // may RDAP stand in for it.
    const bool listed = entry && std::find(entry->servers.begin(), entry->servers.end(), input.server) !=
                                     entry->servers.end();
    // An empty server text takes the entry's first server; when RDAP was chosen, no server is
    // needed at all.
    if (request.server.empty() && entry && !entry->servers.empty()) request.server = entry->servers.front();
    if (request.server.empty() && !input.useRdap) return IDS_WHOIS_NO_SERVER;
    // The port is checked here so a bad one is reported before any connection is tried.
    if (!request.server.empty() && !ParseWhoisServer(request.server).valid) return IDS_WHOIS_BAD_PORT;
    // RDAP stands in for port 43 only as the user chose, and never for a
    // server the user named.
    request.rdapFallback = input.rdapFallback && (input.server.empty() || listed);
    if (const std::optional<CIpAddress> address = CIpAddress::Parse(input.host); address && address->IsIpv6()) {
        request.query = address->ToText();
    } else if (request.addressQuery && !IsWhoisAddressText(input.host)) {
        CIpAddress resolved;
        if (CQuillHostCache::GetInstance().ResolveName(input.host, resolved)) request.query = resolved.ToText();
    }
    return 0;
}
