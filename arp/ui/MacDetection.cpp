#include "arp/ui/MacDetection.h"

#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <memory>

#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "arp/ArpForm.h"
#include "arp/ArpText.h"
#include "arp/ui/ArpCachePage.h"
#include "app/ui/AdminRights.h"
#include "platform/arp/ArpRequest.h"

ArpMacDetector DefaultArpMacDetector() {
    return [](uint32_t address, std::array<uint8_t, 6>& mac) { return platform::SendArpRequest(address, mac); };
}

CMacDetection::CMacDetection(QLineEdit* addressField, QLineEdit* macField, QPushButton* button, QObject* parent)
    : QObject(parent), m_addressField(addressField), m_macField(macField), m_button(button),
      m_detect(DefaultArpMacDetector()), m_ensureRights([button] {
          // An ARP request needs CAP_NET_RAW, else the neighbour helper.
          return platform::MaySendArpRequests() ||
                 EnsureAdminRights(button->window(), platform::PrivilegedClass::kEditNeighbours);
      }) {
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &CMacDetection::OnAnswer);
}

// The watcher lets go of the future; a request still out finishes on its own.
CMacDetection::~CMacDetection() = default;

void CMacDetection::Start() {
    if (IsRunning()) return;
    uint32_t address = 0;
    if (!ReadArpAddress(m_addressField->text().trimmed().toStdString(), address)) {
        m_showMessage(Tr(IDS_INVALID_IP_ADDRESS));
        m_addressField->setFocus();
        return;
    }
    if (m_ensureRights && !m_ensureRights()) return;
    auto promise = std::make_shared<QPromise<Answer>>();
    m_watcher.setFuture(promise->future());
    m_button->setEnabled(false);
    promise->start();
    QThreadPool::globalInstance()->start([promise, detect = m_detect, address] {
        Answer answer;
        try {
            answer.error = detect(address, answer.mac);
        } catch (...) {
            answer.error = EIO;  // a worker never lets an exception out
        }
        promise->addResult(answer);
        promise->finish();
    });
}

void CMacDetection::OnAnswer() {
    m_button->setEnabled(true);
    const Answer answer = m_watcher.future().resultCount() ? m_watcher.result() : Answer{EIO, {}};
    if (answer.error)
        m_showMessage(ArpFailureText(IDS_MAC_DETECT_FAILED, answer.error));
    else
        m_macField->setText(QString::fromStdString(MacText(answer.mac.data(), uint32_t(answer.mac.size()))));
    emit finished();
}
