/*
 * Builds each concrete option page by calling the COptPage helpers in display order, so each
 * control's binding is registered as the control is created. The Interface page and the tool pages
 * pass their settings group to FinishPage, so Apply saves that group. General and Updates call
 * FinishPage without a group, and the Language page never calls it. CColorButton keeps the current
 * colour and a default colour, shows the current one as a swatch, and offers the default in its
 * chooser.
 */
#include "app/ui/options/OptPages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/ui/options/Theme.h"
#include "platform/sound/SoundPlayer.h"
#include "controls/OpenExternal.h"

namespace {

// Converts between ColorRef and QColor through the red, green and blue parts only; any alpha from
// the chooser is dropped on the way back.
QColor ToQColor(ColorRef color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }
ColorRef FromQColor(const QColor& color) { return MakeRgb(color.red(), color.green(), color.blue()); }

}  // namespace

// ---------------------------------------------------------------- colour button

CColorButton::CColorButton(const QString& text, ColorRef color, ColorRef defaultColor, QWidget* parent)
    : QPushButton(text, parent), m_color(color), m_default(defaultColor) {
    // SetColor stores the colour and paints the 16x16 swatch, so the button opens showing the
    // stored colour.
    SetColor(color);
    connect(this, &QPushButton::clicked, this, &CColorButton::Choose);
}

void CColorButton::SetColor(ColorRef color) {
    m_color = color;
    QPixmap swatch(16, 16);
    swatch.fill(ToQColor(color));
    setIcon(QIcon(swatch));
}

void CColorButton::Choose() {
    // Custom slot 0 of the colour dialog is set to this button's default each time, giving a
    // one-click way back to it.
    QColorDialog::setCustomColor(0, ToQColor(m_default));
    // The dialog title is the button text without its accelerator marks. A cancelled dialog
    // returns an invalid colour, which leaves the button as it was.
    QColor chosen = QColorDialog::getColor(ToQColor(m_color), this, text().remove('&'));
    if (chosen.isValid()) SetColor(FromQColor(chosen));
}

// ---------------------------------------------------------------- General

COptGeneralPage::COptGeneralPage(CGeneralSettings& s, CXmlSettings& doc, QWidget* parent)
    : COptPage(doc, parent) {
    AddCheck(IDS_OPT_RUN_ON_STARTUP, s.StartUp);
    AddCheck(IDS_OPT_MINIMIZE_ON_STARTUP, s.Minimize);
    AddCheck(IDS_OPT_MINIMIZE_TO_TRAY, s.MinimizeWhenClose);
    AddCheck(IDS_OPT_HIDE_FROM_TASKBAR, s.Hide);
    AddCheck(IDS_OPT_LOAD_COUNTRY_DB, s.Country);
    AddCheck(IDS_OPT_PLAY_SOUND, s.PlaySound);
    // AddText creates the field and its binding but does not place it; it goes into a row with the
    // browse button below.
    m_waveFile = AddText(s.WaveFile);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("BrowseWaveFile"));
    connect(browse, &QPushButton::clicked, this, &COptGeneralPage::BrowseSoundFile);
    auto* row = new QHBoxLayout;
    row->addWidget(m_waveFile, 1);
    row->addWidget(browse);
    Layout()->addLayout(row);
    AddCheck(IDS_OPT_CACHE_DNS, s.CacheDNS);
    auto* echoLabel = new QLabel(LangText(IDS_OPT_EXTERNAL_IP_URL), this);
    // The label becomes the URL field's buddy, so the label's accelerator focuses the field.
    QLineEdit* echoUrl = AddText(s.ExternalIpUrl);
    echoUrl->setPlaceholderText(QStringLiteral("https://"));
    echoLabel->setBuddy(echoUrl);
    Layout()->addWidget(echoLabel);
    Layout()->addWidget(echoUrl);
    // Passes no group, so Apply on this page only sets the values.
    FinishPage();
}

void COptGeneralPage::BrowseSoundFile() {
    // The dialog starts at the current field text; the filter offers .wav files in either case,
    // then all files.
    QString path = QFileDialog::getOpenFileName(
        this, QString(), m_waveFile->text(),
        LangText(IDS_FILTER_WAVE_FILES) + QStringLiteral(" (*.wav *.WAV);;") + LangText(IDS_FILTER_ALL_FILES) +
            QStringLiteral(" (*)"));
    // An empty path means the dialog was cancelled, so the field keeps its text.
    if (!path.isEmpty()) SetSoundFile(path);
}

void COptGeneralPage::SetSoundFile(const QString& path) {
    m_waveFile->setText(path);
    // Plays the chosen file at once, as a preview.
    platform::GetSoundPlayer().Play(path.toStdString());
}

// ---------------------------------------------------------------- Interface

COptInterfacePage::COptInterfacePage(CGeneralSettings& s, CXmlSettings& doc, QWidget* parent)
    : COptPage(doc, parent) {
    auto* colors = new QGroupBox(LangText(IDS_OPT_LIST_COLORS_GROUP), this);
    auto* grid = new QGridLayout(colors);
    Layout()->addWidget(colors);
    // The grid-colour check spans both columns of row 0; the four colour buttons fill rows 1 and
    // 2.
    grid->addWidget(BindCheck(IDS_OPT_ENABLE_COLOR_GRID, s.UseGridColors), 0, 0, 1, 2);
    // The RGB given here only seeds the chooser's default slot; the button itself starts from the
    // stored colour.
    AddColor(IDS_OPT_GRID_COLOR_1, s.GridColor1, MakeRgb(240, 235, 235), grid, 1, 0);
    AddColor(IDS_OPT_GRID_COLOR_2, s.GridColor2, MakeRgb(255, 255, 255), grid, 1, 1);
    AddColor(IDS_OPT_NEW_ITEM_COLOR, s.clrNew, MakeRgb(224, 240, 224), grid, 2, 0);
    AddColor(IDS_OPT_OLD_ITEM_COLOR, s.clrOld, MakeRgb(248, 224, 224), grid, 2, 1);

    auto* appearance = new QGroupBox(LangText(IDS_OPT_APPEARANCE_GROUP), this);
    auto* form = new QFormLayout(appearance);
    Layout()->addWidget(appearance);
    // The installed Qt styles under their own names; an older file's
    // "Theme" number shows as the style it maps to.
    auto* theme = new QComboBox(appearance);
    theme->setObjectName(QStringLiteral("Theme"));
    theme->addItems(InstalledStyles());
    const QString style = ChosenStyle(QString::fromStdString(s.Style.Get()), s.Theme.Get());
    // findText gives -1 for a style that isn't installed, so std::max falls back to the first
    // entry.
    theme->setCurrentIndex(std::max(0, theme->findText(style)));
    form->addRow(LangText(IDS_OPT_THEME_LABEL), theme);
    // Compares against the style shown when the page was built, so confirming without touching the
    // box writes nothing, even when the shown style came from an older Theme number.
    AddBinding([theme, style, &s] {
        if (theme->currentText() == style) return false;
        // Only Style is written; the Theme number stays as stored.
        s.Style.Set(theme->currentText().toStdString());
        return true;
    });
    auto* scheme = new QComboBox(appearance);
    scheme->setObjectName(QStringLiteral("Colors"));
    for (uint32_t id : {IDS_COLORS_DESKTOP, IDS_COLORS_LIGHT, IDS_COLORS_DARK}) scheme->addItem(LangText(id));
    // The combo index is the stored Colors value, so the item order fixes the meaning: desktop 0,
    // light 1, dark 2.
    scheme->setCurrentIndex(s.Colors.Get());
    form->addRow(LangText(IDS_OPT_COLORS_LABEL), scheme);
    AddBinding([scheme, &s] {
        if (scheme->currentIndex() == s.Colors.Get()) return false;
        s.Colors.Set(scheme->currentIndex());
        return true;
    });
    // Hands the general settings group to FinishPage, so Apply saves it to the document after this
    // page's bindings have run.
    FinishPage(&s);
}

void COptInterfacePage::AddColor(uint32_t textId, CColorSetting& setting, ColorRef defaultColor,
                                 QGridLayout* grid, int row, int column) {
    auto* button = new CColorButton(LangText(textId), setting.Get(), defaultColor, this);
    button->setObjectName(QString::fromStdString(setting.Key()));
    grid->addWidget(button, row, column);
    AddBinding([button, &setting] {
        // Compared with the stored colour at apply time, so picking the same colour again writes
        // nothing.
        if (button->Color() == setting.Get()) return false;
        setting.Set(button->Color());
        return true;
    });
}

// ---------------------------------------------------------------- Language

COptLanguagePage::COptLanguagePage(CGeneralSettings& s, CXmlSettings& doc, const std::string& languageFolder,
                                   const std::string& downloadAddress, QWidget* parent)
    : COptPage(doc, parent) {
    auto* group = new QGroupBox(LangText(IDS_OPT_LANGUAGE_GROUP), this);
    auto* layout = new QVBoxLayout(group);
    Layout()->addWidget(group);
    auto* label = new QLabel(LangText(IDS_OPT_LANGUAGE_LABEL), group);
    layout->addWidget(label);
    m_list = new QListWidget(group);
    label->setBuddy(m_list);
    m_list->setObjectName(QStringLiteral("Language"));
    // Each item shows the file's display text and keeps the file name under Qt::UserRole, which
    // both SelectFile and the binding below read.
    for (const LanguageFileInfo& file : ListLanguageFiles(languageFolder)) {
        auto* item = new QListWidgetItem(QString::fromStdString(file.displayText), m_list);
        item->setData(Qt::UserRole, QString::fromStdString(file.fileName));
    }
    layout->addWidget(m_list, 1);
    // A stored name that matches no listed file selects nothing here; SelectFile's false result is
    // ignored.
    SelectFile(s.Language.Get());

    auto* buttons = new QHBoxLayout;
    auto* useDefault = new QPushButton(LangText(IDS_OPT_LANGUAGE_DEFAULT), group);
    useDefault->setObjectName(QStringLiteral("LanguageDefault"));
    // Only moves the list selection; the setting changes when the dialog is accepted.
    connect(useDefault, &QPushButton::clicked, this, [this, &s] { SelectFile(s.LanguageDefault.Get()); });
    auto* download = new QPushButton(LangText(IDS_OPT_LANGUAGE_DOWNLOAD), group);
    // An empty address, as when the settings document holds no web site, disables the button.
    download->setEnabled(!downloadAddress.empty());
    // The address is captured by value, because the constructor's reference parameter does not
    // outlive the constructor.
    connect(download, &QPushButton::clicked, this, [this, downloadAddress] {
        OpenExternal(this, QUrl(QString::fromStdString(downloadAddress)));
    });
    buttons->addWidget(useDefault);
    buttons->addWidget(download);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* note = new QLabel(LangText(IDS_OPT_LANGUAGE_RESTART_NOTE), group);
    note->setWordWrap(true);
    layout->addWidget(note);

    // Registered last. The page never calls FinishPage, so it has no trailing stretch and saves no
    // group of its own.
    AddBinding([this, &s] {
        QListWidgetItem* item = m_list->currentItem();
        // With no current item, the setting is left alone.
        if (!item) return false;
        std::string fileName = item->data(Qt::UserRole).toString().toStdString();
        // An exact comparison, unlike SelectFile's: a stored name that differs only in case is
        // rewritten with the listed spelling.
        if (fileName == s.Language.Get()) return false;
        s.Language.Set(fileName);
        return true;
    });
}

bool COptLanguagePage::SelectFile(const std::string& fileName) {
    const QString wanted = QString::fromStdString(fileName);
    for (int row = 0; row < m_list->count(); ++row) {
        // Case-insensitive, so a stored "German.rc" selects the item for "german.rc".
        if (m_list->item(row)->data(Qt::UserRole).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
            m_list->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- Updates

COptUpdatesPage::COptUpdatesPage(CGeneralSettings& s, CXmlSettings& doc, QWidget* parent)
    : COptPage(doc, parent) {
    AddCheck(IDS_OPT_CHECK_UPDATES, s.CheckUpdates);
    // Scale 1: the interval is shown and stored as it is, 1 to 30.
    AddNumber(IDS_OPT_CHECK_INTERVAL, s.CheckInterval, 1, 30);
    // Kept for the layout of translated pages; checking by hand is in the Help menu.
    auto* checkNow = new QPushButton(LangText(IDS_OPT_CHECK_NOW), this);
    checkNow->setVisible(false);
    Layout()->addWidget(checkNow);
    FinishPage();
}

// ---------------------------------------------------------------- tool pages

COptNetstatPage::COptNetstatPage(CNetStatSettings& s, CXmlSettings& doc, QWidget* parent)
    : COptPage(doc, parent) {
    AddCheck(IDS_OPT_ENABLE_AUTO_REFRESH, s.AutoRefresh);
    // Refresh and Highlight are held in milliseconds and shown as 1 to 3600 seconds.
    AddSeconds(IDS_OPT_REFRESH_SEC, s.Refresh);
    AddSeconds(IDS_OPT_HIGHLIGHT_SEC, s.Highlight);
    AddCheck(IDS_OPT_CONVERT_PORT, s.ConvertPort);
    AddCheck(IDS_OPT_RESOLVE_HOSTNAME, s.Resolve);
    AddCheck(IDS_OPT_ENABLE_LOGGING, s.Logging);
    AddCheck(IDS_OPT_LOG_HOSTNAME, s.LogHostname);
    AddCheck(IDS_OPT_SHOW_UDP, s.ShowUdp);
    AddCheck(IDS_OPT_MONITOR_ALL_NAMESPACES, s.MonitorAllNamespaces);
    FinishPage(&s);
}

COptStatsPage::COptStatsPage(CStatisticsSettings& s, CXmlSettings& doc, QWidget* parent)
    : COptPage(doc, parent) {
    AddCheck(IDS_OPT_ENABLE_AUTO_REFRESH, s.AutoRefresh);
    AddSeconds(IDS_OPT_REFRESH_SEC, s.Interval);
    FinishPage(&s);
}

COptArpPage::COptArpPage(CArpSettings& s, CXmlSettings& doc, QWidget* parent) : COptPage(doc, parent) {
    AddCheck(IDS_OPT_ENABLE_AUTO_REFRESH, s.AutoRefresh);
    AddSeconds(IDS_OPT_REFRESH_SEC, s.Refresh);
    AddSeconds(IDS_OPT_HIGHLIGHT_SEC, s.Highlight);
    AddCheck(IDS_OPT_ENABLE_LOGGING, s.Logging);
    FinishPage(&s);
}

COptPingPage::COptPingPage(CPingSettings& s, CXmlSettings& doc, QWidget* parent) : COptPage(doc, parent) {
    AddCheck(IDS_OPT_SHOW_GRAPH_BAR, s.ShowBar);
    // The packet-loss popup is not offered: its controls stay hidden and
    // disabled, so the stored values pass through unchanged.
    QCheckBox* popup = AddCheck(IDS_OPT_SHOW_POPUP, s.ShowPopup);
    popup->setVisible(false);
    popup->setEnabled(false);
    // Gets no binding, so Apply never reads it; its 0 to 100 range only limits what it displays.
    auto* level = new QDoubleSpinBox(this);
    level->setObjectName(QString::fromStdString(s.Level.Key()));
    level->setRange(0.0, 100.0);
    // setValue clamps a stored level above 100 to 100 in the box, while the stored value stays as
    // it is.
    level->setValue(s.Level.Get());
    level->setVisible(false);
    level->setEnabled(false);
    Layout()->addWidget(level);
    FinishPage(&s);
}

COptTracerPage::COptTracerPage(CTracerSettings& s, CXmlSettings& doc, QWidget* parent)
    : COptPage(doc, parent) {
    AddCheck(IDS_OPT_SHOW_GRAPH_BAR, s.ShowBar);
    FinishPage(&s);
}

COptWhoisPage::COptWhoisPage(CWhoisSettings& s, CXmlSettings& doc, QWidget* parent) : COptPage(doc, parent) {
    AddCheck(IDS_OPT_ALLOW_AUTO_REDIRECT, s.AutoRedirect);
    AddCheck(IDS_OPT_WHOIS_RDAP_FALLBACK, s.RdapFallback);
    FinishPage(&s);
}

COptHttpCheckerPage::COptHttpCheckerPage(CHttpCheckerSettings& s, CXmlSettings& doc, QWidget* parent)
    : COptPage(doc, parent) {
    AddCheck(IDS_OPT_HTTP_AUTO_START, s.AutoStart);
    AddCheck(IDS_OPT_HTTP_KEEP_IP, s.KeepIp);
    // A form of its own, apart from Form(), so each check box sits beside its text field.
    auto* form = new QFormLayout;
    Layout()->addLayout(form);
    form->addRow(BindCheck(IDS_OPT_HTTP_USER_AGENT, s.UseUserAgent), AddText(s.UserAgent));
    form->addRow(BindCheck(IDS_OPT_HTTP_REFERER, s.UseReferer), AddText(s.Referer));
    // AddNumber goes through Form(), which appends a second form below the user-agent and referer
    // rows.
    AddNumber(IDS_OPT_HTTP_THREADS, s.ThreadCount, 1, 5);
    // Scale 1: the timeout is shown as stored, 1 to 120.
    AddNumber(IDS_OPT_HTTP_TIMEOUT, s.Timeout, 1, 120);
    FinishPage(&s);
}
