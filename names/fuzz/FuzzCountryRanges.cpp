// libFuzzer target: "GeoBase.idx" checks and look-ups. The input's body hash
// is put into its header first, so that inputs get past that check and the
// size, order and look-up code is what gets exercised.
#include <cstring>
#include <vector>

#include "names/CountryRangeFile.h"
#include "names/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 64, kHashAt = 56;
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= kHeader) {
        const uint64_t hash = HashCountryBytes({bytes.data() + kHeader, size - kHeader});
        std::memcpy(bytes.data() + kHashAt, &hash, sizeof hash);
    }
    const CFuzzFile file(bytes.data(), bytes.size());
    CCountryRangeFile ranges;
    std::string reason;
    if (!ranges.Open(file.Path(), reason) && reason.empty()) std::abort();
    ForEachAddressIn(data, size, [&](const CIpAddress& address) {
        const uint8_t* a = address.address.data();
        const std::string_view code =
            address.IsIpv6() ? ranges.Find(a) : ranges.Find(uint32_t{a[0]} << 24 | a[1] << 16 | a[2] << 8 | a[3]);
        if (code.size() > 2) std::abort();
    });
    return 0;
}
