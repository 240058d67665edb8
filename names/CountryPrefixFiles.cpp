/*
 * Loads the country data at start-up: the names first, then the range file if it matches the
 * prefix files, or else trees built from the prefix files.
 */
#include "names/CountryPrefixFiles.h"

#include "app/DiagnosticLog.h"
#include "app/ProgramFolders.h"
#include "core/QuillException.h"
#include "names/CountryDatabase.h"

void LoadCountryPrefixFiles(CCountryDatabase& database, const std::string& folder) {
    const std::string ipv4 = folder + "GeoBase.dat";
    const std::string ipv6 = folder + "GeoBase6.dat";
    std::string reason;
    // On success the trees stay empty. On failure the reason is logged and both prefix files are
    // read instead.
    if (database.MapCountryRanges(folder + kCountryRangesFile, ipv4, ipv6, reason)) return;
    Log("LoadCountryPrefixFiles", "  %s not used: %s", kCountryRangesFile, reason.c_str());
    database.LoadCountryDatabase(ipv4);
    database.LoadCountryDatabase6(ipv6);
}

bool LoadProgramCountryData() {
    CCountryDatabase& database = CCountryDatabase::GetInstance();
    try {
        database.LoadCountryCodes(GetProgramFolder() + "Countries.dat");
        LoadCountryPrefixFiles(database, GetProgramFolder());
        return true;
    } catch (const CQuillException& error) {
        Log("LoadProgramCountryData", "  not loaded: %s", error.what());
        return false;
    }
}
