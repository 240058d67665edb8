/*
 * Turns connection notices into text for the popup window and queues them there. CConnectNotifier
 * installs a CConnectNotifyPage on the window the first time a connection notice arrives, then
 * adds each notice. The page builds the notice text from the stored record and the rule's message.
 */
#include "netstat/ui/ConnectNotifyPage.h"

#include "netstat/ConnectionNotice.h"
#include "netstat/QuillConnectTable.h"

CConnectNotifyPage::CConnectNotifyPage(std::function<bool()> pidAvailable, QWidget* parent)
    : CTextNotifyPage(parent), m_pidAvailable(std::move(pidAvailable)) {
    setObjectName(QStringLiteral("ConnectNotifyPage"));
}

std::string CConnectNotifyPage::NoticeText(const CNotice& notice) const {
    // A notice whose item is not a CConnection yields an empty text.
    const auto* record = std::any_cast<CConnection>(&notice.item);
    if (!record) return {};
    return ConnectionNoticeText(*record, notice.message, m_pidAvailable && m_pidAvailable());
}

CConnectNotifier::CConnectNotifier(CNotifyPage* window, std::function<bool()> pidAvailable)
    : m_window(window), m_pidAvailable(std::move(pidAvailable)) {
    // Without a given function, the table is asked on every call whether process ids are
    // available.
    if (!m_pidAvailable) m_pidAvailable = [] { return CQuillConnectTable::GetInstance().PidAvailable(); };
}

void CConnectNotifier::ShowConnectionNotice(const CConnection& record, const std::string& message) {
    CNotifyPage& window = m_window ? *m_window : GetNotifyPage();
    // The window is made on first use; its connection page is put in the first time a notice comes.
    if (!window.HasDetailPage(kNoticeConnection))
        window.SetDetailPage(kNoticeConnection, new CConnectNotifyPage(m_pidAvailable));
    window.AddNotice(ConnectionNotice(record, message));
}

IConnectNotifier& GetConnectNotifier() {
    // A single notifier, created on first use, on the program's popup window.
    static CConnectNotifier notifier;
    return notifier;
}
