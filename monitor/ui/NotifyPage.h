#pragma once
// The popup notification window: one window for the whole program, created
// hidden on first use, showing the notices queued by rule actions one at a
// time with an "n/m" counter and an up-down to page through them. Closing it
// discards every notice. Each notice type has its own detail page, which the
// monitor that sends that type puts in (netstat/ui/ConnectNotifyPage.h,
// arp/ui/ArpNotifyPage.h).
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "monitor/NotifyQueue.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;
class QToolButton;

// The detail area's page for one notice type.
class INotifyDetailPage {
public:
    virtual ~INotifyDetailPage() = default;
    virtual QWidget* Widget() = 0;
    // Shows the notice (of this page's type).
    virtual void ShowNotice(const CNotice& notice) = 0;
};

// A detail page that shows its notices as read-only text.
class CTextNotifyPage : public QWidget, public INotifyDetailPage {
    Q_OBJECT
public:
    explicit CTextNotifyPage(QWidget* parent = nullptr);
    QWidget* Widget() override { return this; }
    void ShowNotice(const CNotice& notice) override;
    QString Text() const;

protected:
    // The text of a notice of this page's type; empty for an item it does not know.
    virtual std::string NoticeText(const CNotice& notice) const = 0;

private:
    QPlainTextEdit* m_text = nullptr;
};

class CDesktopNotices;

// Where the desktop runs a notification service the notices go there (the
// current one, in place of the last; the start-up group as its summary);
// otherwise this window shows them in the corner where the desktop puts
// notices.
class CNotifyPage : public QDialog {
    Q_OBJECT
public:
    explicit CNotifyPage(QWidget* parent = nullptr);

    // Queues (or updates) a notice, then refreshes, places and shows the window.
    // The notices of the first second after the first one (the rules' matches
    // among what is already open when the program starts) are grouped: a
    // summary ("5 connections match your rules.") goes in front of them.
    void AddNotice(CNotice notice);
    // Ends the start-up group now (its timer does it after a second).
    void EndStartupGroup();

    // Takes ownership of the page that shows notices of `type`.
    void SetDetailPage(uint32_t type, INotifyDetailPage* page);
    bool HasDetailPage(uint32_t type) const { return m_pages.count(type) != 0; }

    // Moves to a notice (kept within 1 ... count) and shows it.
    void SetPosition(int64_t position);
    void PageUp() { SetPosition(int64_t(m_queue.Position()) + 1); }
    void PageDown() { SetPosition(int64_t(m_queue.Position()) - 1); }

    CNotifyQueue& Queue() { return m_queue; }
    QString CounterText() const;
    bool CounterVisible() const;
    // The detail page shown now, or null.
    INotifyDetailPage* CurrentDetailPage() const { return m_current; }

    // Hides the window and empties the queue.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();
    void Place();
    void ShowWindow();
    // The current notice on the desktop's service; false when none runs.
    bool ShowOnDesktop();

    CNotifyQueue m_queue;
    // The start-up group: open until its timer ends it; the items it holds by type.
    bool m_startupOpen = true;
    std::map<uint32_t, std::set<int64_t>> m_startupItems;
    QTimer* m_startupTimer = nullptr;
    CDesktopNotices* m_desktop = nullptr;
    std::map<uint32_t, INotifyDetailPage*> m_pages;
    INotifyDetailPage* m_current = nullptr;
    QStackedWidget* m_details = nullptr;
    QLabel* m_counter = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

// Where the popup goes: the corner of the available area at the end of the
// edge the panel (task bar) takes, found by comparing the available area with
// the whole screen; the bottom right corner when no edge is taken.
QPoint NotifyWindowPosition(const QRect& screen, const QRect& available, const QSize& window);

// The popup window of this process (created hidden on first use).
CNotifyPage& GetNotifyPage();
