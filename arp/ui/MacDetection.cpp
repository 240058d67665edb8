/*
 * Reads the address on the user-interface thread and chooses the IPv4 ARP detector or the IPv6
 * neighbour-solicitation detector. It runs that detector on the worker thread and posts the answer
 * back to OnAnswer. OnAnswer re-enables the button and shows either the hardware address or the
 * failure. m_running and the disabled button bracket each request: Start sets them and only
 * OnAnswer clears them.
 */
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
#include "platform/arp/NeighbourSolicitation.h"
#include "platform/neighbour/NeighbourTable.h"

ArpMacDetector DefaultArpMacDetector() {
    return [](uint32_t address, std::array<uint8_t, 6>& mac, std::stop_token) {
        return platform::SendArpRequest(address, mac);  // waits at most a second
    };
}

Ipv6MacDetector DefaultIpv6MacDetector() {
    return [](const CIpAddress& address, uint32_t interfaceIndex, std::array<uint8_t, 6>& mac, std::stop_token) {
        return platform::SendNeighbourSolicitation(interfaceIndex, address, mac, platform::kArpRequestTimeoutMs);
    };
}

// Both detectors start as the platform defaults, and the rights check starts as the one below; the
// setters replace them. The interface source and the message sink start empty.
CMacDetection::CMacDetection(QLineEdit* addressField, QLineEdit* macField, QPushButton* button, QObject* parent)
    : QObject(parent), m_addressField(addressField), m_macField(macField), m_button(button),
      m_detect(DefaultArpMacDetector()), m_detect6(DefaultIpv6MacDetector()), m_ensureRights([button] {
          // An ARP request needs CAP_NET_RAW, else the neighbour helper.
          return platform::MaySendArpRequests() ||
                 EnsureAdminRights(button->window(), platform::PrivilegedClass::kEditNeighbours);
      }) {}

// Stops and joins the worker before any member goes, so a running detector is asked to stop
// through its token while the object still exists.
CMacDetection::~CMacDetection() { m_worker.StopAndJoin(); }

void CMacDetection::Start() {
    if (IsRunning()) return;
    const std::string text = m_addressField->text().trimmed().toStdString();
    const std::optional<CIpAddress> parsed = CIpAddress::Parse(text);
    // Only text that parses as IPv6 takes the neighbour path; anything else, including text that
    // fails to parse, goes to ReadArpAddress as IPv4.
    const bool ipv6 = parsed && parsed->IsIpv6();
    uint32_t address = 0;
    // A rejected address shows a message and puts the focus back in the field, and no request is
    // sent.
    if (ipv6 ? !platform::IsUnicastIpv6Neighbour(*parsed) : !ReadArpAddress(text, address)) {
        m_showMessage(Tr(IDS_INVALID_IP_ADDRESS));
        m_addressField->setFocus();
        return;
    }
    // IPv4 leaves the index at 0, unused; for IPv6, a missing source or a source returning 0 stops
    // with its own message.
    const uint32_t interfaceIndex = ipv6 && m_interfaceOf ? m_interfaceOf() : 0;
    if (ipv6 && interfaceIndex == 0) {
        m_showMessage(Tr(IDS_ARP_IPV6_NEEDS_INTERFACE));
        return;
    }
    // The rights check runs only after the address passed, so a bad address never prompts for
    // rights. A refused check returns with the button enabled and nothing running.
    if (m_ensureRights && !m_ensureRights()) return;
    m_running = true;
    m_button->setEnabled(false);
    // Copies of both detectors and the target: the form may go while this runs.
    m_worker.Start([detect = m_detect, detect6 = m_detect6, target = ipv6 ? *parsed : CIpAddress(), address,
                    interfaceIndex, ipv6, post = MakeUiPoster(this), this](std::stop_token stop) {
        Answer answer;
        try {
            answer.error = ipv6 ? detect6(target, interfaceIndex, answer.mac, stop) : detect(address, answer.mac, stop);
        } catch (...) {
            answer.error = EIO;  // a worker never lets an exception out
        }
        // The answer is copied into the posted call and handled by OnAnswer on the user-interface
        // thread.
        post([this, answer] { OnAnswer(answer); });
    });
}

void CMacDetection::OnAnswer(const Answer& answer) {
    m_running = false;
    m_button->setEnabled(true);
    // A nonzero errno gives the failure text; otherwise the six bytes are formatted into the MAC
    // field.
    if (answer.error)
        m_showMessage(ArpFailureText(IDS_MAC_DETECT_FAILED, answer.error));
    else
        m_macField->setText(QString::fromStdString(MacText(answer.mac.data(), uint32_t(answer.mac.size()))));
    // Emitted after either outcome.
    emit finished();
}
