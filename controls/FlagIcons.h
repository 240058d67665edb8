#pragma once
// Country flag icons for list cells. The icons come from the country library
// once it is part of the build: it registers its provider at start-up; until
// then (and for codes it does not know) cells simply have no flag.
#include <QIcon>
#include <functional>
#include <string>

using FlagIconProvider = std::function<QIcon(const std::string& countryCode)>;

void SetFlagIconProvider(FlagIconProvider provider);
// The flag of a two-letter country code, or a null icon.
QIcon CountryFlagIcon(const std::string& countryCode);
