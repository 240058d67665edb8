#pragma once
// Address-to-name and name-to-address pairs learnt during the life of the
// process: seeded from the user's "hosts.ini", completed by blocking look-ups
// through the system resolver. Nothing is ever removed or written back.
//
// Every map access is under the cache's own recursive lock, which callers may
// also take around a group of calls; the blocking look-ups run outside it.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/CriticalSection.h"
#include "platform/IpAddress.h"
#include "platform/NameLookup.h"

class CQuillHostCache : public Quill::CCriticalSection {
public:
    // The process-wide cache, on the system resolver.
    static CQuillHostCache& GetInstance();

    explicit CQuillHostCache(std::unique_ptr<platform::INameLookup> lookup);

    // Lines of hosts.ini read at most: far more than anyone types, few
    // enough to read in well under a second.
    static constexpr uint64_t kMaxHostsLines = 100000;

    // Reads "address name" lines (see HostCache.cpp), the first `maxLines`
    // only; a file that cannot be opened leaves the cache as it was.
    // Returns whether lines after the cap were left unread.
    bool LoadHostsFile(const std::string& path, uint64_t maxLines = kMaxHostsLines);

    // The cached name of the address, or an empty string.
    std::string Find(const CIpAddress& address);
    // Stores the pair in both maps; a later store replaces the earlier name or address.
    void Add(const CIpAddress& address, const std::string& name);

    // Reverse look-up. True when a name was cached or found; false when the
    // resolver failed, and `name` then holds the address's own text. With
    // Enabled, the outcome is cached, a failure as the address text, so the
    // address is never looked up again.
    bool ResolveAddress(const CIpAddress& address, std::string& name);
    // Forward look-up of the first IPv4 address of a name. `address` first
    // receives the name read as a numeric address (zero IPv4 when it is not
    // one) and keeps that value when the look-up fails.
    bool ResolveName(const std::string& name, CIpAddress& address);

    // Whether reverse look-ups store their result; set from the CacheDNS setting.
    std::atomic<bool> Enabled{true};

private:
    std::unique_ptr<platform::INameLookup> m_lookup;
    std::unordered_map<CIpAddress, std::string, CIpAddressHash> m_names;  // guarded by the lock
    std::map<std::string, CIpAddress> m_addresses;                         // guarded by the lock
    uint64_t m_storeCount = 0;                                             // guarded by the lock
};
