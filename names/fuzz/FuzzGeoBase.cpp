// libFuzzer target: "GeoBase.dat" reader and the IPv4 look-up.
#include "names/CountryDatabase.h"
#include "names/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CFuzzFile file(data, size);
    CCountryDatabase database;
    // The load result is ignored: whatever the file holds, every look-up afterwards must answer at
    // most two characters.
    database.LoadCountryDatabase(file.Path());
    ForEachAddressIn(data, size, [&](const CIpAddress& address) {
        if (database.GetCountryCode(address).size() > 2) std::abort();
    });
    return 0;
}
