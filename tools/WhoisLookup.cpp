#include "tools/WhoisLookup.h"

#include <filesystem>

#include "app/ProgramFolders.h"
#include "app/StringIds.h"
#include "core/IpAddress.h"
#include "names/HostCache.h"
#include "tools/WhoisAnswer.h"

namespace {
constexpr const char* kListFile = "Whois.xml";
}

std::string WhoisServerListPath()
{
    const std::string own = GetDataFolder() + kListFile;
    std::error_code error;
    if (std::filesystem::is_regular_file(own, error)) return own;
    return GetProgramFolder() + kListFile;
}

uint32_t PrepareWhoisRequest(const WhoisLookupInput& input, const CWhoisServerList& servers,
                             WhoisSessionRequest& request)
{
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
    if (request.server.empty()) {
        const WhoisServerEntry* entry = SelectWhoisEntry(servers, input.host, input.kind);
        if (entry && !entry->servers.empty()) request.server = entry->servers.front();
    }
    if (request.server.empty() && !input.useRdap) return IDS_WHOIS_NO_SERVER;
    if (request.addressQuery && !IsWhoisAddressText(input.host)) {
        CIpAddress address;
        if (CQuillHostCache::GetInstance().ResolveName(input.host, address)) request.query = address.ToText();
    }
    return 0;
}
