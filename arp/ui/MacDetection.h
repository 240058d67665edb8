#pragma once
// Detect MAC of the cache form and the rule editor. The address field is
// read on the spot (a bad address is told at once); the ARP request, which
// waits up to a second for its answer, runs on a worker thread with the
// button disabled, so the form stays usable. The answer comes back to the
// user-interface thread: the hardware address into the MAC field, or the
// failure through the message sink. The request holds copies only, never the
// form: a form closed meanwhile waits for the request's end (at most that
// second) and gets no answer.
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "core/QuillThread.h"
#include "platform/IpAddress.h"

class QLineEdit;
class QPushButton;

// Asks the host at an address (network order) for its hardware address; 0 or
// the errno. `stop` is asked when the form closes: a detector that waits
// longer than the ARP request's own second gives up then.
using ArpMacDetector = std::function<int(uint32_t address, std::array<uint8_t, 6>& mac, std::stop_token stop)>;

// An ARP request on the local link (platform::SendArpRequest).
ArpMacDetector DefaultArpMacDetector();

// Asks the host at an IPv6 address on the link with that index; 0 or the errno.
using Ipv6MacDetector = std::function<int(const CIpAddress& address, uint32_t interfaceIndex,
                                          std::array<uint8_t, 6>& mac, std::stop_token stop)>;
// A neighbour solicitation on the link (platform::SendNeighbourSolicitation).
Ipv6MacDetector DefaultIpv6MacDetector();

class CMacDetection : public QObject {
    Q_OBJECT
public:
    // The fields and the button belong to `parent`'s form.
    CMacDetection(QLineEdit* addressField, QLineEdit* macField, QPushButton* button, QObject* parent);
    ~CMacDetection() override;

    void SetDetector(ArpMacDetector detector) { m_detect = std::move(detector); }
    void SetIpv6Detector(Ipv6MacDetector detector) { m_detect6 = std::move(detector); }
    // The index of the link the form names (0 for none). An IPv6 address
    // needs one: the same address may answer on every link.
    void SetInterfaceSource(std::function<uint32_t()> source) { m_interfaceOf = std::move(source); }
    // Asked before each request; false stops it (it has told the user why).
    void SetRightsCheck(std::function<bool()> check) { m_ensureRights = std::move(check); }
    void SetMessageSink(std::function<void(const QString&)> sink) { m_showMessage = std::move(sink); }

    // Reads the address and sends the request; nothing while one runs.
    void Start();
    bool IsRunning() const { return m_running; }

signals:
    // The answer or the failure has been shown.
    void finished();

private:
    struct Answer {
        int error = 0;
        std::array<uint8_t, 6> mac{};
    };
    void OnAnswer(const Answer& answer);

    QLineEdit* m_addressField;
    QLineEdit* m_macField;
    QPushButton* m_button;
    ArpMacDetector m_detect;
    Ipv6MacDetector m_detect6;
    std::function<uint32_t()> m_interfaceOf;
    std::function<bool()> m_ensureRights;
    std::function<void(const QString&)> m_showMessage;
    bool m_running = false;
    CQuillThread m_worker;  // last: joined before the rest goes
};
