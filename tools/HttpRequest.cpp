/*
 * Performs one check. It takes the job's last good address or looks the host up, then hands an
 * exchange to the transport. The outcome kind is turned into listener calls or a CQuillException
 * carrying a failure code.
 */
#include "tools/HttpRequest.h"

#include <cstring>

#include "core/QuillException.h"

namespace {

// The four IPv4 bytes are copied into the integer in the order they are stored, with no byte-order
// change.
CIpAddress ToIpAddress(const platform::CHostAddress& address) {
    if (address.ipv6) return CIpAddress::FromIpv6(address.bytes.data());
    uint32_t ipv4 = 0;
    std::memcpy(&ipv4, address.bytes.data(), 4);
    return CIpAddress::FromIpv4(ipv4);
}

}  // namespace

CHttpRequest::CHttpRequest(std::unique_ptr<IHttpTransport> transport,
                           std::unique_ptr<platform::IHostAddressLookup> lookup)
    : m_transport(std::move(transport)), m_lookup(std::move(lookup)) {}

platform::CHostAddress CHttpRequest::Resolve(const CHttpTarget& target) {
    platform::CHostAddress address;
    // Reuse needs both a nonzero address and no request to resolve again. All 16 bytes are copied
    // whatever the family.
    if (!m_job.resolveAgain && !m_job.address.IsZero()) {
        address.ipv6 = m_job.address.IsIpv6();
        std::memcpy(address.bytes.data(), m_job.address.address.data(), 16);
        return address;
    }
    // A failed look-up throws before the transport is used, so no elapsed time is recorded.
    if (!m_lookup->FirstAddressOfName(target.host, address)) throw CQuillException(kResolveFailed);
    return address;
}

void CHttpRequest::Perform(const std::atomic<bool>& cancel) {
    // The results are reset first, so a throw leaves the defaults instead of the values of the
    // previous check.
    m_response.clear();
    m_timedOut = false;
    m_responseMs = 0;
    m_certificateDaysLeft = -1;
    m_certificateError.clear();

    CHttpExchange exchange;
    exchange.target = SplitHttpUrl(m_job.url);
    exchange.address = Resolve(exchange.target);
    // Set before the exchange, so Address() is valid in OnFailure for connect, send and
    // certificate failures.
    m_address = ToIpAddress(exchange.address);
    exchange.post = m_job.post;
    exchange.postData = m_job.postData;
    exchange.userAgent = m_job.userAgent;
    exchange.referer = m_job.referer;
    exchange.timeoutMs = m_job.timeoutMs;

    const CHttpOutcome outcome = m_transport->Exchange(exchange, cancel);
    m_responseMs = outcome.elapsedMs;
    m_certificateDaysLeft = outcome.certificateDaysLeft;
    using Kind = CHttpOutcome::Kind;
    switch (outcome.kind) {
    // A cancelled exchange neither calls the listener nor throws.
    case Kind::Cancelled:
        return;
    case Kind::ConnectFailed:
        throw CQuillException(kConnectFailed);
    case Kind::SendFailed:
        throw CQuillException(kSendFailed);
    case Kind::Failed:
        throw CQuillException(kOtherFailure);
    case Kind::Certificate:
        m_certificateError = outcome.certificateError;
        throw CQuillException(kCertificateFailed);
    case Kind::TimedOut:
        m_timedOut = true;
        // Whatever arrived before the stall is kept, and OnResponse follows OnTimedOut with it.
        m_response = outcome.received;
        if (m_listener) m_listener->OnTimedOut(*this);
        if (m_listener) m_listener->OnResponse(*this);
        return;
    case Kind::StatusLine:
    case Kind::NoStatusLine:
        m_response = outcome.received;
        if (m_listener) m_listener->OnResponse(*this);
        return;
    }
}
