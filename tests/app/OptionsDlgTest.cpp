// The options dialog, offscreen: the initial page, OK and Cancel, ranges,
// seconds shown for milliseconds stored, and the language page.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <memory>

#include "app/Language.h"
#include "app/ui/options/OptPages.h"
#include "app/ui/options/OptionsDlg.h"
#include "app/ui/options/Theme.h"

namespace {

// The temporary stream is closed at the end of the statement, so the file is complete before any
// dialog reads it.
void WriteFile(const QString& path, const std::string& content) {
    std::ofstream(path.toStdString()) << content;
}

// Closes the next message box that opens and keeps its text.
QString* CatchNextMessage() {
    // The caller owns the returned string. The zero-delay timer fires the next time the event loop
    // runs, so it is armed before the call expected to show the box; if no box is visible then,
    // the text stays empty.
    auto* text = new QString;
    QTimer::singleShot(0, [text] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                *text = box->text();
                box->close();
            }
    });
    return text;
}

}  // namespace

// init() gives each test fresh settings and an empty settings file, while the language folder
// written in initTestCase lasts for the whole run.
class OptionsDlgTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // The dialog receives raw pointers to these two, so they must outlive every dialog that Open
    // creates.
    std::unique_ptr<CXmlSettings> m_doc;
    std::unique_ptr<CAppSettings> m_settings;

    // The tool index picks the first page and languagePage overrides it; the language folder is
    // the temporary one holding two .rc files and a .txt file.
    std::unique_ptr<COptionsDlg> Open(int tool, bool languagePage = false) {
        COptionsDlgContext context{m_settings.get(), m_doc.get(), (m_dir.path() + "/Language/").toStdString()};
        return std::make_unique<COptionsDlg>(nullptr, tool, languagePage, context);
    }
    template <typename T>
    static T* Find(COptionsDlg& dialog, int position, const char* name) {
        // Looking inside one page tells apart controls that share a name, such as ShowBar on Ping
        // and Tracer or Highlight on NetStat and ARP; qFatal ends the run at once, so a renamed
        // control is reported by name instead of crashing on a null pointer.
        T* widget = dialog.Page(position)->findChild<T*>(QString::fromLatin1(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    // Reads the file from disk, so the checks see what was actually saved and not what is held in
    // memory.
    QString FileText() const {
        QFile file(QString::fromStdString(m_doc->GetPath()));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private slots:
    void initTestCase() {
        const QByteArray source = qgetenv("LARKSPUR_SOURCE_DIR");
        // The real English texts are loaded so that list entries such as "General" and "HTTP
        // Checker" compare as shown.
        QVERIFY(LoadLanguageFile((source + "/data/Language/English.rc").toStdString()));
        QDir(m_dir.path()).mkpath("Language");
        WriteFile(m_dir.path() + "/Language/English.rc", "IDS_LANGUAGE_NAME \"English\"\n");
        WriteFile(m_dir.path() + "/Language/German.rc", "IDS_LANGUAGE_NAME \"Deutsch\"\n");
        // A file without the .rc extension, which the language page must not list.
        WriteFile(m_dir.path() + "/Language/notes.txt", "not a language\n");
    }

    void init() {
        // Removing the file keeps one test's saves out of the next test's FileText checks.
        QFile::remove(m_dir.path() + "/Larkspur.xml");
        m_doc = std::make_unique<CXmlSettings>();
        m_doc->Open((m_dir.path() + "/Larkspur.xml").toStdString());
        m_settings = std::make_unique<CAppSettings>();
    }

    void initialPage_data() {
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("languagePage");
        QTest::addColumn<int>("position");
        // Tools without a page of their own (2, 4, 5 and the out-of-range 12) open General; the
        // last row shows languagePage winning over tool 6, which would otherwise open Ping.
        QTest::newRow("NetStat") << 0 << false << int(COptionsDlg::kNetStat);
        QTest::newRow("Statistics") << 1 << false << int(COptionsDlg::kStatistics);
        QTest::newRow("IP Config") << 2 << false << int(COptionsDlg::kGeneral);
        QTest::newRow("ARP") << 3 << false << int(COptionsDlg::kArp);
        QTest::newRow("DNS Query") << 4 << false << int(COptionsDlg::kGeneral);
        QTest::newRow("Routes") << 5 << false << int(COptionsDlg::kGeneral);
        QTest::newRow("Ping") << 6 << false << int(COptionsDlg::kPing);
        QTest::newRow("Tracer") << 7 << false << int(COptionsDlg::kTracer);
        QTest::newRow("Whois") << 8 << false << int(COptionsDlg::kWhois);
        QTest::newRow("HTTP Checker") << 9 << false << int(COptionsDlg::kHttpChecker);
        QTest::newRow("no tool") << 12 << false << int(COptionsDlg::kGeneral);
        QTest::newRow("language") << 6 << true << int(COptionsDlg::kLanguage);
    }
    void initialPage() {
        QFETCH(int, tool);
        QFETCH(bool, languagePage);
        QFETCH(int, position);
        auto dialog = Open(tool, languagePage);
        QCOMPARE(dialog->CurrentPosition(), position);
        auto* stack = dialog->findChild<QStackedWidget*>();
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(dialog->Page(position)));
    }

    void groupListHasTwelveEntriesAndAnUnselectableSeparator() {
        auto dialog = Open(6);
        auto* list = dialog->findChild<QListWidget*>("Groups");
        QCOMPARE(list->count(), 12);
        QCOMPARE(list->item(0)->text(), QString("General"));
        QCOMPARE(list->item(11)->text(), QString("HTTP Checker"));
        // Row 4 is the separator: it cannot be selected and is 8 pixels high against 24 for the
        // entries; selecting it anyway lands on the Ping page, while the other rows map directly
        // onto page positions.
        QCOMPARE(list->item(4)->flags(), Qt::NoItemFlags);
        QCOMPARE(list->item(4)->sizeHint().height(), 8);
        QCOMPARE(list->item(5)->sizeHint().height(), 24);
        list->setCurrentRow(4);
        QCOMPARE(dialog->CurrentPosition(), int(COptionsDlg::kPing));
        list->setCurrentRow(COptionsDlg::kWhois);
        QCOMPARE(dialog->findChild<QStackedWidget*>()->currentWidget(),
                 static_cast<QWidget*>(dialog->Page(COptionsDlg::kWhois)));
        QCOMPARE(COptionsDlg::HelpContext(COptionsDlg::kHttpChecker), 0x200F0u);
        QCOMPARE(COptionsDlg::HelpContext(-1), 0x20066u);
    }

    void okStoresEveryPageAndSavesToolGroups() {
        // The edits below go to pages that were never displayed, and OK must still store them.
        auto dialog = Open(5);  // General page on screen; the others never shown
        // The edit shows seconds, so 2 is stored as 2000 milliseconds.
        Find<CNumberEdit>(*dialog, COptionsDlg::kNetStat, "Refresh")->setValue(2);
        Find<QCheckBox>(*dialog, COptionsDlg::kPing, "ShowBar")->setChecked(false);
        QComboBox* theme = Find<QComboBox>(*dialog, COptionsDlg::kInterface, "Theme");
        QCOMPARE(theme->currentText(), QString("Fusion"));  // an old file's Theme 0
        theme->setCurrentIndex(theme->findText("Windows"));
        Find<QComboBox>(*dialog, COptionsDlg::kInterface, "Colors")->setCurrentIndex(2);
        Find<CNumberEdit>(*dialog, COptionsDlg::kHttpChecker, "ThreadCount")->setValue(5);
        Find<QLineEdit>(*dialog, COptionsDlg::kHttpChecker, "UserAgent")->setText("probe/1.0");
        // Clicking the button drives the same path as a user pressing OK.
        QTest::mouseClick(dialog->findChild<QPushButton*>("OK"), Qt::LeftButton);

        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_settings->NetStat.Refresh.Get(), 2000);
        QVERIFY(m_settings->NetStat.Refresh.Changed());
        QCOMPARE(m_settings->Ping.ShowBar.Get(), 0);
        QCOMPARE(m_settings->HttpChecker.ThreadCount.Get(), 5);
        QCOMPARE(m_settings->HttpChecker.UserAgent.Get(), std::string("probe/1.0"));
        QCOMPARE(m_settings->General.Style.Get(), std::string("Windows"));
        QVERIFY(m_settings->General.Style.Changed());
        QCOMPARE(m_settings->General.Colors.Get(), 2);
        // Only values the user changed are marked, so untouched settings are not written back.
        QVERIFY(!m_settings->NetStat.Highlight.Changed());  // untouched values stay unmarked
        QVERIFY(!m_settings->General.Hide.Changed());
        const std::vector<std::string> groups{"General", "NetStat", "Ping", "HTTPChecker"};
        // "General" comes from the interface page; the tool groups follow in page order, and the
        // HTTP checker's group is saved as "HTTPChecker".
        QCOMPARE(dialog->ChangedGroups(), groups);
        // Tool groups are saved at once; the interface page saves "General" too.
        const QString file = FileText();
        // Clicking OK has already written these values to disk.
        QVERIFY(file.contains("<Refresh>2000</Refresh>"));
        QVERIFY(file.contains("<ThreadCount>5</ThreadCount>"));
        QVERIFY(file.contains("<Style>Windows</Style>"));
        QVERIFY(file.contains("<Colors>2</Colors>"));
    }

    void cancelStoresNothing() {
        auto dialog = Open(0);
        // Changes on the interface, NetStat and General pages, all of which Cancel must discard.
        Find<QComboBox>(*dialog, COptionsDlg::kInterface, "Theme")->setCurrentIndex(1);
        Find<QComboBox>(*dialog, COptionsDlg::kInterface, "Colors")->setCurrentIndex(1);
        Find<CNumberEdit>(*dialog, COptionsDlg::kNetStat, "Refresh")->setValue(7);
        Find<QCheckBox>(*dialog, COptionsDlg::kGeneral, "StartUp")->setChecked(true);
        QTest::mouseClick(dialog->findChild<QPushButton*>("Cancel"), Qt::LeftButton);

        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!m_settings->General.Style.Changed());
        QVERIFY(!m_settings->General.Colors.Changed());
        // 1000 is what a fresh CAppSettings holds, so the typed 7 never arrived.
        QCOMPARE(m_settings->NetStat.Refresh.Get(), 1000);
        QVERIFY(!m_settings->General.StartUp.Changed());
        QVERIFY(!FileText().contains("NetStat"));
    }

    void secondsShownMillisecondsStored() {
        // Clearing the marks after Set lets the test see whether the dialog itself marks these
        // values.
        m_settings->NetStat.Highlight.Set(1500);
        m_settings->Statistics.Interval.Set(60000);
        m_settings->NetStat.Highlight.ClearChanged();
        m_settings->Statistics.Interval.ClearChanged();
        auto dialog = Open(0);
        // 1500 milliseconds is shown as 1 second.
        QCOMPARE(Find<CNumberEdit>(*dialog, COptionsDlg::kNetStat, "Highlight")->value(), 1);
        auto* interval = Find<CNumberEdit>(*dialog, COptionsDlg::kStatistics, "Interval");
        QCOMPARE(interval->value(), 60);
        // Typed, as a user would.
        interval->setFocus();
        interval->selectAll();
        QTest::keyClicks(interval, "90");
        // Makes the edit take the typed text as its value before accept() reads it.
        interval->interpretText();
        dialog->accept();
        // 90 seconds typed, 90000 milliseconds stored.
        QCOMPARE(m_settings->Statistics.Interval.Get(), 90000);
        // Left at "1", the stored 1500 is not rounded down behind the user's back.
        QCOMPARE(m_settings->NetStat.Highlight.Get(), 1500);
        QVERIFY(!m_settings->NetStat.Highlight.Changed());
    }

    void valueOutOfRangeShowsMessageAndKeepsDialogOpen_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("range");
        // Each row names a page, a control, a value just outside its range, and the bounds text
        // the message must contain.
        QTest::newRow("ARP highlight 0") << int(COptionsDlg::kArp) << "Highlight" << 0 << "1 and 3600";
        QTest::newRow("NetStat refresh 3601") << int(COptionsDlg::kNetStat) << "Refresh" << 3601 << "1 and 3600";
        QTest::newRow("interval 31 days") << int(COptionsDlg::kUpdates) << "CheckInterval" << 31 << "1 and 30";
        QTest::newRow("threads 6") << int(COptionsDlg::kHttpChecker) << "ThreadCount" << 6 << "1 and 5";
        QTest::newRow("timeout 121") << int(COptionsDlg::kHttpChecker) << "Timeout" << 121 << "1 and 120";
    }
    void valueOutOfRangeShowsMessageAndKeepsDialogOpen() {
        QFETCH(int, position);
        QFETCH(QString, control);
        QFETCH(int, value);
        QFETCH(QString, range);
        auto dialog = Open(6);
        // Shown, so that the visibility check after accept() says something.
        dialog->show();
        // A valid change on another page proves that one bad value blocks storing every value, not
        // only its own.
        Find<QCheckBox>(*dialog, COptionsDlg::kTracer, "ShowBar")->setChecked(false);  // a valid change
        Find<CNumberEdit>(*dialog, position, control.toLatin1())->setValue(value);
        std::unique_ptr<QString> message(CatchNextMessage());
        dialog->accept();

        QVERIFY2(message->contains(range), qPrintable(*message));
        QVERIFY(dialog->isVisible());
        // The dialog switches to the page holding the bad value.
        QCOMPARE(dialog->CurrentPosition(), position);  // the page with the bad value
        QCOMPARE(m_settings->Tracer.ShowBar.Get(), 1);     // nothing stored
        QVERIFY(!FileText().contains("Tracer"));
    }

    // The list offers the installed styles by their own names; old numbers
    // and unknown names land on the nearest installed style.
    void themesAreTheInstalledQtStyles() {
        auto dialog = Open(0);
        QComboBox* theme = Find<QComboBox>(*dialog, COptionsDlg::kInterface, "Theme");
        QStringList offered;
        for (int i = 0; i < theme->count(); ++i) offered << theme->itemText(i);
        // The list is exactly Qt's installed style keys, in their order.
        QCOMPARE(offered, QStyleFactory::keys());
        const struct {
            const char* stored;
            int oldTheme;
            const char* expected;
        } cases[] = {{"", 0, "Fusion"}, {"", 1, "Windows"}, {"", 2, "Fusion"},   {"", 3, "Fusion"},
                     {"windows", 0, "Windows"}, {"NoSuchStyle", 1, "Windows"}, {"fusion", 1, "Fusion"}};
        // A stored name matching an installed style in any case wins, even over old Theme 1
        // ("fusion" gives Fusion); with an empty name, old Theme 1 gives Windows and 0, 2 and 3
        // give Fusion; an unknown name with Theme 1 gives Windows.
        for (const auto& c : cases) QCOMPARE(ChosenStyle(c.stored, c.oldTheme), QString(c.expected));
    }

    // The desktop's palette (a dark one here) survives applying a style, and
    // comes back after an explicit light choice.
    void desktopPaletteIsKeptAndOffersLightAndDark() {
        // The application palette is process-wide, so it is saved here and restored at the end for
        // the tests that follow.
        const QPalette before = QApplication::palette();
        QApplication::setPalette(DarkPalette());  // what a dark desktop hands the program
        const QColor desktopText = QApplication::palette().color(QPalette::Text);
        ApplyTheme("Windows", EColorScheme::kDesktop);
        // style()->name() reports the lower-case key, not the display name.
        QCOMPARE(QApplication::style()->name(), QString("windows"));
        QCOMPARE(QApplication::palette().color(QPalette::Text), desktopText);
        ApplyTheme("Fusion", EColorScheme::kLight);
        QCOMPARE(QApplication::style()->name(), QString("fusion"));
        // Light means a Base colour above 200 in lightness and dark one below 60; choosing
        // kDesktop again brings back the dark palette set above.
        QVERIFY(QApplication::palette().color(QPalette::Base).lightness() > 200);
        ApplyTheme("Fusion", EColorScheme::kDark);
        QVERIFY(QApplication::palette().color(QPalette::Base).lightness() < 60);
        ApplyTheme("Fusion", EColorScheme::kDesktop);
        QCOMPARE(QApplication::palette().color(QPalette::Text), desktopText);
        QApplication::setPalette(before);
    }

    void arrowsStayInsideTheRange() {
        CNumberEdit edit(1, 3600);
        edit.setValue(3600);
        // Stepping past either bound clamps to that bound instead of wrapping.
        edit.stepBy(1);
        QCOMPARE(edit.value(), 3600);
        edit.setValue(1);
        edit.stepBy(-5);
        QCOMPARE(edit.value(), 1);
    }

    void languagePageListsFilesAndStoresTheChoice() {
        // The stored name differs only in case from German.rc.
        m_settings->General.Language.Set("german.RC");  // matched whatever its case
        m_settings->General.Language.ClearChanged();
        auto dialog = Open(0, true);
        auto* list = Find<QListWidget>(*dialog, COptionsDlg::kLanguage, "Language");
        // Only the two .rc files are listed; notes.txt is not.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QString("English - English"));
        QCOMPARE(list->currentItem()->text(), QString("German - Deutsch"));
        // The default button selects English.
        Find<QPushButton>(*dialog, COptionsDlg::kLanguage, "LanguageDefault")->click();
        QCOMPARE(list->currentItem()->text(), QString("English - English"));
        dialog->accept();
        // The file name is stored as the folder spells it, and the value is marked changed.
        QCOMPARE(m_settings->General.Language.Get(), std::string("English.rc"));
        QVERIFY(m_settings->General.Language.Changed());
    }

    void interfaceColoursSoundFileAndThemeThree() {
        // Old Theme 3 is shown as Fusion, as ChosenStyle maps it.
        m_settings->General.Theme.Set(3);
        m_settings->General.Theme.ClearChanged();
        auto dialog = Open(0);
        QCOMPARE(Find<QComboBox>(*dialog, COptionsDlg::kInterface, "Theme")->currentText(), QString("Fusion"));
        auto* newColor = Find<CColorButton>(*dialog, COptionsDlg::kInterface, "clrNew");
        // The colour a fresh settings object holds for clrNew.
        QCOMPARE(newColor->Color(), MakeRgb(224, 240, 224));
        newColor->SetColor(MakeRgb(1, 2, 3));
        // Sets the sound file directly, without a file chooser opening.
        static_cast<COptGeneralPage*>(dialog->Page(COptionsDlg::kGeneral))
            ->SetSoundFile(m_dir.path() + "/alert.wav");
        dialog->accept();
        QCOMPARE(m_settings->General.clrNew.Get(), MakeRgb(1, 2, 3));
        QCOMPARE(m_settings->General.WaveFile.Get(), (m_dir.path() + "/alert.wav").toStdString());
        QCOMPARE(m_settings->General.Theme.Get(), 3);  // the same look, left as stored
        QVERIFY(!m_settings->General.Theme.Changed());
        // Colours are saved as comma-separated red, green and blue.
        QVERIFY(FileText().contains("<clrNew>1,2,3</clrNew>"));
    }
};

// QTEST_MAIN provides main() with a QApplication; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(OptionsDlgTest)
#include "OptionsDlgTest.moc"
