#include "tools/QuillIcmp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unistd.h>

#include "app/StringIds.h"
#include "platform/icmp/IcmpSocket.h"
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
}  // namespace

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

bool CQuillIcmp::Open(bool ipv6) {
    Close();
    int datagramError = 0, rawError = 0;
    std::unique_ptr<CIcmpSocket> socket;
    if (m_path != Path::kRaw) socket = CIcmpSocket::Open(ipv6, IcmpSocketKind::Datagram, datagramError);
    if (!socket && m_path != Path::kDatagram) {
        socket = CIcmpSocket::Open(ipv6, IcmpSocketKind::Raw, rawError);
        if (!socket && IsPermissionError(rawError)) {
            const int provided = platform::ProvidedRawIcmpSocket(ipv6);
            if (provided >= 0) socket = CIcmpSocket::Adopt(provided, ipv6, rawError);
        }
    }
    if (!socket) {
        // Both refusals for want of a right say so together; any other
        // failure is reported by its own code.
        m_openError = rawError ? rawError : datagramError;
        if (datagramError && !IsPermissionError(datagramError)) m_openError = datagramError;
        return false;
    }
    m_openError = 0;
    m_useDatagram = socket->Kind() == IcmpSocketKind::Datagram;
    std::lock_guard lock(m_lock);
    m_socket = std::move(socket);
    return true;
}

void CQuillIcmp::Close() {
    std::shared_ptr<CIcmpSocket> socket;
    {
        std::lock_guard lock(m_lock);
        socket.swap(m_socket);
    }
    // A Send in progress holds its own reference: it wakes up, answers 995,
    // and the descriptors close when it lets go.
    if (socket) socket->Cancel();
}

bool CQuillIcmp::SetTimeout(uint32_t milliseconds) {
    m_timeout = milliseconds;
    const auto socket = CurrentSocket();
    return !socket || m_useDatagram || socket->SetTimeouts(milliseconds);
}

bool CQuillIcmp::SetReplySize(uint32_t payload) {
    const uint32_t wanted = m_useDatagram ? std::max(payload, 8u) + 28 + kTickSize : payload + 20 + kTickSize;
    m_replySize = std::max(wanted, kMinimumReplyBuffer);
    m_reply.assign(m_replySize, 0);
    const auto socket = CurrentSocket();
    return !socket || m_useDatagram || socket->SetReceiveBufferSize(int(payload));
}

bool CQuillIcmp::SetRequestSize(uint32_t payload) {
    m_requestLength = payload + kTickSize;
    m_request.assign(m_requestLength, 0);
    const auto socket = CurrentSocket();
    return !socket || m_useDatagram || socket->SetSendBufferSize(int(m_requestLength));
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
    if (!socket) {
        // Closed before the request went out: the same as closed during it.
        result.Status = icmp_status::kAbandoned;
        return 0;
    }
    if (m_request.size() < m_requestLength) m_request.assign(m_requestLength, 0);
    if (m_reply.size() < m_replySize) m_reply.assign(m_replySize, 0);
    return m_useDatagram ? SendDatagram(*socket, destination, result) : SendRaw(*socket, destination, result);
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
    result.Address = NoAnswerAddress(destination);
    result.Status = icmp_status::kTimedOut;
    result.RoundTripTime = 0;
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
            result.Status = icmp_status::kSuccess;
        }
        result.Address = packet.errorIsLocal ? NoAnswerAddress(destination) : packet.source;
        result.RoundTripTime = now - m_sendTick;
        result.RoundTripMicroseconds = MicrosecondsSinceSend(packet.receivedAt);
        return true;
    });
}

uint32_t CQuillIcmp::SendRaw(CIcmpSocket& socket, const CIpAddress& destination, IcmpEchoResult& result) {
    const bool ipv6 = socket.Ipv6();
    const uint16_t identifier = uint16_t(m_identifier);
    m_sendTick = IcmpTick();
    icmp_packet::BuildEchoRequest(m_request.data(), m_requestLength, ipv6, identifier, uint16_t(m_sequence++),
                                  m_sendTick);
    m_sentAt = platform::IcmpClockNow();
    if (const int error = socket.SendTo(destination, m_request.data(), m_requestLength)) {
        result.Status = StatusOfSendError(error);
        return uint32_t(error);
    }
    return Await(socket, destination, result, [&](const platform::IcmpPacket& packet) {
        const uint32_t now = IcmpTick();
        icmp_packet::Answer answer;
        if (!icmp_packet::ParseRawAnswer(m_reply.data(), packet.length, ipv6, identifier, answer)) return false;
        // An echo reply brings back the tick of the request it answers, so a
        // late reply to an earlier request still gets its own time.
        const bool late = answer.echoReply && answer.tick != m_sendTick;
        if (answer.echoReply) m_sendTick = answer.tick;
        result.Address = ipv6 ? packet.source : answer.source;
        result.Status = answer.status;
        result.RoundTripTime = now - m_sendTick;
        result.RoundTripMicroseconds = late ? result.RoundTripTime * 1000 : MicrosecondsSinceSend(packet.receivedAt);
        return true;
    });
}
