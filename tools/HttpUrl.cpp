#include "tools/HttpUrl.h"

#include <cstdlib>
#include <strings.h>

#include "app/StringIds.h"

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// The port text after ":" is all digits (atoi would read "8o" as 8).
bool IsPortText(const std::string& text) {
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
    if (!part.ipv6Literal) part.host = hostPart.substr(0, colon);
    if (colon != std::string::npos) {
        part.hasPort = true;
        part.portText = hostPart.substr(colon + 1);
    }
    return part;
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
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        target.path = rest.substr(slash);
        rest.resize(slash);
    }
    const HostPart part = ReadHostPart(rest);
    target.host = part.host;
    target.ipv6Literal = part.ipv6Literal;
    if (part.hasPort) target.port = std::atoi(part.portText.c_str());
    return target;
}

uint32_t CheckHttpUrl(const std::string& url) {
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return IDS_HTTP_URL_BAD_CHARACTER;
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos && !StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return IDS_HTTP_URL_BAD_SCHEME;
    std::string rest = url;
    if (StartsWithNoCase(rest, "https://")) rest.erase(0, 8);
    else if (StartsWithNoCase(rest, "http://")) rest.erase(0, 7);
    rest = rest.substr(0, rest.find('/'));
    const HostPart part = ReadHostPart(rest);
    if (part.host.empty()) return IDS_HTTP_URL_NO_HOST;
    if (part.hasPort) {
        if (!IsPortText(part.portText)) return IDS_HTTP_URL_BAD_PORT;
        const long port = std::strtol(part.portText.c_str(), nullptr, 10);
        if (port < 1 || port > 65535) return IDS_HTTP_URL_BAD_PORT;
    }
    return 0;
}
