/*
 * Shows notices through the Notify method of the desktop notification service on the session bus.
 * Available asks the bus whether that service is registered. Show sends the call without waiting,
 * and when the reply arrives it stores the returned id, which the next Show passes as the id to
 * replace.
 */
#include "monitor/ui/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "app/ui/AppInfo.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

CDesktopNotices::CDesktopNotices(QObject* parent) : QObject(parent) {}

bool CDesktopNotices::Available() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // isServiceRegistered waits for the bus; an error reply reads as false.
    return bus.interface()->isServiceRegistered(kService).value();
}

void CDesktopNotices::Show(const QString& summary, const QString& body) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << QString::fromUtf8(kAppName) << m_lastId << QStringLiteral("larkspur") << summary << body.toHtmlEscaped()
         << QStringList() << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        // After an error the previous id is kept, so the next notice still tries to replace the
        // last shown one.
        if (!reply.isError()) m_lastId = reply.value();
        done->deleteLater();
    });
}
