/*
 * The notice window: a stack of detail pages, one per notice type, with a pager over a queue of
 * notices. AddNotice queues a notice, and ShowWindow refreshes the current notice's page and then
 * either sends its text to the desktop notification service or places this window in a screen
 * corner. While the start-up group is open, notices are collected by type and item id, and a
 * one-second timer ends the group; if two or more items matched, a summary notice is put at the
 * front. Closing drops every notice, and GetNotifyPage hands out the process's single window.
 */
#include "monitor/ui/NotifyPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "monitor/ui/DesktopNotices.h"

CTextNotifyPage::CTextNotifyPage(QWidget* parent) : QWidget(parent) {
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("details"));
    m_text->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void CTextNotifyPage::ShowNotice(const CNotice& notice) {
    m_text->setPlainText(QString::fromStdString(NoticeText(notice)));
}

QString CTextNotifyPage::Text() const { return m_text->toPlainText(); }

// Picks the corner away from a panel, worked out from how the available area is set in from the
// screen. With a 1920×1080 screen, a 40-pixel bottom panel and a 300×190 window, the available
// area ends at (1919, 1039), so the result is (1620, 850).
QPoint NotifyWindowPosition(const QRect& screen, const QRect& available, const QSize& window) {
    const QPoint bottomRight(available.right() - window.width() + 1, available.bottom() - window.height() + 1);
    if (available.left() > screen.left())  // panel on the left: bottom left corner
        return {available.left(), bottomRight.y()};
    if (available.top() > screen.top())  // panel at the top: top right corner
        return {bottomRight.x(), available.top()};
    return bottomRight;  // panel on the right or at the bottom, or none
}

CNotifyPage::CNotifyPage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NotifyPage"));
    setWindowTitle(QString::fromUtf8(kAppName));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // A notice must not take the keyboard from what the user is typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // An open notice never keeps the program running after its main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (!QApplication::windowIcon().isNull()) setWindowIcon(QApplication::windowIcon());

    m_details = new QStackedWidget(this);
    m_details->setObjectName(QStringLiteral("detailArea"));
    m_counter = new QLabel(QStringLiteral("1/1"), this);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("pageUp"));
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("pageDown"));
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { PageUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { PageDown(); });

    auto* pager = new QHBoxLayout;
    pager->addStretch(1);
    pager->addWidget(m_counter);
    pager->addWidget(m_down);
    pager->addWidget(m_up);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_details, 1);
    layout->addLayout(pager);
    resize(300, 190);
    m_desktop = new CDesktopNotices(this);
    // A single shot: EndStartupGroup runs one second after the first start-up notice, because
    // AddNotice starts the timer only when it is idle.
    m_startupTimer = new QTimer(this);
    m_startupTimer->setSingleShot(true);
    m_startupTimer->setInterval(1000);
    connect(m_startupTimer, &QTimer::timeout, this, &CNotifyPage::EndStartupGroup);
}

// Replacing a type's page deletes the old widget and clears m_current when it pointed there, so
// Refresh never reaches the freed page. addWidget puts the new widget into the stack, which then
// owns it.
void CNotifyPage::SetDetailPage(uint32_t type, INotifyDetailPage* page) {
    if (auto found = m_pages.find(type); found != m_pages.end()) {
        if (m_current == found->second) m_current = nullptr;
        delete found->second->Widget();
    }
    m_pages[type] = page;
    m_details->addWidget(page->Widget());
}

namespace {
// Shows a summary notice: its message.
class CSummaryNotifyPage : public CTextNotifyPage {
protected:
    std::string NoticeText(const CNotice& notice) const override { return notice.message; }
};
}  // namespace

void CNotifyPage::AddNotice(CNotice notice) {
    if (m_startupOpen) {
        // A set per type, so repeated notices for the same item count once: three notices for item
        // 7 and one for item 9 count as 2.
        m_startupItems[notice.type].insert(notice.itemId);
        if (!m_startupTimer->isActive()) m_startupTimer->start();
    }
    const uint32_t type = notice.type;
    const int64_t item = notice.itemId;
    m_queue.Add(std::move(notice));
    // The desktop shows one notice at a time: this one.
    if (!m_startupOpen && CDesktopNotices::Available()) m_queue.SetPosition(m_queue.PositionOf(type, item));
    ShowWindow();
}

// Ends the group only once, because reject may have cleared the items in the meantime. The summary
// has one line per type, with the ARP text for kNoticeArp and the connections text for every other
// type.
void CNotifyPage::EndStartupGroup() {
    if (!m_startupOpen) return;
    m_startupOpen = false;
    m_startupTimer->stop();
    size_t matches = 0;
    std::string summary;
    for (const auto& [type, items] : m_startupItems) {
        matches += items.size();
        const uint32_t text = type == kNoticeArp ? IDS_NOTICE_ARP_ENTRIES_MATCH : IDS_NOTICE_CONNECTIONS_MATCH;
        summary += (summary.empty() ? "" : "\n") + FillFields(GetString(text), {std::to_string(items.size())});
    }
    m_startupItems.clear();
    // One match, or a window closed meanwhile, needs no summary.
    if (matches < 2 || m_queue.Count() == 0) {
        // Without a summary, notices that are left and not on screen yet go to the desktop, or to
        // this window when the desktop cannot take them.
        if (m_queue.Count() && !isVisible() && !ShowOnDesktop()) ShowWindow();
        return;
    }
    // The summary page is created the first time it is needed.
    if (!HasDetailPage(kNoticeSummary)) SetDetailPage(kNoticeSummary, new CSummaryNotifyPage);
    // The summary has item id -1 and goes to the front of the queue, and position 1 is selected
    // for it.
    m_queue.AddFirst({kNoticeSummary, -1, {}, summary});
    m_queue.SetPosition(1);
    ShowWindow();
}

void CNotifyPage::ShowWindow() {
    Refresh();
    // The start-up group goes to the desktop as one notice, when it ends.
    if (m_startupOpen && CDesktopNotices::Available()) return;
    if (ShowOnDesktop()) return;
    Place();
    show();
}

bool CNotifyPage::ShowOnDesktop() {
    // Only text pages can give text to the desktop; notices with any other kind of page use this
    // window instead.
    const auto* page = dynamic_cast<const CTextNotifyPage*>(m_current);
    if (!page || !m_queue.Current() || !CDesktopNotices::Available()) return false;
    m_desktop->Show(windowTitle(), page->Text());
    return true;
}

void CNotifyPage::SetPosition(int64_t position) {
    m_queue.SetPosition(position);
    Refresh();
}

void CNotifyPage::Refresh() {
    const std::optional<CNotice> notice = m_queue.Current();
    const uint32_t position = m_queue.Position();
    const size_t count = m_queue.Count();
    m_counter->setText(QString::fromStdString(m_queue.CounterText()));
    m_counter->setVisible(notice.has_value());
    m_up->setVisible(notice.has_value());
    m_down->setVisible(notice.has_value());
    // Positions run from 1 to count: with 3 notices at position 1, up is enabled and down is not.
    m_up->setEnabled(position < count);
    m_down->setEnabled(position > 1);
    if (!notice) return;
    auto page = m_pages.find(notice->type);
    // For a type with no page, the counter is updated but the stack and m_current keep the
    // previous page.
    if (page == m_pages.end()) return;
    m_current = page->second;
    m_current->ShowNotice(*notice);
    m_details->setCurrentWidget(m_current->Widget());
}

QString CNotifyPage::CounterText() const { return m_counter->text(); }

bool CNotifyPage::CounterVisible() const { return !m_counter->isHidden(); }

void CNotifyPage::Place() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame size includes the title bar, so the whole window fits in the available area.
    // Without a primary screen the window stays where it is.
    move(NotifyWindowPosition(screen->geometry(), screen->availableGeometry(), frameGeometry().size()));
}

// Hides the window and drops all queued notices and any pending start-up ids, so the next notice
// starts a fresh queue.
void CNotifyPage::reject() {
    hide();
    m_queue.Clear();
    m_startupItems.clear();
    Refresh();
}

void CNotifyPage::closeEvent(QCloseEvent* event) {
    // The close is refused and handled as reject, so closing the window also clears the queue.
    event->ignore();
    reject();
}

CNotifyPage& GetNotifyPage() {
    // The QPointer becomes null if the window is deleted, so the next call creates a new one, with
    // no parent.
    static QPointer<CNotifyPage> page;
    if (!page) {
        page = new CNotifyPage;
        // The window goes with the program's event loop, before the widgets' world ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete page.data(); });
    }
    return *page;
}
