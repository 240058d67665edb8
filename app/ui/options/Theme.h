#pragma once
// The look: one of the Qt styles installed on the system, and the colours
// (the desktop's own palette, or a light or dark one chosen by the user).
#include <QPalette>
#include <QString>
#include <QStringList>

// Values of the "Colors" setting.
enum class EColorScheme { kDesktop = 0, kLight = 1, kDark = 2 };

// The Qt styles installed here, under their own names.
QStringList InstalledStyles();
// The style a "Theme" value of older settings files means: 1 (the classic
// look) "Windows", every other value "Fusion"; a style this Qt lacks falls
// back to the first one installed.
QString ThemeStyleKey(int theme);
// The style to use: `style` when it is installed (any case), else the
// nearest one to the old `theme` value.
QString ChosenStyle(const QString& style, int theme);
// The dark palette offered beside the style's light one.
QPalette DarkPalette();
// Applies a style and a colour scheme to the whole application. kDesktop
// keeps (or gives back) the palette the application started with: the
// desktop's, dark or light.
void ApplyTheme(const QString& style, EColorScheme scheme);
