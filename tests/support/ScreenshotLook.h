#pragma once
// Screenshot runs in light and dark: with LARKSPUR_SCREENSHOT_PALETTE=dark a
// run draws on a dark desktop palette and saves "<name>-dark.png". Either
// way every row of a list must read at 4.5:1.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStringList>

#include "core/Contrast.h"

namespace testsupport {
inline bool DarkScreenshots() { return qEnvironmentVariable("LARKSPUR_SCREENSHOT_PALETTE") == QLatin1String("dark"); }

// A dark palette as a desktop hands it over (not the program's own).
inline QPalette DesktopDarkPalette() {
    QPalette palette(QColor(53, 53, 53));
    palette.setColor(QPalette::Window, QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, QColor(238, 238, 236));
    palette.setColor(QPalette::Base, QColor(36, 36, 36));
    palette.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    palette.setColor(QPalette::Text, QColor(238, 238, 236));
    palette.setColor(QPalette::Button, QColor(60, 60, 60));
    palette.setColor(QPalette::ButtonText, QColor(238, 238, 236));
    palette.setColor(QPalette::Highlight, QColor(53, 132, 228));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(30, 30, 30));
    palette.setColor(QPalette::ToolTipText, QColor(238, 238, 236));
    return palette;
}

// Call before the first page is made.
inline void ApplyScreenshotPalette() {
    if (DarkScreenshots()) QApplication::setPalette(DesktopDarkPalette());
}

// folder/name.png, or folder/name-dark.png on a dark run.
inline QString ScreenshotFile(const QString& name) {
    const QString folder = qEnvironmentVariable("LARKSPUR_SCREENSHOT_DIR");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + (DarkScreenshots() ? QStringLiteral("-dark.png") : QStringLiteral(".png"));
}

// Rows whose text does not read on their background at 4.5:1, described;
// empty when every row reads.
inline QStringList UnreadableRows(const QAbstractItemView& list) {
    QStringList faults;
    const QAbstractItemModel* model = list.model();
    const QPalette& palette = list.palette();
    auto rgb = [](const QColor& color) { return CRgb{uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())}; };
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QVariant back = model->data(index, Qt::BackgroundRole);
        const QVariant text = model->data(index, Qt::ForegroundRole);
        const QColor backColor = back.isValid() ? back.value<QColor>() : palette.color(QPalette::Base);
        const QColor textColor = text.isValid() ? text.value<QColor>() : palette.color(QPalette::Text);
        const double ratio = ContrastRatio(rgb(backColor), rgb(textColor));
        if (ratio < kTextContrast)
            faults << QStringLiteral("row %1: %2 on %3 is %4:1")
                          .arg(row)
                          .arg(textColor.name(), backColor.name())
                          .arg(ratio, 0, 'f', 2);
    }
    return faults;
}
}  // namespace testsupport
