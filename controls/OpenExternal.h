#pragma once
// Handing a file, a folder or a web address to the desktop (browser, file
// manager). A desktop with no program registered for it refuses silently, so
// the user is then shown where it is, as selectable text, to open it by hand.
#include <QUrl>

class QWidget;

// True when the desktop took the address; otherwise shows the message.
bool OpenExternal(QWidget* parent, const QUrl& url);

// What the message shows for an address: the local path of a file or folder,
// else the address as text.
QString ExternalTarget(const QUrl& url);
