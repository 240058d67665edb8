// The HTTP Checker page on a fake transport: items loaded from and written
// to the rule file, the editing controls, bad input, the row an answer
// redraws, Start / Pause / Stop and the status pane.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "HttpFakes.h"
#include "monitor/XmlDatabase.h"
#include "support/TempDir.h"
#include "tools/HttpItemText.h"
#include "tools/ui/HttpCheckPage.h"

// Each test function gets a fresh rule file and page from init(). m_net is one object for the
// whole run, so hosts added in initTestCase stay, and any hold or scripted answer a test sets must
// be undone before it ends.
class HttpCheckPageTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    FakeHttpNet m_net;
    std::unique_ptr<CXmlDatabase> m_store;
    // Declared after m_net and m_store, so it is destroyed before them. The page's request factory
    // holds a reference to m_net, and the page is built on *m_store.
    std::unique_ptr<CHttpCheckPage> m_page;
    // Texts the page would have shown to the user, collected through ShowMessage so tests can
    // compare them.
    QStringList m_messages;

    CExtReportCtrl* Model() const { return m_page->List(); }
    QString Cell(int row, int column) const { return Model()->Text(row, column); }
    // The old page goes before the store is replaced, because it was built on a reference to the
    // old store. Reopening Monitor.xml is how a test sees what the page wrote.
    void OpenPage() {
        m_page.reset();
        m_store = std::make_unique<CXmlDatabase>();
        m_store->Open(m_dir.File("Monitor.xml"));
        m_page = std::make_unique<CHttpCheckPage>(nullptr, FakeRequests(m_net), *m_store);
        m_page->ShowMessage = [this](const QString& text) { m_messages << text; };
    }
    // Sets every editor control the way a user would. Method index 1 is what a stored POST item
    // shows as (see the first test).
    void Fill(const QString& url, int method, const QString& post, int period, bool enabled) {
        m_page->UrlEdit()->setText(url);
        m_page->MethodBox()->setCurrentIndex(method);
        m_page->PostEdit()->setPlainText(post);
        m_page->PeriodBox()->setValue(period);
        m_page->EnabledBox()->setChecked(enabled);
    }

private slots:
    // Writes a bare settings file and opens the settings singleton on it, then loads the English
    // language file from the source tree so Tr() returns real texts to compare with.
    void initTestCase() {
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        m_net.AddHost("www.test", "10.0.0.1");
        m_net.AddHost("mail.test", "10.0.0.2");
    }

    // Rewritten before every test: one enabled POST item with period 5 and 3 of 4 time units
    // alive. The "&amp;" is the XML escape of the '&' between parameters.
    void init() {
        m_dir.Write("Monitor.xml",
                    "<Larkspur Version=\"3.5.0\"><Http>"
                    "<Item Id=\"1\" Enabled=\"TRUE\"><Url>www.test/a</Url><Post>x=1&amp;y=2</Post>"
                    "<Method>POST</Method><Period>5</Period><TimeAlive>3</TimeAlive><TimeTotal>4</TimeTotal></Item>"
                    "</Http></Larkspur>");
        m_messages.clear();
        OpenPage();
    }
    // Destroys the page after each test, so no page remains on the store when init rewrites the
    // file.
    void cleanup() { m_page.reset(); }

    void loadsTheStoredItemsAndFillsTheEditorFromTheSelection() {
        QCOMPARE(Model()->RowCount(), 1);
        // The 75.00% is the stored TimeAlive 3 of TimeTotal 4. Status, address and times stay
        // empty until a check answers. "Yes" is the enabled column.
        QCOMPARE(Model()->RowTexts(0), QStringList({"1", "www.test/a", "", "", "75.00%", "", "", "Yes", ""}));
        // With no row selected there is nothing to change.
        QVERIFY(!m_page->ChangeButton()->isEnabled());
        QCOMPARE(m_page->StatusText(), Tr(IDS_STATUS_STOPPED));
        // Both the selection mark and the selection model are set. The editor is expected to fill
        // from this selection.
        m_page->List()->SetSelectionMark(0);
        m_page->List()->selectionModel()->select(Model()->model()->index(0, 0), QItemSelectionModel::Select);
        QCOMPARE(m_page->UrlEdit()->text(), QStringLiteral("www.test/a"));
        QCOMPARE(m_page->MethodBox()->currentIndex(), 1);
        // The stored "x=1&y=2" is shown one parameter per line.
        QCOMPARE(m_page->PostEdit()->toPlainText(), QStringLiteral("x=1\ny=2"));
        // The post editor is usable because the item's method is POST.
        QVERIFY(m_page->PostEdit()->isEnabled());
        QCOMPARE(m_page->PeriodBox()->value(), 5);
        QVERIFY(m_page->ChangeButton()->isEnabled());
        QVERIFY(m_page->DeleteButton()->isEnabled());
    }

    void addChecksAtOnceAndWritesTheRuleFile() {
        // Started first, so the added item is checked at once instead of waiting in the queue.
        m_page->OnCommand(cmd::kHttpStart);
        QCOMPARE(m_page->StatusText(), Tr(IDS_STATUS_RUNNING));
        // The URL has surrounding blanks that the page trims (see the URL cell below). The post
        // lines are joined with '&' when stored.
        Fill("  http://mail.test:8080/form ", 1, "a=1\nb=two words", 3, true);
        m_page->AddItem();
        QCOMPARE(Model()->RowCount(), 2);
        QCOMPARE(Cell(1, kHttpColUrl), QStringLiteral("http://mail.test:8080/form"));
        // QTRY polls while the worker answers on its own thread.
        QTRY_COMPARE(Cell(1, kHttpColStatus), QStringLiteral("200 OK"));
        // The address comes from the fake host table set in initTestCase.
        QCOMPARE(Cell(1, kHttpColAddress), QStringLiteral("10.0.0.2"));
        QCOMPARE(Cell(1, kHttpColUptime), QStringLiteral("100.00%"));
        QVERIFY(!Cell(1, kHttpColLastAnswer).isEmpty());
        // 7 is the elapsed time every default fake answer reports.
        QCOMPARE(Cell(1, kHttpColResponseTime), QStringLiteral("7"));
        {
            // Locked because worker threads append to exchanges.
            std::lock_guard lock(m_net.mutex);
            // The exchange carries the stored '&'-joined text with its space intact.
            QCOMPARE(m_net.exchanges.back().postData, std::string("a=1&b=two words"));
            QVERIFY(m_net.exchanges.back().post);
        }
        // The rule file is already written when AddItem returns, with no explicit save.
        const std::string file = m_dir.Read("Monitor.xml");
        QVERIFY2(file.find("<Url>http://mail.test:8080/form</Url>") != std::string::npos, file.c_str());
        QVERIFY(file.find("<Post>a=1&amp;b=two words</Post>") != std::string::npos);
        QVERIFY(file.find("<Period>3</Period>") != std::string::npos);

        // The items survive a restart of the page.
        OpenPage();
        QCOMPARE(Model()->RowCount(), 2);
        QCOMPARE(Cell(1, kHttpColUrl), QStringLiteral("http://mail.test:8080/form"));
    }

    void badUrlsAreRefusedWithAMessage_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("message");
        // Each row pairs a refused URL with the string id of the one message it must produce. The
        // id travels as int because it is a QTest column.
        QTest::newRow("blank") << "www.test/a b" << int(IDS_HTTP_URL_BAD_CHARACTER);
        QTest::newRow("port") << "www.test:65536" << int(IDS_HTTP_URL_BAD_PORT);
        QTest::newRow("scheme") << "gopher://www.test" << int(IDS_HTTP_URL_BAD_SCHEME);
    }
    void badUrlsAreRefusedWithAMessage() {
        QFETCH(QString, url);
        QFETCH(int, message);
        Fill(url, 0, {}, 10, true);
        m_page->AddItem();
        // A refused URL adds no row.
        QCOMPARE(Model()->RowCount(), 1);
        QCOMPARE(m_messages, QStringList{Tr(uint32_t(message))});
        // An empty URL is ignored silently, so the message list stays at the single entry above.
        Fill({}, 0, {}, 10, true);
        m_page->AddItem();  // an empty URL does nothing
        QCOMPARE(m_messages.size(), 1);
    }

    void changeResetAndDeleteRenumberAndStore() {
        Fill("www.test/b", 0, {}, 10, true);
        m_page->AddItem();
        Fill("mail.test/c", 0, {}, 10, false);
        m_page->AddItem();
        QCOMPARE(Model()->RowCount(), 3);
        // The mark picks row 0 as the target of ChangeItem and ResetUptime.
        m_page->List()->SetSelectionMark(0);
        Fill("www.test/changed", 0, {}, 20, false);
        m_page->ChangeItem();
        QCOMPARE(Cell(0, kHttpColUrl), QStringLiteral("www.test/changed"));
        QCOMPARE(Cell(0, kHttpColEnabled), Tr(IDS_NO));
        m_page->ResetUptime();
        // After a reset, 0 of 0 units formats as 0.00%.
        QCOMPARE(Cell(0, kHttpColUptime), QStringLiteral("0.00%"));

        // Deletion acts on the selection model, not on the mark.
        m_page->List()->selectionModel()->select(Model()->model()->index(0, 0), QItemSelectionModel::Select);
        m_page->DeleteSelected();
        QCOMPARE(Model()->RowCount(), 2);
        // The remaining rows are numbered again from 1.
        QCOMPARE(Cell(0, kHttpColNumber), QStringLiteral("1"));
        QCOMPARE(Cell(0, kHttpColUrl), QStringLiteral("www.test/b"));
        QCOMPARE(Cell(1, kHttpColNumber), QStringLiteral("2"));
        const std::string file = m_dir.Read("Monitor.xml");
        // The deleted item is gone from the file, while the disabled one is still stored.
        QVERIFY(file.find("changed") == std::string::npos);
        QVERIFY(file.find("mail.test/c") != std::string::npos);
    }

    // A row waiting for its first answer is neutral; only a failed check
    // takes the failure colour, and a good answer clears it.
    void rowsAreNeutralUntilTheirFirstAnswer() {
        // Row 0's background before any check is taken as the neutral value.
        const QVariant neutral = Model()->model()->index(0, 0).data(Qt::BackgroundRole);
        {
            std::lock_guard lock(m_net.mutex);
            // Holding makes the exchange wait, so the row can be seen while its first check is
            // pending.
            m_net.hold = true;
            m_net.answers["www.test"] = [] { return FakeHttpNet::Of(CHttpOutcome::Kind::ConnectFailed); };
        }
        m_page->OnCommand(cmd::kHttpStart);
        // Waits until the worker is inside the exchange.
        QVERIFY(m_net.WaitHeld(1));
        QCOMPARE(Model()->model()->index(0, 0).data(Qt::BackgroundRole), neutral);
        m_net.Release();
        QTRY_VERIFY(!Cell(0, kHttpColStatus).isEmpty());
        QTRY_VERIFY(Model()->model()->index(0, 0).data(Qt::BackgroundRole) != neutral);
        // Stopping and clearing the scripted answer matter because m_net is shared with later
        // tests. Release already turned hold off.
        m_page->OnCommand(cmd::kHttpStop);
        std::lock_guard lock(m_net.mutex);
        m_net.answers.clear();
    }

    void pauseKeepsWorkersAndStopRemovesThem() {
        // Stopped: only Start is available.
        QVERIFY(m_page->IsCommandEnabled(cmd::kHttpStart));
        QVERIFY(!m_page->IsCommandEnabled(cmd::kHttpPause));
        QVERIFY(!m_page->IsCommandEnabled(cmd::kHttpStop));
        m_page->OnCommand(cmd::kHttpStart);
        QTRY_COMPARE(Cell(0, kHttpColStatus), QStringLiteral("200 OK"));  // the first minute tick ran at once
        m_page->OnCommand(cmd::kHttpPause);
        QCOMPARE(m_page->StatusText(), Tr(IDS_STATUS_PAUSED));
        QVERIFY(m_page->IsCommandEnabled(cmd::kHttpStart));
        QVERIFY(m_page->IsCommandEnabled(cmd::kHttpStop));
        // Pausing keeps the page's single worker.
        QCOMPARE(m_page->Checker().WorkerCount(), size_t(1));
        m_page->OnCommand(cmd::kHttpStop);
        QCOMPARE(m_page->StatusText(), Tr(IDS_STATUS_STOPPED));
        QCOMPARE(m_page->Checker().WorkerCount(), size_t(0));
    }
};

// QTEST_MAIN supplies main() and the application object. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(HttpCheckPageTest)
#include "HttpCheckPageTest.moc"
