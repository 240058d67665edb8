#include "arp/ui/ArpNotifyPage.h"

#include <any>

CArpNotifyPage::CArpNotifyPage(QWidget* parent) : CTextNotifyPage(parent) {
    setObjectName(QStringLiteral("ArpNotifyPage"));
}

std::string CArpNotifyPage::NoticeText(const CNotice& notice) const {
    const auto* entry = std::any_cast<CArpEntry>(&notice.item);
    return entry ? ArpNoticeText(*entry, notice.message) : std::string();
}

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
