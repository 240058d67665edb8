// libFuzzer target: "Countries.dat" reader.
#include "names/CountryDatabase.h"
#include "names/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CFuzzFile file(data, size);
    CCountryDatabase database;
    database.LoadCountryCodes(file.Path());
    // Every code must be non-empty, each part at most 1023 bytes, and looking up the code must
    // yield this very table entry.
    for (const auto& [code, name] : database.GetCodeTable()) {
        if (code.empty() || code.size() > 1023 || name.size() > 1023) std::abort();
        if (database.GetCountryName(code) != &name) std::abort();
    }
    return 0;
}
