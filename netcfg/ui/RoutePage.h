#pragma once
// The Routes tool: a form (destination, mask, gateway, interface, metric,
// persistent) with Add, Change and Delete above the routing tables, a family
// and table selector, the policy rules read-only on a tab of their own, and
// a status bar with the number of routes and the time of the last refresh.
// The route watcher wakes the page when the kernel's tables change.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/PageBase.h"
#include "controls/UiPost.h"
#include "core/Listeners.h"
#include "app/StringIds.h"
#include "netcfg/QuillRoute.h"
#include "netcfg/RouteForm.h"

class CExtReportCtrl;
struct CRecordRow;
class QCheckBox;
class QComboBox;
class QTabWidget;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

class CRoutePage : public CPageBase, public IRouteListener {
    Q_OBJECT
public:
    // Null `engine` means the kernel's table; tests pass one on fakes.
    explicit CRoutePage(QWidget* parent = nullptr, std::unique_ptr<CQuillRoute> engine = nullptr);
    ~CRoutePage() override;

    void OnRefresh() override;
    void OnSaveReport(const QString& path) override;

    // The form's buttons and the list's menu commands. Change replaces the
    // route of the row filled last by the form's route; Delete deletes the
    // selected rows, or without a selection the one listed route the form
    // names. Both ask first.
    void OnAdd();
    void OnChange();
    void OnDeleteButton();
    void DeleteSelectedRows();
    void TogglePersistent();
    // Fills the form from a row of the list, unless it is the row filled last.
    void FillFormFromRow(int row);

    CExtReportCtrl* List() const { return m_list; }
    CExtReportCtrl* RulesList() const { return m_rules; }
    QComboBox* FamilyBox() const { return m_familyBox; }
    QComboBox* TableBox() const { return m_tableBox; }
    QTabWidget* Tabs() const { return m_tabs; }
    QLineEdit* DestinationField() const { return m_destination; }
    QLineEdit* MaskField() const { return m_mask; }
    QLineEdit* GatewayField() const { return m_gateway; }
    QLineEdit* InterfaceField() const { return m_interface; }
    QSpinBox* MetricField() const { return m_metric; }
    QCheckBox* PersistentBox() const { return m_persistent; }
    QString PaneText(int pane) const;
    // The route of a list row (rows may be sorted).
    // The route of a shown row (as sorted), or null.
    const CRouteRow* RouteOfRow(int row) const;

    // Seams for tests: how a failure is shown, how the user is asked, how
    // rights are obtained.
    void SetMessageSink(std::function<void(const QString&)> sink) { m_showMessage = std::move(sink); }
    void SetConfirmation(std::function<bool(const QString&)> ask) { m_confirm = std::move(ask); }
    void SetRightsCheck(std::function<bool(QWidget*)> check) { m_ensureRights = std::move(check); }

    // IRouteListener, called on the watcher's thread.
    void OnRouteTableChanged() override;
    void OnRouteError(const CQuillException& error) override;

private:
    // What a route's row shows: the shared row texts and the raw values its columns sort by.
    static CRecordRow RouteRow(const CRouteRow& route, int index);
    void BuildForm();
    void BuildViewSelector();
    void BuildStatusBar();
    // The view the selectors name, then a refresh.
    void OnViewChanged();
    // The table choices: main, local, default, the named tables, every other
    // table that holds routes, all tables; the one shown stays selected.
    void FillTableChoices();
    void RefreshRules();
    void ShowContextMenu(const QPoint& position);
    // The route of the form; false (after saying why) when it is no route.
    // A failed interface look-up is left to the caller in `lookupError`; a
    // gateway on no link's network is fine when it is `keptNextHop`.
    bool ReadForm(RouteUse use, CRouteRow& row, int& lookupError, uint32_t keptNextHop = 0);
    // Deletes the routes after asking; failures are listed in one message.
    void DeleteRoutes(const std::vector<CRouteRow>& routes);
    // The text for a failed operation's code.
    QString ErrorText(uint32_t code, uint32_t unsupportedText) const;
    void ShowFailure(uint32_t prefix, uint32_t code, uint32_t unsupportedText = IDS_ROUTE_CANNOT_PERSIST);
    void UpdateStatus();

    std::unique_ptr<CQuillRoute> m_engine;
    std::vector<CRouteRow> m_rows;
    CExtReportCtrl* m_list = nullptr;
    CExtReportCtrl* m_rules = nullptr;
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_familyBox = nullptr;
    QComboBox* m_tableBox = nullptr;
    QLineEdit* m_destination = nullptr;
    QLineEdit* m_mask = nullptr;
    QLineEdit* m_gateway = nullptr;
    QLineEdit* m_interface = nullptr;
    QSpinBox* m_metric = nullptr;
    QCheckBox* m_persistent = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_time = nullptr;
    QTimer* m_changed = nullptr;
    int m_lastFilledRow = -1;
    std::function<void(const QString&)> m_showMessage;
    std::function<bool(const QString&)> m_confirm;
    std::function<bool(QWidget*)> m_ensureRights;
    UiPoster m_toPage{MakeUiPoster(this)};  // for the watcher, which the destructor joins
};
