#pragma once
// The cache of the caching resolver this machine runs. Tried in order:
// unbound (its control tool answers "status"), systemd-resolved (resolvectl
// answers), dnsmasq (a process of that name), nscd (it answers "-g").
//
// Only unbound can list its entries ("dump_cache": zone-file lines). The
// others show their tool's text (resolvectl statistics, nscd -g); for
// dnsmasq the caller asks its statistics over DNS (CHAOS TXT) itself, with
// the pid found here.
//
// Flushing and re-reading the configuration are plain functions on a small
// request, so that a privileged helper can run them for a window without
// rights; they return 0 or an errno value.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class CachingResolver { None, Unbound, Resolved, Dnsmasq, Nscd };

// The resolver's program name ("unbound", "systemd-resolved" ...); "" for None.
const char* CachingResolverName(CachingResolver resolver);

struct ResolverCacheRequest {
    CachingResolver resolver = CachingResolver::None;
    pid_t dnsmasqPid = 0;        // dnsmasq: the process the flush signals
    std::string unboundConfig;   // unbound: its configuration file; "" for the default
};

struct ResolverCacheContent {
    CachingResolver resolver = CachingResolver::None;
    bool listed = false;      // zoneText holds the entries
    std::string zoneText;     // one record per line, zone-file syntax
    std::string text;         // the tool's own text where entries cannot be listed
    int error = 0;            // errno when the resolver runs but could not be read
    pid_t dnsmasqPid = 0;
};

class IResolverCache {
public:
    virtual ~IResolverCache() = default;
    // Finds the resolver that runs and reads its cache (or its text).
    virtual ResolverCacheContent Read() = 0;
    // The request for the resolver found by the last Read.
    virtual ResolverCacheRequest Request() const = 0;
};

struct ResolverCacheConfig {
    std::string unboundConfig;  // "" for unbound-control's default
    std::vector<CachingResolver> tried = {CachingResolver::Unbound, CachingResolver::Resolved,
                                          CachingResolver::Dnsmasq, CachingResolver::Nscd};
};

std::unique_ptr<IResolverCache> CreateResolverCache(ResolverCacheConfig config = {});

// Empties the resolver's cache: 0, or an errno value (EINVAL for a request
// that does not hold together, ESRCH when the dnsmasq pid is no dnsmasq).
int FlushResolverCache(const ResolverCacheRequest& request);
// Makes the resolver re-read its configuration (unbound reload, resolved
// resetting its server features); ENOTSUP where the resolver offers nothing.
int ReloadResolverConfiguration(const ResolverCacheRequest& request);

}  // namespace platform
