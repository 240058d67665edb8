#pragma once
// Language texts for widgets.
#include <QString>

#include "app/Language.h"

// The language string as a QString.
inline QString Tr(uint32_t number) { return QString::fromStdString(GetString(number)); }
// The string without its "&" accelerator marks (tooltips, titles).
inline QString TrPlain(uint32_t number) { return Tr(number).remove(QLatin1Char('&')); }
