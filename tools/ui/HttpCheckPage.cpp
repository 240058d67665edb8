/*
 * Keeps a list of URLs checked on a schedule. The page edits items, a CHttpChecker holds and
 * checks them on worker threads, and m_store keeps them between runs. The constructor loads the
 * items into the checker and builds one row per item, keyed by its id; every redraw goes through
 * UpdateRow, which reads the item back from the checker. Two timers drive the checker while it is
 * not stopped: a one-second dispatch tick, and a one-minute tick after which pending changes are
 * written.
 */
#include "tools/ui/HttpCheckPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/DiagnosticLog.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/RecordModel.h"
#include "controls/FlagIcons.h"
#include "controls/RowColors.h"
#include "monitor/XmlDatabase.h"
#include "tools/HttpItemText.h"
#include "tools/HttpReport.h"
#include "tools/HttpUrl.h"

namespace {

constexpr const char* kInitFunction = "CHttpCheckPage::OnInitDialog";
// Interval of the timer that drives the checker's OnDispatchTick.
constexpr int kDispatchMs = 1000;
// Interval of the timer that runs OnMinuteTick and then writes any pending changes.
constexpr int kMinuteMs = 60000;

CHttpCheckerSettings& Settings() { return AppSettings().HttpChecker; }

// Turns the checker's column table into page columns, keeping titles and widths and right-aligning
// the columns marked for it.
QVector<PageColumn> PageColumns() {
    QVector<PageColumn> columns;
    for (const CHttpColumn& column : HttpColumns())
        columns.push_back({column.title, column.width, column.rightAligned ? Qt::AlignRight : Qt::AlignLeft});
    return columns;
}

// Post data is stored with "&" between parameters and edited one per line.
QString PostForEditing(const std::string& stored) {
    // For example, "a=1&b=2" is shown as two lines, "a=1" and "b=2".
    return QString::fromStdString(stored).replace(QLatin1Char('&'), QLatin1Char('\n'));
}

// Reverses PostForEditing. Windows line ends are first made single, so "a=1\r\nb=2" is stored as
// "a=1&b=2" and not with a stray carriage return.
std::string PostForStoring(const QString& edited) {
    QString text = edited;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\n'), QLatin1Char('&')).toStdString();
}

// Raw values the sortable columns sort by; the others sort by their text.
QVector<QVariant> SortValues(const CHttpItem& item, int row) {
    QVector<QVariant> values(kHttpColumnCount);
    values[kHttpColNumber] = row + 1;
    // The address bytes, 16 for IPv6 and 4 otherwise, compared byte by byte.
    values[kHttpColAddress] =
        QByteArray(reinterpret_cast<const char*>(item.address.address.data()), item.address.IsIpv6() ? 16 : 4);
    // Share of time the item answered; for example, 30 alive of 120 gives 0.25. It is zero when
    // nothing has been timed yet, so there is no division by zero.
    values[kHttpColUptime] = item.timeTotal ? double(item.timeAlive) / item.timeTotal : 0.0;
    values[kHttpColLastAnswer] = item.alive ? qint64(item.lastAnswer) : qint64(0);
    // An item with no response time sorts as -1, below every measured time.
    values[kHttpColResponseTime] = item.responseMs ? qint64(*item.responseMs) : qint64(-1);
    return values;
}

QStringList Texts(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) list << QString::fromStdString(text);
    return list;
}

}  // namespace

// Uses the application's XML database as the store; the other constructor takes any IDatabase.
CHttpCheckPage::CHttpCheckPage(QWidget* parent, CHttpChecker::RequestFactory requests)
    : CHttpCheckPage(parent, std::move(requests), CXmlDatabase::GetInstance()) {}

CHttpCheckPage::CHttpCheckPage(QWidget* parent, CHttpChecker::RequestFactory requests, IDatabase& store)
    : CListToolPage(tool::HttpChecker, PageColumns(), SettingsNames::kHttpChecker, SettingsNames::kColumnsWidth,
                    SettingsNames::kColumnsOrder, IDS_TOOL_HTTP_CHECKER, parent),
      m_store(store), m_checker(std::make_unique<CHttpChecker>(std::move(requests))) {
    Log(kInitFunction, "# Prepare form.");
    SetToolEnableBit(kToolHttpChecker);
    UseSettingsGroup(&Settings(), false);
    // Problems the page raises appear as a warning dialog titled with the tool's name.
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, TrPlain(IDS_TOOL_HTTP_CHECKER), text); };

    m_rows = new CRecordModel(List());
    List()->SetRecordModel(m_rows);
    BuildEditor();
    // The list's menu is this page's own.
    disconnect(List(), &QWidget::customContextMenuRequested, this, nullptr);
    connect(List(), &QWidget::customContextMenuRequested, this, &CHttpCheckPage::ShowMenu);
    // Picking a row loads its item into the editor and updates the buttons and command state. A
    // row whose item the checker no longer has leaves the editor as it was.
    connect(List()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (const auto item = m_checker->GetItem(SelectedItem())) FillEditor(*item);
        UpdateButtons();
        emit commandStateChanged();
    });

    m_dispatchTimer.setInterval(kDispatchMs);
    m_minuteTimer.setInterval(kMinuteMs);
    connect(&m_dispatchTimer, &QTimer::timeout, this, &CHttpCheckPage::OnDispatchTimer);
    connect(&m_minuteTimer, &QTimer::timeout, this, &CHttpCheckPage::OnMinuteTimer);

    // Options are set before loading, so the items enter a checker that is already configured.
    // Rows are then built in the checker's order and each is filled by UpdateRow.
    m_checker->SetOptions(HttpCheckerOptionsFromSettings());
    m_checker->SetObserver(this);
    m_store.LoadHttpItems(*m_checker);
    m_checker->TakeStoreNeeded();  // as loaded: nothing to write yet
    for (const CHttpItem& item : m_checker->Items()) {
        m_rows->Append({{item.id, CRecordRow()}});
        UpdateRow(item.id);
    }
    UpdateButtons();
    UpdateStatus();
    // AutoStart runs Start, which still does nothing while the tool is disabled.
    if (Settings().AutoStart.Get()) Start();
    Log(kInitFunction, "# Done.");
}

// Timers stop first so no tick reaches the checker while it winds down. The final write reports no
// failure, since the page is going away.
CHttpCheckPage::~CHttpCheckPage() {
    m_dispatchTimer.stop();
    m_minuteTimer.stop();
    // Stopping waits for the workers, so no answer reaches a page being destroyed.
    m_checker->Stop();
    Store(false);
}

void CHttpCheckPage::BuildEditor() {
    auto* editor = new QWidget(this);
    auto* grid = new QGridLayout(editor);
    grid->setContentsMargins(4, 0, 4, 0);
    auto label = [&](uint32_t text, QWidget* buddy) {
        auto* widget = new QLabel(Tr(text), editor);
        widget->setBuddy(buddy);
        return widget;
    };
    m_url = new QLineEdit(editor);
    m_url->setObjectName(QStringLiteral("url"));
    m_method = new QComboBox(editor);
    m_method->setObjectName(QStringLiteral("method"));
    m_method->addItems({QStringLiteral("GET"), QStringLiteral("POST")});
    // A Query setting of 1 selects POST; any other value selects GET.
    m_method->setCurrentIndex(Settings().Query.Get() == 1 ? 1 : 0);
    m_post = new QPlainTextEdit(editor);
    m_post->setObjectName(QStringLiteral("postData"));
    // Room for three lines of text plus frame padding.
    m_post->setFixedHeight(m_post->fontMetrics().height() * 3 + 12);
    m_period = new QSpinBox(editor);
    m_period->setObjectName(QStringLiteral("period"));
    // The period's range is the checker's own; new items start at 10 with checking enabled.
    m_period->setRange(int(CHttpChecker::kMinPeriod), int(CHttpChecker::kMaxPeriod));
    m_period->setValue(10);
    m_enabled = new QCheckBox(Tr(IDS_HTTP_CHECK_ENABLED), editor);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setChecked(true);
    m_add = new QPushButton(Tr(IDS_ADD_BUTTON), editor);
    m_add->setObjectName(QStringLiteral("add"));
    m_change = new QPushButton(Tr(IDS_CHANGE_BUTTON), editor);
    m_change->setObjectName(QStringLiteral("change"));
    m_delete = new QPushButton(Tr(IDS_DELETE_BUTTON), editor);
    m_delete->setObjectName(QStringLiteral("delete"));

    grid->addWidget(label(IDS_HTTP_LABEL_URL, m_url), 0, 0);
    grid->addWidget(m_url, 0, 1, 1, 3);
    grid->addWidget(label(IDS_HTTP_LABEL_METHOD, m_method), 0, 4);
    grid->addWidget(m_method, 0, 5);
    QLabel* postLabel = label(IDS_HTTP_LABEL_POST_DATA, m_post);
    // The longest label: wrapped, so that it does not push the fields aside.
    postLabel->setWordWrap(true);
    postLabel->setFixedWidth(postLabel->fontMetrics().horizontalAdvance(QStringLiteral("one parameter per line:")) + 8);
    grid->addWidget(postLabel, 1, 0, Qt::AlignTop);
    grid->addWidget(m_post, 1, 1, 1, 5);
    grid->addWidget(label(IDS_HTTP_LABEL_PERIOD, m_period), 2, 0);
    grid->addWidget(m_period, 2, 1);
    grid->addWidget(m_enabled, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_change);
    buttons->addWidget(m_delete);
    grid->addLayout(buttons, 2, 3, 1, 3);
    grid->setColumnStretch(3, 1);
    Layout()->addWidget(editor);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setContentsMargins(4, 1, 4, 1);
    Layout()->addWidget(m_status);

    // Post data applies only to POST, so the field is enabled just when POST is chosen. The lambda
    // is run once so the initial method is honoured.
    const auto methodChanged = [this] { m_post->setEnabled(m_method->currentIndex() == 1); };
    connect(m_method, &QComboBox::currentIndexChanged, this, methodChanged);
    methodChanged();
    connect(m_add, &QPushButton::clicked, this, &CHttpCheckPage::AddItem);
    connect(m_change, &QPushButton::clicked, this, &CHttpCheckPage::ChangeItem);
    connect(m_delete, &QPushButton::clicked, this, &CHttpCheckPage::DeleteSelected);
}

QString CHttpCheckPage::StatusText() const { return m_status->text(); }

// After the options dialog, the settings are reloaded and passed to the checker, and all rows are
// redrawn so that display options take effect.
void CHttpCheckPage::OnOptions() {
    CListToolPage::OnOptions();
    Settings().Load(CXmlSettings::GetInstance());
    m_checker->SetOptions(HttpCheckerOptionsFromSettings());
    UpdateAllRows();
}

// Start is available when paused or stopped, Pause only while running, and Stop unless already
// stopped.
bool CHttpCheckPage::IsCommandEnabled(int command) const {
    const CHttpChecker::State state = m_checker->GetState();
    switch (command) {
    case cmd::kHttpStart: return state != CHttpChecker::State::Running;
    case cmd::kHttpPause: return state == CHttpChecker::State::Running;
    case cmd::kHttpStop: return state != CHttpChecker::State::Stopped;
    default: return false;
    }
}

void CHttpCheckPage::OnCommand(int command) {
    switch (command) {
    case cmd::kHttpStart: Start(); break;
    case cmd::kHttpPause:
        m_checker->Pause();
        UpdateStatus();
        break;
    case cmd::kHttpStop: Stop(); break;
    default: break;
    }
    emit commandStateChanged();
}

// The timers are started, and one dispatch tick is run at once, only when coming from Stopped.
// Resuming from Pause finds them still running, because Pause leaves them on.
void CHttpCheckPage::Start() {
    if (CXmlSettings::GetInstance().IsToolEnabled(kToolHttpChecker) == 0) return;
    const bool wasStopped = m_checker->GetState() == CHttpChecker::State::Stopped;
    m_checker->SetOptions(HttpCheckerOptionsFromSettings());
    m_checker->Start();
    if (wasStopped) {
        m_dispatchTimer.start();
        m_minuteTimer.start();
        OnDispatchTimer();
    }
    UpdateStatus();
    UpdateAllRows();
}

// Timers stop before the checker so no tick arrives during the stop. Rows are redrawn because the
// failure colour applies only while running.
void CHttpCheckPage::Stop() {
    m_dispatchTimer.stop();
    m_minuteTimer.stop();
    m_checker->Stop();
    UpdateStatus();
    UpdateAllRows();
}

void CHttpCheckPage::OnDispatchTimer() { m_checker->OnDispatchTick(); }

// Writes the items only when the checker reports changes since the last write; failures are not
// shown.
void CHttpCheckPage::OnMinuteTimer() {
    m_checker->OnMinuteTick();
    if (m_checker->TakeStoreNeeded()) Store(false);
}

// Validates the URL and reads the rest of the editor. On a bad URL it shows the problem's text and
// returns nothing, so callers change nothing.
std::optional<CHttpItemData> CHttpCheckPage::EditorItem() {
    CHttpItemData data;
    data.url = m_url->text().trimmed().toStdString();
    if (const uint32_t problem = CheckHttpUrl(data.url)) {
        ShowMessage(Tr(problem));
        return std::nullopt;
    }
    data.methodPost = m_method->currentIndex() == 1;
    data.post = PostForStoring(m_post->toPlainText());
    data.period = uint32_t(m_period->value());
    data.enabled = m_enabled->isChecked();
    return data;
}

void CHttpCheckPage::FillEditor(const CHttpItem& item) {
    m_url->setText(QString::fromStdString(item.url));
    m_method->setCurrentIndex(item.methodPost ? 1 : 0);
    m_post->setPlainText(PostForEditing(item.post));
    m_period->setValue(int(item.period));
    m_enabled->setChecked(item.enabled);
}

void CHttpCheckPage::AddItem() {
    // An empty URL field is ignored without a message; any other text must pass EditorItem's
    // check.
    if (m_url->text().trimmed().isEmpty()) return;
    const std::optional<CHttpItemData> data = EditorItem();
    if (!data) return;
    const uint64_t id = m_checker->AddItem(*data);
    m_rows->Append({{id, CRecordRow()}});
    UpdateRow(id);
    Store(true);
}

// Does nothing without a selection or when the checker refuses the change; only after the change
// succeeds are the row redrawn and the list stored.
void CHttpCheckPage::ChangeItem() {
    const uint64_t id = SelectedItem();
    if (!id) return;
    const std::optional<CHttpItemData> data = EditorItem();
    if (!data || !m_checker->ChangeItem(id, *data)) return;
    UpdateRow(id);
    Store(true);
}

void CHttpCheckPage::DeleteSelected() {
    // Keys are collected once before anything is removed, so deleting rows does not shift the set
    // being deleted. The remaining rows are then renumbered.
    const std::vector<CRecordModel::Key> items = List()->SelectedKeys();
    if (items.empty()) return;
    for (CRecordModel::Key id : items) {
        m_checker->DeleteItem(id);
        m_rows->Remove(id);
    }
    Renumber();
    UpdateButtons();
    Store(true);
}

// Redraws and stores only when the checker has reset the item.
void CHttpCheckPage::ResetUptime() {
    const uint64_t id = SelectedItem();
    if (!id || !m_checker->ResetUptime(id)) return;
    UpdateRow(id);
    Store(true);
}

void CHttpCheckPage::CheckUrl() {
    if (const uint64_t id = SelectedItem()) m_checker->CheckNow(id);
}

// Id 0 stands for no selection, and callers test for it.
uint64_t CHttpCheckPage::SelectedItem() const {
    return List()->SelectedKey().value_or(0);
}

void CHttpCheckPage::UpdateButtons() {
    const bool selected = !List()->SelectedRows().isEmpty();
    m_change->setEnabled(selected);
    m_delete->setEnabled(selected);
}

void CHttpCheckPage::OnItemChanged(uint64_t id) {
    // A worker's thread: the row is redrawn on the page's own.
    m_toPage([this, id] { UpdateRow(id); });
}

// Rebuilds the whole row from the checker's copy of the item; an id with no row or no item is
// skipped.
void CHttpCheckPage::UpdateRow(uint64_t id) {
    // The number is the item's place in the list, whatever the sort.
    const int number = m_rows->RowOf(id);
    const std::optional<CHttpItem> item = m_checker->GetItem(id);
    if (number < 0 || !item) return;
    CRecordRow row{Texts(HttpItemTexts(*item, number)), SortValues(*item, number), {}, {}};
    // Only the country column has an icon, so the icon list is sized just up to it.
    row.icons.resize(kHttpColCountry + 1);
    row.icons[kHttpColCountry] = CountryFlagIcon(item->countryCode);
    // Failed once checked; a row not yet checked stays neutral.
    if (m_checker->GetState() == CHttpChecker::State::Running && item->checked && !item->alive)
        row.style.back = StatusBack(List()->palette(), AppSettings().General.clrOld.Get());
    m_rows->Update(id, std::move(row));
}

void CHttpCheckPage::UpdateAllRows() {
    for (int row = 0; row < m_rows->RowCount(); ++row) UpdateRow(m_rows->KeyAt(row));
}

void CHttpCheckPage::Renumber() {
    for (int row = 0; row < m_rows->RowCount(); ++row) UpdateRow(m_rows->KeyAt(row));
}

void CHttpCheckPage::UpdateStatus() {
    switch (m_checker->GetState()) {
    case CHttpChecker::State::Running: m_status->setText(Tr(IDS_STATUS_RUNNING)); break;
    case CHttpChecker::State::Paused: m_status->setText(Tr(IDS_STATUS_PAUSED)); break;
    case CHttpChecker::State::Stopped: m_status->setText(Tr(IDS_STATUS_STOPPED)); break;
    }
}

// Hands the items to the store and saves. A failure is shown only when asked, with the system
// error text added when the store is the XML database.
void CHttpCheckPage::Store(bool showFailure) {
    m_store.StoreHttpItems(*m_checker);
    if (m_store.Save() || !showFailure) return;
    const auto* file = dynamic_cast<const CXmlDatabase*>(&m_store);
    ShowMessage(Tr(IDS_HTTP_STORE_FAILED) + (file ? FormatError(uint32_t(file->GetLastSaveError())) : QString()));
}

// The start, pause and stop entries take their enabled state from IsCommandEnabled and run through
// OnCommand.
void CHttpCheckPage::ShowMenu(const QPoint& position) {
    QMenu menu(this);
    const bool selected = SelectedItem() != 0;
    const struct {
        int command;
        uint32_t text;
    } commands[] = {{cmd::kHttpStart, IDS_TOOLBAR_START}, {cmd::kHttpPause, IDS_TOOLBAR_PAUSE},
                    {cmd::kHttpStop, IDS_TOOLBAR_STOP}};
    for (const auto& entry : commands) {
        const int command = entry.command;
        menu.addAction(Tr(entry.text), this, [this, command] { OnCommand(command); })
            ->setEnabled(IsCommandEnabled(command));
    }
    menu.addSeparator();
    menu.addAction(Tr(IDS_HTTP_CMD_RESET_UPTIME), this, &CHttpCheckPage::ResetUptime)->setEnabled(selected);
    menu.addAction(Tr(IDS_HTTP_CMD_CHECK_URL), this, &CHttpCheckPage::CheckUrl)->setEnabled(selected);
    menu.addSeparator();
    QVector<QPair<QString, int>> columns;
    // Copy offers the columns from URL to country. Send-to gives the address of the row at the
    // selection mark, or an empty text when there is none.
    for (int column = kHttpColUrl; column <= kHttpColCountry; ++column)
        columns.push_back({List()->ColumnTitle(column), column});
    AddCopyMenu(&menu, List(), columns);
    AddSendToMenu(&menu, Tr(IDS_MENU_SEND_IP), {tool::Ping, tool::Tracer, tool::Whois}, [this] {
        const int row = List()->SelectionMark();
        return row < 0 ? QString() : List()->Text(row, kHttpColAddress);
    });
    menu.exec(List()->viewport()->mapToGlobal(position));
}
