#pragma once
// The HTTP Checker tool: the checker's items in a list, the controls that
// add, change and delete them, Start / Pause / Stop, and a status pane.
//
// The page owns the checker and drives it from two timers (dispatch every
// second, the minute tick every minute). Answers arrive on the workers'
// threads; the page hears of them through the checker's observer and
// redraws the item's row on its own thread. Rows are keyed by item id.
// The items are written to the rule file after every edit and, when checks
// changed their uptime, at the next minute tick.
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/ui/pages/ListToolPage.h"
#include "controls/UiPost.h"
#include "tools/HttpChecker.h"

class CRecordModel;
class IDatabase;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class CHttpCheckPage : public CListToolPage, private IHttpCheckerObserver {
    Q_OBJECT
public:
    explicit CHttpCheckPage(QWidget* parent = nullptr,
                            CHttpChecker::RequestFactory requests = CHttpChecker::DefaultRequests());
    // The rule file is `store` (the process's one by default).
    CHttpCheckPage(QWidget* parent, CHttpChecker::RequestFactory requests, IDatabase& store);
    ~CHttpCheckPage() override;

    CHttpChecker& Checker() { return *m_checker; }
    QLineEdit* UrlEdit() const { return m_url; }
    QComboBox* MethodBox() const { return m_method; }
    QPlainTextEdit* PostEdit() const { return m_post; }
    QSpinBox* PeriodBox() const { return m_period; }
    QCheckBox* EnabledBox() const { return m_enabled; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* ChangeButton() const { return m_change; }
    QPushButton* DeleteButton() const { return m_delete; }
    QString StatusText() const;
    // Where messages go (a message box unless a test sets it).
    std::function<void(const QString&)> ShowMessage;

    void OnOptions() override;
    bool IsCommandEnabled(int command) const override;
    void OnCommand(int command) override;

    // The buttons and menu commands.
    void AddItem();
    void ChangeItem();
    void DeleteSelected();
    void ResetUptime();
    void CheckUrl();
    // The timers' work, callable directly.
    void OnDispatchTimer();
    void OnMinuteTimer();

private:
    void BuildEditor();
    void OnItemChanged(uint64_t id) override;
    // The control values as an item; nullopt (and a message) when the URL is bad.
    std::optional<CHttpItemData> EditorItem();
    void FillEditor(const CHttpItem& item);
    void UpdateButtons();
    void UpdateRow(uint64_t id);
    void UpdateAllRows();
    void Renumber();
    void UpdateStatus();
    uint64_t SelectedItem() const;
    void Store(bool showFailure);
    void Start();
    void Stop();
    void ShowMenu(const QPoint& position);

    IDatabase& m_store;
    UiPoster m_toPage{MakeUiPoster(this)};  // before the checker, whose workers use it
    std::unique_ptr<CHttpChecker> m_checker;
    CRecordModel* m_rows = nullptr;  // the list's rows, one per item, in the items' order
    QTimer m_dispatchTimer;
    QTimer m_minuteTimer;
    QLineEdit* m_url = nullptr;
    QComboBox* m_method = nullptr;
    QPlainTextEdit* m_post = nullptr;
    QSpinBox* m_period = nullptr;
    QCheckBox* m_enabled = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_status = nullptr;
};
