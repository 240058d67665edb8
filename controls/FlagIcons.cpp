/*
 * Keeps one flag provider in a function-local static; lookups give a null icon without a provider
 * or a code.
 */
#include "controls/FlagIcons.h"

namespace {
FlagIconProvider& Provider() {
    static FlagIconProvider provider;
    return provider;
}
}  // namespace

void SetFlagIconProvider(FlagIconProvider provider) { Provider() = std::move(provider); }

QIcon CountryFlagIcon(const std::string& countryCode) {
    return Provider() && !countryCode.empty() ? Provider()(countryCode) : QIcon();
}
