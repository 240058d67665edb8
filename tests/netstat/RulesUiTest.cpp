// The rules tab: Add, Set, Delete, Clear and Delete All with the changed mark
// and the rule file written after each change; every editor field read back;
// the Advanced dialog; rules made from a connection; the country picker.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "RulesTestSupport.h"
#include "app/Language.h"
#include "controls/ExtReportCtrl.h"
#include "names/CountryDatabase.h"
#include "monitor/XmlDatabase.h"
#include "monitor/ui/ConActionsPage.h"
#include "netstat/ui/ConCountryPage.h"
#include "netstat/ui/ConMonitorPage.h"
#include "support/TempDir.h"

namespace {
// Reads the whole file again on each call, so every check sees what the last store or save put on
// disk rather than anything held in memory.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A rule with every field away from its default.
CConRule FullRule() {
    // Every condition is switched on and every value differs from a default-built rule, so a field
    // that the editor or the list drops makes the equality checks in everyFieldSurvivesTheEditor
    // and rulesOfTheTableAreListedAtStart fail. Ports are kept in network order with htons, as in
    // the connection records.
    CConRule rule;
    rule.name = "Every field";
    rule.localAddressOn = true;
    rule.localAddress = CIpAddress::FromText("10.1.2.3");
    rule.localPortOn = true;
    rule.localPort = htons(8080);
    rule.remoteAddressOn = true;
    rule.remoteAddress = CIpAddress::FromText("2001:db8::7");
    rule.remotePortOn = true;
    rule.remotePort = htons(443);
    rule.protocolOn = true;
    rule.protocol = kProtocolUdp;
    rule.stateOn = true;
    rule.state = kStateNone;  // the state list's last item
    rule.hostNameOn = true;
    rule.hostName = "host.example";
    rule.processOn = true;
    rule.process = "FIREFOX";
    rule.countryOn = true;
    rule.country = "Norway";
    rule.command = "/usr/bin/logger";
    rule.commandParameters = "-t larkspur %REM_ADDR%";
    rule.commandWindow = false;
    rule.message = "Watch this";
    rule.textColorOn = true;
    rule.textColor = 0x0000FF;
    rule.backColorOn = true;
    rule.backColor = 0x00FF00;
    rule.bold = true;
    // kActionHide is left out on purpose: with Hide set, the editor shows Select as off, so this
    // set of actions could not come back unchanged.
    rule.actions = kActionClose | kActionTerminate | kActionSound | kActionSelect | kActionRunProgram | kActionMessage;
    // Off, so that a page built on a table holding this rule shows its list line unchecked.
    rule.enabled = false;
    return rule;
}
}  // namespace

// Qt Test calls init before each private slot and cleanup after it, so each test starts with an
// empty temporary data folder, a fresh table, a fresh rule store and a fresh page.
class RulesUiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDir> m_dir;
    std::unique_ptr<rulestest::FakeTable> m_table;
    std::unique_ptr<CXmlDatabase> m_store;
    std::unique_ptr<CConMonitorPage> m_page;

    // Looks the control up by object name below the page. A missing name stops the whole run
    // through qFatal instead of returning null to the test.
    template <typename T>
    T* Find(const char* name) const {
        T* widget = m_page->findChild<T*>(QString::fromLatin1(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QLineEdit* Field(const char* name) const { return Find<QLineEdit>(name); }
    QListWidget* List() const { return Find<QListWidget>("ruleList"); }
    CQuillConnectTable& Table() const { return *m_table->table; }
    // Reads Monitor.xml from the temporary folder that init names as the data folder.
    std::string File() const { return ReadText(m_dir->File("Monitor.xml")); }
    // Walks the table's rules in list order until GetNextRule returns null, so the result also
    // shows the order of the rules.
    std::vector<std::string> RuleNames() const {
        std::vector<std::string> names;
        for (CConRule* rule = Table().GetFirstRule(); rule; rule = Table().GetNextRule(rule)) names.push_back(rule->name);
        return names;
    }

private slots:
    // Runs once before every test; if the language file from the source tree cannot be loaded, Qt
    // Test runs none of the tests.
    void initTestCase() {
        const QByteArray source = qgetenv("LARKSPUR_SOURCE_DIR");
        QVERIFY(LoadLanguageFile((source + "/data/Language/English.rc").toStdString()));
    }

    // The data folder variable is set before the store opens its default path, and the page is
    // built last because it takes the table and the store by reference.
    void init() {
        m_dir = std::make_unique<testsupport::TempDir>();
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_dir->Path()));
        m_table = std::make_unique<rulestest::FakeTable>();
        m_store = std::make_unique<CXmlDatabase>();
        m_store->Open(CXmlDatabase::DefaultPath());
        m_page = std::make_unique<CConMonitorPage>(Table(), *m_store);
    }

    // The page goes first because it refers to the table and the store; the temporary folder goes
    // last, once nothing can write into it.
    void cleanup() {
        m_page.reset();
        m_table.reset();
        m_store.reset();
        m_dir.reset();
    }

    // With no rule selected, Set and Delete start disabled.
    void addSetDeleteWriteTheFileEachTime() {
        QVERIFY(!Find<QPushButton>("set")->isEnabled());
        QVERIFY(!Find<QPushButton>("delete")->isEnabled());

        Field("localPort")->setText("80");
        Find<QCheckBox>("hide")->setChecked(true);
        // With an empty name field the new rule gets the name "Rule #1". The rule is selected,
        // stays unmarked, and the file holds it at once, together with its Hide action.
        m_page->OnAdd();
        QCOMPARE(RuleNames(), std::vector<std::string>{"Rule #1"});
        QCOMPARE(List()->count(), 1);
        QCOMPARE(m_page->SelectedRow(), 0);
        QCOMPARE(List()->item(0)->text(), QStringLiteral("Rule #1"));
        QCOMPARE(List()->item(0)->checkState(), Qt::Checked);
        QCOMPARE(Field("name")->text(), QStringLiteral("Rule #1"));
        QVERIFY(!m_page->IsMarkedChanged(0));
        QVERIFY(Find<QPushButton>("set")->isEnabled());
        QVERIFY(File().find("<LocalPort>80</LocalPort>") != std::string::npos);
        QVERIFY(File().find("<Action>Hide</Action>") != std::string::npos);

        // An edit marks the line; editing it back removes the mark; Set stores it.
        Field("localPort")->setText("8080");
        // The mark comes from comparing the editor with the stored rule: the line gets a trailing
        // " *", and typing 80 again clears the mark.
        QVERIFY(m_page->IsMarkedChanged(0));
        QVERIFY(List()->item(0)->text().endsWith(" *"));
        Field("localPort")->setText("80");
        QVERIFY(!m_page->IsMarkedChanged(0));
        Field("localPort")->setText("8080");
        Field("name")->setText("Web");
        QVERIFY(File().find("<LocalPort>80</LocalPort>") != std::string::npos);  // not before Set
        // Set copies the editor into the stored rule, clears the mark, renames the list line and
        // writes the file.
        m_page->OnSet();
        QVERIFY(!m_page->IsMarkedChanged(0));
        QCOMPARE(List()->item(0)->text(), QStringLiteral("Web"));
        QCOMPARE(Table().GetFirstRule()->localPort, htons(8080));
        QVERIFY(File().find("<LocalPort>8080</LocalPort>") != std::string::npos);
        QVERIFY(File().find("Name=\"Web\"") != std::string::npos);

        // Another rule, named by the user; Delete selects the line before it.
        Field("name")->setText("Second");
        // The typed name is taken as it is; after the name field is emptied, the next rule gets
        // the default name with its place in the list, 3.
        m_page->OnAdd();
        Field("name")->setText("");
        m_page->OnAdd();
        QCOMPARE(RuleNames(), (std::vector<std::string>{"Web", "Second", "Rule #3"}));
        QCOMPARE(m_page->SelectedRow(), 2);
        // Deleting the last line, row 2, selects row 1 and shows that rule in the editor.
        m_page->OnDelete();
        QCOMPARE(RuleNames(), (std::vector<std::string>{"Web", "Second"}));
        QCOMPARE(m_page->SelectedRow(), 1);
        QCOMPARE(Field("name")->text(), QStringLiteral("Second"));
        QVERIFY(File().find("Rule #3") == std::string::npos);
        // Deleting row 0 keeps row 0 selected, which now holds "Second", the rule that was below
        // it.
        m_page->SelectRow(0);
        m_page->OnDelete();
        QCOMPARE(m_page->SelectedRow(), 0);
        QCOMPARE(Field("name")->text(), QStringLiteral("Second"));

        // Selecting another line drops the mark of the edited one.
        Field("name")->setText("Third");
        m_page->OnAdd();
        Field("process")->setText("ssh");
        // An edit to the new row 1 marks it. Selecting row 0 throws the unsaved edit away, so the
        // line's text loses its " *".
        QVERIFY(m_page->IsMarkedChanged(1));
        m_page->SelectRow(0);
        QVERIFY(!m_page->IsMarkedChanged(1));
        QCOMPARE(List()->item(1)->text(), QStringLiteral("Third"));

        // Delete All empties both the table and the list and disables Set and Delete again. The
        // file is still written, with its NetStat section and no Rule elements.
        m_page->OnDeleteAll();
        QCOMPARE(Table().GetRuleCount(), 0u);
        QCOMPARE(List()->count(), 0);
        QVERIFY(!Find<QPushButton>("set")->isEnabled());
        QVERIFY(!Find<QPushButton>("delete")->isEnabled());
        QVERIFY(File().find("<Rule") == std::string::npos);
        QVERIFY(File().find("<NetStat") != std::string::npos);
    }

    // Showing a rule and reading it back must give an equal rule, which checks that every field
    // maps both ways. Ports are shown in host order, so htons(443) reads as "443".
    void everyFieldSurvivesTheEditor() {
        const CConRule rule = FullRule();
        m_page->ShowRule(rule);
        QCOMPARE(Field("localAddress")->text(), QStringLiteral("10.1.2.3"));
        QCOMPARE(Field("remotePort")->text(), QStringLiteral("443"));
        // kStateNone is the last item of the state list.
        QCOMPARE(Find<QComboBox>("state")->currentIndex(), Find<QComboBox>("state")->count() - 1);
        QVERIFY(m_page->ReadEditor() == rule);

        // Hide and Select together show as Hide only.
        CConRule both = rule;
        // A rule with both Hide and Select shows only the Hide box checked.
        both.actions = kActionHide | kActionSelect;
        m_page->ShowRule(both);
        QVERIFY(Find<QCheckBox>("hide")->isChecked());
        QVERIFY(!Find<QCheckBox>("select")->isChecked());

        // Unreadable texts: the zero address and port 0, with their conditions on.
        Field("localAddress")->setText("not an address");
        Field("localPort")->setText("http");
        Field("remoteAddress")->setText("");
        const CConRule read = m_page->ReadEditor();
        QVERIFY(read.localAddressOn);
        QVERIFY(read.localAddress == CIpAddress{});
        QVERIFY(read.localPortOn);
        QCOMPARE(read.localPort, uint16_t(0));
        QVERIFY(!read.remoteAddressOn);

        // Clear: empty texts, Enable on, first list items, no action, no
        // program or message taken over from the rule shown before.
        m_page->OnClear();
        // After Clear the editor must read back as a default-built rule whose only change is that
        // it is enabled.
        CConRule expected;
        expected.enabled = true;
        QVERIFY(m_page->ReadEditor() == expected);
        QCOMPARE(Find<QComboBox>("protocol")->currentIndex(), 0);
    }

    void advancedDialogEditsTheCopyAndMarksTheLine() {
        Field("name")->setText("Plain");
        m_page->OnAdd();
        // OnAdvanced does not return until its modal dialog closes, so this zero-delay timer fires
        // inside the dialog's own event loop and finds the dialog as the active modal widget.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CConActionsPage*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>("program")->setText("/usr/bin/true");
            dialog->findChild<QLineEdit*>("parameters")->setText("%PID%");
            dialog->findChild<QCheckBox*>("commandWindow")->setChecked(false);
            dialog->findChild<QCheckBox*>("textColorOn")->setChecked(true);
            dialog->SetTextColor(QColor(1, 2, 3));
            dialog->findChild<QCheckBox*>("bold")->setChecked(true);
            dialog->findChild<QLineEdit*>("message")->setText("Hello");
            dialog->accept();
        });
        m_page->OnAdvanced();
        const CConRule& copy = m_page->EditedRule();
        QCOMPARE(copy.command, std::string("/usr/bin/true"));
        QCOMPARE(copy.commandParameters, std::string("%PID%"));
        QVERIFY(!copy.commandWindow);
        QVERIFY(copy.textColorOn);
        // Colors are packed with red in the low byte: QColor(1, 2, 3) gives 1 + 512 + 196608 =
        // 197121.
        QCOMPARE(copy.textColor, 1u + 2u * 256u + 3u * 65536u);
        QVERIFY(!copy.backColorOn);
        // Back color stays off and keeps 0xFFFFFF, the value the dialog leaves in it.
        QCOMPARE(copy.backColor, 0xFFFFFFu);
        QVERIFY(copy.bold);
        QCOMPARE(copy.message, std::string("Hello"));
        QVERIFY(m_page->IsMarkedChanged(0));
        QVERIFY(Table().GetFirstRule()->command.empty());  // Set stores it
        m_page->OnSet();
        QCOMPARE(Table().GetFirstRule()->command, std::string("/usr/bin/true"));
        // The command window flag is written as the text FALSE.
        QVERIFY(File().find("<CommandWindow>FALSE</CommandWindow>") != std::string::npos);

        // Cancel leaves the copy alone.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CConActionsPage*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>("message")->setText("Other");
            dialog->reject();
        });
        // The dialog is rejected, so the edited copy keeps "Hello". Because it equals the rule
        // that Set just stored, the line is not marked.
        m_page->OnAdvanced();
        QCOMPARE(m_page->EditedRule().message, std::string("Hello"));
        QVERIFY(!m_page->IsMarkedChanged(0));
    }

    // Unchecking a list line changes the stored rule and the file at once, without Set. The
    // editor's Enable box follows, and the line is not marked.
    void checkBoxSwitchesTheRuleAndTheFile() {
        Field("name")->setText("Switch");
        m_page->OnAdd();
        List()->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(!Table().GetFirstRule()->enabled);
        QVERIFY(!Find<QCheckBox>("enable")->isChecked());
        QVERIFY(!m_page->IsMarkedChanged(0));
        QVERIFY(File().find("Enabled=\"FALSE\"") != std::string::npos);
    }

    // A rule built from SampleTcp takes the connection's fields and is selected. The local port
    // htons(22) is shown as "22", and the established state is shown by its list text.
    void rulesFromAConnection() {
        const CConnection record = rulestest::SampleTcp();
        m_page->AddRuleFromConnection(record, false);
        QCOMPARE(m_page->SelectedRow(), 0);
        QCOMPARE(Field("name")->text(), QStringLiteral("Rule #1"));
        QCOMPARE(Field("hostName")->text(), QStringLiteral("gate.example.org"));
        QCOMPARE(Field("localPort")->text(), QStringLiteral("22"));
        QCOMPARE(Find<QComboBox>("state")->currentText(), QStringLiteral("ESTABLISHED"));
        QVERIFY(!m_page->IsMarkedChanged(0));

        // A hiding rule is added as "Hide rule #2" with Hide as its only action. It is stored, but
        // the selection stays on row 0.
        m_page->AddRuleFromConnection(record, true);
        QCOMPARE(RuleNames(), (std::vector<std::string>{"Rule #1", "Hide rule #2"}));
        QCOMPARE(m_page->SelectedRow(), 0);  // the hiding rule is not selected
        QCOMPARE(Table().GetNextRule(Table().GetFirstRule())->actions, uint32_t(kActionHide));
        QVERIFY(File().find("Hide rule #2") != std::string::npos);
    }

    // Rules already in the table when a page is built are listed. The disabled FullRule shows as
    // an unchecked line, and the first row is selected and shown in the editor.
    void rulesOfTheTableAreListedAtStart() {
        auto rule = std::make_unique<CConRule>(FullRule());
        Table().AddRule(std::move(rule));
        CConMonitorPage page(Table(), *m_store);
        auto* list = page.findChild<QListWidget*>("ruleList");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(page.SelectedRow(), 0);
        QVERIFY(page.ReadEditor() == FullRule());
    }

    // The monitor starts enabled, and each call of OnEnableMonitor switches it over.
    void monitorSwitch() {
        QVERIFY(Table().GetMonitorEnabled());
        m_page->OnEnableMonitor();
        QVERIFY(!Table().GetMonitorEnabled());
        m_page->OnEnableMonitor();
        QVERIFY(Table().GetMonitorEnabled());
    }

    // The picker lists countries in code order: DE, NL, NO, NZ. That puts Netherlands on row 1 and
    // selects Norway, the given name, on row 2.
    void countryPickerCompletesTypedNames() {
        const CConCountryPage::CountryTable countries = {
            {"DE", "Germany"}, {"NL", "Netherlands"}, {"NO", "Norway"}, {"NZ", "New Zealand"}};
        CConCountryPage picker(countries, "Norway");
        CExtReportCtrl* list = picker.List();
        QCOMPARE(list->Model()->RowCount(), 4);
        QCOMPARE(list->Model()->Text(1, 0), QStringLiteral("Netherlands"));  // code order
        QCOMPARE(list->SelectionMark(), 2);
        QCOMPARE(picker.SearchBox()->text(), QStringLiteral("Norway"));

        QLineEdit* box = picker.SearchBox();
        box->selectAll();
        // A typed letter replaces the selected text and completes to the first name in list order
        // that fits, case-insensitively: "n" gives Netherlands, with the added part selected so
        // the next key overwrites it.
        QTest::keyClicks(box, "n");
        QCOMPARE(box->text(), QStringLiteral("Netherlands"));
        QCOMPARE(box->selectedText(), QStringLiteral("etherlands"));
        QCOMPARE(list->SelectionMark(), 1);
        QTest::keyClicks(box, "E");
        QCOMPARE(box->text(), QStringLiteral("Netherlands"));
        // After "Ne", "w" makes "New", which only New Zealand fits (row 3).
        QTest::keyClicks(box, "w7");  // digits are not added
        QCOMPARE(box->text(), QStringLiteral("New Zealand"));
        QCOMPARE(box->selectedText(), QStringLiteral(" Zealand"));
        QCOMPARE(list->SelectionMark(), 3);
        // Backspace removes the selected completion " Zealand" and searches nothing, so the
        // selection stays on row 3.
        QTest::keyClick(box, Qt::Key_Backspace);  // removes text, searches nothing
        QCOMPARE(box->text(), QStringLiteral("New"));
        QCOMPARE(list->SelectionMark(), 3);
        picker.accept();
        // Accept returns the name and code of the selected row, not the text left in the box.
        QCOMPARE(picker.CountryName(), QStringLiteral("New Zealand"));
        QCOMPARE(picker.CountryCode(), QStringLiteral("NZ"));

        // A click takes the row; an emptied box takes the condition away.
        CConCountryPage second(countries, "");
        QCOMPARE(second.List()->SelectionMark(), -1);
        second.List()->SetSelectionMark(0);
        QCOMPARE(second.SearchBox()->text(), QStringLiteral("Germany"));
        second.SearchBox()->clear();
        second.accept();
        // An empty box at accept gives an empty country name, even though a row is still selected.
        QCOMPARE(second.CountryName(), QString());
    }

    void browseButtonPicksFromTheCountryDatabase() {
        // Countries.dat holds one code and name per line, split by a tab. The database instance
        // reached through GetInstance loads it before the page's Browse button opens the picker.
        m_dir->Write("Countries.dat", "NO\tNorway\nDE\tGermany\nGB\tUnited Kingdom\n");
        CCountryDatabase::GetInstance().LoadCountryCodes(m_dir->File("Countries.dat"));
        Field("country")->setText("Norway");
        QTimer::singleShot(0, [] {
            auto* picker = qobject_cast<CConCountryPage*>(QApplication::activeModalWidget());
            QVERIFY(picker);
            QCOMPARE(picker->List()->Model()->RowCount(), 3);
            // Sorted by code, the three countries are DE, GB, NO, so the field's Norway is row 2.
            QCOMPARE(picker->List()->SelectionMark(), 2);  // DE, GB, NO
            picker->SearchBox()->clear();
            // With the box emptied, "u" completes to United Kingdom, the only name starting with
            // that letter. Accepting copies it into the page's country field.
            QTest::keyClicks(picker->SearchBox(), "u");
            picker->accept();
        });
        m_page->OnBrowseCountry();
        QCOMPARE(Field("country")->text(), QStringLiteral("United Kingdom"));
    }
};

// QTEST_MAIN builds main with a QApplication, which the widgets need, and runs each private slot
// in turn.
QTEST_MAIN(RulesUiTest)
#include "RulesUiTest.moc"
