#pragma once
// CQuillDnsCache: what the DNS cache page shows of the machine's caching
// resolver: its entries as records where the resolver can list them
// (unbound), else a text: the resolver's own statistics (systemd-resolved,
// nscd), dnsmasq's counters asked over DNS (CHAOS TXT "cachesize.bind" ...)
// at the address it answers on, the name of a resolver whose cache cannot be
// read, or the message that no caching resolver runs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dnscache/ResolverCache.h"
#include "dns/DnsRecord.h"

struct DnsCacheView {
    platform::CachingResolver resolver = platform::CachingResolver::None;
    bool listed = false;              // records hold the entries
    std::vector<CDnsRecord> records;  // in the resolver's order
    std::string text;                 // shown instead of the records
};

class CQuillDnsCache {
public:
    // Asks a CHAOS-class TXT name of the dnsmasq at `server`; false when it does not answer.
    using ChaosQuery = std::function<bool(const std::string& server, const std::string& name, std::string& value)>;

    // The machine's resolver.
    CQuillDnsCache();
    CQuillDnsCache(std::unique_ptr<platform::IResolverCache> cache, ChaosQuery chaos);

    DnsCacheView Read();
    // What a flush or reload of the resolver found by the last Read needs.
    platform::ResolverCacheRequest Request() const { return m_cache->Request(); }

private:
    std::string DnsmasqText(const std::string& server);

    std::unique_ptr<platform::IResolverCache> m_cache;
    ChaosQuery m_chaos;
};

// dnsmasq's counters through a real query to `server` (one try, one second).
bool AskChaosTxt(const std::string& server, const std::string& name, std::string& value);
