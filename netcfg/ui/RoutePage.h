#pragma once
// The Routes tool: a form (destination, mask, gateway, interface, metric,
// persistent) with Add, Change and Delete above the IPv4 routing table, and
// a status bar with the number of routes and the time of the last refresh.
// The route watcher wakes the page when the kernel's table changes.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/PageBase.h"
#include "core/Listeners.h"
#include "netcfg/QuillRoute.h"

class CExtReportCtrl;
class QCheckBox;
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

    // The form's buttons and the list's menu commands.
    void OnAdd();
    void OnChange();
    void OnDeleteButton();
    void DeleteSelectedRows();
    void TogglePersistent();
    // Fills the form from a row of the list, unless it is the row filled last.
    void FillFormFromRow(int row);

    CExtReportCtrl* List() const { return m_list; }
    QLineEdit* DestinationField() const { return m_destination; }
    QLineEdit* MaskField() const { return m_mask; }
    QLineEdit* GatewayField() const { return m_gateway; }
    QLineEdit* InterfaceField() const { return m_interface; }
    QSpinBox* MetricField() const { return m_metric; }
    QCheckBox* PersistentBox() const { return m_persistent; }
    QString PaneText(int pane) const;
    // The route of a list row (rows may be sorted).
    const CRouteRow* RouteOfRow(int row) const;

    // Seams for tests: how a failure is shown, how rights are obtained.
    void SetMessageSink(std::function<void(const QString&)> sink) { m_showMessage = std::move(sink); }
    void SetRightsCheck(std::function<bool(QWidget*)> check) { m_ensureRights = std::move(check); }

    // IRouteListener, called on the watcher's thread.
    void OnRouteTableChanged() override;
    void OnRouteError(const CQuillException& error) override;

private:
    enum class Operation { Add, Change, Delete };
    void BuildForm();
    void BuildStatusBar();
    void ShowContextMenu(const QPoint& position);
    // Runs an operation on the route of the form; false when it did not happen.
    bool RunOnForm(Operation operation);
    void ShowFailure(uint32_t prefix, uint32_t code);
    void UpdateStatus();

    std::unique_ptr<CQuillRoute> m_engine;
    std::vector<CRouteRow> m_rows;
    CExtReportCtrl* m_list = nullptr;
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
    std::function<bool(QWidget*)> m_ensureRights;
};
