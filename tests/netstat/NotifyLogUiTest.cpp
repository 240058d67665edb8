// The popup window over its notice queue (replacement, paging, closing,
// placement) and the log tab (months and days, a file's lines, live rows of
// the shown file, the Logging switch, delete).
#include <QTreeWidget>
#include <QtTest>

#include <arpa/inet.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "RulesTestSupport.h"
#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "controls/ExtReportCtrl.h"
#include "logs/LogFiles.h"
#include "netstat/ui/ConLoggingPage.h"
#include "netstat/ui/ConnectNotifyPage.h"
#include "support/TempDir.h"

namespace {
// 13 December 2026, 12:00 local time.
int64_t Noon() {
    // Value-initialising the struct leaves minutes and seconds at zero, so the result falls
    // exactly on the hour.
    std::tm day{};
    // tm_year counts years from 1900 and tm_mon counts months from zero.
    day.tm_year = 126;
    day.tm_mon = 11;
    day.tm_mday = 13;
    day.tm_hour = 12;
    // A negative tm_isdst lets mktime work out daylight saving itself, so the result is local noon
    // in any season.
    day.tm_isdst = -1;
    // mktime reads the fields as local time and returns seconds since the epoch, the unit the log
    // clocks below return.
    return static_cast<int64_t>(std::mktime(&day));
}
}  // namespace

// QTEST_MAIN runs each private slot as a test, in the order declared, after initTestCase.
class NotifyLogUiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No desktop notification service: the popup window shows the notices.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        // The source folder comes from the environment of the test run. If the language file fails
        // to load, initTestCase fails and QtTest runs none of the tests.
        const QByteArray source = qgetenv("LARKSPUR_SOURCE_DIR");
        QVERIFY(LoadLanguageFile((source + "/data/Language/English.rc").toStdString()));
    }

    // Each notice goes through the notifier into the popup's queue. Checks on the counter, the
    // detail page's text and visibility show how the queue replaces, pages and empties.
    void popupReplacesPagesAndEmptiesOnClose() {
        CNotifyPage popup;
        // The second argument decides whether notice text starts with a process-name line;
        // popupWithoutProcessNames passes false and its text starts at the local end.
        CConnectNotifier notifier(&popup, [] { return true; });
        auto* details = dynamic_cast<CConnectNotifyPage*>(popup.CurrentDetailPage());
        // Before any notice arrives there is no connection detail page.
        QVERIFY(!details);

        CConnection first = rulestest::SampleTcp(1);
        notifier.ShowConnectionNotice(first, "first message");
        QVERIFY(popup.isVisible());
        // The counter reads position/count, both counted from one.
        QCOMPARE(popup.CounterText(), QStringLiteral("1/1"));
        QVERIFY(popup.CounterVisible());
        details = dynamic_cast<CConnectNotifyPage*>(popup.CurrentDetailPage());
        QVERIFY(details);
        // The text has one line for the process name, then the local end and the remote end, each
        // as "address : port", then the country.
        QVERIFY(details->Text().startsWith("sshd\n10.0.0.1 : 22\n192.0.2.7 : 51000\nNorway\n"));
        // A blank line separates the connection lines from the notice's message.
        QVERIFY(details->Text().endsWith("\n\nfirst message"));

        // The same record again: its copy is replaced, its message kept.
        first.state = kStateNone;
        // The id stays the same, so the queue treats this as the queued record and not as a new
        // one.
        first.processName = "sshd-session";
        notifier.ShowConnectionNotice(first, "second message");
        // The count stays at one because the copy was replaced, not added.
        QCOMPARE(popup.CounterText(), QStringLiteral("1/1"));
        // The page pointer taken earlier is still the shown page, and it now shows the replaced
        // copy.
        QVERIFY(details->Text().startsWith("sshd-session\n"));
        QVERIFY(details->Text().endsWith("first message"));

        CConnection other = rulestest::SampleTcp(2, kStateListen);
        other.processName = "nginx";
        // An empty message still leaves the blank separator line, as the exact text compared below
        // shows.
        notifier.ShowConnectionNotice(other, "");
        // A new id adds an item but leaves the position on the first one.
        QCOMPARE(popup.CounterText(), QStringLiteral("1/2"));
        // PageUp moves toward higher positions.
        popup.PageUp();
        QCOMPARE(popup.CounterText(), QStringLiteral("2/2"));
        QCOMPARE(details->Text(), QStringLiteral("nginx\n10.0.0.1 : 22\n\n"));  // a listener: no remote end
        popup.PageUp();
        // PageUp on the last item keeps the position there.
        QCOMPARE(popup.CounterText(), QStringLiteral("2/2"));
        popup.PageDown();
        QCOMPARE(popup.CounterText(), QStringLiteral("1/2"));

        // Closing the window also empties the queue and hides the counter.
        popup.close();
        QVERIFY(!popup.isVisible());
        QCOMPARE(popup.Queue().Count(), size_t(0));
        QVERIFY(!popup.CounterVisible());
        // A notice after closing opens the window again on a fresh queue of one.
        notifier.ShowConnectionNotice(other, "again");
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.CounterText(), QStringLiteral("1/1"));
        // The same page object serves again after the close.
        QVERIFY(details->Text().startsWith("nginx\n"));
    }

    // The matches the rules find among what is open at start-up come as one
    // group behind a summary; a match after that is not grouped, nor is a
    // single one.
    void startUpMatchesAreGroupedBehindOneSummary() {
        CNotifyPage popup;
        CConnectNotifier notifier(&popup, [] { return true; });
        // Five different ids arrive during start-up.
        for (int id = 1; id <= 5; ++id) notifier.ShowConnectionNotice(rulestest::SampleTcp(id), "match");
        // Id 3 is already queued, so its copy is replaced and the count of connections stays at
        // five.
        notifier.ShowConnectionNotice(rulestest::SampleTcp(3), "match");  // the same connection again
        // The summary appears only after the event loop runs, so the check waits. One summary plus
        // five notices gives the count of six.
        QTRY_COMPARE(popup.CounterText(), QStringLiteral("1/6"));
        auto* summary = dynamic_cast<CTextNotifyPage*>(popup.CurrentDetailPage());
        // The summary is a plain text page and not a connection page. A connection page would pass
        // the second cast.
        QVERIFY(summary && !dynamic_cast<CConnectNotifyPage*>(summary));
        // The number in the text is five, not six, because the repeated id 3 replaced its copy.
        QCOMPARE(summary->Text(), QStringLiteral("5 connections match your rules."));
        popup.PageUp();
        QVERIFY(dynamic_cast<CConnectNotifyPage*>(popup.CurrentDetailPage()));
        // A notice at this point, with the group still open on the queue, adds one more item.
        notifier.ShowConnectionNotice(rulestest::SampleTcp(6), "later");
        popup.EndStartupGroup();
        // Seven items: the summary, the five grouped notices and the later one.
        QCOMPARE(popup.Queue().Count(), size_t(7));

        CNotifyPage single;
        CConnectNotifier one(&single, [] { return true; });
        one.ShowConnectionNotice(rulestest::SampleTcp(1), "match");
        // A start-up group of one gets no summary, so the counter stays at 1/1.
        single.EndStartupGroup();
        QCOMPARE(single.CounterText(), QStringLiteral("1/1"));
    }

    void popupWithoutProcessNames() {
        CNotifyPage popup;
        CConnectNotifier notifier(&popup, [] { return false; });
        notifier.ShowConnectionNotice(rulestest::SampleTcp(1), "");
        auto* details = dynamic_cast<CConnectNotifyPage*>(popup.CurrentDetailPage());
        QVERIFY(details->Text().startsWith("10.0.0.1 : 22\n"));
    }

    // Each row pairs the screen area left free by the panel with the expected top-left corner of a
    // 300 by 200 window. For "bottom", x = 1920 - 300 = 1620 and y = 1040 - 200 = 840. For "left",
    // x starts at the free area's left edge, 64. For "top", y starts at its top edge, 32.
    void popupGoesToTheCornerBesideThePanel_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");
        const QSize window(300, 200);
        QTest::newRow("bottom") << QRect(0, 0, 1920, 1040) << QPoint(1620, 840);
        QTest::newRow("top") << QRect(0, 32, 1920, 1048) << QPoint(1620, 32);
        QTest::newRow("left") << QRect(64, 0, 1856, 1080) << QPoint(64, 880);
        QTest::newRow("right") << QRect(0, 0, 1856, 1080) << QPoint(1556, 880);
        QTest::newRow("none") << QRect(0, 0, 1920, 1080) << QPoint(1620, 880);
        // On the second screen the free area ends at x 3200 and y 990, so the corner is 3200 - 300
        // = 2900 and 990 - 200 = 790.
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 990) << QPoint(2900, 790);
    }
    void popupGoesToTheCornerBesideThePanel() {
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        // The row whose free area starts at x 1920 belongs to the second screen, which is 1280 by
        // 1024. Every other row lies on the first screen, 1920 by 1080. Comparing the screen with
        // the free area tells which side the panel is on.
        const QRect screen = available.left() >= 1920 ? QRect(1920, 0, 1280, 1024) : QRect(0, 0, 1920, 1080);
        QCOMPARE(NotifyWindowPosition(screen, available, QSize(300, 200)), position);
    }

    void logTabListsShowsAndFollowsTheFiles() {
        testsupport::TempDir dir;
        const std::string folder = dir.File("logs-netstat");
        const CLogDay november{"2026-November", "Nov-30-26.csv"};
        // AppendLogLine returns 0 on success. The fields are time, event, protocol, local address,
        // local port, remote address, remote port, state, process and country, each followed by
        // ";". The column indices checked later follow this order.
        QCOMPARE(AppendLogLine(folder, november, "23:59:58;Added;TCP;10.0.0.1;22;192.0.2.7;51000;ESTABLISHED;sshd;Norway;\n"), 0);
        // This line has empty remote fields and a single space for the process. It shows that
        // empty fields keep their columns.
        QCOMPARE(AppendLogLine(folder, november, "23:59:59;Removed;UDP;::1;53;;;N/A; ;;\n"), 0);

        // The lambda captures the shared pointer, so it reads the same atomic value as the test.
        // The page's idea of today comes from this clock, not from the system time.
        auto now = std::make_shared<std::atomic<int64_t>>(Noon());
        CConnectionLogOptions options;
        options.folder = folder;
        options.clock = [now] { return now->load(); };
        // The settings are global, so each log test sets Logging itself and switches it off again
        // at its end.
        CNetStatSettings& settings = AppSettings().NetStat;
        settings.Logging.Set(1);
        auto page = std::make_unique<CConLoggingPage>(options);
        page->show();  // the user looks at the tab
        QTreeWidget* tree = page->Tree();
        CExtReportCtrl* list = page->List();
        // Only the month folder written above exists on disk. Today's folder has no file yet.
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("2026-November"));
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Nov-30-26.csv"));
        const CLogDay today{"2026-December", "Dec-13-26.csv"};
        // The shown day is today even though its file does not exist yet.
        QVERIFY(page->ShownDay() == today);

        // Today's file is shown at start: a new connection arrives as a row and a tree node.
        CConnection record = rulestest::SampleTcp();
        // Entries are written in the background, so the row count is awaited with QTRY_COMPARE.
        page->LogListener()->OnConnectionAdded(record);
        QTRY_COMPARE(list->Model()->RowCount(), 1);
        // The time column comes from the test clock, which is fixed at noon.
        QCOMPARE(list->Model()->Text(0, 0), QStringLiteral("12:00:00"));
        QCOMPARE(list->Model()->Text(0, 1), QStringLiteral("Added"));
        // The first line of today creates its month folder, which appears as a second top-level
        // node.
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* december = tree->topLevelItem(1);
        QCOMPARE(december->child(0)->text(0), QStringLiteral("Dec-13-26.csv"));
        // Bold marks the shown file and its month. The other month stays in the normal font.
        QVERIFY(december->font(0).bold());
        QVERIFY(december->child(0)->font(0).bold());
        QVERIFY(!tree->topLevelItem(0)->font(0).bold());

        // Logging off: nothing is queued.
        settings.Logging.Set(0);
        // With Logging at 0 this closing is dropped. The later read of today's file finds
        // "Changed" in its second line, not "Removed".
        page->LogListener()->OnConnectionClosed(record);
        settings.Logging.Set(1);

        // Another file opened: its lines, split at ";" (empty fields kept), the nodes drawn bold.
        QVERIFY(page->SelectNode(november.folder, november.file));
        // OnOpen loads the selected node's file into the list and makes it the shown day.
        page->OnOpen();
        QCOMPARE(list->Model()->RowCount(), 2);
        QCOMPARE(list->Model()->Text(0, 8), QStringLiteral("sshd"));
        QCOMPARE(list->Model()->Text(1, 2), QStringLiteral("UDP"));
        QCOMPARE(list->Model()->Text(1, 4), QStringLiteral("53"));
        // The empty remote address stays an empty string, so the fields after it keep their
        // columns.
        QCOMPARE(list->Model()->Text(1, 5), QString());
        QCOMPARE(list->Model()->Text(1, 7), QStringLiteral("N/A"));
        QVERIFY(page->ShownDay() == november);
        // The bold font moves to the opened file's month and leaves the current month.
        QVERIFY(tree->topLevelItem(0)->font(0).bold());
        QVERIFY(!december->font(0).bold());

        // Today's lines still reach the file but not the list showing another day.
        page->LogListener()->OnConnectionChanged(record);
        QTRY_COMPARE(ReadLogFile(LogDayPath(folder, today)).size(), size_t(2));
        QCOMPARE(ReadLogFile(LogDayPath(folder, today))[1][1], std::string("Changed"));  // not the closing
        // Any row update queued for the list gets its chance to run, so the unchanged row count
        // below means something.
        QCoreApplication::processEvents();
        QCOMPARE(list->Model()->RowCount(), 2);

        page->OnClearScreen();
        QCOMPARE(list->Model()->RowCount(), 0);

        // OnEnableLogging flips the setting each time it is called.
        page->OnEnableLogging();
        QCOMPARE(settings.Logging.Get(), 0);
        page->OnEnableLogging();
        QCOMPARE(settings.Logging.Get(), 1);

        // Delete a day file, then a whole month.
        QVERIFY(page->SelectNode(november.folder, november.file));
        // Deleting a day removes its file and its tree node but keeps the month node.
        page->OnDelete();
        QVERIFY(!std::filesystem::exists(LogDayPath(folder, november)));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
        // Selecting by folder alone selects the month node, and deleting it removes the whole
        // folder.
        QVERIFY(page->SelectNode(today.folder));
        page->OnDelete();
        QVERIFY(!std::filesystem::exists(folder + "/" + today.folder));
        QCOMPARE(tree->topLevelItemCount(), 1);

        // Entries still queued at the end are written.
        page->LogListener()->OnConnectionClosed(record);
        // Destroying the page writes what is still queued. Today's folder was deleted above, so
        // the file holds this one line only.
        page.reset();
        QCOMPARE(ReadLogFile(LogDayPath(folder, today)).size(), size_t(1));
        // Logging is switched off again so the next test starts from a known setting.
        settings.Logging.Set(0);
    }

    // A tab nobody looks at holds no lines; shown, it holds the last ones of the day.
    void logTabHoldsNothingHiddenAndBoundedShown() {
        testsupport::TempDir dir;
        CConnectionLogOptions options;
        options.folder = dir.File("logs-netstat");
        options.clock = [] { return Noon(); };
        AppSettings().NetStat.Logging.Set(1);
        // The page is never shown at this point.
        auto page = std::make_unique<CConLoggingPage>(options);
        const std::string today = LogDayPath(options.folder, page->ShownDay());
        CConnection record = rulestest::SampleTcp();
        for (int i = 0; i < 3; ++i) page->LogListener()->OnConnectionAdded(record);
        QTRY_COMPARE(ReadLogFile(today).size(), size_t(3));
        // The queued list updates get a chance to run, yet a hidden page adds no rows.
        QCoreApplication::processEvents();
        QCOMPARE(page->List()->Model()->RowCount(), 0);
        page->show();
        // Showing the page loads the day's three lines from the file.
        QCOMPARE(page->List()->Model()->RowCount(), 3);

        // A day longer than the list: its last lines.
        std::string lines;
        // The loop runs kMaxListRows + 1 times, with i from 0 to kMaxListRows. Each line's local
        // port is its index.
        for (int i = 0; i <= CConLoggingPage::kMaxListRows; ++i)
            lines += "12:00:00;Added;TCP;10.0.0.1;" + std::to_string(i) + ";h;1;ESTABLISHED;p;c;\n";
        testsupport::TempDir other;
        other.Write("day.csv", lines);
        // The longer file replaces today's file in place.
        std::filesystem::copy_file(other.File("day.csv"), today, std::filesystem::copy_options::overwrite_existing);
        page->hide();
        page->LogListener()->OnConnectionAdded(record);
        // The extra entry makes kMaxListRows + 2 lines, one more than was copied.
        QTRY_COMPARE(ReadLogFile(today).size(), size_t(CConLoggingPage::kMaxListRows + 2));
        // Hiding the page empties its list.
        QTRY_COMPARE(page->List()->Model()->RowCount(), 0);
        page->show();
        QCOMPARE(page->List()->Model()->RowCount(), CConLoggingPage::kMaxListRows);
        // Only the last kMaxListRows lines are listed. With kMaxListRows + 2 lines, the first
        // listed line has index 2, so the ports 0 and 1 are left out.
        QCOMPARE(page->List()->Model()->Text(0, 4), QStringLiteral("2"));
        // The last row is the entry logged through the listener, and its process name is sshd.
        QCOMPARE(page->List()->Model()->Text(CConLoggingPage::kMaxListRows - 1, 8), QStringLiteral("sshd"));
        page.reset();
        AppSettings().NetStat.Logging.Set(0);
    }

    // Logging that begins finds connections already there: each gets a
    // "Present" line before any other line of the day.
    void connectionsAlreadyThereAreLoggedWhenLoggingBegins() {
        testsupport::TempDir dir;
        CConnectionLogOptions options;
        options.folder = dir.File("logs-netstat");
        options.clock = [] { return Noon(); };
        // Logging is off while the page is built, so no Present lines are written yet.
        AppSettings().NetStat.Logging.Set(0);
        auto page = std::make_unique<CConLoggingPage>(options);
        const CConnection first = rulestest::SampleTcp(1);
        CConnection second = rulestest::SampleTcp(2);
        second.processName = "nginx";
        // The page calls this function to visit each connection that is present. Here it visits
        // the two records given.
        page->SetPresentRecords([&](const auto& visit) {
            visit(first);
            visit(second);
        });
        CConnection added = rulestest::SampleTcp(3);
        added.processName = "curl";
        page->LogListener()->OnConnectionAdded(added);  // logging off: nothing
        // Setting Logging directly also starts the Present lines. They are written before the
        // closing that follows.
        AppSettings().NetStat.Logging.Set(1);
        page->LogListener()->OnConnectionClosed(second);
        page->LogListener()->OnConnectionAdded(added);
        const std::string today = LogDayPath(options.folder, page->ShownDay());
        // Four lines: two Present lines, the closing and the second add. The first add was dropped
        // while logging was off.
        QTRY_COMPARE(ReadLogFile(today).size(), size_t(4));
        auto lines = ReadLogFile(today);
        // Field 1 holds the event and field 8 the process.
        QCOMPARE(lines[0][1] + " " + lines[0][8], std::string("Present sshd"));
        QCOMPARE(lines[1][1] + " " + lines[1][8], std::string("Present nginx"));
        QCOMPARE(lines[2][1] + " " + lines[2][8], std::string("Removed nginx"));
        QCOMPARE(lines[3][1] + " " + lines[3][8], std::string("Added curl"));

        // Switched off and on by the page's command: the lines come at once.
        page->OnEnableLogging();
        page->OnEnableLogging();
        QTRY_COMPARE(ReadLogFile(today).size(), size_t(6));
        lines = ReadLogFile(today);
        QCOMPARE(lines[4][1] + " " + lines[5][1], std::string("Present Present"));
        page.reset();
        AppSettings().NetStat.Logging.Set(0);
    }
};

QTEST_MAIN(NotifyLogUiTest)
#include "NotifyLogUiTest.moc"
