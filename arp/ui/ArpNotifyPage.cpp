#include "arp/ui/ArpNotifyPage.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <any>

CArpNotifyPage::CArpNotifyPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ArpNotifyPage"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("details"));
    m_text->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void CArpNotifyPage::ShowNotice(const CNotice& notice) {
    const auto* entry = std::any_cast<CArpEntry>(&notice.item);
    m_text->setPlainText(entry ? QString::fromStdString(ArpNoticeText(*entry, notice.message)) : QString());
}

QString CArpNotifyPage::Text() const { return m_text->toPlainText(); }

void CArpNotifier::ShowArpNotice(const CArpEntry& entry, const std::string& message) {
    CNotifyPage& window = m_window ? *m_window : GetNotifyPage();
    // The window is made on first use; its ARP page is put in the first time a notice comes.
    if (!window.HasDetailPage(kNoticeArp)) window.SetDetailPage(kNoticeArp, new CArpNotifyPage);
    CNotice notice;
    notice.type = kNoticeArp;
    notice.itemId = entry.id;
    notice.item = entry;
    notice.message = message;
    window.AddNotice(std::move(notice));
}

IArpNotifier& GetArpNotifier() {
    static CArpNotifier notifier;
    return notifier;
}
