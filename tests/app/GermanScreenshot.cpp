// The whole window in German on a real X server inside the namespace
// harness: no English text is left on any tool page, in the menus, the tool
// bar, the property bar's tabs or the log tree, Qt's own texts are German,
// and the pictures of the NetStat page, its Process tab and a help page go
// to $LARKSPUR_SCREENSHOT_DIR/german/.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <memory>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/main/LarkspurApp.h"
#include "app/ui/LarkspurDlg.h"
#include "app/ui/PageBase.h"
#include "app/ui/ShellServices.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportModel.h"
#include "netstat/ui/ConLoggingPage.h"
#include "netstat/ui/ConnectPage.h"
#include "netstat/ui/ConnectPropertyPages.h"
#include "netstat/ui/NetstatPage.h"
#include "support/ShippedFolders.h"
#include "support/TempDir.h"

namespace {

// What a text is compared by: no accelerator marks, no shortcut after a tab,
// no trailing colon or dots.
QString Normalized(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')).trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text.trimmed();
}

// The English texts that are no German text ("Module" is both): seeing one
// of them on a German page means the page did not take its text from the
// language.
QSet<QString> EnglishOnlyTexts(const QString& folder) {
    const auto english = ReadLanguageFile((folder + "/English.rc").toStdString());
    const auto german = ReadLanguageFile((folder + "/German.rc").toStdString());
    QSet<QString> texts;
    if (!english || !german) return texts;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3}"));
    for (const auto& [number, text] : *english) {
        const QString en = Normalized(QString::fromStdString(text));
        if (en.contains(word)) texts.insert(en);
    }
    for (const auto& [number, text] : *german) texts.remove(Normalized(QString::fromStdString(text)));
    return texts;
}

// English words no German text of the program holds: catches texts written
// into the code that never went through the language files.
const QRegularExpression kEnglishWords(
    QStringLiteral("\\b(the|and|with|from|Show|Open|Select|Search|Enable|Close|Save|Folder|Process|Modules|"
                   "Added|Removed|Report|Generated|Icons|Country search)\\b"));

// Every text the window shows as its own (not the data in the lists).
QStringList ShownTexts(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) texts << button->text();
    for (QGroupBox* box : root->findChildren<QGroupBox*>()) texts << box->title();
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    for (QAction* action : root->findChildren<QAction*>()) texts << action->text() << action->toolTip();
    for (QMenu* menu : root->findChildren<QMenu*>()) texts << menu->title();
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        if (!model) continue;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->headerData(column, Qt::Horizontal).toString();
    }
    for (QWidget* widget : root->findChildren<QWidget*>()) texts << widget->windowTitle();
    return texts;
}

}  // namespace

class GermanScreenshot : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    QString m_shots;
    QTcpServer m_listener;  // a row of this process in the list

private slots:
    void initTestCase() {
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_dir.Path()));
        QVERIFY(testsupport::LinkShippedFolders());
        m_shots = qEnvironmentVariable("LARKSPUR_SCREENSHOT_DIR") + "/german";
        QDir().mkpath(m_shots);
        // A month of old logs: the tree shows its name in German, the folder keeps its own.
        QVERIFY(QDir().mkpath(QString::fromStdString(m_dir.File("logs-netstat/2026-December"))));
        m_dir.Write("logs-netstat/2026-December/Dec-13-26.csv", "09:14:03;Added;TCP;127.0.0.1;47811;;0;LISTEN; ;;\n");
        m_dir.Write("Larkspur.xml",
                    "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur><General><Tool>0</Tool><Country>0</Country>"
                    "<Language>German.rc</Language><LanguageDefault>English.rc</LanguageDefault></General>"
                    "<NetStat><ShowProperty>1</ShowProperty><SplitterPos>330</SplitterPos></NetStat></Larkspur>");
        QVERIFY(m_listener.listen(QHostAddress::LocalHost, 47811));
    }

    void germanWindowHasNoEnglishLeft() {
        CLarkspurApp app;
        QVERIFY(app.StartUp());
        std::unique_ptr<CLarkspurDlg> window(app.CreateMainWindow());
        window->resize(1180, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Qt's own buttons and dialogs speak German too.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

        auto* netstat = qobject_cast<CNetstatPage*>(window->Page(0));
        QVERIFY(netstat);
        auto* tree = netstat->findChild<QTreeWidget*>();
        QVERIFY(tree);
        QTRY_COMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("2026-Dezember"));
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Dez-13-26.csv"));
        // A line written in English shows its event in German.
        auto* logPage = netstat->findChild<CConLoggingPage*>();
        QVERIFY(logPage);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        logPage->OnOpen();
        QCOMPARE(logPage->List()->Model()->RowCount(), 1);
        QCOMPARE(logPage->List()->Model()->Text(0, 1), QStringLiteral("Neu"));

        const QSet<QString> english = EnglishOnlyTexts(qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/Language");
        QVERIFY(english.size() > 500);
        QStringList found;
        for (int tool = 0; tool < 10; ++tool) {
            window->SetActiveTool(tool);
            for (const QString& text : ShownTexts(window.get())) {
                const QString plain = Normalized(text);
                if (plain.isEmpty()) continue;
                if (english.contains(plain) || plain.contains(kEnglishWords)) found << plain;
            }
        }
        found.removeDuplicates();
        QVERIFY2(found.isEmpty(), qPrintable("English on German pages: " + found.join(" | ")));

        // The NetStat page with the property bar on this process's listener.
        window->SetActiveTool(0);
        CConnectPage* view = netstat->ConnectPage();
        CExtReportCtrl* model = view->List();
        int row = -1;
        QTRY_VERIFY_WITH_TIMEOUT((row = [&] {
                                     for (int r = 0; r < model->RowCount(); ++r)
                                         if (model->Text(r, CConnectPage::kColLocalPort) == "47811") return r;
                                     return -1;
                                 }()) >= 0,
                                 10000);
        view->List()->SetSelectionMark(row);
        view->List()->setFocus();
        CConnectPropertyBar* bar = view->PropertyBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->ModulePage()->List()->Model()->RowCount() > 0, 10000);
        QVERIFY(window->grab().save(m_shots + "/netstat.png"));
        bar->setCurrentWidget(bar->ProcessPage());
        QVERIFY(window->grab().save(m_shots + "/process.png"));
    }

    void helpPage() {
        QTextBrowser browser;
        // The German page, as F1 opens it in the German window.
        browser.setSearchPaths({qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/help/de"});
        browser.setSource(QUrl::fromLocalFile(qEnvironmentVariable("LARKSPUR_PROGRAM_DIR") + "/help/de/netstat.html"));
        browser.resize(900, 760);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        QVERIFY(browser.toPlainText().contains("Verbindung schließen"));
        QVERIFY(browser.grab().save(m_shots + "/help-netstat.png"));
    }
};

QTEST_MAIN(GermanScreenshot)
#include "GermanScreenshot.moc"
