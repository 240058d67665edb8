#include "netstat/ui/CountryLookup.h"

#include "controls/FlagIcons.h"
#include "names/CountryDatabase.h"

namespace {
// The process-wide country database (loaded at start-up when "Country" is on)
// and the flags the country library provides.
class CDatabaseCountries : public ICountryLookup {
public:
    bool HasData() const override { return !Database().GetCodeTable().empty(); }
    std::string Code(const CIpAddress& address) const override { return Database().GetCountryCode(address); }
    std::string Name(const std::string& code) const override {
        const std::string* name = Database().GetCountryName(code);
        return name ? *name : std::string();
    }
    QIcon Flag(const std::string& code) const override { return CountryFlagIcon(code); }

private:
    static const CCountryDatabase& Database() { return CCountryDatabase::GetInstance(); }
};
}  // namespace

ICountryLookup& SystemCountryLookup() {
    static CDatabaseCountries lookup;
    return lookup;
}
