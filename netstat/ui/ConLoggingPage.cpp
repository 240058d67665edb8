#include "netstat/ui/ConLoggingPage.h"

#include <QHeaderView>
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
#include "controls/ReportModel.h"
#include "core/QuillException.h"
#include "names/HostCache.h"
#include "controls/OpenExternal.h"
#include "netstat/LogFiles.h"

namespace {
constexpr int kEventColumn = 1;  // the second field of a line
constexpr int kFolderRole = Qt::UserRole;
constexpr int kFileRole = Qt::UserRole + 1;

CNetStatSettings& Settings() { return AppSettings().NetStat; }
bool LoggingOn() { return Settings().Logging.Get() != 0; }

CConnectionLogOptions DefaultOptions() {
    CConnectionLogOptions options;
    options.folder = CConnectionLog::DefaultFolder();
    options.hostName = [](const CIpAddress& address) { return CQuillHostCache::GetInstance().Find(address); };
    return options;
}

void SetBold(QTreeWidgetItem* item, bool bold) {
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}
}  // namespace

// The connections page's log listener: queues records into the log while the
// "Logging" setting is on, whoever switched it.
// When logging begins it first logs what is already there ("Present").
class CConLoggingPage::CSettingListener : public IConnectListener {
public:
    explicit CSettingListener(CConnectionLog& log) : m_log(log) {}
    void OnConnectionAdded(CConnection& record) override {
        if (Prepare(&record)) m_log.OnConnectionAdded(record);
    }
    void OnConnectionChanged(CConnection& record) override {
        if (Prepare(nullptr)) m_log.OnConnectionChanged(record);
    }
    void OnConnectionClosed(CConnection& record) override {
        if (Prepare(nullptr)) m_log.OnConnectionClosed(record);
    }
    void OnRuleMatched(CConRule&, CConnection&) override {}
    void OnRulesChanged() override {}

    void SetPresentRecords(PresentRecords records) {
        m_present = std::move(records);
        Prepare(nullptr);
    }
    // The "Logging" setting may have changed: when logging begins now, the
    // connections already there are logged at once.
    void SettingChanged() { Prepare(nullptr); }

private:
    // `added`: the record about to get its "Added" line, so not "Present" too.
    bool Prepare(const CConnection* added) {
        const bool on = LoggingOn();
        const bool begins = on && !m_wasOn;
        m_wasOn = on;
        if (!on) return false;
        m_log.SetLogHostname(Settings().LogHostname.Get() != 0);
        if (begins && m_present) {
            m_present([&](const CConnection& record) {
                if (&record != added) m_log.OnConnectionPresent(record);
            });
        }
        return true;
    }
    CConnectionLog& m_log;
    PresentRecords m_present;
    bool m_wasOn = false;
};

CConLoggingPage::CConLoggingPage(QWidget* parent) : CConLoggingPage(DefaultOptions(), parent) {}

CConLoggingPage::CConLoggingPage(CConnectionLogOptions options, QWidget* parent)
    : CPageBase(0, parent), m_log(std::make_unique<CConnectionLog>(std::move(options))),
      m_listener(std::make_unique<CSettingListener>(*m_log)) {
    constexpr const char* kFunction = "CConLoggingPage::OnInitDialog";
    Log(kFunction, "# Prepare form.");
    setObjectName(QStringLiteral("ConLoggingPage"));
    BuildControls();
    m_log->SetLogging(true);  // the listener asks the setting
    m_shown = m_log->Today();
    FillTree();
    m_log->SetSink(this);
    try {
        m_log->Start();
    } catch (const CQuillException& error) {
        Log(kFunction, "  exception: %s", error.what());
        QMessageBox::critical(this, QString::fromUtf8(kAppTitle),
                              Tr(IDS_CONNECT_LOG_THREAD_FAILED) + Tr(IDS_CONNECT_LOG_THREAD_FAILED_2));
    }
    Log(kFunction, "# Done.");
}

CConLoggingPage::~CConLoggingPage() {
    // No more rows for this window; the log then writes what is still queued.
    m_log->SetSink(nullptr);
    m_log.reset();
}

IConnectListener* CConLoggingPage::LogListener() { return m_listener.get(); }

void CConLoggingPage::SetPresentRecords(PresentRecords records) { m_listener->SetPresentRecords(std::move(records)); }

void CConLoggingPage::BuildControls() {
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("logTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*) { OnOpen(); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CConLoggingPage::ShowContextMenu);

    m_list = new CExtReportCtrl(this);
    m_list->setObjectName(QStringLiteral("logList"));
    m_list->SetColumns({
        {Tr(IDS_COL_TIME), 60},  // "hh:mm:ss" in full
        {Tr(IDS_COL_EVENT), 70},
        {Tr(IDS_COL_PROTOCOL), 40},
        {Tr(IDS_COL_LOCAL_ADDRESS), 105},
        {Tr(IDS_COL_LOCAL_PORT), 70},
        {Tr(IDS_COL_REMOTE_ADDRESS), 105},
        {Tr(IDS_COL_REMOTE_PORT), 70},
        {Tr(IDS_COL_STATE), 90, Qt::AlignHCenter},
        {Tr(IDS_COL_PROCESS), 100},
        {Tr(IDS_COL_COUNTRY), 100},
    });
    m_list->EnablePersistence(QString::fromUtf8(SettingsNames::kNetStatLogger),
                              QString::fromUtf8(SettingsNames::kColumnsWidth),
                              QString::fromUtf8(SettingsNames::kColumnsOrder));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CConLoggingPage::ShowContextMenu);
    AddList(m_list);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_list);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({160, 640});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

// The name a month folder or day file is shown by: the stored English month
// name (or its first three letters) in the language's own words. The names on
// disk never change, so logs written in any language are read alike.
static QString LogNodeText(const std::string& name, bool isDay) {
    const QString stored = QString::fromStdString(name);
    const int month = LogMonthOf(name, isDay);
    if (month == 0) return stored;
    const QLocale locale = LanguageLocale();
    if (isDay) {
        QString shortName = locale.standaloneMonthName(month, QLocale::ShortFormat);
        if (shortName.endsWith(QLatin1Char('.'))) shortName.chop(1);
        return shortName + stored.mid(3);
    }
    const qsizetype dash = stored.indexOf(QLatin1Char('-'));
    return stored.left(dash + 1) + locale.standaloneMonthName(month, QLocale::LongFormat);
}

QTreeWidgetItem* CConLoggingPage::MonthNode(const std::string& folder, bool create) {
    const QString name = QString::fromStdString(folder);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->data(0, kFolderRole).toString() == name) return m_tree->topLevelItem(i);
    if (!create) return nullptr;
    auto* item = new QTreeWidgetItem(m_tree, {LogNodeText(folder, false)});
    item->setData(0, kFolderRole, name);
    return item;
}

QTreeWidgetItem* CConLoggingPage::DayNode(const std::string& folder, const std::string& file, bool create) {
    QTreeWidgetItem* month = MonthNode(folder, create);
    if (!month) return nullptr;
    const QString name = QString::fromStdString(file);
    for (int i = 0; i < month->childCount(); ++i)
        if (month->child(i)->data(0, kFileRole).toString() == name) return month->child(i);
    if (!create) return nullptr;
    auto* item = new QTreeWidgetItem(month, {LogNodeText(file, true)});
    item->setData(0, kFolderRole, month->data(0, kFolderRole));
    item->setData(0, kFileRole, name);
    return item;
}

void CConLoggingPage::FillTree() {
    m_tree->clear();
    for (const CLogMonth& month : ListLogMonths(m_log->GetFolder())) {
        MonthNode(month.folder, true);
        for (const std::string& file : month.files) DayNode(month.folder, file, true);
    }
    MarkShown();
}

void CConLoggingPage::MarkShown() {
    const QString folder = QString::fromStdString(m_shown.folder);
    const QString file = QString::fromStdString(m_shown.file);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* month = m_tree->topLevelItem(i);
        const bool shownMonth = month->data(0, kFolderRole).toString() == folder;
        SetBold(month, shownMonth);
        if (shownMonth) month->setExpanded(true);
        for (int j = 0; j < month->childCount(); ++j)
            SetBold(month->child(j), shownMonth && month->child(j)->data(0, kFileRole).toString() == file);
    }
}

bool CConLoggingPage::SelectNode(const std::string& folder, const std::string& file) {
    QTreeWidgetItem* item = file.empty() ? MonthNode(folder, false) : DayNode(folder, file, false);
    if (!item) return false;
    m_tree->setCurrentItem(item);
    return true;
}

std::string CConLoggingPage::NodePath(QTreeWidgetItem* item) const {
    const std::string folder = item->data(0, kFolderRole).toString().toStdString();
    const std::string file = item->data(0, kFileRole).toString().toStdString();
    return file.empty() ? m_log->GetFolder() + "/" + folder : LogDayPath(m_log->GetFolder(), {folder, file});
}

void CConLoggingPage::OnLogLineWritten(const CConnectionLogEntry& entry, const CLogDay& day) {
    // Writer thread: the window is changed on its own thread, never waited for.
    QMetaObject::invokeMethod(this, [this, entry, day] { AddLiveEntry(entry, day); }, Qt::QueuedConnection);
}

void CConLoggingPage::AddLiveEntry(const CConnectionLogEntry& entry, const CLogDay& day) {
    const bool newNode = !DayNode(day.folder, day.file, false);
    DayNode(day.folder, day.file, true);
    if (newNode) MarkShown();
    if (!(day == m_shown)) return;
    if (!isVisible()) {
        // Nobody looks: hold nothing, read the file again when the page shows.
        if (!m_listStale) m_list->Model()->Clear();
        m_listStale = true;
        return;
    }
    QStringList row;
    for (const std::string& text : m_log->FormatRow(entry)) row << QString::fromStdString(text);
    CReportModel* model = m_list->Model();
    if (model->RowCount() >= kMaxListRows) model->RemoveRow(0);
    model->AppendRow(row);
}

void CConLoggingPage::showEvent(QShowEvent* event) {
    CPageBase::showEvent(event);
    if (m_listStale) LoadShownFile();
}

// The event texts of every shipped language: a line written while another
// language was in use shows its event in the one in use now (the file keeps
// what was written).
static const std::map<std::string, uint32_t>& EventTextsOfEveryLanguage() {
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

void CConLoggingPage::LoadShownFile() {
    m_listStale = false;
    m_list->Model()->Clear();
    const int columns = m_list->Model()->ColumnCount();
    const std::map<std::string, uint32_t>& events = EventTextsOfEveryLanguage();
    for (const std::vector<std::string>& parts : ReadLogFile(LogDayPath(m_log->GetFolder(), m_shown), kMaxListRows)) {
        QStringList row;
        for (const std::string& part : parts) {
            if (row.size() == columns) break;
            const auto event = row.size() == kEventColumn ? events.find(part) : events.end();
            row << (event != events.end() ? Tr(event->second) : QString::fromStdString(part));
        }
        m_list->Model()->AppendRow(row);
    }
}

void CConLoggingPage::OnOpen() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item->data(0, kFileRole).toString().isEmpty()) return;
    m_shown = {item->data(0, kFolderRole).toString().toStdString(), item->data(0, kFileRole).toString().toStdString()};
    LoadShownFile();
    MarkShown();
}

void CConLoggingPage::OnOpenFolder() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    if (item->parent()) item = item->parent();
    OpenExternal(this, QUrl::fromLocalFile(QString::fromStdString(NodePath(item))));
}

void CConLoggingPage::OnDelete() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    // The node goes only with its file, so the tree never lists what is not there.
    if (DeleteLogPath(NodePath(item))) delete item;
}

void CConLoggingPage::OnClearScreen() { m_list->Model()->Clear(); }

void CConLoggingPage::OnShowNavigation() { m_tree->setVisible(m_tree->isHidden()); }

void CConLoggingPage::OnEnableLogging() {
    Settings().Logging.Set(LoggingOn() ? 0 : 1);
    m_listener->SettingChanged();
}

void CConLoggingPage::OnOptions() {
    CPageBase::OnOptions();
    m_log->SetLogHostname(Settings().LogHostname.Get() != 0);
    m_listener->SettingChanged();
}

void CConLoggingPage::ShowContextMenu(const QPoint& position) {
    QTreeWidgetItem* item = m_tree->currentItem();
    QMenu menu(this);
    QAction* navigation = menu.addAction(Tr(IDS_LOG_SHOW_NAVIGATION), this, &CConLoggingPage::OnShowNavigation);
    navigation->setCheckable(true);
    navigation->setChecked(!m_tree->isHidden());
    menu.addSeparator();
    menu.addAction(Tr(IDS_LOG_OPEN), this, &CConLoggingPage::OnOpen)
        ->setEnabled(item && !item->data(0, kFileRole).toString().isEmpty());
    menu.addAction(Tr(IDS_FILE_OPEN_FOLDER), this, &CConLoggingPage::OnOpenFolder)->setEnabled(item);
    menu.addAction(Tr(IDS_DELETE_BUTTON), this, &CConLoggingPage::OnDelete)->setEnabled(item);
    menu.addSeparator();
    menu.addAction(Tr(IDS_LOG_CLEAR_SCREEN), this, &CConLoggingPage::OnClearScreen);
    QAction* logging = menu.addAction(Tr(IDS_CMD_ENABLE_LOGGING), this, &CConLoggingPage::OnEnableLogging);
    logging->setCheckable(true);
    logging->setChecked(LoggingOn());
    auto* source = qobject_cast<QWidget*>(sender());
    menu.exec(source ? source->mapToGlobal(position) : mapToGlobal(position));
}
