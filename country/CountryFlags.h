#pragma once
// The Country library: small flag icons by country code.
#include <QIcon>

#if defined(LARKSPUR_COUNTRY_LIBRARY)
#define COUNTRY_API __attribute__((visibility("default")))
#else
#define COUNTRY_API
#endif

// The flag of a two-letter country code (either case), or nullptr for the
// empty text, a code without a flag and anything that is not two letters.
// The icon belongs to the library and stays valid while the process runs;
// asking again for the same code returns the same icon. Call it from the
// user-interface thread.
COUNTRY_API const QIcon* GetFlagIcon(const char* code);
