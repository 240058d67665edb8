// The whole window walked page by page, as a keyboard user and a user of a
// small screen meet it, in the language of $LARKSPUR_TEST_LANGUAGE (the
// suite runs it in English and in German): no two mnemonics on a page (tab
// by tab) or against the menu bar share a letter, so Alt+H always reaches
// Help; and the window goes down to 800x500 on every page.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "app/main/LarkspurApp.h"
#include "app/ui/LarkspurDlg.h"
#include "app/ui/PageBase.h"
#include "support/ShippedFolders.h"
#include "support/TempDir.h"

namespace {
// The letter Alt reaches through `text`, or a null character.
QChar Mnemonic(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// Letter -> the texts that claim it on what `root` shows now.
QMultiMap<QChar, QString> ShownMnemonics(QWidget* root, QWidget* window) {
    QMultiMap<QChar, QString> claims;
    auto claim = [&](QWidget* widget, const QString& text) {
        if (!widget->isVisibleTo(window)) return;
        const QChar letter = Mnemonic(text);
        if (!letter.isNull()) claims.insert(letter, text);
    };
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->buddy()) claim(label, label->text());
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) claim(button, button->text());
    for (QGroupBox* box : root->findChildren<QGroupBox*>()) claim(box, box->title());
    for (QTabBar* bar : root->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i) claim(bar, bar->tabText(i));
    return claims;
}
}  // namespace

class WindowWalkTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    CLarkspurApp m_app;
    std::unique_ptr<CLarkspurDlg> m_window;
    QString m_language;

    // Every collision on the current page, each tab of its tab widgets in turn.
    QStringList Collisions(int tool) {
        QStringList found;
        CPageBase* page = m_window->Page(tool);
        QMultiMap<QChar, QString> menus;
        for (QAction* menu : m_window->menuBar()->actions())
            if (!Mnemonic(menu->text()).isNull()) menus.insert(Mnemonic(menu->text()), menu->text());
        auto check = [&](const QString& where) {
            QMultiMap<QChar, QString> claims = ShownMnemonics(page, m_window.get());
            claims.unite(menus);
            for (const QChar letter : claims.uniqueKeys()) {
                const QStringList texts = claims.values(letter);
                if (texts.size() > 1)
                    found << QStringLiteral("%1 %2: Alt+%3 %4").arg(page->windowTitle(), where, letter, texts.join(" / "));
            }
        };
        check(QString());
        for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
            if (!tabs->isVisibleTo(m_window.get())) continue;
            const int current = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                check(QStringLiteral("[%1]").arg(tabs->tabText(i)));
            }
            tabs->setCurrentIndex(current);
        }
        found.removeDuplicates();
        return found;
    }

private slots:
    void initTestCase() {
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_dir.Path()));
        QVERIFY(testsupport::LinkShippedFolders());
        m_language = qEnvironmentVariable("LARKSPUR_TEST_LANGUAGE", QStringLiteral("English.rc"));
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur><General><Tool>0</Tool>"
                                    "<Country>0</Country><Language>" +
                                        m_language.toStdString() +
                                        "</Language><LanguageDefault>English.rc</LanguageDefault></General></Larkspur>");
        QVERIFY(m_app.StartUp());
        m_window.reset(m_app.CreateMainWindow());
        m_window->resize(1180, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase() { m_window.reset(); }

    void noTwoMnemonicsShareALetterOnAPage() {
        QStringList found;
        for (int tool = 0; tool < 10; ++tool) {
            m_window->SetActiveTool(tool);
            found << Collisions(tool);
        }
        for (const QString& collision : found) qWarning().noquote() << m_language << collision;
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 collisions in %2").arg(found.size()).arg(m_language)));
    }

    void windowGoesDownTo800By500OnEveryPage() {
        QStringList tooBig;
        for (int tool = 0; tool < 10; ++tool) {
            m_window->SetActiveTool(tool);
            m_window->resize(800, 500);
            QCoreApplication::processEvents();
            if (m_window->minimumSizeHint().width() > 800 || m_window->minimumSizeHint().height() > 500 ||
                m_window->size() != QSize(800, 500))
                tooBig << QStringLiteral("%1: %2x%3").arg(m_window->Page(tool)->windowTitle())
                              .arg(m_window->size().width()).arg(m_window->size().height());
        }
        QVERIFY2(tooBig.isEmpty(), qPrintable(tooBig.join('\n')));
    }
};

QTEST_MAIN(WindowWalkTest)
#include "WindowWalkTest.moc"
