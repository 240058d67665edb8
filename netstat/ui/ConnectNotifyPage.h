#pragma once
// The popup window's page for connection notices (the record's process,
// endpoints and country, then the rule's message), and the notifier the
// connection rules' Show notify message action uses: the program's popup
// window with this page installed.
#include <functional>
#include <string>

#include "monitor/ui/NotifyPage.h"
#include "netstat/ConRuleActions.h"

class CConnectNotifyPage : public CTextNotifyPage {
    Q_OBJECT
public:
    // `pidAvailable` tells whether process names are known.
    explicit CConnectNotifyPage(std::function<bool()> pidAvailable, QWidget* parent = nullptr);

protected:
    std::string NoticeText(const CNotice& notice) const override;

private:
    std::function<bool()> m_pidAvailable;
};

// Queues connection notices on a popup window (the program's when none is
// given); `pidAvailable` as for the page (the connection table's when none).
class CConnectNotifier : public IConnectNotifier {
public:
    explicit CConnectNotifier(CNotifyPage* window = nullptr, std::function<bool()> pidAvailable = {});
    void ShowConnectionNotice(const CConnection& record, const std::string& message) override;

private:
    CNotifyPage* m_window;
    std::function<bool()> m_pidAvailable;
};

// The notifier of this process, on the program's popup window.
IConnectNotifier& GetConnectNotifier();
