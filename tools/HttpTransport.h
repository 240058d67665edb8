#pragma once
// One HTTP check on the wire: connect to an address already looked up, send
// an HTTP/1.0 GET or POST, and read the answer only until its status line is
// known. The checker's request object decides what the outcome means; this
// layer only reports what happened. The libcurl transport is the real one;
// tests drive the request object through fakes of this interface.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/HttpHostLookup.h"
#include "tools/HttpUrl.h"

struct CHttpExchange {
    CHttpTarget target;
    platform::CHostAddress address;  // where to connect
    bool post = false;
    std::string postData;            // sent as given, with its Content-Length
    std::string userAgent;           // empty: no User-Agent header
    std::string referer;             // empty: no Referer header
    uint32_t timeoutMs = 10000;      // connect time-out, and idle time-out of the answer
};

struct CHttpOutcome {
    enum class Kind {
        StatusLine,     // `received` holds the status line
        NoStatusLine,   // the peer closed (or reset) before a status line came
        TimedOut,       // nothing for `timeoutMs` once connected; `received` has what came
        ConnectFailed,
        SendFailed,
        Certificate,    // the TLS peer's certificate was refused; see `certificateError`
        Cancelled,      // the cancel flag was set
        Failed,         // anything else
    };
    Kind kind = Kind::Failed;
    std::string received;
    std::string certificateError;
    int certificateDaysLeft = -1;  // days until the TLS peer's certificate expires; -1 unknown
    uint32_t elapsedMs = 0;        // from the start of the connect to the status line
};

class IHttpTransport {
public:
    virtual ~IHttpTransport() = default;
    // Runs one exchange. Gives up within about a second of `cancel` being set.
    virtual CHttpOutcome Exchange(const CHttpExchange& exchange, const std::atomic<bool>& cancel) = 0;
};

// The libcurl transport. HTTPS peers are verified against the system's
// certificate store.
std::unique_ptr<IHttpTransport> CreateCurlHttpTransport();
