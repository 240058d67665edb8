#pragma once
// The prefix files of a folder into the country database, as the program
// loads them at start-up: the range file "GeoBase.idx" made at build time is
// mapped when it was made from the folder's "GeoBase.dat" and "GeoBase6.dat"
// as they are; otherwise (no such file, a damaged one, or prefix files a user
// dropped in) the trees are built from the prefix files themselves, and the
// diagnostic log says why.
#include <string>

class CCountryDatabase;

inline constexpr const char* kCountryRangesFile = "GeoBase.idx";

void LoadCountryPrefixFiles(CCountryDatabase& database, const std::string& folder);

// The country data of the program's folder (names, then prefix files), as
// the program loads it at start-up; false (and the diagnostic log says why)
// when it cannot be read, and the country columns then stay empty. The
// command-line reports call it so that they show the countries the window does.
bool LoadProgramCountryData();
