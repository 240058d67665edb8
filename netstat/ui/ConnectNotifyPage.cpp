#include "netstat/ui/ConnectNotifyPage.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "netstat/ConnectionNotice.h"
#include "netstat/QuillConnectTable.h"

CConnectNotifyPage::CConnectNotifyPage(std::function<bool()> pidAvailable, QWidget* parent)
    : QWidget(parent), m_pidAvailable(std::move(pidAvailable)) {
    setObjectName(QStringLiteral("ConnectNotifyPage"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("details"));
    m_text->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void CConnectNotifyPage::ShowNotice(const CNotice& notice) {
    const auto* record = std::any_cast<CConnection>(&notice.item);
    const bool pidAvailable = m_pidAvailable && m_pidAvailable();
    m_text->setPlainText(record ? QString::fromStdString(ConnectionNoticeText(*record, notice.message, pidAvailable))
                                : QString());
}

QString CConnectNotifyPage::Text() const { return m_text->toPlainText(); }

CConnectNotifier::CConnectNotifier(CNotifyPage* window, std::function<bool()> pidAvailable)
    : m_window(window), m_pidAvailable(std::move(pidAvailable)) {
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
    static CConnectNotifier notifier;
    return notifier;
}
