#include "netstat/ui/CountryLookup.h"

#include "controls/FlagIcons.h"

namespace {
// Until the country database is part of the build no address has a country.
class CNoCountries : public ICountryLookup {
public:
    bool HasData() const override { return false; }
    std::string Code(const CIpAddress&) const override { return {}; }
    std::string Name(const std::string&) const override { return {}; }
    QIcon Flag(const std::string& code) const override { return CountryFlagIcon(code); }
};
}  // namespace

ICountryLookup& SystemCountryLookup() {
    static CNoCountries lookup;
    return lookup;
}
