#pragma once
// The desktop's own notices: org.freedesktop.Notifications on the session
// bus, where the desktop runs that service. Each notifier keeps one notice on
// the desktop and replaces it with the next, so a burst of rule matches never
// piles up notices.
#include <QObject>
#include <QString>

class CDesktopNotices : public QObject {
    Q_OBJECT
public:
    explicit CDesktopNotices(QObject* parent = nullptr);

    // True when the session bus is there and the notification service runs.
    static bool Available();
    // Sends the notice, in place of the one this object sent before. Does
    // not wait for the service.
    void Show(const QString& summary, const QString& body);

private:
    uint m_lastId = 0;
};
