#pragma once
// GET of a small answer (RDAP's JSON, the external address's text): the
// server's certificate is verified against the system's certificate store,
// only https:// addresses are fetched (redirects included) unless the request
// allows plain http:// as well, and the answer is read up to a limit.
#include <atomic>
#include <cstddef>
#include <string>

struct HttpsAnswer {
    long status = 0;       // HTTP status of the last answer, 0 when none came
    std::string body;      // at most the limit's bytes
    std::string finalUrl;  // the address that answered, after redirects
    std::string error;     // why no answer came (empty when one did)
    bool truncated = false;
    bool timedOut = false;  // no answer because the time-out ran out
};

struct HttpsRequest {
    std::string url;
    std::string accept = "application/json";
    std::string userAgent;    // empty: no User-Agent header
    bool allowHttp = false;   // also http:// (an address the user chose to trust)
    int timeoutMs = 10000;    // for the whole exchange, redirects included
    int maxRedirects = 5;
    size_t limit = 1024 * 1024;
    const std::atomic<bool>* cancel = nullptr;  // set: the transfer ends soon
};

// True when an answer came (whatever its status); false with `error` set
// when none did (name, connection, certificate, time-out, cancel). A body
// longer than the limit is an answer, cut at the limit and marked truncated.
bool HttpsGet(const HttpsRequest& request, HttpsAnswer& answer);
