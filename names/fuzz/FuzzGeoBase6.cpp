// libFuzzer target: "GeoBase6.dat" reader and the IPv6 look-up.
#include "names/CountryDatabase.h"
#include "names/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CFuzzFile file(data, size);
    CCountryDatabase database;
    // A false result from the IPv6 reader counts as a failure for any input; look-ups afterwards
    // must answer at most two characters.
    if (!database.LoadCountryDatabase6(file.Path())) std::abort();
    ForEachAddressIn(data, size, [&](const CIpAddress& address) {
        if (database.GetCountryCode(address).size() > 2) std::abort();
    });
    return 0;
}
