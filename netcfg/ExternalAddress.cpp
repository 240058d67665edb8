/*
 * Finds the machine's address as a web server sees it, and turns the outcome into display text.
 * QueryExternalAddress checks the URL, makes one GET through the query's get function with a
 * capped body, checks the status and the size, and hands the body to ExternalAddressFromBody. That
 * function accepts only a lone address. ExternalAddressText then maps each result status to the
 * address or a language string.
 */
#include "netcfg/ExternalAddress.h"

#include <strings.h>

#include "app/Language.h"
#include "app/StringIds.h"
#include "platform/IpAddress.h"

namespace {

// The longest text form of an address ("ffff:...:255.255.255.255" is 45)
// with room for blank space around it; a longer body is no address.
constexpr size_t kBodyLimit = 256;
// Sent as the User-Agent header of every query.
constexpr const char* kUserAgent = "Larkspur 3.0";

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool HasScheme(const std::string& url, const char* scheme) {
    const size_t length = std::char_traits<char>::length(scheme);
    return url.size() > length && strncasecmp(url.c_str(), scheme, length) == 0;
}

}  // namespace

std::optional<std::string> ExternalAddressFromBody(std::string_view body) {
    const std::string_view text = Trimmed(body);
    if (text.empty()) return std::nullopt;
    // Only the characters of the two text forms: a NUL byte would end the
    // text early for the parser, a "%zone" names a link of the server's.
    if (text.find_first_not_of("0123456789abcdefABCDEF.:") != std::string_view::npos) return std::nullopt;
    // The character filter before this still lets text through that is no address, such as "1.2"
    // or ":::". The parser rejects those.
    const std::optional<CIpAddress> address = CIpAddress::Parse(text);
    if (!address) return std::nullopt;
    // The text is rewritten in CIpAddress's own form, not returned as the server wrote it.
    return address->ToText();
}

ExternalAddressResult QueryExternalAddress(const ExternalAddressQuery& query) {
    ExternalAddressResult result;
    const std::string url(Trimmed(query.url));
    // An empty or blank URL returns the default status, kNotConfigured, without sending anything.
    if (url.empty()) return result;
    if (!HasScheme(url, "http://") && !HasScheme(url, "https://")) {
        result.status = ExternalAddressStatus::kBadUrl;
        return result;
    }
    HttpsRequest request;
    request.url = url;
    request.accept = "text/plain";
    request.userAgent = kUserAgent;
    request.allowHttp = true;
    request.timeoutMs = query.timeoutMs;
    // The body is capped at kBodyLimit. A longer answer comes back marked truncated and is
    // rejected as kTooLong below.
    request.limit = kBodyLimit;
    request.cancel = query.cancel;
    HttpsAnswer answer;
    if (!query.get(request, answer)) {
        // A failed transfer is told apart only by the timedOut flag. Any other failure, a cancel
        // included, is kNoAnswer with the transfer's error text.
        result.status = answer.timedOut ? ExternalAddressStatus::kTimedOut : ExternalAddressStatus::kNoAnswer;
        result.detail = answer.error;
        return result;
    }
    // Any status outside 200 to 299 is an error, including redirects that were not followed.
    if (answer.status < 200 || answer.status > 299) {
        result.status = ExternalAddressStatus::kHttpError;
        result.httpStatus = answer.status;
        return result;
    }
    // This check comes before parsing, so a cut-off body is never taken for a shorter address.
    if (answer.truncated) {
        result.status = ExternalAddressStatus::kTooLong;
        return result;
    }
    const std::optional<std::string> address = ExternalAddressFromBody(answer.body);
    if (!address) {
        result.status = ExternalAddressStatus::kNotAnAddress;
        return result;
    }
    result.status = ExternalAddressStatus::kOk;
    result.address = *address;
    return result;
}

std::string ExternalAddressText(const ExternalAddressResult& result, int timeoutMs) {
    switch (result.status) {
    case ExternalAddressStatus::kOk: return result.address;
    case ExternalAddressStatus::kNotConfigured: return GetString(IDS_EXTERNAL_NOT_CONFIGURED);
    case ExternalAddressStatus::kBadUrl: return GetString(IDS_EXTERNAL_BAD_URL);
    case ExternalAddressStatus::kNoAnswer: return GetString(IDS_EXTERNAL_NO_ANSWER, "%s", result.detail);
    case ExternalAddressStatus::kTimedOut:
        // The time-out is shown in whole seconds, rounded up: 10000 ms gives "10" and 1500 ms
        // gives "2".
        return GetString(IDS_EXTERNAL_TIMED_OUT, "%d", std::to_string((timeoutMs + 999) / 1000));
    case ExternalAddressStatus::kHttpError:
        return GetString(IDS_EXTERNAL_HTTP_STATUS, "%d", std::to_string(result.httpStatus));
    case ExternalAddressStatus::kNotAnAddress: return GetString(IDS_EXTERNAL_NOT_ADDRESS);
    case ExternalAddressStatus::kTooLong: return GetString(IDS_EXTERNAL_TOO_LONG);
    }
    // Reached only for a status value outside the enumerators above.
    return GetString(IDS_REQUEST_FAILED);
}
