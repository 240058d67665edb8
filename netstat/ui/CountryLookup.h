#pragma once
// The country of a remote address and its flag, as the connections view
// shows them; the program's country database and the country library's
// flags behind a small interface, so a test can give its own answers.
#include <QIcon>
#include <string>

#include "platform/IpAddress.h"

class ICountryLookup {
public:
    virtual ~ICountryLookup() = default;
    // False while no country data is loaded (the country column stays empty).
    virtual bool HasData() const = 0;
    // Two-letter code, or "" when no range covers the address.
    virtual std::string Code(const CIpAddress& address) const = 0;
    // The name of a code, or "" for an unknown (or empty) code.
    virtual std::string Name(const std::string& code) const = 0;
    // The flag of a code; a null icon when there is none.
    virtual QIcon Flag(const std::string& code) const = 0;
};

// The program's country database and flag icons.
ICountryLookup& SystemCountryLookup();
