// libFuzzer target: the "AsnBase.dat" checks and the look-up of both families.
#include "names/AsnBase.h"
#include "names/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAsnTable table;
    if (!table.Assign(std::vector<uint8_t>(data, data + size))) return 0;
    ForEachAddressIn(data, size, [&](const CIpAddress& address) {
        for (const CIpAddress& asked : {address, address.Unmapped(), CIpAddress::FromText("1.2.3.4")})
            if (const auto answer = table.Find(asked); answer && answer->name.size() > size) std::abort();
    });
    return 0;
}
