#pragma once
// The machine's address as a web server sees it: one GET of the
// address-echo URL the user configured, whose whole answer body must be one
// IPv4 or IPv6 address (blank space around it aside). There is no built-in
// service: an empty URL means nothing is sent. Anything else the server
// says (an HTML page, an error status, a huge body) is a failure with its
// reason, never shown as an address.
//
// The query blocks (up to its time-out); pages run it on a worker thread
// and may cancel it through the flag they pass.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/https/HttpsGet.h"

enum class ExternalAddressStatus {
    kOk,
    kNotConfigured,  // the URL setting is empty
    kBadUrl,         // not an http:// or https:// address
    kNoAnswer,       // name, connection, certificate or cancel; `detail` says which
    kTimedOut,
    kHttpError,      // an answer with a status other than 2xx
    kNotAnAddress,   // a body that is not one address
    kTooLong,        // a body longer than any address can be
};

struct ExternalAddressResult {
    ExternalAddressStatus status = ExternalAddressStatus::kNotConfigured;
    std::string address;  // kOk: the address in its usual text form
    std::string detail;   // kNoAnswer: the transfer's own words
    long httpStatus = 0;  // kHttpError
};

struct ExternalAddressQuery {
    using Get = std::function<bool(const HttpsRequest&, HttpsAnswer&)>;
    std::string url;
    int timeoutMs = 10000;
    const std::atomic<bool>* cancel = nullptr;
    Get get = HttpsGet;  // tests pass a fake
};

// The address a body holds, in the form CIpAddress writes; nothing when the
// body holds anything besides one address and blank space.
std::optional<std::string> ExternalAddressFromBody(std::string_view body);

ExternalAddressResult QueryExternalAddress(const ExternalAddressQuery& query);

// What the Network tab and the `network` report show: the address, or the
// language text that says why there is none.
std::string ExternalAddressText(const ExternalAddressResult& result, int timeoutMs);
