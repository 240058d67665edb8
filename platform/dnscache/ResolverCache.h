#pragma once
// The cache of the caching resolver this machine's programs use: the process
// that answers on a nameserver address of resolv.conf in this network
// namespace (platform/dnscache/ResolverProcess.h) tells which resolver it is:
// unbound, systemd-resolved (its stub 127.0.0.53), dnsmasq, or another
// program whose cache cannot be read. When none answers there, nscd counts
// when it answers "-g" (it caches look-ups before they reach any server).
//
// Only unbound can list its entries ("dump_cache": zone-file lines). The
// others show their tool's text (resolvectl statistics, nscd -g); for
// dnsmasq the caller asks its statistics over DNS (CHAOS TXT) itself, at
// the address found here.
//
// Flushing and re-reading the configuration are plain functions on a small
// request, so that a privileged helper can run them for a window without
// rights; they return 0 or an errno value.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dnscache/ResolverProcess.h"
#include "platform/privileged/UniqueFd.h"

namespace platform {

// Other: a program the tab knows no way to read (it is shown by its name).
enum class CachingResolver { None, Unbound, Resolved, Dnsmasq, Nscd, Other };

// The resolver's program name ("unbound", "systemd-resolved" ...); "" for None and Other.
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
    std::string address;      // the nameserver address it answers on ("" for nscd)
    std::string program;      // the command name of the process answering there, when known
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
    ResolverLookup lookup;      // where the resolver is looked for (tests give their own)
};

std::unique_ptr<IResolverCache> CreateResolverCache(ResolverCacheConfig config = {});

// Empties the resolver's cache: 0, or an errno value (EINVAL for a request
// that does not hold together; for dnsmasq ESRCH or EPERM when the pid is not
// the resolver of this namespace run by root or the dnsmasq user, see
// SignalResolverProcess).
//
// These run as root for a window without rights. unbound's configuration
// decides which control socket and keys unbound-control uses, so a path
// given is opened once (OpenResolverConfiguration) and the tool reads that
// open file as /proc/self/fd/N: a link swapped after the check changes nothing.
int FlushResolverCache(const ResolverCacheRequest& request);
// Makes the resolver re-read its configuration (unbound reload, resolved
// resetting its server features); ENOTSUP where the resolver offers nothing.
int ReloadResolverConfiguration(const ResolverCacheRequest& request);

// Opens a resolver configuration for a run with rights: an absolute path
// (EINVAL), every folder on the way of this user or root and the file of
// root, all writable by no one else, the file no link, regular, and readable
// by everyone (a root-only file such as /etc/shadow is no configuration the
// user may point the tool at) (EPERM); else the errno of the open.
int OpenResolverConfiguration(const std::string& path, UniqueFd& file);

}  // namespace platform
