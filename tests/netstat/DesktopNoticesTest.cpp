// Rule notices on a desktop that runs a notification service: a private
// session bus (the test runs under dbus-run-session) on which the test
// serves org.freedesktop.Notifications itself. The start-up matches arrive
// as one notice, their summary; a later match replaces it; without the
// service the popup window shows them.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtTest>

#include "RulesTestSupport.h"
#include "app/Language.h"
#include "netstat/ui/ConnectNotifyPage.h"

class CFakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Sent {
        uint replaces;
        QString summary;
        QString body;
    };
    QList<Sent> sent;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(app) Q_UNUSED(icon) Q_UNUSED(actions) Q_UNUSED(hints) Q_UNUSED(timeout)
        sent.push_back({replaces, summary, body});
        return replaces ? replaces : uint(sent.size() + 40);
    }
};

class DesktopNoticesTest : public QObject {
    Q_OBJECT
    CFakeNotificationService m_service;

private slots:
    void initTestCase() {
        QVERIFY(LoadLanguageFile((qgetenv("LARKSPUR_SOURCE_DIR") + "/data/Language/English.rc").toStdString()));
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "run under dbus-run-session");
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &m_service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.Notifications"));
    }

    void startUpGroupIsOneDesktopNoticeAndLaterOnesReplaceIt() {
        CNotifyPage popup;
        CConnectNotifier notifier(&popup, [] { return true; });
        for (int id = 1; id <= 4; ++id) notifier.ShowConnectionNotice(rulestest::SampleTcp(id), "match");
        QTRY_COMPARE(m_service.sent.size(), 1);
        QCOMPARE(m_service.sent[0].body, QStringLiteral("4 connections match your rules."));
        QCOMPARE(m_service.sent[0].replaces, 0u);
        QVERIFY(!popup.isVisible());  // the desktop shows it, not the window

        notifier.ShowConnectionNotice(rulestest::SampleTcp(5), "a later match");
        QTRY_COMPARE(m_service.sent.size(), 2);
        QVERIFY(m_service.sent[1].body.endsWith("a later match"));
        QCOMPARE(m_service.sent[1].replaces, 41u);  // in place of the summary
        QVERIFY(!popup.isVisible());
    }

    void withoutTheServiceTheWindowShowsThem() {
        QVERIFY(QDBusConnection::sessionBus().unregisterService("org.freedesktop.Notifications"));
        CNotifyPage popup;
        CConnectNotifier notifier(&popup, [] { return true; });
        notifier.ShowConnectionNotice(rulestest::SampleTcp(1), "match");
        QVERIFY(popup.isVisible());
    }
};

QTEST_MAIN(DesktopNoticesTest)
#include "DesktopNoticesTest.moc"
