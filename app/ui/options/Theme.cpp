#include "app/ui/options/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {
constexpr int kOfficeXpTheme = 2;

QString Available(const QString& key) {
    const QStringList keys = QStyleFactory::keys();
    if (keys.contains(key, Qt::CaseInsensitive)) return key;
    return keys.isEmpty() ? QString() : keys.first();
}
}  // namespace

QString ThemeStyleKey(int theme) {
    return Available(theme == 1 ? QStringLiteral("Windows") : QStringLiteral("Fusion"));
}

void ApplyTheme(int theme) {
    QStyle* style = QStyleFactory::create(ThemeStyleKey(theme));
    if (!style) return;
    QApplication::setStyle(style);
    QPalette palette = style->standardPalette();
    if (theme == kOfficeXpTheme) {
        // The flat, pale look with a blue selection.
        palette.setColor(QPalette::Window, QColor(246, 246, 250));
        palette.setColor(QPalette::Button, QColor(236, 240, 248));
        palette.setColor(QPalette::Highlight, QColor(49, 106, 197));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    }
    QApplication::setPalette(palette);
}
