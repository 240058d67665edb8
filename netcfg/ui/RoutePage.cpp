/*
 * Shows the kernel's routes and routing rules in two tabs, with a form to add, change and delete
 * routes and to mark them persistent. CQuillRoute does the work: OnRefresh copies its rows into
 * m_rows, and each list row's key is its index there, so RouteOfRow maps a sorted or selected row
 * back to the route as read. The engine's watcher reports table changes through
 * OnRouteTableChanged, which moves to the page's thread and restarts a single-shot timer, so a
 * burst of changes ends in one refresh. Edits are checked by ReadForm before m_ensureRights is
 * asked and the engine is called; changes and deletions also ask m_confirm first.
 */
#include "netcfg/ui/RoutePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <limits>

#include "app/DiagnosticLog.h"
#include "app/Language.h"
#include "app/ReportWriter.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/AdminRights.h"
#include "app/ui/AppInfo.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "app/ui/pages/ListToolPage.h"
#include "controls/ExtReportCtrl.h"
#include "controls/RecordModel.h"
#include "controls/ReportListSource.h"
#include "netcfg/RouteForm.h"
#include "netcfg/RouteReport.h"
#include "netcfg/RouteText.h"

namespace {
constexpr const char* kRefreshFunction = "CRoutePage::OnRefresh";
// Bursts of notifications (a batch of routes) end in one refresh.
constexpr int kChangeSettleMs = 150;

constexpr int kColNumber = kRouteColNumber;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Any error without its own case falls back to the invalid-address text.
uint32_t FormErrorText(RouteFormError error) {
    switch (error) {
    case RouteFormError::MaskNotContiguous: return IDS_ROUTE_MASK_NOT_CONTIGUOUS;
    case RouteFormError::HostBitsOutsideMask: return IDS_ROUTE_HOST_BITS;
    case RouteFormError::GatewayNotOnLink: return IDS_ROUTE_GATEWAY_NOT_ON_LINK;
    case RouteFormError::PrefixOutOfRange: return IDS_ROUTE_PREFIX_LENGTH;
    case RouteFormError::FamiliesDiffer: return IDS_ROUTE_FAMILIES_DIFFER;
    case RouteFormError::LinkLocalNeedsInterface: return IDS_ROUTE_LINK_LOCAL_NEEDS_INTERFACE;
    case RouteFormError::NoSuchInterface: return IDS_ROUTE_NO_SUCH_INTERFACE;
    default: return IDS_INVALID_IP_ADDRESS;
    }
}
}  // namespace

// A null engine is replaced by a new CQuillRoute. Messages, questions and the rights check are
// held as callbacks, so every prompt the page shows goes through these three members.
CRoutePage::CRoutePage(QWidget* parent, std::unique_ptr<CQuillRoute> engine)
    : CPageBase(kTools[tool::Routes].menuCommand, parent),
      m_engine(engine ? std::move(engine) : std::make_unique<CQuillRoute>()),
      m_showMessage([this](const QString& text) {
          QMessageBox::critical(this, QString::fromUtf8(kAppTitle), text);
      }),
      m_confirm([this](const QString& question) {
          return QMessageBox::question(this, QString::fromUtf8(kAppTitle), question) == QMessageBox::Yes;
      }),
      m_ensureRights([](QWidget* page) { return EnsureAdminRights(page, platform::PrivilegedClass::kEditRoutes); }) {
    Log("CRoutePage::OnInitDialog", "# Prepare form");
    setObjectName(QString::fromLatin1(kTools[tool::Routes].reportName));
    setWindowTitle(TrPlain(kTools[tool::Routes].titleString));
    SetToolEnableBit(kToolRoutes);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool::Routes, this));
    Log("CRoutePage::OnInitDialog", "  Translate form");
    BuildForm();
    BuildViewSelector();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("routeTabs"));
    m_list = new CExtReportCtrl(m_tabs);
    m_list->setObjectName(QStringLiteral("list"));
    // A record model keeps a raw sort value per cell next to the text, which RouteRow fills for
    // numeric and address sorting.
    m_list->SetRecordModel(new CRecordModel(m_list));
    m_list->SetColumns({{TrPlain(IDS_COL_NUMBER), 40},
                        {TrPlain(IDS_ROUTE_DESTINATION), 120},
                        {TrPlain(IDS_COL_MASK), 120},
                        {TrPlain(IDS_ROUTE_NEXT_HOP), 170},  // two next hops of a multipath route fit
                        {TrPlain(IDS_COL_INTERFACE_ADDRESS), 170},
                        {TrPlain(IDS_ROUTE_METRIC), 60, Qt::AlignRight},
                        {TrPlain(IDS_COL_TYPE), 80},
                        {TrPlain(IDS_COL_INTERFACE), 90},
                        {TrPlain(IDS_ROUTE_COL_KIND), 95},  // "unreachable" fits
                        {TrPlain(IDS_ROUTE_COL_TABLE), 70}});
    m_list->EnablePersistence(QString::fromLatin1(SettingsNames::kRoute),
                              QString::fromLatin1(SettingsNames::kColumnsWidth),
                              QString::fromLatin1(SettingsNames::kColumnsOrder));
    // The Table column starts hidden; OnViewChanged shows it only when all tables are viewed.
    m_list->setColumnHidden(kRouteColTable, true);
    m_tabs->addTab(m_list, Tr(IDS_ROUTE_TAB_ROUTES));
    m_rules = new CExtReportCtrl(m_tabs);
    m_rules->setObjectName(QStringLiteral("rules"));
    m_rules->SetRecordModel(new CRecordModel(m_rules));
    m_rules->SetColumns({{TrPlain(IDS_RULE_COL_PRIORITY), 70, Qt::AlignRight},
                         {TrPlain(IDS_RULE_COL_FAMILY), 60},
                         {TrPlain(IDS_RULE_COL_SELECTOR), 320},
                         {TrPlain(IDS_RULE_COL_ACTION), 200}});
    m_tabs->addTab(m_rules, Tr(IDS_ROUTE_TAB_RULES));
    layout->addWidget(m_tabs, 1);
    AddList(m_list);
    AddList(m_rules);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CRoutePage::ShowContextMenu);
    // A click copies that route into the form; FillFormFromRow ignores a second click on the same
    // row.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { FillFormFromRow(index.row()); });
    BuildStatusBar();
    layout->addWidget(m_count->parentWidget());

    // Single-shot: each restart within 150 ms pushes the refresh back, so a batch of change
    // notifications from OnRouteTableChanged ends in one RequestRefresh.
    m_changed = new QTimer(this);
    m_changed->setSingleShot(true);
    m_changed->setInterval(kChangeSettleMs);
    connect(m_changed, &QTimer::timeout, this, &CPageBase::RequestRefresh);

    Log("CRoutePage::OnInitDialog", "  Refresh");
    // The first refresh is requested before the listener is set and the watcher started. A watcher
    // that fails to start is only logged, and the page stays up.
    RequestRefresh();
    m_engine->SetListener(this);
    try {
        m_engine->StartWatcher();
    } catch (const CQuillException& error) {
        Log("CRoutePage::RouteError", "route error = %d", int(error.GetCode()));
    }
    Log("CRoutePage::OnInitDialog", "# Done.");
}

CRoutePage::~CRoutePage() {
    // The watcher is stopped before the page is detached as its listener, since the watcher is
    // what calls OnRouteTableChanged.
    m_engine->StopWatcher();
    m_engine->SetListener(nullptr);
}

void CRoutePage::BuildForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("routeForm"));
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(6, 0, 6, 0);
    // Each field gets a caption in the given column, with the field as the caption's buddy, and
    // the field itself in the next column.
    auto addField = [&](uint32_t label, int row, int column, QWidget* field) {
        auto* caption = new QLabel(Tr(label) + QLatin1Char(':'), form);
        caption->setBuddy(field);
        grid->addWidget(caption, row, column);
        grid->addWidget(field, row, column + 1);
    };
    auto makeEdit = [&](const char* name) {
        auto* edit = new QLineEdit(form);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(45);  // the longest IPv6 text
        return edit;
    };
    m_destination = makeEdit("destination");
    m_mask = makeEdit("mask");
    m_gateway = makeEdit("gateway");
    // Read for IPv6 routes, which name their link (IPv4 ones take the
    // link of their gateway).
    m_interface = makeEdit("interface");
    // The link's name and its address: longer than any address field.
    m_interface->setMaxLength(32767);
    // Wide enough for a name and an IPv4 address in parentheses, plus a margin.
    m_interface->setMinimumWidth(m_interface->fontMetrics().horizontalAdvance(QStringLiteral("wlan0 (255.255.255.255)")) + 12);
    m_metric = new QSpinBox(form);
    m_metric->setObjectName(QStringLiteral("metric"));
    // The kernel's own routes often have metric 0; a route is matched by its metric.
    m_metric->setRange(0, std::numeric_limits<int>::max());
    // New routes default to metric 1.
    m_metric->setValue(1);
    m_persistent = new QCheckBox(Tr(IDS_ROUTE_PERSISTENT), form);
    m_persistent->setObjectName(QStringLiteral("persistent"));
    addField(IDS_ROUTE_DESTINATION, 0, 0, m_destination);
    addField(IDS_COL_MASK, 1, 0, m_mask);
    addField(IDS_ROUTE_NEXT_HOP, 0, 2, m_gateway);
    addField(IDS_COL_INTERFACE, 1, 2, m_interface);
    addField(IDS_ROUTE_METRIC, 0, 4, m_metric);
    grid->addWidget(m_persistent, 1, 5);

    auto* buttons = new QVBoxLayout;
    auto addButton = [&](uint32_t caption, const char* name, void (CRoutePage::*slot)()) {
        auto* button = new QPushButton(Tr(caption), form);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
    };
    auto* row = new QHBoxLayout;
    addButton(IDS_ADD_BUTTON, "add", &CRoutePage::OnAdd);
    addButton(IDS_CHANGE_BUTTON, "change", &CRoutePage::OnChange);
    addButton(IDS_DELETE_BUTTON, "delete", &CRoutePage::OnDeleteButton);
    row->addLayout(buttons);
    // The button column spans both form rows at column 6; stretching column 7 keeps the fields
    // packed to the left.
    grid->addLayout(row, 0, 6, 2, 1);
    grid->setColumnStretch(7, 1);
    // layout() is the page's QVBoxLayout made in the constructor, so this must run after it
    // exists; the form lands right under the page title.
    static_cast<QVBoxLayout*>(layout())->addWidget(form);
}

void CRoutePage::BuildViewSelector() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("routeView"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    m_familyBox = new QComboBox(bar);
    m_familyBox->setObjectName(QStringLiteral("family"));
    m_familyBox->addItem(Tr(IDS_ROUTE_FAMILY_IPV4), int(AF_INET));
    m_familyBox->addItem(Tr(IDS_ROUTE_FAMILY_IPV6), int(AF_INET6));
    m_familyBox->addItem(Tr(IDS_ROUTE_FAMILY_BOTH), int(AF_UNSPEC));
    m_tableBox = new QComboBox(bar);
    m_tableBox->setObjectName(QStringLiteral("table"));
    m_tableBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each combo box gets a caption with the box as its buddy.
    for (auto [label, box] : {std::pair{IDS_RULE_COL_FAMILY, m_familyBox}, std::pair{IDS_ROUTE_COL_TABLE, m_tableBox}}) {
        auto* caption = new QLabel(Tr(label) + QLatin1Char(':'), bar);
        caption->setBuddy(box);
        row->addWidget(caption);
        row->addWidget(box);
    }
    row->addStretch(1);
    // Filled before the signals are connected, so the first fill cannot call OnViewChanged.
    FillTableChoices();
    connect(m_familyBox, &QComboBox::currentIndexChanged, this, &CRoutePage::OnViewChanged);
    connect(m_tableBox, &QComboBox::currentIndexChanged, this, &CRoutePage::OnViewChanged);
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
}

// Lists main, local and default first, then the engine's named tables, then numbered tables that
// hold routes, each table once, and last the all-tables entry. A table with routes but no name,
// say 100, appears as "100". The viewed table is reselected, and kept in the list even after its
// last route is gone.
void CRoutePage::FillTableChoices() {
    const uint32_t shown = m_engine->View().table;
    std::vector<std::pair<uint32_t, std::string>> choices = {
        {platform::kTableMain, "main"}, {platform::kTableLocal, "local"}, {platform::kTableDefault, "default"}};
    const auto listed = [&choices](uint32_t table) {
        return std::any_of(choices.begin(), choices.end(), [table](const auto& choice) { return choice.first == table; });
    };
    const CRouteTableNames& names = m_engine->TableNames();
    for (const auto& [table, name] : names.Named())
        if (table != kAllRouteTables && !listed(table)) choices.emplace_back(table, name);
    std::vector<uint32_t> holding = m_engine->TablesWithRoutes();
    if (shown != kAllRouteTables) holding.push_back(shown);  // chosen, though its last route went
    for (uint32_t table : holding)
        if (table != kAllRouteTables && !listed(table)) choices.emplace_back(table, std::to_string(table));
    // Clearing and reselecting would fire currentIndexChanged, calling OnViewChanged, which
    // requests another refresh from within OnRefresh.
    QSignalBlocker quiet(m_tableBox);
    m_tableBox->clear();
    for (const auto& [table, name] : choices) m_tableBox->addItem(Text(name), QVariant::fromValue(table));
    m_tableBox->addItem(Tr(IDS_ROUTE_ALL_TABLES), QVariant::fromValue(kAllRouteTables));
    // findData returns -1 when the table is absent, so max(0, -1) selects the first entry, main.
    m_tableBox->setCurrentIndex(std::max(0, m_tableBox->findData(QVariant::fromValue(shown))));
}

void CRoutePage::OnViewChanged() {
    CRouteView view;
    // The combo data holds AF_INET, AF_INET6 or AF_UNSPEC, the last meaning both families.
    view.family = static_cast<uint8_t>(m_familyBox->currentData().toInt());
    view.table = m_tableBox->currentData().toUInt();
    m_engine->SetView(view);
    // With one table viewed every row has the same table, so the column is shown only for all
    // tables.
    m_list->setColumnHidden(kRouteColTable, view.table != kAllRouteTables);
    RequestRefresh();
}

void CRoutePage::RefreshRules() {
    CRecordModel* model = m_rules->Records();
    model->Clear();
    std::vector<platform::RoutingRule> rules;
    // On a read failure the tab shows one unkeyed row with the error text in the selector column.
    if (const uint32_t error = m_engine->ReadRules(rules)) {
        Log(kRefreshFunction, "  rules: error %u", error);
        CRecordRow failure;
        failure.texts = {QString(), QString(), Tr(IDS_RULES_READ_FAILED) + FormatError(error), QString()};
        model->Insert(0, std::nullopt, std::move(failure));
        return;
    }
    // Rules are read afresh each time: a rule's key is its place in the kernel's list.
    std::vector<std::pair<CRecordModel::Key, CRecordRow>> rows;
    for (const platform::RoutingRule& rule : rules) {
        CRecordRow row;
        for (const std::string& text : RuleRowTexts(rule, m_engine->TableNames())) row.texts << Text(text);
        // One raw slot per column; only the priority gets a value, so it sorts numerically.
        row.raw.resize(row.texts.size());
        row.raw[kRuleColPriority] = rule.priority;
        // The key is the rule's index in the read list.
        rows.emplace_back(rows.size(), std::move(row));
    }
    model->Append(std::move(rows));
}

void CRoutePage::BuildStatusBar() {
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("routeStatus"));
    auto* panes = new QHBoxLayout(status);
    panes->setContentsMargins(4, 0, 4, 2);
    panes->setSpacing(2);
    m_count = AddStatusPane(status, panes, 90);
    m_time = AddStatusPane(status, panes, 135);
    panes->addStretch(1);
}

// Pane 0 is the route count; any other pane number gives the time.
QString CRoutePage::PaneText(int pane) const { return pane == 0 ? m_count->text() : m_time->text(); }

CRecordRow CRoutePage::RouteRow(const CRouteRow& route, int index) {
    CRecordRow row;
    // Display numbers start at 1, while the number column's sort value is the 0-based index.
    for (const std::string& text : RouteRowTexts(route, index + 1)) row.texts << Text(text);
    row.raw.resize(row.texts.size());
    row.raw[kColNumber] = index;
    // Addresses of both families sort by family, then byte by byte.
    const platform::RouteAddress destination = route.kernel.Destination();
    // One family byte, then 4 or 16 address bytes: AF_INET is lower than AF_INET6, so IPv4 rows
    // sort before IPv6 ones.
    QByteArray destinationKey(1, char(route.family));
    destinationKey.append(reinterpret_cast<const char*>(destination.bytes.data()), route.family == AF_INET6 ? 16 : 4);
    row.raw[kRouteColDestination] = destinationKey;
    row.raw[kRouteColMask] = int(route.kernel.prefixLength);
    if (route.family == AF_INET) {
        row.raw[kRouteColNextHop] = ntohl(route.nextHop);
        row.raw[kRouteColInterfaceAddress] = ntohl(route.interfaceAddress);
    }
    row.raw[kRouteColMetric] = route.metric1;
    return row;
}

const CRouteRow* CRoutePage::RouteOfRow(int row) const {
    // The key survives sorting, so it indexes m_rows; a row without a key, or one past m_rows,
    // gives null.
    const std::optional<CRecordModel::Key> index = m_list->KeyOfRow(row);
    return index && *index < m_rows.size() ? &m_rows[size_t(*index)] : nullptr;
}

void CRoutePage::OnRefresh() {
    CRecordModel* model = m_list->Records();
    // Updates stay off during the rebuild and are turned on again on both the failure and the
    // success path.
    m_list->setUpdatesEnabled(false);
    model->Clear();
    m_rows.clear();
    // Reset so that clicking the same row number after a refresh fills the form again.
    m_lastFilledRow = -1;
    Log(kRefreshFunction, "    update routes");
    // On a failed read the list and m_rows stay empty, and the status panes keep their old text.
    if (uint32_t error = m_engine->Refresh()) {
        Log(kRefreshFunction, "  exception: %u", error);
        m_list->setUpdatesEnabled(true);
        return;
    }
    Log(kRefreshFunction, "    insert routes");
    m_rows = m_engine->GetRows();
    // Rebuilt after each read, since the set of tables holding routes may have changed.
    FillTableChoices();
    // A route's key is its place in the table read: the list is made afresh each time.
    std::vector<std::pair<CRecordModel::Key, CRecordRow>> rows;
    rows.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) rows.emplace_back(i, RouteRow(m_rows[i], int(i)));
    model->Append(std::move(rows));
    RefreshRules();
    Log(kRefreshFunction, "    update route status");
    UpdateStatus();
    m_list->setUpdatesEnabled(true);
    Log(kRefreshFunction, "    refresh done.");
}

void CRoutePage::UpdateStatus() {
    m_count->setText(TrPlain(IDS_ROUTE_STATUS_ROUTES) + QStringLiteral(": %1").arg(m_rows.size()));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r keeps the conversion off the shared static buffer of localtime; "HH:MM:SS" needs
    // 9 of the 16 bytes.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    m_time->setText(TrPlain(IDS_STATUS_TIME) + QStringLiteral(": ") + QString::fromLatin1(text));
}

void CRoutePage::FillFormFromRow(int row) {
    const CRouteRow* route = RouteOfRow(row);
    // A repeat of the last filled row is skipped so edits already typed into the form are not
    // overwritten.
    if (!route || row == m_lastFilledRow) return;
    m_lastFilledRow = row;
    const std::vector<std::string> texts = RouteRowTexts(*route, row + 1);
    m_destination->setText(Text(RouteDestinationText(*route)));
    if (route->family == AF_INET) {
        m_mask->setText(Text(Ipv4Text(route->mask)));
        m_gateway->setText(Text(Ipv4Text(route->nextHop)));
    } else {
        // An IPv6 route's mask is its prefix length.
        m_mask->setText(QString::number(route->kernel.prefixLength));
        m_gateway->setText(route->kernel.nextHops.empty() ? QString()
                                                           : Text(route->kernel.nextHops.front().gateway.Text()));
    }
    const std::string& name = texts[kRouteColInterface];
    const std::string& address = texts[kRouteColInterfaceAddress];
    m_interface->setText(Text(name.empty() ? address : address.empty() ? name : name + " (" + address + ")"));
    // The spin box tops out at INT_MAX, so a metric of 4294967295 shows as 2147483647.
    m_metric->setValue(int(std::min<uint32_t>(route->metric1, uint32_t(std::numeric_limits<int>::max()))));
    m_persistent->setChecked(route->persistent);
}

// ESRCH means the route is already gone and EOPNOTSUPP gets the caller's own text; EPERM and
// EACCES keep the system text and add the hint about needing network admin rights.
QString CRoutePage::ErrorText(uint32_t code, uint32_t unsupportedText) const {
    // Codes whose system text would say something else than what happened.
    if (code == ESRCH) return Tr(IDS_ROUTE_GONE);
    if (code == EOPNOTSUPP) return Tr(unsupportedText);
    QString text = FormatError(code);
    if (code == EPERM || code == EACCES) text += Tr(IDS_ROUTE_NEEDS_NET_ADMIN);
    return text;
}

void CRoutePage::ShowFailure(uint32_t prefix, uint32_t code, uint32_t unsupportedText) {
    m_showMessage(Tr(prefix) + ErrorText(code, unsupportedText));
    // A vanished route means the list is out of date, so it is read again.
    if (code == ESRCH) RequestRefresh();
}

// Trims every field and lets BuildRouteRow check them and fill row, finding the interface through
// the engine's best-interface lookup. A failed lookup only sets lookupError and is left to the
// caller.
bool CRoutePage::ReadForm(RouteUse use, CRouteRow& row, int& lookupError, uint32_t keptNextHop) {
    const CRouteFields fields{m_destination->text().trimmed().toStdString(), m_mask->text().trimmed().toStdString(),
                              m_gateway->text().trimmed().toStdString(), uint32_t(m_metric->value()),
                              m_persistent->isChecked(), m_interface->text().trimmed().toStdString()};
    const RouteFormError check = BuildRouteRow(
        fields, use, m_engine->Addresses(),
        [this](uint32_t to, uint32_t& index) { return int(m_engine->BestInterface(to, index)); }, row, lookupError);
    // A change that keeps the old next hop keeps its link too (an onlink
    // gateway lies on no network of the link).
    if (check == RouteFormError::GatewayNotOnLink && keptNextHop && row.nextHop == keptNextHop) return true;
    if (check != RouteFormError::None) {
        m_showMessage(Tr(FormErrorText(check)));
        return false;
    }
    return true;
}

void CRoutePage::OnAdd() {
    CRouteRow row;
    int lookupError = 0;
    if (!ReadForm(RouteUse::Set, row, lookupError)) return;
    // The form was valid but no interface was found for the gateway.
    if (lookupError) {
        ShowFailure(IDS_ROUTE_ADD_FAILED, uint32_t(lookupError));
        return;
    }
    // Rights are asked for only after the form passes its checks.
    if (!m_ensureRights(this)) return;
    if (const uint32_t code = m_engine->Add(row)) {
        ShowFailure(IDS_ROUTE_ADD_FAILED, code);
        return;
    }
    // The route was added; only storing it as persistent failed, which is reported on its own.
    if (int error = m_engine->PersistentError()) ShowFailure(IDS_ROUTE_PERSISTENT_FAILED, uint32_t(error));
}

void CRoutePage::OnChange() {
    // Acts on the route last copied into the form, not on the current selection; with none yet
    // (-1) RouteOfRow gives null.
    const CRouteRow* selected = RouteOfRow(m_lastFilledRow);
    if (!selected) {
        m_showMessage(Tr(IDS_ROUTE_SELECT_TO_CHANGE));
        return;
    }
    const CRouteRow old = *selected;  // the list may be read again while the question is open
    CRouteRow form;
    int lookupError = 0;
    // The old next hop is passed so an unchanged onlink gateway passes the link check.
    if (!ReadForm(RouteUse::Set, form, lookupError, old.nextHop)) return;
    if (form.family != old.family) {
        m_showMessage(Tr(IDS_ROUTE_FAMILIES_DIFFER));
        return;
    }
    // Without an interface only a change that keeps the old next hops works.
    if (lookupError && !KeepsNextHop(old, form)) {
        ShowFailure(IDS_ROUTE_CHANGE_FAILED, uint32_t(lookupError));
        return;
    }
    CRouteRow changed = ChangedRoute(old, form);
    if (changed.persistent && !CanBePersistent(changed)) {
        m_showMessage(Tr(IDS_ROUTE_CANNOT_PERSIST));
        return;
    }
    // For the question: the next hops as the list shows them.
    if (!KeepsNextHop(old, form) && form.family == AF_INET)
        changed.hops = {{Ipv4Text(form.nextHop), form.interfaceIndex, {}, 0}};
    if (!m_confirm(Text(FillFields(GetString(IDS_ROUTE_CONFIRM_CHANGE), {RouteDescription(old), RouteDescription(changed)}))))
        return;
    if (!m_ensureRights(this)) return;
    if (const uint32_t code = m_engine->Change(old, changed)) {
        // The message also says what became of the old route: untouched, put back, or lost
        // together with the restore error.
        QString text = Tr(IDS_ROUTE_CHANGE_FAILED) + ErrorText(code, IDS_ROUTE_CANNOT_PUT_BACK);
        switch (m_engine->ChangedOldRoute()) {
        case OldRouteState::kUntouched: text += Tr(IDS_ROUTE_OLD_UNCHANGED); break;
        case OldRouteState::kPutBack: text += Tr(IDS_ROUTE_OLD_PUT_BACK); break;
        case OldRouteState::kLost:
            text += Tr(IDS_ROUTE_OLD_LOST) + FormatError(uint32_t(m_engine->RestoreError()));
            break;
        }
        m_showMessage(text);
        // After a failed change the table may differ from the list, so it is read again.
        RequestRefresh();
        return;
    }
    if (int error = m_engine->PersistentError()) ShowFailure(IDS_ROUTE_PERSISTENT_FAILED, uint32_t(error));
}

void CRoutePage::OnDeleteButton() {
    // Selected rows take precedence over the form's contents.
    if (!m_list->SelectedRows().isEmpty()) {
        DeleteSelectedRows();
        return;
    }
    CRouteRow form;
    int lookupError = 0;
    if (!ReadForm(RouteUse::Delete, form, lookupError)) return;
    // The form must match a listed route, so the route is deleted exactly as it was read.
    const CRouteRow* listed = FindListedRoute(form, m_rows);
    if (!listed) {
        m_showMessage(Tr(IDS_ROUTE_NOT_LISTED));
        return;
    }
    DeleteRoutes({*listed});
}

void CRoutePage::DeleteSelectedRows() {
    std::vector<CRouteRow> doomed;
    for (int row : m_list->SelectedRows())
        if (const CRouteRow* route = RouteOfRow(row)) doomed.push_back(*route);
    DeleteRoutes(doomed);
}

void CRoutePage::DeleteRoutes(const std::vector<CRouteRow>& routes) {
    if (routes.empty()) return;
    const QString question =
        routes.size() == 1
            ? Text(FillFields(GetString(IDS_ROUTE_CONFIRM_DELETE), {RouteDescription(routes.front())}))
            : Text(FillFields(GetString(IDS_ROUTE_CONFIRM_DELETE_MANY), {std::to_string(routes.size())}));
    // Nothing is deleted unless the user confirms and rights are granted, asked in that order.
    if (!m_confirm(question) || !m_ensureRights(this)) return;
    // As the table was read: each route is deleted with its own kind,
    // gateways, interface and metric, and no other.
    QStringList failures;
    int persistentError = 0;
    bool gone = false;
    for (const CRouteRow& route : routes) {
        if (const uint32_t error = m_engine->Delete(route)) {
            Log("CRoutePage::OnDelete", "  route to %s: error %u", RouteDestinationText(route).c_str(), error);
            failures << Text(RouteDescription(route)) + QStringLiteral(": ") + ErrorText(error, IDS_ROUTE_CANNOT_PUT_BACK);
            // Failures are collected so one message covers them all; only the first
            // persistent-store error is kept.
            gone = gone || error == ESRCH;
        } else if (!persistentError) {
            persistentError = m_engine->PersistentError();
        }
    }
    if (routes.size() == 1 && !failures.isEmpty()) {
        // Drops the route description from a single failure: the text after the first ": " is the
        // error alone.
        m_showMessage(Tr(IDS_ROUTE_DELETE_FAILED) + failures.front().section(QStringLiteral(": "), 1));
    } else if (!failures.isEmpty()) {
        m_showMessage(Tr(IDS_ROUTE_DELETE_SOME_FAILED) + QLatin1Char('\n') + failures.join(QLatin1Char('\n')));
    }
    if (persistentError) ShowFailure(IDS_ROUTE_PERSISTENT_FAILED, uint32_t(persistentError));
    // Refreshes only when some route had already vanished; the watcher reports successful
    // deletions.
    if (gone) RequestRefresh();
}

void CRoutePage::TogglePersistent() {
    // Acts on the selection mark, not on the whole selection.
    const int row = m_list->SelectionMark();
    const CRouteRow* found = RouteOfRow(row);
    if (!found) return;
    // found is non-null, so this row has a key and it lies inside m_rows.
    const size_t index = size_t(*m_list->KeyOfRow(row));
    CRouteRow& route = m_rows[index];
    FillFormFromRow(row);
    const uint32_t error = route.persistent ? m_engine->RemovePersistent(route) : m_engine->StorePersistent(route);
    if (error) {
        ShowFailure(IDS_ROUTE_PERSISTENT_FAILED, error);
        return;
    }
    route.persistent = !route.persistent;
    // Only this row is rebuilt, in place under its key, without rereading the table.
    m_list->Records()->Update(index, RouteRow(route, int(index)));
    m_persistent->setChecked(route.persistent);
}

void CRoutePage::ShowContextMenu(const QPoint& position) {
    QMenu menu(this);
    const CRouteRow* selected = RouteOfRow(m_list->SelectionMark());
    menu.addAction(Tr(IDS_CMD_REFRESH), this, &CPageBase::RequestRefresh);
    QAction* remove = menu.addAction(Tr(IDS_DELETE_BUTTON), this, &CRoutePage::DeleteSelectedRows);
    remove->setEnabled(!m_list->SelectedRows().isEmpty());
    QAction* persistent = menu.addAction(Tr(IDS_ROUTE_PERSISTENT), this, &CRoutePage::TogglePersistent);
    persistent->setCheckable(true);
    persistent->setChecked(selected && selected->persistent);
    // A mark the file could not honour is never offered; one already there can be taken away.
    persistent->setEnabled(selected && (selected->persistent || CanBePersistent(*selected)));
    menu.addSeparator();
    QVector<QPair<QString, int>> columns;
    // The number column is left out of the copy menu.
    for (int i = kRouteColDestination; i < m_list->ColumnCount(); ++i) columns.push_back({m_list->ColumnTitle(i), i});
    AddCopyMenu(&menu, m_list, columns);
    AddSendToMenu(&menu, Tr(IDS_MENU_SEND_IP), {tool::Ping, tool::Tracer, tool::Whois}, [this] {
        const CRouteRow* route = RouteOfRow(m_list->SelectionMark());
        // Sends the mark row's destination, or an empty string when no route is marked.
        return route ? Text(RouteDestinationText(*route)) : QString();
    });
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void CRoutePage::OnSaveReport(const QString& path) {
    SaveListReport(GetString(IDS_REPORT_ROUTES), *m_list, path);
}

void CRoutePage::OnRouteTableChanged() {
    // On the watcher's thread: the refresh runs on the page's thread.
    m_toPage([this] { m_changed->start(); });
}

void CRoutePage::OnRouteError(const CQuillException& error) {
    // Watcher errors are only logged; no message is shown.
    Log("CRoutePage::RouteError", "route error = %d", int(error.GetCode()));
}
