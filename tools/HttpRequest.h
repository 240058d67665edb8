#pragma once
// One HTTP check, run by a checker worker: look the host up (or reuse the
// address of the last good check), send the request, read the status line,
// and tell the listener. The request object belongs to one worker; the
// checker fills its job on the user-interface thread while the worker is
// idle and reads its results inside the listener calls.
//
// Listener calls, on the worker thread:
//  - OnResponse after any exchange that got as far as reading: with the
//    status line in Response(), or with no status line when the peer closed
//    or timed out first;
//  - OnTimedOut just before OnResponse when the answer stalled for the
//    time-out (the idle time-out, as data arriving restarts it);
//  - OnFailure (through CQuillException) when the look-up, the connect, the
//    send or the peer's certificate failed.
// A cancelled exchange (the worker is stopping) reports nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/IpAddress.h"
#include "platform/HttpHostLookup.h"
#include "tools/HttpTransport.h"

class CHttpRequest;

class IHttpListener {
public:
    virtual ~IHttpListener() = default;
    virtual void OnTimedOut(CHttpRequest& request) = 0;
    virtual void OnResponse(CHttpRequest& request) = 0;
    virtual void OnFailure(CHttpRequest& request, uint32_t code) = 0;
};

// What the checker asks of one check.
struct CHttpJob {
    uint64_t item = 0;                 // the checker's item id
    std::string url;
    std::string postData;
    bool post = false;
    uint32_t timeoutMs = 0xFFFFFFFF;
    std::string userAgent;             // empty: header left out
    std::string referer;               // empty: header left out
    CIpAddress address;                // of the last good check; zero: none
    bool resolveAgain = false;         // look the host up even with an address
    uint32_t period = 0;               // minutes this check stands for in the uptime
};

class CHttpRequest {
public:
    // Failure codes of OnFailure.
    static constexpr uint32_t kResolveFailed = 1;
    static constexpr uint32_t kConnectFailed = 3;
    static constexpr uint32_t kSendFailed = 4;
    static constexpr uint32_t kWaitFailed = 5;
    static constexpr uint32_t kOtherFailure = 6;
    static constexpr uint32_t kCertificateFailed = 7;

    CHttpRequest(std::unique_ptr<IHttpTransport> transport, std::unique_ptr<platform::IHostAddressLookup> lookup);

    void SetListener(IHttpListener* listener) { m_listener = listener; }
    IHttpListener* Listener() const { return m_listener; }
    void SetJob(CHttpJob job) { m_job = std::move(job); }
    const CHttpJob& Job() const { return m_job; }

    // Runs the job; throws CQuillException with a failure code. Gives up
    // within about a second once `cancel` is set.
    void Perform(const std::atomic<bool>& cancel);

    // Results of the last Perform.
    const std::string& Response() const { return m_response; }
    const CIpAddress& Address() const { return m_address; }  // where it connected
    bool TimedOut() const { return m_timedOut; }
    uint32_t ResponseMs() const { return m_responseMs; }
    int CertificateDaysLeft() const { return m_certificateDaysLeft; }  // -1 unknown or plain HTTP
    const std::string& CertificateError() const { return m_certificateError; }

private:
    platform::CHostAddress Resolve(const CHttpTarget& target);

    std::unique_ptr<IHttpTransport> m_transport;
    std::unique_ptr<platform::IHostAddressLookup> m_lookup;
    IHttpListener* m_listener = nullptr;
    CHttpJob m_job;
    std::string m_response;
    CIpAddress m_address;
    bool m_timedOut = false;
    uint32_t m_responseMs = 0;
    int m_certificateDaysLeft = -1;
    std::string m_certificateError;
};
