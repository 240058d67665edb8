/*
 * Picks one of the installed Qt styles by name and applies it to the whole application with one of
 * three palettes. Style names are matched case-insensitively against QStyleFactory's keys, and a
 * missing name falls back through the old numeric "Theme" value to the first installed style.
 * DesktopPalette captures the application's palette once, on its first call. ApplyTheme makes that
 * call before it sets any palette, so its first call must come before any other code sets the
 * application palette; after that, kDesktop can always restore the starting palette.
 */
#include "app/ui/options/Theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <optional>

namespace {
// Returns the key spelled as QStyleFactory lists it, so "fusion" gives "Fusion". An empty result
// means no installed style matches, and the callers test for that.
QString Installed(const QString& key) {
    const QStringList keys = QStyleFactory::keys();
    for (const QString& installed : keys)
        if (installed.compare(key, Qt::CaseInsensitive) == 0) return installed;
    return {};
}

// The palette the application had before this program chose one: what the
// desktop gave it (an empty palette when nobody set one, which leaves every
// role to the platform theme and follows its later changes).
const QPalette& DesktopPalette() {
    static const QPalette palette =
        QCoreApplication::testAttribute(Qt::AA_SetPalette) ? QApplication::palette() : QPalette();
    return palette;
}
}  // namespace

QStringList InstalledStyles() { return QStyleFactory::keys(); }

// Theme 1 asks for "Windows" and any other value (0, 2, -1) asks for "Fusion". When that style is
// missing the first listed key is used, or an empty string when no style is installed at all.
QString ThemeStyleKey(int theme) {
    const QString key = Installed(theme == 1 ? QStringLiteral("Windows") : QStringLiteral("Fusion"));
    if (!key.isEmpty()) return key;
    const QStringList keys = QStyleFactory::keys();
    return keys.isEmpty() ? QString() : keys.first();
}

QString ChosenStyle(const QString& style, int theme) {
    // An empty `style` skips the lookup. For example "FUSION" gives "Fusion" when Fusion is
    // installed, while an uninstalled name with theme 1 gives ThemeStyleKey(1).
    const QString installed = style.isEmpty() ? QString() : Installed(style);
    return installed.isEmpty() ? ThemeStyleKey(theme) : installed;
}

QPalette DarkPalette() {
    QPalette palette;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(232, 232, 232);
    const QColor disabledText(128, 128, 128);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(40, 40, 43));
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(53, 53, 57));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 110, 110));
    palette.setColor(QPalette::Light, QColor(75, 75, 80));
    palette.setColor(QPalette::Midlight, QColor(62, 62, 66));
    palette.setColor(QPalette::Mid, QColor(40, 40, 43));
    palette.setColor(QPalette::Dark, QColor(25, 25, 27));
    palette.setColor(QPalette::Shadow, QColor(10, 10, 10));
    palette.setColor(QPalette::Highlight, QColor(42, 110, 187));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(110, 170, 255));
    palette.setColor(QPalette::LinkVisited, QColor(190, 150, 255));
    // Without a group, setColor above set every colour group; only the Disabled group then gets
    // grey text and a dimmer highlight.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    return palette;
}

void ApplyTheme(const QString& style, EColorScheme scheme) {
    // Read first because the static in DesktopPalette is filled on its first call. Later calls
    // with kDesktop give back that same palette and not one set here.
    const QPalette& desktop = DesktopPalette();  // before anything here sets a palette
    // create gives null for an unknown or empty name. The current style then stays, and the
    // palette below is still applied.
    QStyle* created = QStyleFactory::create(style);
    if (created) QApplication::setStyle(created);
    switch (scheme) {
    // This is the standard palette of the style now in effect, which is the new one when it was
    // created.
    case EColorScheme::kLight: QApplication::setPalette(QApplication::style()->standardPalette()); break;
    case EColorScheme::kDark: QApplication::setPalette(DarkPalette()); break;
    case EColorScheme::kDesktop: QApplication::setPalette(desktop); break;
    }
}
