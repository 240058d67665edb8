// libFuzzer target: the user's host file read into a host cache (the line
// cap taken from the input's size), then addresses from the input looked up.
#include <cstdlib>
#include <memory>

#include "names/HostCache.h"
#include "names/fuzz/FuzzInput.h"

namespace {

// Nothing is ever looked up: the cache only reads the file here.
class NoLookup final : public platform::INameLookup {
public:
    bool NameOfAddress(const uint8_t*, size_t, std::string&) override { return false; }
    bool FirstIpv4OfName(const std::string&, uint32_t&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CFuzzFile file(data, size);
    CQuillHostCache cache(std::make_unique<NoLookup>());
    cache.Enabled = false;
    (void)cache.LoadHostsFile(file.Path(), 1 + size % 64);
    ForEachAddressIn(data, size, [&](const CIpAddress& address) { (void)cache.Find(address); });
    return 0;
}
