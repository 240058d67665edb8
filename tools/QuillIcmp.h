#pragma once
// CQuillIcmp: sends one ICMP echo request (IPv4 or IPv6) and waits for its
// outcome. Ping and trace route each own one and drive it from their worker.
//
// Two paths, chosen when the engine opens:
//  - the datagram ("ping") socket wherever the ping group range admits the
//    user: the kernel owns the identifier, so two engines never see each
//    other's replies; a reply counts only when it carries the sequence number
//    just sent; ICMP errors come from the socket's error queue;
//  - raw probes otherwise (platform/icmp/IcmpProbe.h), sent by this process
//    when it holds CAP_NET_RAW and by the privileged helper of the raw-icmp
//    class when that runs: the request carries the low 16 bits of the
//    engine's identifier and the sequence number; only an echo reply from
//    the address pinged with both, or an ICMP error quoting that request,
//    is taken, and the time comes from the sender's own clock, never from
//    what the reply carries.
//
// Send returns with a result in every case: a reply or an ICMP error, 11010
// after the time-out, 995 when Close ended the wait from another thread (the
// one call that may come from another thread while Send runs), or the error
// code of a failed send.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/IpAddress.h"
#include "platform/icmp/IcmpProbe.h"

namespace platform {
class CCancelEvent;
class CIcmpSocket;
}

// The outcome of one echo request.
struct IcmpEchoResult {
    CIpAddress Address;          // who answered; zero (of the destination's family) when nobody did
    uint32_t Status = 0;         // icmp_status, or an errno value of a failed call
    uint32_t RoundTripTime = 0;  // milliseconds; 0 without an answer
    // The same, finer: from just before the send to the kernel's receipt of
    // the answer, in microseconds (0 without an answer or a receive stamp).
    uint32_t RoundTripMicroseconds = 0;
};

// What ping and trace route need of an echo engine (tests give a fake).
class IIcmpEcho {
public:
    virtual ~IIcmpEcho() = default;
    virtual bool Open(bool ipv6) = 0;
    virtual void Close() = 0;
    virtual bool SetTimeout(uint32_t milliseconds) = 0;
    virtual bool SetReplySize(uint32_t payload) = 0;
    virtual bool SetRequestSize(uint32_t payload) = 0;
    virtual bool SetFragment(bool allowed) = 0;
    virtual bool SetTtl(uint8_t ttl) = 0;
    virtual void SetIdentifier(uint32_t identifier) = 0;
    virtual uint32_t Send(const CIpAddress& destination, IcmpEchoResult& result) = 0;
};

class CQuillIcmp : public IIcmpEcho {
public:
    // Which sockets Open may use: both in turn, or only one (tests, benchmark).
    enum class Path { kAuto, kDatagram, kRaw };

    explicit CQuillIcmp(Path path = Path::kAuto);
    ~CQuillIcmp() override;
    CQuillIcmp(const CQuillIcmp&) = delete;
    CQuillIcmp& operator=(const CQuillIcmp&) = delete;

    // Opens the family's datagram socket, else makes ready for raw probes
    // when this process or a running helper may send them. False when
    // neither can be had; GetOpenError then tells why.
    bool Open(bool ipv6) override;
    void Close() override;
    bool SetTimeout(uint32_t milliseconds) override;
    // Reply buffer of the datagram path: the larger of payload and 8, + 28 +
    // 12 bytes, never under 2048 bytes so that an ICMP error quoting our
    // request always fits (raw probes size their own).
    bool SetReplySize(uint32_t payload) override;
    // Request: an ICMP message of payload + 12 bytes on both paths (header,
    // tick and zeros for raw probes; header and "?" on the datagram path).
    bool SetRequestSize(uint32_t payload) override;
    bool SetFragment(bool allowed) override;
    bool SetTtl(uint8_t ttl) override;
    void SetIdentifier(uint32_t identifier) override { m_identifier = identifier; }
    uint32_t Send(const CIpAddress& destination, IcmpEchoResult& result) override;

    // True on the datagram path, false on the raw one (valid after Open).
    bool UseDatagramSocket() const { return m_useDatagram; }
    // Why the last Open failed: EPERM/EACCES when the user lacks both rights
    // (see MissingRightText), another errno value otherwise; 0 after success.
    int GetOpenError() const { return m_openError; }
    // The language text that names the missing right after a failed Open.
    static uint32_t MissingRightText();

private:
    std::shared_ptr<platform::CIcmpSocket> CurrentSocket() const;
    std::shared_ptr<platform::CCancelEvent> CurrentProbeCancel() const;
    uint32_t MicrosecondsSinceSend(int64_t receivedAt) const;
    uint32_t SendDatagram(platform::CIcmpSocket& socket, const CIpAddress& destination, IcmpEchoResult& result);
    uint32_t SendProbe(const platform::CCancelEvent& cancel, const CIpAddress& destination, IcmpEchoResult& result);
    // Waits for and reads datagrams until `take` accepts one (true), the
    // time-out passes or the wait is cancelled; fills the failure outcomes.
    template <typename Take>
    uint32_t Await(platform::CIcmpSocket& socket, const CIpAddress& destination, IcmpEchoResult& result, Take take);

    Path m_path;
    mutable std::mutex m_lock;                      // guards m_socket and m_probeCancel
    std::shared_ptr<platform::CIcmpSocket> m_socket;  // Send holds its own reference while it waits
    // Raw probes: set while open, and set off by Close to end a probe's wait.
    std::shared_ptr<platform::CCancelEvent> m_probeCancel;
    bool m_useDatagram = true;
    bool m_ipv6 = false;
    int m_openError = 0;
    std::vector<uint8_t> m_reply;
    uint32_t m_replySize = 2048;
    std::vector<uint8_t> m_request;
    uint32_t m_requestLength = 2048;
    uint32_t m_sendTick = 0;
    int64_t m_sentAt = 0;  // platform::IcmpClockNow before the last send
    uint32_t m_sequence = 0;
    bool m_fragment = false;
    uint32_t m_timeout = 1000;
    uint8_t m_ttl = 255;
    uint32_t m_identifier;
};

// The address of an outcome nobody sent (a time-out, a send the kernel
// refused, a wait cut short): zero, of the destination's family.
CIpAddress NoAnswerAddress(const CIpAddress& destination);

// Milliseconds of a steady clock, wrapping at 2^32.
uint32_t IcmpTick();

// The echo result a raw probe's outcome makes, as the datagram path would
// have shown the same answer (statuses of icmp_status, times in ms and µs).
IcmpEchoResult EchoResultOf(const platform::ProbeOutcome& outcome, const CIpAddress& destination);
