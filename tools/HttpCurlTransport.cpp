#include <curl/curl.h>
#include <arpa/inet.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "tools/HttpTransport.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t MillisecondsSince(Clock::time_point start) {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// State the libcurl callbacks share during one transfer.
struct Transfer {
    const std::atomic<bool>* cancel = nullptr;
    uint32_t timeoutMs = 0;
    Clock::time_point start = Clock::now();
    Clock::time_point lastActivity = Clock::now();
    bool connected = false;
    bool timedOut = false;
    std::string statusLine;
    uint32_t statusMs = 0;
};

// The first header line is the status line: keep it and end the transfer
// there, since nothing after it is shown.
size_t OnHeader(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer.lastActivity = Clock::now();
    if (transfer.statusLine.empty()) {
        transfer.statusLine.assign(data, length);
        transfer.statusMs = MillisecondsSince(transfer.start);
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    return length;
}

size_t OnBody(char*, size_t size, size_t count, void* context) {
    static_cast<Transfer*>(context)->lastActivity = Clock::now();
    return size * count;
}

// Called once the connection (and the TLS handshake) is up, before the
// request goes out: from here on the time-out is an idle time-out.
int OnConnected(void* context, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.connected = true;
    transfer.lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this at least about once a second, even while nothing moves.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.cancel->load()) return 1;
    if (transfer.connected && MillisecondsSince(transfer.lastActivity) > transfer.timeoutMs) {
        transfer.timedOut = true;
        return 1;
    }
    return 0;
}

std::string AddressText(const platform::CHostAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(address.ipv6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
    return address.ipv6 ? "[" + std::string(text) + "]" : std::string(text);
}

// Days from now until the "Expire date" of the peer's certificate, or -1.
int CertificateDaysLeft(CURL* curl) {
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1) return -1;
    static constexpr char kExpire[] = "Expire date:";
    for (curl_slist* field = info->certinfo[0]; field; field = field->next) {
        if (std::strncmp(field->data, kExpire, sizeof kExpire - 1) != 0) continue;
        std::tm expiry{};
        // OpenSSL's form: "Jan 10 12:00:00 2027 GMT".
        if (!strptime(field->data + sizeof kExpire - 1, "%b %d %H:%M:%S %Y", &expiry)) return -1;
        const double seconds = std::difftime(timegm(&expiry), std::time(nullptr));
        // Started days count: one second short of five days is still "5 days".
        return seconds < 0 ? 0 : int(std::ceil(seconds / 86400));
    }
    return -1;
}

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, ListCleanup>;

void Append(CurlList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown) {
        list.release();
        list.reset(grown);
    }
}

class CCurlHttpTransport final : public IHttpTransport {
public:
    CCurlHttpTransport() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    CHttpOutcome Exchange(const CHttpExchange& exchange, const std::atomic<bool>& cancel) override {
        CHttpOutcome outcome;
        const CHttpTarget& target = exchange.target;
        if (target.port < 1 || target.port > 65535) {
            outcome.kind = CHttpOutcome::Kind::ConnectFailed;
            return outcome;
        }
        std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
        if (!curl) return outcome;
        CURL* handle = curl.get();
        Transfer transfer;
        transfer.cancel = &cancel;
        transfer.timeoutMs = exchange.timeoutMs;
        char errorText[CURL_ERROR_SIZE] = {};

        const std::string port = std::to_string(target.port);
        const std::string url =
            std::string(target.tls ? "https://" : "http://") + target.HostText() + ":" + port + target.path;
        // The address was looked up by the caller: libcurl connects there and
        // never resolves, while TLS still verifies the host name of the URL.
        CurlList connectTo;
        Append(connectTo, "::" + AddressText(exchange.address) + ":" + port);
        CurlList headers;
        Append(headers, "Accept: text/*");
        Append(headers, "Accept-Language: en-us");
        Append(headers, "Content-Type: application/x-www-form-urlencoded");
        Append(headers, "Host: " + target.HostText());
        Append(headers, "Expect:");

        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo.get());
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(exchange.timeoutMs));
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, OnConnected);
        curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        if (target.tls) curl_easy_setopt(handle, CURLOPT_CERTINFO, 1L);
        if (exchange.post) {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(exchange.postData.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, exchange.postData.data());
        }
        if (!exchange.userAgent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, exchange.userAgent.c_str());
        if (!exchange.referer.empty()) curl_easy_setopt(handle, CURLOPT_REFERER, exchange.referer.c_str());

        const CURLcode result = curl_easy_perform(handle);
        outcome.elapsedMs = transfer.statusLine.empty() ? MillisecondsSince(transfer.start) : transfer.statusMs;
        if (target.tls) outcome.certificateDaysLeft = CertificateDaysLeft(handle);
        outcome.kind = Classify(result, transfer, cancel);
        if (outcome.kind == CHttpOutcome::Kind::StatusLine) outcome.received = transfer.statusLine;
        if (outcome.kind == CHttpOutcome::Kind::Certificate) outcome.certificateError = CertificateReason(errorText, result);
        return outcome;
    }

private:
    static CHttpOutcome::Kind Classify(CURLcode result, const Transfer& transfer, const std::atomic<bool>& cancel) {
        using Kind = CHttpOutcome::Kind;
        if (!transfer.statusLine.empty()) return Kind::StatusLine;
        switch (result) {
        case CURLE_OK:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without a status line (HTTP/0.9)
            return Kind::NoStatusLine;
        case CURLE_ABORTED_BY_CALLBACK:
            return cancel.load() ? Kind::Cancelled : Kind::TimedOut;
        case CURLE_OPERATION_TIMEDOUT:
            return transfer.connected ? Kind::TimedOut : Kind::ConnectFailed;
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
            return Kind::ConnectFailed;
        case CURLE_SEND_ERROR:
            return Kind::SendFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return Kind::Certificate;
        default:
            return Kind::Failed;
        }
    }

    // libcurl's reason without its generic lead-in.
    static std::string CertificateReason(const char* errorText, CURLcode result) {
        std::string reason = *errorText ? errorText : curl_easy_strerror(result);
        static constexpr char kLeadIn[] = "SSL certificate problem: ";
        if (reason.rfind(kLeadIn, 0) == 0) reason.erase(0, sizeof kLeadIn - 1);
        return reason;
    }
};

}  // namespace

std::unique_ptr<IHttpTransport> CreateCurlHttpTransport() { return std::make_unique<CCurlHttpTransport>(); }
