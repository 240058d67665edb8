#pragma once
// The look chosen by the "Theme" setting, mapped onto Qt's styles.
#include <QString>

// The style key of a "Theme" value: 0 and 3 (and anything unknown) "Fusion",
// 1 "Windows", 2 "Fusion" with a lighter palette. A key this Qt lacks falls
// back to the first style available.
QString ThemeStyleKey(int theme);
// Applies the look of a "Theme" value to the whole application.
void ApplyTheme(int theme);
