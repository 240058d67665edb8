/*
 * Turns the platform resolver cache's raw content into what the DNS cache page shows. Read picks
 * one case from the resolver kind, the read error and whether entries were listed. Only the
 * dnsmasq case goes back to the network, through the injected CHAOS query that DnsmasqText calls
 * once per counter. The default constructor wires in the machine's resolver cache and AskChaosTxt.
 */
#include "dns/DnsCache.h"

#include <cstring>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/QuillException.h"
#include "dns/DnsQuery.h"
#include "dns/DnsRecordFormat.h"

CQuillDnsCache::CQuillDnsCache() : CQuillDnsCache(platform::CreateResolverCache(), AskChaosTxt) {}

CQuillDnsCache::CQuillDnsCache(std::unique_ptr<platform::IResolverCache> cache, ChaosQuery chaos)
    : m_cache(std::move(cache)), m_chaos(std::move(chaos)) {}

DnsCacheView CQuillDnsCache::Read() {
    const platform::ResolverCacheContent content = m_cache->Read();
    DnsCacheView view;
    view.resolver = content.resolver;
    if (content.resolver == platform::CachingResolver::None) {
        view.text = GetString(IDS_DNS_CACHE_NO_RESOLVER);
        return view;
    }
    std::string name = platform::CachingResolverName(content.resolver);
    if (name.empty()) name = content.program;
    if (!content.address.empty()) name += name.empty() ? content.address : " (" + content.address + ")";
    const std::string heading = GetString(IDS_DNS_CACHE_RESOLVER) + ": " + name + "\n";
    // An unlistable resolver is reported before any read error, and a listed view carries records
    // and no text, so the heading built above goes unused there.
    if (content.resolver == platform::CachingResolver::Other) {
        view.text = heading + GetString(IDS_DNS_CACHE_CANNOT_LIST) + "\n";
    } else if (content.error != 0) {
        view.text = heading + GetString(IDS_DNS_CACHE_READ_FAILED) + ": " + std::strerror(content.error);
    } else if (content.listed) {
        view.listed = true;
        view.records = RecordsOfZoneText(content.zoneText, kDnsAnswer);
    } else if (content.resolver == platform::CachingResolver::Dnsmasq) {
        view.text = heading + DnsmasqText(content.address);
    } else {
        view.text = heading + "\n" + content.text;
    }
    return view;
}

std::string CQuillDnsCache::DnsmasqText(const std::string& server) {
    static const std::pair<const char*, uint32_t> kCounters[] = {{"cachesize.bind", IDS_DNS_CACHE_SIZE},
                                                                  {"insertions.bind", IDS_DNS_CACHE_INSERTIONS},
                                                                  {"hits.bind", IDS_DNS_CACHE_HITS},
                                                                  {"misses.bind", IDS_DNS_CACHE_MISSES}};
    std::string text;
    // A server that leaves one question unanswered leaves the others too:
    // one time-out, not one per counter.
    bool answering = static_cast<bool>(m_chaos);
    for (const auto& [name, label] : kCounters) {
        std::string value;
        answering = answering && m_chaos(server, name, value);
        if (!answering) value = GetString(IDS_NOT_AVAILABLE);
        text += GetString(label) + ": " + value + "\n";
    }
    return text;
}

bool AskChaosTxt(const std::string& server, const std::string& name, std::string& value) {
    CQuillDnsQuery query;
    DnsQueryOptions options;
    options.qclass = LDNS_RR_CLASS_CH;
    options.timeoutMs = 1000;
    options.tries = 1;
    // Any CQuillException from Query, whether a time-out, a refusal or a DNS error code, counts as
    // no answer.
    try {
        query.Query(name, CIpAddress::FromText(server), LDNS_RR_TYPE_TXT, options);
    } catch (const CQuillException&) {
        return false;
    }
    // Takes the first TXT record of the answer section whose first data field is a character
    // string; records without data are skipped, and an answer with none gives false.
    for (const CDnsRecord& record : query.Answer().records) {
        if (record.Section() != kDnsAnswer || record.Type() != LDNS_RR_TYPE_TXT) continue;
        const ldns_rdf* field = ldns_rr_rd_count(record.Rr()) ? ldns_rr_rdf(record.Rr(), 0) : nullptr;
        if (!field || ldns_rdf_get_type(field) != LDNS_RDF_TYPE_STR) continue;
        value = DnsCharacterStringText(field);
        return true;
    }
    return false;
}
