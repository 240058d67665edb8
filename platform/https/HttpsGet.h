#pragma once
// GET over HTTPS for small JSON services (RDAP): the server's certificate is
// verified against the system's certificate store, only https:// addresses
// are fetched (redirects included), and the answer is read up to a limit.
#include <atomic>
#include <cstddef>
#include <string>

struct HttpsAnswer {
    long status = 0;       // HTTP status of the last answer, 0 when none came
    std::string body;      // at most the limit's bytes
    std::string finalUrl;  // the address that answered, after redirects
    std::string error;     // why no answer came (empty when one did)
    bool truncated = false;
};

struct HttpsRequest {
    std::string url;
    std::string accept = "application/json";
    int timeoutMs = 10000;    // for the whole exchange, redirects included
    int maxRedirects = 5;
    size_t limit = 1024 * 1024;
    const std::atomic<bool>* cancel = nullptr;  // set: the transfer ends soon
};

// True when an answer came (whatever its status); false with `error` set
// when none did (name, connection, certificate, time-out, cancel).
bool HttpsGet(const HttpsRequest& request, HttpsAnswer& answer);
