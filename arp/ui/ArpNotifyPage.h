#pragma once
// The popup window's page for ARP notices (the entry's address, host name
// and hardware address, then the rule's message), and the notifier the ARP
// rules' Show notify message action uses: the program's popup window with
// this page installed.
#include <QWidget>

#include "arp/ArpRuleActions.h"
#include "monitor/ui/NotifyPage.h"

class CArpNotifyPage : public CTextNotifyPage {
    Q_OBJECT
public:
    explicit CArpNotifyPage(QWidget* parent = nullptr);

protected:
    std::string NoticeText(const CNotice& notice) const override;
};

// Queues ARP notices on a popup window (the program's when none is given).
class CArpNotifier : public IArpNotifier {
public:
    explicit CArpNotifier(CNotifyPage* window = nullptr) : m_window(window) {}
    void ShowArpNotice(const CArpEntry& entry, const std::string& message) override;

private:
    CNotifyPage* m_window;
};

// The notifier of this process, on the program's popup window.
IArpNotifier& GetArpNotifier();
