#include <curl/curl.h>
#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "tools/HttpTransport.h"
#include "tools/HttpUrl.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t MillisecondsSince(Clock::time_point start) {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Only the cancel flag is looked at while libcurl connects.
int OnConnectProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(context)->load() ? 1 : 0;
}

// A header value from the settings, without the line breaks and control
// characters that would let it add header lines of its own.
std::string HeaderValue(const std::string& value) {
    std::string clean;
    for (const char c : value)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    return clean;
}

// The host of the Host header: an IPv6 address in brackets, without its
// zone, which means nothing to the server.
std::string HostHeader(const CHttpTarget& target) {
    if (!target.ipv6Literal) return target.host;
    return "[" + target.host.substr(0, target.host.find('%')) + "]";
}

// The request as the checker sends it: HTTP/1.0, every line ending CR LF.
std::string RequestText(const CHttpExchange& exchange, const std::string& body) {
    std::string request = std::string(exchange.post ? "POST " : "GET ") + exchange.target.path + " HTTP/1.0\r\n";
    request += "Accept: text/*\r\nAccept-Language: en-us\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    if (exchange.post && !body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Host: " + HostHeader(exchange.target) + "\r\n";
    if (!exchange.userAgent.empty()) request += "User-Agent: " + HeaderValue(exchange.userAgent) + "\r\n";
    if (!exchange.referer.empty()) request += "Referer: " + HeaderValue(exchange.referer) + "\r\n";
    request += "\r\n";
    if (exchange.post) request += body;
    return request;
}

// The end of a status line: the CR LF after "HTTP/", or npos.
size_t StatusLineEnd(const std::string& received) {
    const size_t http = received.find("HTTP/");
    return http == std::string::npos ? std::string::npos : received.find("\r\n", http);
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
        char errorText[CURL_ERROR_SIZE] = {};

        // libcurl connects (and for https shakes hands and verifies the
        // peer); the request and the reading of the answer are ours, so that
        // every byte that arrives restarts the idle time-out.
        const std::string port = std::to_string(target.port);
        CurlList connectTo;
        std::string host = target.HostText();
        if (target.ipv6Literal) {
            // An address typed in the URL is connected to as typed, its zone
            // included ("%25" in a URL).
            const size_t zone = host.find('%');
            if (zone != std::string::npos) host.replace(zone, 1, "%25");
        } else {
            // The address was looked up by the caller: libcurl connects there
            // and never resolves, while TLS still verifies the URL's host name.
            Append(connectTo, "::" + AddressText(exchange.address) + ":" + port);
            curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo.get());
        }
        const std::string url = std::string(target.tls ? "https://" : "http://") + host + ":" + port + "/";
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        // (No FORBID_REUSE: it would close the connection as perform returns.)
        curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(exchange.timeoutMs));
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnConnectProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
        if (target.tls) curl_easy_setopt(handle, CURLOPT_CERTINFO, 1L);

        const Clock::time_point start = Clock::now();
        const CURLcode connected = curl_easy_perform(handle);
        if (target.tls) outcome.certificateDaysLeft = CertificateDaysLeft(handle);
        if (connected != CURLE_OK) {
            outcome.kind = ClassifyConnect(connected, cancel);
            if (outcome.kind == CHttpOutcome::Kind::Certificate)
                outcome.certificateError = CertificateReason(errorText, connected);
            outcome.elapsedMs = MillisecondsSince(start);
            return outcome;
        }
        curl_socket_t socket = CURL_SOCKET_BAD;
        curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket);

        const std::string request = RequestText(exchange, FormEncoded(exchange.postData));
        Clock::time_point lastProgress = Clock::now();
        for (size_t sent = 0; sent < request.size();) {
            size_t count = 0;
            const CURLcode result = curl_easy_send(handle, request.data() + sent, request.size() - sent, &count);
            if (result == CURLE_OK) {
                sent += count;
                lastProgress = Clock::now();
                continue;
            }
            if (result != CURLE_AGAIN) {
                outcome.kind = CHttpOutcome::Kind::SendFailed;
                return outcome;
            }
            const Wait wait = WaitFor(socket, POLLOUT, lastProgress, exchange.timeoutMs, cancel);
            if (wait != Wait::kReady) {
                outcome.kind = wait == Wait::kCancelled ? CHttpOutcome::Kind::Cancelled : CHttpOutcome::Kind::SendFailed;
                return outcome;
            }
        }

        // Read until the status line is complete or the peer closes; the
        // time-out counts from the last byte that came.
        std::string received;
        char buffer[512];
        lastProgress = Clock::now();
        for (;;) {
            size_t count = 0;
            const CURLcode result = curl_easy_recv(handle, buffer, sizeof buffer, &count);
            if (result == CURLE_OK && count > 0) {
                lastProgress = Clock::now();
                // A zero byte ends what is kept, as it ends a text.
                received.append(buffer, std::find(buffer, buffer + count, '\0'));
                if (StatusLineEnd(received) != std::string::npos) {
                    outcome.elapsedMs = MillisecondsSince(start);
                    outcome.kind = CHttpOutcome::Kind::StatusLine;
                    outcome.received = received.substr(0, StatusLineEnd(received) + 2);
                    return outcome;
                }
                continue;
            }
            if (result == CURLE_AGAIN) {
                const Wait wait = WaitFor(socket, POLLIN, lastProgress, exchange.timeoutMs, cancel);
                if (wait == Wait::kReady) continue;
                outcome.elapsedMs = MillisecondsSince(start);
                outcome.received = received;
                outcome.kind = wait == Wait::kCancelled  ? CHttpOutcome::Kind::Cancelled
                               : wait == Wait::kTimedOut ? CHttpOutcome::Kind::TimedOut
                                                         : CHttpOutcome::Kind::NoStatusLine;
                return outcome;
            }
            // Closed (count 0) or reset: a status line without its CR LF
            // still counts, anything else is no answer.
            outcome.elapsedMs = MillisecondsSince(start);
            outcome.received = received;
            outcome.kind = received.find("HTTP/") != std::string::npos ? CHttpOutcome::Kind::StatusLine
                                                                        : CHttpOutcome::Kind::NoStatusLine;
            return outcome;
        }
    }

private:
    enum class Wait { kReady, kTimedOut, kCancelled, kFailed };

    // Waits for the socket in slices of at most a second (so that a cancel
    // is seen), until `timeoutMs` have passed since `since`.
    static Wait WaitFor(curl_socket_t socket, short events, Clock::time_point since, uint32_t timeoutMs,
                        const std::atomic<bool>& cancel) {
        for (;;) {
            if (cancel.load()) return Wait::kCancelled;
            const uint32_t idle = MillisecondsSince(since);
            if (idle >= timeoutMs) return Wait::kTimedOut;
            pollfd wait{socket, events, 0};
            const int ready = poll(&wait, 1, int(std::min<uint32_t>(timeoutMs - idle, 1000)));
            if (ready > 0) return Wait::kReady;
            if (ready < 0 && errno != EINTR) return Wait::kFailed;
        }
    }

    static CHttpOutcome::Kind ClassifyConnect(CURLcode result, const std::atomic<bool>& cancel) {
        using Kind = CHttpOutcome::Kind;
        switch (result) {
        case CURLE_ABORTED_BY_CALLBACK:
            return cancel.load() ? Kind::Cancelled : Kind::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_COULDNT_RESOLVE_HOST:
            return Kind::ConnectFailed;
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
