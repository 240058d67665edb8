/*
 * A Qt page that shows the ARP table as a sortable list with a form to add, delete and detect
 * entries. The constructor makes the page both the table's listener and the name resolver's
 * listener. It refreshes once, then starts a refresh timer and a hold timer. Refresh callbacks
 * insert, fill, restyle or hide rows, keyed by entry id, and run the rules on each entry. The hold
 * timer counts highlights down and is the page's only caller of RemoveEntry, outside the table's
 * callbacks. Host names arrive on the resolver's thread through OnResolved and are applied on the
 * UI thread by OnNamesResolved.
 */
#include "arp/ui/ArpCachePage.h"

#include <arpa/inet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

#include "app/DiagnosticLog.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/AdminRights.h"
#include "app/ui/AppInfo.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "arp/ArpForm.h"
#include "arp/ArpText.h"
#include "arp/ui/ArpNotifyPage.h"
#include "controls/ExtReportCtrl.h"
#include "controls/RecordModel.h"
#include "controls/RecordProxy.h"
#include "controls/RowColors.h"
#include "core/QuillException.h"
#include "names/HostCache.h"
#include "names/Resolver.h"

namespace {
constexpr const char* kInitFunction = "CArpCachePage::OnInitDialog";
constexpr const char* kRefreshFunction = "CArpCachePage::OnRefresh";
constexpr const char* kRuleFunction = "CArpCachePage::OnRuleMatched";

// Shortcuts to the ARP and general parts of the application settings.
CArpSettings& Arp() { return AppSettings().Arp; }
CGeneralSettings& General() { return AppSettings().General; }

QString Text(const std::string& text) { return QString::fromStdString(text); }

QStringList RowTexts(const CArpEntry& entry) {
    QStringList texts;
    for (const std::string& text : ArpRowTexts(entry)) texts << Text(text);
    return texts;
}

// Addresses compare octet by octet (IPv4 before IPv6), the type as a
// number; host name, hardware address and state by their texts.
QByteArray AddressKey(const CIpAddress& address) {
    QByteArray key(1, address.IsIpv6() ? '\x06' : '\x04');
    key.append(reinterpret_cast<const char*>(address.address.data()), address.IsIpv6() ? 16 : 4);
    return key;
}

QVector<QVariant> SortValues(const CArpEntry& entry) {
    // Empty QVariants leave those columns to sort by text. The interface address is turned to host
    // order so it sorts numerically; all ones, the value for no address, sorts last.
    return {AddressKey(entry.address), QVariant(),           QVariant(), ntohl(entry.interfaceAddress),
            entry.type,                QVariant(),           QVariant()};
}

// What decides an entry's row colours: new, removed, and a matching rule's
// colours (MonitoredRowStyle orders them and fits them to the palette).
CRowStyle ArpRowStyle(const CArpEntry& entry, const QPalette& palette) {
    CRowColorSource source;
    if (entry.status == EArpStatus::kNew) source.newTint = General().clrNew.Get();
    // Rule colours and bold apply only while selected is set. ReapplyRules clears it, and running
    // the rules again may set it back.
    if (entry.selected && entry.backColourOn) source.ruleBack = entry.backColour;
    if (entry.selected && entry.textColourOn) source.ruleText = entry.textColour;
    if (entry.status == EArpStatus::kRemoved) source.closedTint = General().clrOld.Get();
    source.bold = entry.selected && entry.bold;
    return MonitoredRowStyle(palette, source);
}

CRecordRow RowContent(const CArpEntry& entry, const QPalette& palette) {
    return {RowTexts(entry), SortValues(entry), {}, ArpRowStyle(entry, palette)};
}

}  // namespace

QString ArpFailureText(uint32_t prefix, int code) {
    // The text is the prefix string, a colon and line break, then the formatted error. For EPERM
    // or EACCES it adds IDS_ARP_NEEDS_NET_RAW after a failed MAC detection, or
    // IDS_ARP_NEEDS_NET_ADMIN after any other prefix.
    QString text = Tr(prefix) + QStringLiteral(":\n") + CPageBase::FormatError(uint32_t(code));
    if (code == EPERM || code == EACCES)
        text += Tr(prefix == IDS_MAC_DETECT_FAILED ? IDS_ARP_NEEDS_NET_RAW : IDS_ARP_NEEDS_NET_ADMIN);
    return text;
}

// Each null source falls back to the process instance: the table, host cache and notifier.
CArpCachePage::CArpCachePage(QWidget* parent, CArpPageSources sources)
    : CPageBase(0, parent),
      m_table(sources.table ? *sources.table : CQuillArpTable::GetInstance()),
      m_hostCache(sources.hostCache ? *sources.hostCache : CQuillHostCache::GetInstance()),
      m_names(std::make_unique<CQuillResolver>(m_hostCache)),
      m_addresses(std::move(sources.addresses), std::move(sources.linkNames)),
      m_launcher(platform::CreateProgramLauncher()),
      m_log(sources.logListener),
      m_notifier(sources.notifier ? sources.notifier : &GetArpNotifier()),
      m_family(ArpFamilyFilterOf(Arp().Family.Get())),
      m_showMessage([this](const QString& text) { QMessageBox::critical(this, QString::fromUtf8(kAppTitle), text); }),
      m_ensureRights([](QWidget* page) { return EnsureAdminRights(page, platform::PrivilegedClass::kEditNeighbours); }) {
    Log(kInitFunction, "# Prepare form.");
    setObjectName(QStringLiteral("arpCache"));
    setWindowTitle(TrPlain(IDS_ARP_TAB_CACHE));
    // Must run before any refresh, since matched rules call m_ruleActions from the table's
    // callbacks.
    SetRuleServices(*m_launcher, platform::GetSoundPlayer());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_rows = new CRecordModel(this);
    m_list = new CExtReportCtrl(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->SetRecordModel(m_rows);
    // The proxy filter is set before any row arrives, so rows of hidden families never show.
    ApplyFamilyFilter();
    // Default widths fit the usual texts of each column at today's font sizes.
    // The address column holds an IPv6 address of a neighbour in full.
    m_list->SetColumns({{TrPlain(IDS_COL_IP_ADDRESS), 170},
                        {TrPlain(IDS_COL_HOST_NAME), 150},
                        {TrPlain(IDS_COL_MAC_ADDRESS), 140},
                        {TrPlain(IDS_COL_INTERFACE_ADDRESS), 120},
                        {TrPlain(IDS_COL_TYPE), 70},
                        {TrPlain(IDS_COL_INTERFACE), 80},
                        {TrPlain(IDS_COL_STATE), 110}});
    m_list->EnablePersistence(QString::fromLatin1(SettingsNames::kArp),
                              QString::fromLatin1(SettingsNames::kColumnsWidth),
                              QString::fromLatin1(SettingsNames::kColumnsOrder));
    layout->addWidget(m_list, 1);
    AddList(m_list);
    BuildForm();
    connect(m_list, &QWidget::customContextMenuRequested, this, &CArpCachePage::ShowContextMenu);
    // A mouse press moves the current row before it selects: only the selection
    // model's own signal comes when both are final.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Refills the form from the selection mark and lets the frame update its command states.
        FillFormFromRow(m_list->SelectionMark());
        emit commandStateChanged();
    });

    // Set before the first OnRefresh, so every entry of that refresh reaches OnEntryAdded and gets
    // its row.
    m_table.listener = this;
    Log(kInitFunction, "  Run thread.");
    m_names->AddListener(this);
    try {
        m_names->Start();
    } catch (const CQuillException& error) {
        // A resolver that fails to start is logged only. The page then runs, but empty host names
        // stay empty.
        Log(kInitFunction, "  name worker: error %u", error.GetCode());
    }
    m_refreshTimer = new QTimer(this);
    m_holdTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &CArpCachePage::OnRefresh);
    connect(m_holdTimer, &QTimer::timeout, this, &CArpCachePage::OnHoldTick);
    Log(kInitFunction, "  Refresh...");
    // Fills the list at once rather than after the first timer interval.
    OnRefresh();
    StartTimers();
    Log(kInitFunction, "# Done.");
}

CArpCachePage::~CArpCachePage() {
    // No name reaches the page after this; an answer already queued goes with the page.
    m_names->RemoveListener(this);
    m_names->Abort();
    // Clears the table's listener only if it is still this page, so a listener set by another page
    // is kept.
    if (m_table.listener == this) m_table.listener = nullptr;
}

void CArpCachePage::SetRuleServices(platform::IProgramLauncher& launcher, platform::ISoundPlayer& sound) {
    // Rule actions write kernel entries through the table's SetEntry, and they log through the
    // page's Log.
    CArpRuleServices services{[this](const platform::Neighbour& row) { return m_table.SetEntry(row); },
                              launcher, sound, *m_notifier,
                              [](const std::string& line) { Log(kRuleFunction, "%s", line.c_str()); }};
    m_ruleActions = std::make_unique<CArpRuleActions>(std::move(services));
    // An empty wave file is passed when sound is off.
    m_ruleActions->SetWaveFile(General().PlaySound.Get() ? General().WaveFile.Get() : std::string());
}

void CArpCachePage::BuildForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("arpForm"));
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(6, 0, 6, 4);
    // Each field gets its caption in grid row 0 and its edit in row 1 of the given column. The
    // caption is the edit's buddy.
    auto addField = [&](uint32_t label, int column, const char* name) {
        auto* edit = new QLineEdit(form);
        edit->setObjectName(QString::fromLatin1(name));
        auto* caption = new QLabel(Tr(label) + QLatin1Char(':'), form);
        caption->setBuddy(edit);
        grid->addWidget(caption, 0, column);
        grid->addWidget(edit, 1, column);
        return edit;
    };
    m_address = addField(IDS_LABEL_IP_ADDRESS, 0, "address");
    m_mac = addField(IDS_ROW_MAC_ADDRESS, 1, "mac");
    m_interface = addField(IDS_COL_INTERFACE, 2, "interface");
    m_static = new QCheckBox(Tr(IDS_ARP_STATIC), form);
    m_static->setObjectName(QStringLiteral("static"));
    // New entries are static unless the box is cleared.
    m_static->setChecked(true);
    grid->addWidget(m_static, 1, 3);
    auto addButton = [&](uint32_t caption, const char* name, int column, void (CArpCachePage::*slot)()) {
        auto* button = new QPushButton(Tr(caption), form);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, slot);
        grid->addWidget(button, 1, column);
        return button;
    };
    addButton(IDS_ADD_BUTTON, "add", 4, &CArpCachePage::OnAdd);
    addButton(IDS_DELETE_BUTTON, "delete", 5, &CArpCachePage::OnDelete);
    QPushButton* detect = addButton(IDS_DETECT_MAC, "detectMac", 6, &CArpCachePage::OnDetectMac);
    m_macDetection = new CMacDetection(m_address, m_mac, detect, this);
    m_macDetection->SetMessageSink([this](const QString& text) { m_showMessage(text); });
    // Each detection re-reads the address map and looks up the link named in the trimmed interface
    // field.
    m_macDetection->SetInterfaceSource([this] {
        m_addresses.Refresh();
        return m_addresses.LinkIndex(m_interface->text().trimmed().toStdString());
    });
    auto* familyCaption = new QLabel(Tr(IDS_ARP_FAMILY_LABEL) + QLatin1Char(':'), form);
    m_familyBox = new QComboBox(form);
    m_familyBox->setObjectName(QStringLiteral("family"));
    m_familyBox->addItem(Tr(IDS_ROUTE_FAMILY_IPV4), int(EArpFamilyFilter::kIpv4));
    m_familyBox->addItem(Tr(IDS_ROUTE_FAMILY_IPV6), int(EArpFamilyFilter::kIpv6));
    m_familyBox->addItem(Tr(IDS_ROUTE_FAMILY_BOTH), int(EArpFamilyFilter::kBoth));
    // Selects the item whose data equals the stored filter number.
    m_familyBox->setCurrentIndex(m_familyBox->findData(int(m_family)));
    familyCaption->setBuddy(m_familyBox);
    grid->addWidget(familyCaption, 0, 8);
    grid->addWidget(m_familyBox, 1, 8);
    connect(m_familyBox, &QComboBox::activated, this,
            [this](int index) { SetFamilyFilter(EArpFamilyFilter(m_familyBox->itemData(index).toInt())); });
    // The stretch in column 7 pushes the family box to the right edge.
    grid->setColumnStretch(7, 1);
    static_cast<QVBoxLayout*>(layout())->addWidget(form);
}

// ---- rows ----------------------------------------------------------------------------

CArpEntry* CArpCachePage::EntryOfRow(int row) const {
    const std::optional<CRecordModel::Key> key = m_list->KeyOfRow(row);
    // Null when the row has no key or its entry has already been freed.
    return key ? m_table.FindEntry(uint32_t(*key)) : nullptr;
}

// No entry has id 0, so 0 maps straight to -1 without asking the list.
int CArpCachePage::RowOfEntry(uint32_t id) const { return id ? m_list->RowOfKey(id) : -1; }

CArpEntry* CArpCachePage::SelectedEntry() const { return EntryOfRow(m_list->SelectionMark()); }

void CArpCachePage::InsertRow(CArpEntry& entry) {
    // Only new entries start a highlight countdown. A re-shown entry is normal and is inserted
    // plain.
    if (entry.status == EArpStatus::kNew) Hold(entry);
    const std::optional<CRecordModel::Key> after =
        entry.previousId ? std::optional<CRecordModel::Key>(entry.previousId) : std::nullopt;
    m_rows->Insert(entry.id, after, RowContent(entry, m_list->palette()));
}

void CArpCachePage::FillRow(const CArpEntry& entry) { m_rows->Update(entry.id, RowContent(entry, m_list->palette())); }

void CArpCachePage::ForEachRowEntry(const std::function<void(CArpEntry&)>& visit) {
    std::vector<uint32_t> ids;
    ids.reserve(m_rows->RowCount());
    // Ids are copied first because visit may remove rows of hidden entries, which would shift the
    // model under a live row walk.
    for (int row = 0; row < m_rows->RowCount(); ++row) ids.push_back(uint32_t(m_rows->KeyAt(row)));
    for (uint32_t id : ids)
        if (CArpEntry* entry = m_table.FindEntry(id)) visit(*entry);
}

void CArpCachePage::Hold(CArpEntry& entry) {
    // Restarts the countdown from the current setting. The set keeps one id even if Hold runs
    // twice.
    entry.holdTime = Arp().Highlight.Get();
    m_held.insert(entry.id);
}

void CArpCachePage::RunRules(CArpEntry& entry) {
    // Holds the rule lock across the whole match.
    Quill::CAutoLock lock(m_table.RuleLock());
    m_table.MatchRules(entry);
}

void CArpCachePage::LookUpInterface(CArpEntry& entry) {
    // One read of the address table per refresh, however many entries arrive.
    if (!m_addressesRead) {
        m_addresses.Refresh();
        m_addressesRead = true;
    }
    FillInterface(entry, m_addresses);
}

void CArpCachePage::LookUpNew(CArpEntry& entry) {
    LookUpInterface(entry);
    entry.hostName = m_hostCache.Find(entry.address);
    // A cached name is used at once. An empty one starts an asynchronous lookup, answered through
    // OnResolved.
    if (entry.hostName.empty()) m_names->AddRequest(entry.address);
}

// ---- the table's listener ----------------------------------------------------------

void CArpCachePage::OnEntryAdded(CArpEntry& entry) {
    // An entry shown again by the rules was looked up and logged when it was new.
    const bool isNew = entry.status == EArpStatus::kNew;
    // Look-up, rules and logging for new entries run before the hidden check, so a rule that hides
    // a new entry still sees its name and gets it logged.
    if (isNew) LookUpNew(entry);
    RunRules(entry);
    if (isNew && m_log) m_log->OnEntryAdded(entry);
    if (entry.hidden) return;
    InsertRow(entry);
}

void CArpCachePage::OnEntryChanged(CArpEntry& entry) {
    // The entry may have moved to another link.
    LookUpInterface(entry);
    // Called before the rules run on the changed entry.
    CArpRuleActions::OnEntryChanged(entry);
    RunRules(entry);
    if (m_log) m_log->OnEntryChanged(entry);
    if (entry.status == EArpStatus::kNew) {
        // Back before its removed time ran out: highlighted as new again.
        Hold(entry);
    }
    // A rule may hide the entry now, so its row goes.
    if (entry.hidden) {
        m_rows->Remove(entry.id);
        return;
    }
    // The row may be missing, for instance when the entry was hidden before. The entry then gets a
    // fresh row instead of an update.
    if (!m_rows->Contains(entry.id)) {
        InsertRow(entry);
        return;
    }
    FillRow(entry);
}

void CArpCachePage::OnEntryStateChanged(CArpEntry& entry) {
    // Only row text is refreshed: no rules and no log line. An entry without a row, such as a
    // hidden one, is skipped.
    if (m_rows->Contains(entry.id)) FillRow(entry);
}

void CArpCachePage::OnEntryRemoved(CArpEntry& entry) {
    // A hidden entry has no row but is let go all the same when its time runs out.
    Hold(entry);
    // The row keeps showing with the removed tint until its hold time ends and OnHoldTick frees
    // it.
    m_rows->SetStyle(entry.id, ArpRowStyle(entry, m_list->palette()));
    if (m_log) m_log->OnEntryRemoved(entry);
}

void CArpCachePage::OnRuleMatched(const CArpRule& rule, CArpEntry& entry) { m_ruleActions->Apply(rule, entry); }

void CArpCachePage::OnRulesChanged() {
    // Repaints are held off while every row is restyled or removed, then released at once.
    m_list->setUpdatesEnabled(false);
    ForEachRowEntry([this](CArpEntry& entry) {
        RunRules(entry);
        if (entry.hidden)
            m_rows->Remove(entry.id);
        else
            m_rows->SetStyle(entry.id, ArpRowStyle(entry, m_list->palette()));
    });
    m_list->setUpdatesEnabled(true);
    emit statusChanged();
}

// ---- the family filter ---------------------------------------------------------------

bool CArpCachePage::IsShown(const CArpEntry& entry) const { return ArpFamilyShown(m_family, entry); }

size_t CArpCachePage::EntriesOfShownFamilies() const {
    // With both families shown, the table's count is the answer without a walk.
    if (m_family == EArpFamilyFilter::kBoth) return m_table.GetCount();
    return size_t(std::count_if(m_table.Entries().begin(), m_table.Entries().end(),
                                [this](const CArpEntry& entry) { return IsShown(entry); }));
}

void CArpCachePage::ApplyFamilyFilter() {
    // Every entry has its row in the model; the list's proxy shows the families chosen.
    if (m_family == EArpFamilyFilter::kBoth) {
        m_list->Proxy()->SetFilter({});
        return;
    }
    m_list->Proxy()->SetFilter([this](const CRecordModel& model, int row) {
        const CArpEntry* entry = m_table.FindEntry(uint32_t(model.KeyAt(row)));
        // A row whose entry is already gone stays visible until its own removal.
        return !entry || IsShown(*entry);
    });
}

void CArpCachePage::SetFamilyFilter(EArpFamilyFilter filter) {
    // A repeated choice changes nothing. A new one is stored in the settings and mirrored in the
    // box when set from elsewhere.
    if (filter == m_family) return;
    m_family = filter;
    Arp().Family.Set(int(filter));
    if (m_familyBox) m_familyBox->setCurrentIndex(m_familyBox->findData(int(filter)));
    ApplyFamilyFilter();
    emit statusChanged();
}

// ---- host names ------------------------------------------------------------------------

void CArpCachePage::OnResolved(const CIpAddress& address) {
    // Runs on the resolver's thread. Addresses gather under the mutex, and only one queued call is
    // outstanding at a time.
    std::lock_guard<std::mutex> lock(m_resolvedLock);
    m_resolved.insert(address);
    if (m_resolvedPosted) return;
    m_resolvedPosted = true;
    // Names that arrive together are applied in one walk over the rows.
    QMetaObject::invokeMethod(this, &CArpCachePage::OnNamesResolved, Qt::QueuedConnection);
}

void CArpCachePage::OnNamesResolved() {
    std::unordered_set<CIpAddress, CIpAddressHash> resolved;
    {
        std::lock_guard<std::mutex> lock(m_resolvedLock);
        // Swapping under the lock and clearing the flag makes answers that arrive later post a new
        // call.
        resolved.swap(m_resolved);
        m_resolvedPosted = false;
    }
    for (const CIpAddress& address : resolved) OnNameResolved(address);
}

void CArpCachePage::OnNameResolved(const CIpAddress& address) {
    const std::string name = m_hostCache.Find(address);
    // Every row with this address gets the name, one per interface.
    ForEachRowEntry([&](CArpEntry& entry) {
        if (entry.address != address) return;
        entry.hostName = name;
        CArpRuleActions::OnNameResolved(entry);
        RunRules(entry);
        if (entry.hidden)
            m_rows->Remove(entry.id);
        else
            FillRow(entry);
    });
}

// ---- refresh, highlight tick, options ---------------------------------------------------

void CArpCachePage::OnRefresh() {
    // With the tool switched off, no snapshot is taken and the rows stay as they are.
    if (CXmlSettings::GetInstance().IsToolEnabled(kToolArp) == 0) return;
    m_addressesRead = false;
    try {
        m_table.Refresh();
    } catch (const CQuillException& error) {
        // On a read error the entries and m_lastRefresh keep their old values.
        Log(kRefreshFunction, "  error = %u", error.GetCode());
        return;
    }
    m_lastRefresh = std::time(nullptr);
    emit statusChanged();
}

void CArpCachePage::OnHoldTick() {
    bool changed = false;
    for (auto it = m_held.begin(); it != m_held.end();) {
        CArpEntry* entry = m_table.FindEntry(*it);
        // An id whose entry is already freed is simply dropped.
        if (!entry) {
            it = m_held.erase(it);
            continue;
        }
        // Each tick takes kHoldTickMs off. With a 500 ms tick, a 1200 ms highlight goes 700, 200,
        // -300 and ends on the third tick.
        entry->holdTime -= kHoldTickMs;
        // A highlight time of 0 ends at the first tick.
        if (entry->holdTime > 0) {
            ++it;
            continue;
        }
        const uint32_t id = *it;
        it = m_held.erase(it);
        // A new entry returns to the normal style. A removed one loses its row and then its entry;
        // this is the only place the page frees entries.
        if (entry->status == EArpStatus::kNew) {
            entry->status = EArpStatus::kNormal;
            m_rows->SetStyle(id, ArpRowStyle(*entry, m_list->palette()));
        } else if (entry->status == EArpStatus::kRemoved) {
            m_rows->Remove(id);
            m_table.RemoveEntry(id);
            changed = true;
        }
    }
    if (changed) emit statusChanged();
}

void CArpCachePage::StartTimers() {
    // When auto refresh is on, the interval is never under 100 ms; otherwise the timer stops. The
    // hold timer always runs.
    if (Arp().AutoRefresh.Get() != 0)
        m_refreshTimer->start(std::max(100, Arp().Refresh.Get()));
    else
        m_refreshTimer->stop();
    m_holdTimer->start(kHoldTickMs);
}

void CArpCachePage::OnOptions() {
    StartTimers();
    // Picks up a changed sound setting or wave file.
    m_ruleActions->SetWaveFile(General().PlaySound.Get() ? General().WaveFile.Get() : std::string());
    CPageBase::OnOptions();
    m_list->viewport()->update();
    emit statusChanged();
}

void CArpCachePage::ToggleAutoRefresh() {
    // Flips the stored switch, then restarts or stops the refresh timer to match.
    Arp().AutoRefresh.Set(Arp().AutoRefresh.Get() ? 0 : 1);
    StartTimers();
    emit statusChanged();
}

void CArpCachePage::ToggleLogging() {
    Arp().Logging.Set(Arp().Logging.Get() ? 0 : 1);
    emit statusChanged();
}

// ---- the form ----------------------------------------------------------------------------

void CArpCachePage::FillFormFromRow(int row) {
    const CArpEntry* entry = EntryOfRow(row);
    // A row without an entry leaves the form as it was.
    if (!entry) return;
    const QStringList texts = RowTexts(*entry);
    m_address->setText(texts[kColAddress]);
    // The link's name, which Add reads back; its address where it has no name.
    m_interface->setText(entry->interfaceName.empty() ? texts[kColInterfaceAddress] : Text(entry->interfaceName));
    m_mac->setText(texts[kColMac]);
    // The box is checked only for static entries.
    m_static->setChecked(entry->type == platform::kNeighbourTypeStatic);
}

void CArpCachePage::OnAdd() {
    // All three texts are trimmed before BuildArpEntry parses them.
    const CArpFields fields{m_address->text().trimmed().toStdString(), m_mac->text().trimmed().toStdString(),
                            m_interface->text().trimmed().toStdString(), m_static->isChecked()};
    m_addresses.Refresh();  // the interface field names a link or one of its addresses as they are now
    platform::Neighbour row;
    std::string interfaceText;
    int lookupError = 0;
    const ArpFormError check = BuildArpEntry(
        fields, m_addresses, [this](uint32_t to, uint32_t& index) { return m_table.BestInterface(to, index); }, row,
        interfaceText, lookupError);
    if (check != ArpFormError::None) {
        m_showMessage(Tr(ArpFormMessage(check)));
        const bool interfaceWrong = check == ArpFormError::UnknownInterface || check == ArpFormError::NoInterface ||
                                    check == ArpFormError::Ipv6NeedsInterface;
        // Focus goes to the field at fault: the MAC field for BadMac, the interface field for the
        // three interface errors, and the address field otherwise.
        QLineEdit* field = check == ArpFormError::BadMac ? m_mac : interfaceWrong ? m_interface : m_address;
        field->setFocus();
        return;
    }
    // Shows the interface as BuildArpEntry resolved it, even if the rights check below then fails.
    m_interface->setText(Text(interfaceText));
    // Rights are asked for only once the input is valid.
    if (!m_ensureRights(this)) return;
    if (const int error = m_table.SetEntry(row)) {
        m_showMessage(ArpFailureText(IDS_ARP_CREATE_FAILED, error));
        return;
    }
    // The new entry appears through the refresh's callbacks, not by inserting a row here.
    OnRefresh();
}

void CArpCachePage::OnDelete() {
    std::vector<platform::Neighbour> doomed;
    // The kernel rows are collected before any delete, so each selected entry's data is still at
    // hand.
    for (int row : m_list->SelectedRows())
        if (const CArpEntry* entry = EntryOfRow(row)) doomed.push_back(entry->ToRow());
    // An empty selection returns before any rights prompt.
    if (doomed.empty() || !m_ensureRights(this)) return;
    int firstError = 0;
    for (const platform::Neighbour& row : doomed) {
        const int error = m_table.DeleteEntry(row);
        // An entry the kernel dropped meanwhile is gone as asked.
        if (error && error != ENOENT && !firstError) firstError = error;
    }
    if (firstError) m_showMessage(ArpFailureText(IDS_ARP_DELETE_FAILED, firstError));
    // Refreshes even after an error, so entries that were deleted disappear.
    OnRefresh();
}

void CArpCachePage::OnDetectMac() { m_macDetection->Start(); }

// ---- commands ------------------------------------------------------------------------------

QString CArpCachePage::SelectedAddressText() const {
    const CArpEntry* entry = SelectedEntry();
    return entry ? Text(entry->address.ToText()) : QString();
}

bool CArpCachePage::IsCommandEnabled(int command) const {
    switch (command) {
    case cmd::kArpAddToRules:
    // Both rule commands need a selected entry. The monitor switch is always available.
    case cmd::kArpHide: return SelectedEntry() != nullptr;
    case cmd::kMonitor: return true;
    default: return false;
    }
}

void CArpCachePage::OnCommand(int command) {
    const CArpEntry* entry = SelectedEntry();
    switch (command) {
    case cmd::kArpAddToRules:
    case cmd::kArpHide:
        // Nothing happens without a handler. The flag tells the handler whether the command was
        // Hide.
        if (entry && m_ruleHandler) m_ruleHandler(*entry, command == cmd::kArpHide);
        break;
    // Flipping the switch re-applies the rules through SetMonitorEnabled.
    case cmd::kMonitor: m_table.SetMonitorEnabled(!m_table.GetMonitorEnabled()); break;
    default: break;
    }
}

void CArpCachePage::ShowContextMenu(const QPoint& position) {
    QMenu menu(this);
    QAction* autoRefresh = menu.addAction(Tr(IDS_CMD_AUTO_REFRESH), this, &CArpCachePage::ToggleAutoRefresh);
    autoRefresh->setCheckable(true);
    autoRefresh->setChecked(Arp().AutoRefresh.Get() != 0);
    // Only the text before the tab is kept, so the shortcut part does not show in the menu.
    menu.addAction(Tr(IDS_CMD_REFRESH).section(QLatin1Char('\t'), 0, 0), this, &CArpCachePage::OnRefresh);
    menu.addSeparator();
    const bool selected = SelectedEntry() != nullptr;
    menu.addAction(Tr(IDS_CMD_ADD_TO_RULES), this, [this] { OnCommand(cmd::kArpAddToRules); })->setEnabled(selected);
    menu.addAction(Tr(IDS_CMD_HIDE), this, [this] { OnCommand(cmd::kArpHide); })->setEnabled(selected);
    menu.addSeparator();
    QVector<QPair<QString, int>> columns;
    for (int column = kColAddress; column < kColumnCount; ++column)
        columns.push_back({m_list->ColumnTitle(column), column});
    AddCopyMenu(&menu, m_list, columns);
    AddSendToMenu(&menu, Tr(IDS_MENU_SEND_IP), {tool::Ping, tool::Tracer, tool::Whois},
                  [this] { return SelectedAddressText(); });
    // The last action so far is the one AddSendToMenu added. It is enabled only with a selected
    // entry.
    menu.actions().constLast()->setEnabled(selected);
    menu.addSeparator();
    QAction* logging = menu.addAction(Tr(IDS_CMD_ENABLE_LOGGING), this, &CArpCachePage::ToggleLogging);
    logging->setCheckable(true);
    // The check mark mirrors the stored logging setting each time the menu opens.
    logging->setChecked(Arp().Logging.Get() != 0);
    menu.exec(m_list->viewport()->mapToGlobal(position));
}
