/*
 * Splits and validates the address of an HTTP checker item, and prepares text around it.
 * SplitHttpUrl and CheckHttpUrl both drop an http or https prefix, cut the host part at the first
 * "/" or "?", and share ReadHostPart for the host and the port. A URL that passes the check
 * therefore splits the same way when it is checked. UrlForMessage escapes control bytes for
 * quoting, and FormEncoded turns stored "name=value&..." data into a form body.
 */
#include "tools/HttpUrl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <strings.h>

#include "app/StringIds.h"

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// The port text after ":" is all digits (atoi would read "8o" as 8).
bool IsPortText(const std::string& text) {
    // At most five digits are allowed, so the range test in CheckHttpUrl sees no number above
    // 99999.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Where the host part of a URL ends and what follows the host in it.
struct HostPart {
    std::string host;
    std::string portText;
    bool hasPort = false;
    bool ipv6Literal = false;
};

HostPart ReadHostPart(const std::string& hostPart) {
    HostPart part;
    size_t colon = std::string::npos;
    // Example: "[fe80::1]:8080" gives the host "fe80::1" and the port text "8080". Without a "]",
    // the bracket stays in the host and the first colon splits it.
    if (!hostPart.empty() && hostPart[0] == '[') {
        const size_t close = hostPart.find(']');
        if (close != std::string::npos) {
            part.host = hostPart.substr(1, close - 1);
            part.ipv6Literal = true;
            if (close + 1 < hostPart.size() && hostPart[close + 1] == ':') colon = close + 1;
            else if (close + 1 < hostPart.size()) part.host = hostPart;  // junk after "]": not an address
        } else {
            colon = hostPart.find(':');
        }
    } else {
        colon = hostPart.find(':');
    }
    // Without brackets, everything before the first colon is the host. So "::1" gives an empty
    // host and the port text ":1", and it fails as having no host.
    if (!part.ipv6Literal) part.host = hostPart.substr(0, colon);
    // A trailing colon sets hasPort with an empty port text. CheckHttpUrl refuses it, and
    // SplitHttpUrl turns it into port 0 through atoi.
    if (colon != std::string::npos) {
        part.hasPort = true;
        part.portText = hostPart.substr(colon + 1);
    }
    return part;
}

// "javascript:alert(1)", "mailto:someone": a scheme other than http(s)
// written without "//". A host with a port ("www.test:8080") has a digit
// after its colon, and a host name with dots is no scheme.
bool LooksLikeScheme(const std::string& text) {
    const size_t colon = text.find(':');
    // A colon at the start or at the very end, as in "host:", is not read as a scheme.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
    }
    return !std::isdigit(static_cast<unsigned char>(text[colon + 1])) && text[colon + 1] != '/';
}

}  // namespace

CHttpTarget SplitHttpUrl(const std::string& url) {
    CHttpTarget target;
    std::string rest = url;
    if (StartsWithNoCase(rest, "https://")) {
        target.tls = true;
        target.port = 443;
        rest.erase(0, 8);
    } else if (StartsWithNoCase(rest, "http://")) {
        rest.erase(0, 7);
    }
    // The host part ends at the path or at a query string written right
    // after it ("host?x=1" asks for "/?x=1"); a fragment is never sent.
    rest = rest.substr(0, rest.find('#'));
    // Example: "host/a?b#c" loses "#c" first, then gives the host "host" and the path "/a?b".
    const size_t end = rest.find_first_of("/?");
    if (end != std::string::npos) {
        target.path = rest[end] == '?' ? "/" + rest.substr(end) : rest.substr(end);
        rest.resize(end);
    }
    const HostPart part = ReadHostPart(rest);
    target.host = part.host;
    target.ipv6Literal = part.ipv6Literal;
    // Any digits written are kept as they are, e.g. 99999, and non-numeric text becomes 0; with no
    // port, 80 or 443 stays.
    if (part.hasPort) target.port = std::atoi(part.portText.c_str());
    return target;
}

uint32_t CheckHttpUrl(const std::string& url) {
    // Blanks, C0 controls and DEL are refused before anything else; bytes above 0x7F pass this
    // test.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return IDS_HTTP_URL_BAD_CHARACTER;
    if (url.find('#') != std::string::npos) return IDS_HTTP_URL_FRAGMENT;
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos && !StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return IDS_HTTP_URL_BAD_SCHEME;
    std::string rest = url;
    if (StartsWithNoCase(rest, "https://")) rest.erase(0, 8);
    else if (StartsWithNoCase(rest, "http://")) rest.erase(0, 7);
    else if (LooksLikeScheme(rest)) return IDS_HTTP_URL_BAD_SCHEME;  // "javascript:", "mailto:"
    // The host part is cut at "/" or "?" as in SplitHttpUrl, so an "@" in a path or query does not
    // count as a user name.
    rest = rest.substr(0, rest.find_first_of("/?"));
    if (rest.find('@') != std::string::npos) return IDS_HTTP_URL_CREDENTIALS;
    const HostPart part = ReadHostPart(rest);
    if (part.host.empty()) return IDS_HTTP_URL_NO_HOST;
    if (part.hasPort) {
        if (!IsPortText(part.portText)) return IDS_HTTP_URL_BAD_PORT;
        // IsPortText has already limited the text to one to five digits, so only 0 and 65536 to
        // 99999 fail here.
        const long port = std::strtol(part.portText.c_str(), nullptr, 10);
        if (port < 1 || port > 65535) return IDS_HTTP_URL_BAD_PORT;
    }
    return 0;
}

std::string UrlForMessage(const std::string& url) {
    std::string text;
    for (size_t i = 0; i < url.size(); ++i) {
        const auto byte = static_cast<unsigned char>(url[i]);
        // A C1 control in UTF-8 is the byte pair 0xC2 followed by 0x80 to 0x9F. The pair is
        // written as one escape of its second byte, so 0xC2 0x85 becomes "\x85".
        const bool c1 = byte == 0xC2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(url[i + 1]) <= 0x9F;
        if (byte >= 0x20 && byte != 0x7F && !c1) {
            text += url[i];
            continue;
        }
        const unsigned value = c1 ? static_cast<unsigned char>(url[++i]) : byte;
        // "\xFF" takes four characters plus the terminator, which fits in eight.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
        text += escaped;
    }
    return text;
}

std::string FormEncoded(const std::string& post) {
    static const char kHex[] = "0123456789ABCDEF";
    auto encode = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // Letters, digits and "-._*" pass unchanged and a blank becomes "+"; any other byte
            // becomes "%" and two upper-case hex digits, so "a b/c" gives "a+b%2Fc".
            if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '*') {
                out += c;
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0F];
            }
        }
        return out;
    };
    std::string body;
    for (size_t start = 0; start < post.size();) {
        // find returns npos after the last "&", and min turns that into the end of the text, so
        // the last parameter is read like the others.
        const size_t amp = std::min(post.find('&', start), post.size());
        const std::string_view parameter(post.data() + start, amp - start);
        start = amp + 1;
        // Empty parameters from "&&" or from a leading or trailing "&" are dropped with no
        // separator, so "a=1&&b=2&" gives "a=1&b=2".
        if (parameter.empty()) continue;
        if (!body.empty()) body += '&';
        // Only the first "=" splits the name from the value, so "a=b=c" gives "a=b%3Dc"; a
        // parameter without "=" is sent as its encoded name alone.
        const size_t equals = parameter.find('=');
        body += encode(parameter.substr(0, equals));
        if (equals != std::string_view::npos) body += "=" + encode(parameter.substr(equals + 1));
    }
    return body;
}
