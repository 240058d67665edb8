#pragma once
// The ARP tool's cache list: one row per entry of the ARP table, new rows in
// the new-row colour and removed rows in the removed colour for the
// "Highlight" time, host names filled in by the page's own name worker, the
// rules applied to every entry, and the add form (address, hardware address,
// interface, Static) with Add, Delete and Detect MAC.
//
// It is the table's listener (on the user-interface thread) and its name
// worker's (on the worker's thread: addresses are handed over with a queued
// call). Rows are keyed by entry id, never by pointer: the table frees an
// entry only when the highlight tick lets it go.
#include <QString>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "app/ui/PageBase.h"
#include "arp/ArpLog.h"
#include "arp/ArpRuleActions.h"
#include "arp/ArpText.h"
#include "arp/QuillArpTable.h"
#include "arp/ui/MacDetection.h"
#include "core/Listeners.h"
#include "core/QuillIpMap.h"

class CExtReportCtrl;
class CRecordModel;
class IDatabase;
class CQuillHostCache;
class CQuillResolver;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTimer;

// A failed command's message: the text, ":", a line break and the system's
// text for the error, with the capability it needs when it was refused.
QString ArpFailureText(uint32_t prefix, int code);

// What the page works on; empty entries take the program's own.
struct CArpPageSources {
    CQuillArpTable* table = nullptr;
    CQuillHostCache* hostCache = nullptr;
    IArpNotifier* notifier = nullptr;
    std::unique_ptr<platform::IIpv4AddressTable> addresses;  // the machine's addresses
    std::unique_ptr<platform::ILinkNameTable> linkNames;     // the names of its links
    IDatabase* store = nullptr;  // the rule file (the ARP page's rules tab)
    CArpLogOptions log;          // the log tab's folder and clock
    IArpListener* logListener = nullptr;  // given before the first refresh, so its entries are logged
};

class CArpCachePage : public CPageBase, public IArpListener, public IResolveListener {
    Q_OBJECT
public:
    enum Column {
        kColAddress = kArpColAddress,
        kColHostName = kArpColHostName,
        kColMac = kArpColMac,
        kColInterfaceAddress = kArpColInterfaceAddress,
        kColType = kArpColType,
        kColInterface = kArpColInterface,
        kColState = kArpColState,
        kColumnCount = kArpColumnCount
    };
    static constexpr int kHoldTickMs = 1000;

    explicit CArpCachePage(QWidget* parent = nullptr, CArpPageSources sources = {});
    ~CArpCachePage() override;

    // The log's listener, handed every added, changed and removed entry.
    void SetLogListener(IArpListener* listener) { m_log = listener; }
    // Add to Rules (hide false) and Hide (hide true) with the selected entry.
    void SetRuleHandler(std::function<void(const CArpEntry&, bool hide)> handler) { m_ruleHandler = std::move(handler); }

    CQuillArpTable& Table() const { return m_table; }
    CExtReportCtrl* List() const { return m_list; }
    QLineEdit* AddressField() const { return m_address; }
    QLineEdit* MacField() const { return m_mac; }
    QLineEdit* InterfaceField() const { return m_interface; }
    QCheckBox* StaticBox() const { return m_static; }
    time_t LastRefresh() const { return m_lastRefresh; }
    // The entry of a shown row (as sorted), and the shown row of an entry (-1: none).
    CArpEntry* EntryOfRow(int row) const;
    int RowOfEntry(uint32_t id) const;
    CArpEntry* SelectedEntry() const;

    // IArpListener
    void OnEntryAdded(CArpEntry& entry) override;
    void OnEntryChanged(CArpEntry& entry) override;
    void OnEntryStateChanged(CArpEntry& entry) override;
    void OnEntryRemoved(CArpEntry& entry) override;
    void OnRuleMatched(const CArpRule& rule, CArpEntry& entry) override;
    void OnRulesChanged() override;
    // The name worker found (or gave up on) the name of an address.
    void OnNameResolved(const CIpAddress& address);
    // IResolveListener: the worker's thread.
    void OnResolved(const CIpAddress& address) override;

    void OnRefresh() override;
    void OnOptions() override;
    bool IsCommandEnabled(int command) const override;
    void OnCommand(int command) override;

    // The form's buttons.
    void OnAdd();
    void OnDelete();
    void OnDetectMac();
    // Copies the row's address, interface and hardware address into the form.
    void FillFormFromRow(int row);
    // The one-second highlight tick (timer 2).
    void OnHoldTick();
    void ToggleAutoRefresh();
    void ToggleLogging();
    // The families the list shows (stored in the settings); rows of the
    // others leave the list, their entries stay watched by rules and log.
    void SetFamilyFilter(EArpFamilyFilter filter);
    EArpFamilyFilter FamilyFilter() const { return m_family; }
    // The table's entries of the families the list shows (hidden ones too).
    size_t EntriesOfShownFamilies() const;
    QComboBox* FamilyBox() const { return m_familyBox; }

    // Seams for tests: how a message is shown, how rights are obtained, how
    // a hardware address is detected, what the rules start and play.
    void SetMessageSink(std::function<void(const QString&)> sink) { m_showMessage = std::move(sink); }
    void SetRightsCheck(std::function<bool(QWidget*)> check) { m_ensureRights = std::move(check); }
    void SetMacDetector(ArpMacDetector detector) { m_macDetection->SetDetector(std::move(detector)); }
    void SetIpv6MacDetector(Ipv6MacDetector detector) { m_macDetection->SetIpv6Detector(std::move(detector)); }
    CMacDetection* MacDetection() const { return m_macDetection; }
    void SetRuleServices(platform::IProgramLauncher& launcher, platform::ISoundPlayer& sound);

signals:
    // Counts, switches or the refresh time changed.
    void statusChanged();

private:
    void BuildForm();
    void RunRules(CArpEntry& entry);
    void InsertRow(CArpEntry& entry);
    // Texts, raw values and colours of the entry's row again.
    void FillRow(const CArpEntry& entry);
    // Calls `visit` with the entry of every row, in list order; rows may go meanwhile.
    void ForEachRowEntry(const std::function<void(CArpEntry&)>& visit);
    void Hold(CArpEntry& entry);
    void LookUpNew(CArpEntry& entry);
    void LookUpInterface(CArpEntry& entry);
    void OnNamesResolved();
    void StartTimers();
    void ShowContextMenu(const QPoint& position);
    QString SelectedAddressText() const;
    bool IsShown(const CArpEntry& entry) const;
    // Has the list's proxy show the families chosen.
    void ApplyFamilyFilter();

    CQuillArpTable& m_table;
    CQuillHostCache& m_hostCache;
    std::unique_ptr<CQuillResolver> m_names;  // the page's own name worker
    CQuillIpMap m_addresses;
    EArpFamilyFilter m_family = EArpFamilyFilter::kIpv4;
    bool m_addressesRead = false;  // in this refresh
    std::unique_ptr<platform::IProgramLauncher> m_launcher;
    std::unique_ptr<CArpRuleActions> m_ruleActions;

    CRecordModel* m_rows = nullptr;
    CExtReportCtrl* m_list = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_mac = nullptr;
    QLineEdit* m_interface = nullptr;
    QCheckBox* m_static = nullptr;
    QComboBox* m_familyBox = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_holdTimer = nullptr;

    IArpListener* m_log = nullptr;
    IArpNotifier* m_notifier = nullptr;
    std::function<void(const CArpEntry&, bool)> m_ruleHandler;
    time_t m_lastRefresh = 0;
    // Entries whose highlight or removed time runs.
    std::unordered_set<uint32_t> m_held;

    std::function<void(const QString&)> m_showMessage;
    std::function<bool(QWidget*)> m_ensureRights;
    CMacDetection* m_macDetection = nullptr;

    // Addresses the name worker finished, waiting for the user-interface thread.
    std::mutex m_resolvedLock;
    std::unordered_set<CIpAddress, CIpAddressHash> m_resolved;
    bool m_resolvedPosted = false;
};
