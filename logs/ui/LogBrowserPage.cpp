/*
 * Shows a log folder as a tree of month folders and day files, beside a list of one day's lines;
 * that shown day is bold in the tree. BuildBrowser creates the widgets and fills the tree from
 * disk. Lines written meanwhile arrive through PostLiveRow, which numbers them and hands
 * AddLiveRow to the page through m_toPage. LoadShownFile rereads the file and records the last
 * number it covers in m_readThrough, so a posted row the read already holds is not added twice. A
 * hidden page drops its rows and reloads when shown.
 */
#include "logs/ui/LogBrowserPage.h"

#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <map>

#include "app/DiagnosticLog.h"
#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/OpenExternal.h"
#include "controls/ReportModel.h"
#include "core/QuillException.h"

namespace {
// The column whose stored text LoadShownFile looks up among every language's event texts.
constexpr int kEventColumn = 1;  // the second field of a line
// Day nodes carry both roles, month nodes only the folder role; an empty file role is how the code
// tells a month from a day.
constexpr int kFolderRole = Qt::UserRole;
constexpr int kFileRole = Qt::UserRole + 1;

void SetBold(QTreeWidgetItem* item, bool bold) {
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}

// The name a month folder or day file is shown by: the stored English month
// name (or its first three letters) in the language's own words. The names on
// disk never change, so logs written in any language are read alike.
QString LogNodeText(const std::string& name, bool isDay) {
    const QString stored = QString::fromStdString(name);
    const int month = LogMonthOf(name, isDay);
    if (month == 0) return stored;
    const QLocale locale = LanguageLocale();
    if (isDay) {
        QString shortName = locale.standaloneMonthName(month, QLocale::ShortFormat);
        // Some locales end short month names with a period; it is removed before the rest of the
        // stored name, "-13-26.csv" of "Dec-13-26.csv", is appended.
        if (shortName.endsWith(QLatin1Char('.'))) shortName.chop(1);
        return shortName + stored.mid(3);
    }
    const qsizetype dash = stored.indexOf(QLatin1Char('-'));
    // "2026-December" keeps "2026-" up to its dash and then gets the month's long standalone name
    // in the current language.
    return stored.left(dash + 1) + locale.standaloneMonthName(month, QLocale::LongFormat);
}

// The event texts of every shipped language: a line written while another
// language was in use shows its event in the one in use now (the file keeps
// what was written).
const std::map<std::string, uint32_t>& EventTextsOfEveryLanguage() {
    // Built once, on first use, from every language file found; files that cannot be read are
    // skipped, and when a text repeats, the first one inserted keeps its id.
    static const std::map<std::string, uint32_t> texts = [] {
        std::map<std::string, uint32_t> all;
        const std::string folder = GetLanguageFolder(GetProgramFolder());
        for (const LanguageFileInfo& file : ListLanguageFiles(folder)) {
            const auto table = ReadLanguageFile(folder + file.fileName);
            if (!table) continue;
            for (uint32_t event : {IDS_LOG_EVENT_ADDED, IDS_LOG_EVENT_CHANGED, IDS_LOG_EVENT_REMOVED, IDS_LOG_EVENT_PRESENT}) {
                if (const auto it = table->find(event); it != table->end() && !it->second.empty())
                    all.emplace(it->second, event);
            }
        }
        return all;
    }();
    return texts;
}
}  // namespace

CLogBrowserPage::CLogBrowserPage(QWidget* parent) : CPageBase(0, parent) {}

void CLogBrowserPage::BuildBrowser(const std::vector<Column>& columns, const char* settingsGroup, std::string folder) {
    m_folder = std::move(folder);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("logTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*) { OnOpen(); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CLogBrowserPage::ShowContextMenu);

    m_list = new CExtReportCtrl(this);
    m_list->setObjectName(QStringLiteral("logList"));
    QVector<CReportModel::Column> listColumns;
    for (const Column& column : columns) listColumns.push_back({Tr(column.title), column.width, column.alignment});
    m_list->SetColumns(listColumns);
    m_list->EnablePersistence(QString::fromUtf8(settingsGroup), QString::fromUtf8(SettingsNames::kColumnsWidth),
                              QString::fromUtf8(SettingsNames::kColumnsOrder));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CLogBrowserPage::ShowContextMenu);
    AddList(m_list);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_list);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({160, 640});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // Today is set as shown before filling, so MarkShown can bold and expand it once the tree
    // exists.
    m_shown = Today();
    FillTree();
}

QTreeWidgetItem* CLogBrowserPage::MonthNode(const std::string& folder, bool create) {
    const QString name = QString::fromStdString(folder);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->data(0, kFolderRole).toString() == name) return m_tree->topLevelItem(i);
    if (!create) return nullptr;
    auto* item = new QTreeWidgetItem(m_tree, {LogNodeText(folder, false)});
    item->setData(0, kFolderRole, name);
    return item;
}

QTreeWidgetItem* CLogBrowserPage::DayNode(const std::string& folder, const std::string& file, bool create) {
    QTreeWidgetItem* month = MonthNode(folder, create);
    if (!month) return nullptr;
    const QString name = QString::fromStdString(file);
    for (int i = 0; i < month->childCount(); ++i)
        if (month->child(i)->data(0, kFileRole).toString() == name) return month->child(i);
    if (!create) return nullptr;
    auto* item = new QTreeWidgetItem(month, {LogNodeText(file, true)});
    // Day nodes copy their month's folder name, so NodePath and OnOpen need only the day node.
    item->setData(0, kFolderRole, month->data(0, kFolderRole));
    item->setData(0, kFileRole, name);
    return item;
}

void CLogBrowserPage::FillTree() {
    m_tree->clear();
    for (const CLogMonth& month : ListLogMonths(m_folder)) {
        MonthNode(month.folder, true);
        for (const std::string& file : month.files) DayNode(month.folder, file, true);
    }
    MarkShown();
}

void CLogBrowserPage::MarkShown() {
    const QString folder = QString::fromStdString(m_shown.folder);
    const QString file = QString::fromStdString(m_shown.file);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* month = m_tree->topLevelItem(i);
        // Only the shown month is bolded and expanded, and a day is bold only when both its month
        // and its file match the shown day.
        const bool shownMonth = month->data(0, kFolderRole).toString() == folder;
        SetBold(month, shownMonth);
        if (shownMonth) month->setExpanded(true);
        for (int j = 0; j < month->childCount(); ++j)
            SetBold(month->child(j), shownMonth && month->child(j)->data(0, kFileRole).toString() == file);
    }
}

bool CLogBrowserPage::SelectNode(const std::string& folder, const std::string& file) {
    QTreeWidgetItem* item = file.empty() ? MonthNode(folder, false) : DayNode(folder, file, false);
    if (!item) return false;
    m_tree->setCurrentItem(item);
    return true;
}

std::string CLogBrowserPage::NodePath(QTreeWidgetItem* item) const {
    const std::string folder = item->data(0, kFolderRole).toString().toStdString();
    const std::string file = item->data(0, kFileRole).toString().toStdString();
    // A month node has an empty file role and maps to its folder; a day node maps through
    // LogDayPath.
    return file.empty() ? m_folder + "/" + folder : LogDayPath(m_folder, {folder, file});
}

void CLogBrowserPage::StartWriter(const char* function, const std::function<void()>& start, uint32_t failure,
                                  uint32_t consequence) {
    // A CQuillException from start is logged under `function` and shown as the failure text
    // followed by the consequence text; other exceptions pass through.
    try {
        start();
    } catch (const CQuillException& error) {
        Log(function, "  exception: %s", error.what());
        QMessageBox::critical(this, QString::fromUtf8(kAppTitle), Tr(failure) + Tr(consequence));
    }
}

void CLogBrowserPage::PostLiveRow(const CLogDay& day, std::function<std::vector<std::string>()> fields) {
    // Each post gets the next serial, which AddLiveRow compares with m_readThrough; the fields
    // callable runs only if the row is actually appended.
    const uint64_t serial = ++m_posted;
    m_toPage([this, day, serial, fields = std::move(fields)] { AddLiveRow(day, serial, fields); });
}

void CLogBrowserPage::AddLiveRow(const CLogDay& day, uint64_t serial,
                                 const std::function<std::vector<std::string>()>& fields) {
    // Whether the day is new must be known before the lookup below creates its node.
    const bool newNode = !DayNode(day.folder, day.file, false);
    DayNode(day.folder, day.file, true);
    // Only a page following today switches: a line of the new today, while another day is shown,
    // clears the list and moves the bold marker.
    if (m_followsToday && !(day == m_shown) && day == Today()) {
        // Past midnight: the list moves on to the new day's file.
        m_shown = day;
        m_list->Model()->Clear();
        MarkShown();
    } else if (newNode) {
        // A newly created node still needs its bold state set, for instance the first file of the
        // shown day.
        MarkShown();
    }
    // Rows of other days, and rows the last file read already holds, are not added: after a load
    // that set m_readThrough to 5, serials 4 and 5 still queued are dropped and 6 is appended.
    if (!(day == m_shown) || serial <= m_readThrough) return;
    if (!isVisible()) {
        // Nobody looks: hold nothing, read the file again when the page shows.
        if (!m_listStale) m_list->Model()->Clear();
        m_listStale = true;
        return;
    }
    CReportModel* model = m_list->Model();
    // The list holds at most kMaxListRows and the oldest row leaves first, just as ReadLogFile
    // keeps only the last lines.
    if (model->RowCount() >= kMaxListRows) model->RemoveRow(0);
    QStringList row;
    for (const std::string& text : fields()) row << QString::fromStdString(text);
    model->AppendRow(row);
}

void CLogBrowserPage::showEvent(QShowEvent* event) {
    CPageBase::showEvent(event);
    if (m_listStale) LoadShownFile();
}

void CLogBrowserPage::LoadShownFile() {
    m_listStale = false;
    m_list->Model()->Clear();
    const int columns = m_list->Model()->ColumnCount();
    const std::map<std::string, uint32_t>& events = EventTextsOfEveryLanguage();
    std::vector<std::vector<std::string>> lines;
    // The read and the serial snapshot happen together inside WhileNoLineIsWritten, so every
    // serial up to m_readThrough belongs to a line the read could see.
    WhileNoLineIsWritten([&] {
        lines = ReadLogFile(LogDayPath(m_folder, m_shown), kMaxListRows);
        m_readThrough = m_posted;
    });
    for (const std::vector<std::string>& parts : lines) {
        QStringList row;
        for (const std::string& part : parts) {
            // Fields beyond the list's columns are dropped; a line with fewer fields gives a
            // shorter row.
            if (row.size() == columns) break;
            // Only the event column is looked up: an event text written in any shipped language is
            // shown in the current one, and any other text as stored.
            const auto event = row.size() == kEventColumn ? events.find(part) : events.end();
            row << (event != events.end() ? Tr(event->second) : QString::fromStdString(part));
        }
        m_list->Model()->AppendRow(row);
    }
}

void CLogBrowserPage::OnOpen() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item->data(0, kFileRole).toString().isEmpty()) return;
    m_shown = {item->data(0, kFolderRole).toString().toStdString(), item->data(0, kFileRole).toString().toStdString()};
    // Opening today's file follows the date past midnight; opening any other day stops following.
    m_followsToday = m_shown == Today();
    LoadShownFile();
    MarkShown();
}

void CLogBrowserPage::OnOpenFolder() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    if (item->parent()) item = item->parent();
    OpenExternal(this, QUrl::fromLocalFile(QString::fromStdString(NodePath(item))));
}

void CLogBrowserPage::OnDelete() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    // The node goes only with its file, so the tree never lists what is not there.
    if (DeleteLogPath(NodePath(item))) delete item;
}

void CLogBrowserPage::OnClearScreen() { m_list->Model()->Clear(); }

void CLogBrowserPage::OnShowNavigation() { m_tree->setVisible(m_tree->isHidden()); }

void CLogBrowserPage::OnEnableLogging() {
    SetLoggingOn(!IsLoggingOn());
    emit loggingToggled();
}

void CLogBrowserPage::ShowContextMenu(const QPoint& position) {
    // The menu acts on the tree's current item even when it is opened over the list.
    QTreeWidgetItem* item = m_tree->currentItem();
    QMenu menu(this);
    QAction* navigation = menu.addAction(Tr(IDS_LOG_SHOW_NAVIGATION), this, &CLogBrowserPage::OnShowNavigation);
    navigation->setCheckable(true);
    navigation->setChecked(!m_tree->isHidden());
    menu.addSeparator();
    menu.addAction(Tr(IDS_LOG_OPEN), this, &CLogBrowserPage::OnOpen)
        ->setEnabled(item && !item->data(0, kFileRole).toString().isEmpty());
    menu.addAction(Tr(IDS_FILE_OPEN_FOLDER), this, &CLogBrowserPage::OnOpenFolder)->setEnabled(item);
    menu.addAction(Tr(IDS_DELETE_BUTTON), this, &CLogBrowserPage::OnDelete)->setEnabled(item);
    menu.addSeparator();
    menu.addAction(Tr(IDS_LOG_CLEAR_SCREEN), this, &CLogBrowserPage::OnClearScreen);
    QAction* logging = menu.addAction(Tr(IDS_CMD_ENABLE_LOGGING), this, &CLogBrowserPage::OnEnableLogging);
    logging->setCheckable(true);
    logging->setChecked(IsLoggingOn());
    // Tree and list both connect here; the position is mapped from whichever widget sent the
    // request, or from the page when called directly.
    auto* source = qobject_cast<QWidget*>(sender());
    menu.exec(source ? source->mapToGlobal(position) : mapToGlobal(position));
}
