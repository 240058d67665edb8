#include "tools/QuillIcmp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unistd.h>

#include "app/StringIds.h"
#include "platform/CancelEvent.h"
#include "platform/icmp/IcmpSocket.h"
#include "platform/privileged/PrivilegedOps.h"
#include "tools/IcmpPacket.h"

using platform::CIcmpSocket;
using platform::IcmpSocketKind;

namespace {
constexpr uint32_t kMinimumReplyBuffer = 2048;
constexpr uint32_t kTickSize = 12;  // what the request carries beyond the payload

bool IsPermissionError(int error) { return error == EPERM || error == EACCES; }

// A send the kernel refuses at once for want of a route or for its size
// gets the outcome a router would have sent; any other error keeps its code.
uint32_t StatusOfSendError(int error) {
    switch (error) {
    case ENETUNREACH: return icmp_status::kNetUnreachable;
    case EHOSTUNREACH: return icmp_status::kHostUnreachable;
    case EMSGSIZE: return icmp_status::kPacketTooBig;
    default: return uint32_t(error);
    }
}

// Nobody answered in time.
void TimedOut(const CIpAddress& destination, IcmpEchoResult& result) {
    result.Address = NoAnswerAddress(destination);
    result.Status = icmp_status::kTimedOut;
    result.RoundTripTime = 0;
    result.RoundTripMicroseconds = 0;
}
}  // namespace

IcmpEchoResult EchoResultOf(const platform::ProbeOutcome& outcome, const CIpAddress& destination) {
    using platform::ProbeResult;
    IcmpEchoResult result;
    // Failures of our own and the kernel's refusals name nobody.
    result.Address = NoAnswerAddress(destination);
    switch (outcome.result) {
    case ProbeResult::kTimedOut: TimedOut(destination, result); return result;
    case ProbeResult::kCancelled: result.Status = icmp_status::kAbandoned; return result;
    case ProbeResult::kFailed: result.Status = StatusOfSendError(outcome.error); return result;
    case ProbeResult::kTooBig:
        // The kernel's own refusal names no router.
        if (!outcome.from) {
            result.Status = icmp_status::kPacketTooBig;
            return result;
        }
        break;
    default: break;
    }
    const bool ipv6 = destination.IsIpv6();
    result.Status = outcome.result == ProbeResult::kReply ? icmp_status::kSuccess
                                                          : icmp_packet::StatusOf(ipv6, outcome.icmpType, outcome.icmpCode);
    if (outcome.from) result.Address = *outcome.from;
    result.RoundTripMicroseconds = outcome.roundTripMicroseconds;
    result.RoundTripTime = outcome.roundTripMicroseconds / 1000;
    return result;
}

uint32_t CQuillIcmp::MicrosecondsSinceSend(int64_t receivedAt) const {
    if (receivedAt <= m_sentAt) return 0;
    return uint32_t(std::min<int64_t>((receivedAt - m_sentAt) / 1000, UINT32_MAX));
}

CIpAddress NoAnswerAddress(const CIpAddress& destination) {
    CIpAddress none;
    none.family = destination.family;
    return none;
}

uint32_t IcmpTick() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CQuillIcmp::CQuillIcmp(Path path) : m_path(path), m_identifier(uint32_t(getpid())) {
    m_useDatagram = path != Path::kRaw;
}

CQuillIcmp::~CQuillIcmp() { Close(); }

uint32_t CQuillIcmp::MissingRightText() { return IDS_ICMP_NO_RIGHT; }

std::shared_ptr<CIcmpSocket> CQuillIcmp::CurrentSocket() const {
    std::lock_guard lock(m_lock);
    return m_socket;
}

std::shared_ptr<platform::CCancelEvent> CQuillIcmp::CurrentProbeCancel() const {
    std::lock_guard lock(m_lock);
    return m_probeCancel;
}

bool CQuillIcmp::Open(bool ipv6) {
    Close();
    int datagramError = 0;
    std::unique_ptr<CIcmpSocket> socket;
    if (m_path != Path::kRaw) socket = CIcmpSocket::Open(ipv6, IcmpSocketKind::Datagram, datagramError);
    m_ipv6 = ipv6;
    if (socket) {
        m_openError = 0;
        m_useDatagram = true;
        std::lock_guard lock(m_lock);
        m_socket = std::move(socket);
        return true;
    }
    // Raw probes: sent here with CAP_NET_RAW, else by the running helper.
    if (m_path != Path::kDatagram &&
        platform::GetPrivilegedOps().IsAvailable(platform::PrivilegedClass::kRawIcmp)) {
        m_openError = 0;
        m_useDatagram = false;
        std::lock_guard lock(m_lock);
        m_probeCancel = std::make_shared<platform::CCancelEvent>();
        return true;
    }
    // Both refusals for want of a right say so together; any other failure
    // is reported by its own code.
    m_openError = datagramError && !IsPermissionError(datagramError) ? datagramError : EPERM;
    return false;
}

void CQuillIcmp::Close() {
    std::shared_ptr<CIcmpSocket> socket;
    std::shared_ptr<platform::CCancelEvent> cancel;
    {
        std::lock_guard lock(m_lock);
        socket.swap(m_socket);
        cancel.swap(m_probeCancel);
    }
    // A Send in progress holds its own reference: it wakes up, answers 995,
    // and the descriptors close when it lets go.
    if (socket) socket->Cancel();
    if (cancel) cancel->Set();
}

bool CQuillIcmp::SetTimeout(uint32_t milliseconds) {
    m_timeout = milliseconds;
    return true;
}

bool CQuillIcmp::SetReplySize(uint32_t payload) {
    const uint32_t wanted = std::max(payload, 8u) + 28 + kTickSize;
    m_replySize = std::max(wanted, kMinimumReplyBuffer);
    m_reply.assign(m_replySize, 0);
    return true;
}

bool CQuillIcmp::SetRequestSize(uint32_t payload) {
    m_requestLength = payload + kTickSize;
    m_request.assign(m_requestLength, 0);
    return true;
}

bool CQuillIcmp::SetFragment(bool allowed) {
    m_fragment = allowed;
    const auto socket = CurrentSocket();
    return !socket || socket->SetDontFragment(!allowed);
}

bool CQuillIcmp::SetTtl(uint8_t ttl) {
    m_ttl = ttl;
    const auto socket = CurrentSocket();
    return !socket || socket->SetTtl(ttl);
}

uint32_t CQuillIcmp::Send(const CIpAddress& destination, IcmpEchoResult& result) {
    result = {};
    result.Address = NoAnswerAddress(destination);
    const auto socket = CurrentSocket();
    const auto cancel = CurrentProbeCancel();
    if (!socket && !cancel) {
        // Closed before the request went out: the same as closed during it.
        result.Status = icmp_status::kAbandoned;
        return 0;
    }
    if (!socket) return SendProbe(*cancel, destination, result);
    if (m_request.size() < m_requestLength) m_request.assign(m_requestLength, 0);
    if (m_reply.size() < m_replySize) m_reply.assign(m_replySize, 0);
    return SendDatagram(*socket, destination, result);
}

template <typename Take>
uint32_t CQuillIcmp::Await(CIcmpSocket& socket, const CIpAddress& destination, IcmpEchoResult& result, Take take) {
    const uint32_t start = IcmpTick();
    for (uint32_t elapsed = 0; elapsed <= m_timeout; elapsed = IcmpTick() - start) {
        switch (socket.WaitReadable(m_timeout - elapsed)) {
        case CIcmpSocket::WaitResult::kCancelled:
        case CIcmpSocket::WaitResult::kFailed:
            result.Status = icmp_status::kAbandoned;
            return 0;
        case CIcmpSocket::WaitResult::kTimedOut:
            continue;
        case CIcmpSocket::WaitResult::kReady:
            break;
        }
        platform::IcmpPacket packet;
        const int error = socket.Receive(m_reply.data(), m_reply.size(), packet);
        if (error == EAGAIN || error == EINTR) continue;
        if (error) {
            result.Status = uint32_t(error);
            return uint32_t(error);
        }
        if (take(packet)) return 0;
    }
    TimedOut(destination, result);
    return 0;
}

uint32_t CQuillIcmp::SendDatagram(CIcmpSocket& socket, const CIpAddress& destination, IcmpEchoResult& result) {
    const bool ipv6 = socket.Ipv6();
    const uint16_t sequence = uint16_t(m_sequence++);
    // The kernel writes the identifier and the checksum; the data is "?"
    // throughout. The message is as long as on the raw path (payload + 12,
    // header included), so the largest payload still fits an IPv4 datagram.
    const size_t length = m_requestLength;
    std::memset(m_request.data(), 0, icmp_packet::kHeaderSize);
    m_request[0] = ipv6 ? 128 : 8;
    std::memcpy(&m_request[6], &sequence, sizeof sequence);
    std::memset(m_request.data() + icmp_packet::kHeaderSize, '?', length - icmp_packet::kHeaderSize);

    m_sendTick = IcmpTick();
    m_sentAt = platform::IcmpClockNow();
    if (const int error = socket.SendTo(destination, m_request.data(), length)) {
        result.Status = StatusOfSendError(error);
        return uint32_t(error);
    }
    return Await(socket, destination, result, [&](const platform::IcmpPacket& packet) {
        const uint32_t now = IcmpTick();
        uint16_t answered = 0;
        if (packet.fromErrorQueue) {
            // The entry holds the request the error is about.
            if (packet.length < icmp_packet::kHeaderSize) return false;
            std::memcpy(&answered, &m_reply[6], sizeof answered);
            if (answered != sequence) return false;
            if (packet.errorIsLocal)
                result.Status = StatusOfSendError(packet.errorNumber);
            else
                result.Status = icmp_packet::StatusOf(ipv6, packet.errorType, packet.errorCode);
        } else {
            icmp_packet::Answer answer;
            if (!icmp_packet::ParseDatagramReply(m_reply.data(), packet.length, ipv6, answer)) return false;
            // Only the reply to this request: a late one to an earlier request
            // would end this one too early.
            if (answer.sequence != sequence) return false;
            // The kernel matches replies by identifier alone, whoever sent
            // them: only the address pinged answers a ping.
            if (!(packet.source == destination)) return false;
            result.Status = icmp_status::kSuccess;
        }
        result.Address = packet.errorIsLocal ? NoAnswerAddress(destination) : packet.source;
        result.RoundTripTime = now - m_sendTick;
        result.RoundTripMicroseconds = MicrosecondsSinceSend(packet.receivedAt);
        return true;
    });
}

uint32_t CQuillIcmp::SendProbe(const platform::CCancelEvent& cancel, const CIpAddress& destination,
                               IcmpEchoResult& result) {
    if (destination.IsIpv6() != m_ipv6) {
        result.Status = EAFNOSUPPORT;
        return EAFNOSUPPORT;
    }
    platform::ProbeRequest request;
    request.kind = platform::ProbeKind::kIcmpEcho;
    request.destination = destination;
    request.identifier = uint16_t(m_identifier);
    request.sequence = uint16_t(m_sequence++);
    request.ttl = m_ttl;
    request.dontFragment = !m_fragment;
    request.dataSize = m_requestLength - icmp_packet::kHeaderSize;
    request.timeoutMs = std::clamp<uint32_t>(m_timeout, 1, platform::kMaxProbeTimeoutMs);
    platform::ProbeOutcome outcome;
    platform::GetPrivilegedOps().SendProbe(request, outcome, &cancel);
    result = EchoResultOf(outcome, destination);
    return outcome.result == platform::ProbeResult::kFailed ? uint32_t(outcome.error) : 0;
}
