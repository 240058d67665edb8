#include "arp/ui/MacDetection.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "arp/ArpForm.h"
#include "arp/ArpText.h"
#include "arp/ui/ArpCachePage.h"
#include "app/ui/AdminRights.h"
#include "controls/UiPost.h"
#include "platform/arp/ArpRequest.h"

ArpMacDetector DefaultArpMacDetector() {
    return [](uint32_t address, std::array<uint8_t, 6>& mac, std::stop_token) {
        return platform::SendArpRequest(address, mac);  // waits at most a second
    };
}

CMacDetection::CMacDetection(QLineEdit* addressField, QLineEdit* macField, QPushButton* button, QObject* parent)
    : QObject(parent), m_addressField(addressField), m_macField(macField), m_button(button),
      m_detect(DefaultArpMacDetector()), m_ensureRights([button] {
          // An ARP request needs CAP_NET_RAW, else the neighbour helper.
          return platform::MaySendArpRequests() ||
                 EnsureAdminRights(button->window(), platform::PrivilegedClass::kEditNeighbours);
      }) {}

CMacDetection::~CMacDetection() { m_worker.StopAndJoin(); }

void CMacDetection::Start() {
    if (IsRunning()) return;
    uint32_t address = 0;
    if (!ReadArpAddress(m_addressField->text().trimmed().toStdString(), address)) {
        m_showMessage(Tr(IDS_INVALID_IP_ADDRESS));
        m_addressField->setFocus();
        return;
    }
    if (m_ensureRights && !m_ensureRights()) return;
    m_running = true;
    m_button->setEnabled(false);
    m_worker.Start([detect = m_detect, address, post = MakeUiPoster(this), this](std::stop_token stop) {
        Answer answer;
        try {
            answer.error = detect(address, answer.mac, stop);
        } catch (...) {
            answer.error = EIO;  // a worker never lets an exception out
        }
        post([this, answer] { OnAnswer(answer); });
    });
}

void CMacDetection::OnAnswer(const Answer& answer) {
    m_running = false;
    m_button->setEnabled(true);
    if (answer.error)
        m_showMessage(ArpFailureText(IDS_MAC_DETECT_FAILED, answer.error));
    else
        m_macField->setText(QString::fromStdString(MacText(answer.mac.data(), uint32_t(answer.mac.size()))));
    emit finished();
}
