/*
 * Fetches one URL with libcurl's easy interface, one handle per call, run to completion on the
 * calling thread. A Transfer links the caller's answer, size limit and cancel flag to the write
 * and progress callbacks. OnBody grows the body up to the limit, and OnProgress polls the cancel
 * flag; each ends the transfer by returning a value libcurl treats as an abort. Afterwards
 * HttpsGet copies the status, the final address and any error text into the answer.
 */
#include "platform/https/HttpsGet.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>
#include <mutex>

namespace {

// curl_global_init is not thread-safe, so std::call_once runs it only once, even when several
// threads start transfers together.
void GlobalInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    HttpsAnswer* answer;
    size_t limit;
    const std::atomic<bool>* cancel;
};

// Returning fewer bytes than offered makes libcurl stop with CURLE_WRITE_ERROR. Example: with
// limit 1024, a body holding 1000 and a chunk of 100, room is 24, so 24 bytes are kept and
// truncated is set.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string& body = transfer->answer->body;
    const size_t room = transfer->limit - body.size();
    if (bytes > room) {
        body.append(data, room);
        transfer->answer->truncated = true;
        return 0;  // ends the transfer: the rest is not wanted
    }
    body.append(data, bytes);
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* transfer = static_cast<Transfer*>(user);
    // Nonzero aborts the transfer with CURLE_ABORTED_BY_CALLBACK; a null cancel pointer never
    // aborts.
    return transfer->cancel && *transfer->cancel ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool HttpsGet(const HttpsRequest& request, HttpsAnswer& answer)
{
    // Every field is reset, so nothing from an earlier call survives into this answer.
    answer = HttpsAnswer{};
    GlobalInitOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        answer.error = "libcurl cannot start a transfer";
        return false;
    }
    Transfer transfer{&answer, request.limit, request.cancel};
    const std::string accept = "Accept: " + request.accept;
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
    // libcurl writes its message here during the transfer, so the buffer must live until
    // curl_easy_perform returns.
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // A plain address may be redirected to either; an https:// one never
    // gives up its encryption on a redirect.
    const bool plain = request.allowHttp && strncasecmp(request.url.c_str(), "http://", 7) == 0;
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, plain ? "http,https" : "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, plain ? "http,https" : "https");
    if (!request.userAgent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // The progress callback runs only while NOPROGRESS is 0; without this line a set cancel flag
    // would go unnoticed.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    if (char* url = nullptr; curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        answer.finalUrl = url;
    // A transfer that OnBody stopped at the limit still counts as an answer, and its error text
    // stays empty.
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && answer.truncated)) return true;
    answer.error = errorText[0] ? errorText : curl_easy_strerror(result);
    answer.timedOut = result == CURLE_OPERATION_TIMEDOUT;
    return false;
}
