/*
 * Hands an address to the desktop; if the desktop refuses it, shows a modal message with the
 * address as selectable text, and returns false.
 */
#include "controls/OpenExternal.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

#include "app/Language.h"
#include "app/StringIds.h"

QString ExternalTarget(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

bool OpenExternal(QWidget* parent, const QUrl& url) {
    if (QDesktopServices::openUrl(url)) return true;
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(),
                    QString::fromStdString(GetString(IDS_OPEN_BY_HAND)) + QStringLiteral("\n\n") + ExternalTarget(url), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("openByHand"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    return false;
}
