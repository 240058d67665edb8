/*
 * Turns raw whois bytes into stored answer text, reads the next server out of that text, and
 * converts it for display. CWhoisAnswer::Append stores chunks up to kLimit with line feeds made CR
 * LF, so FindWhoisReferral can split lines on CR LF. WhoisAnswerToDisplayText later folds those
 * line ends back into line feeds and fixes the encoding. ParseWhoisServer and FormatWhoisServer
 * are the shared reading and writing of server texts, used for referral values and for comparing
 * servers.
 */
#include "tools/WhoisAnswer.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

bool CWhoisAnswer::Append(std::string_view chunk)
{
    // The blank run is local to one call, so a run split between two chunks keeps one blank from
    // each.
    bool blankRun = false;
    for (const char c : chunk) {
        // Checked before each byte with room for two, the most one byte can add (CR LF). Bytes
        // kept so far stay, the rest of the chunk is dropped, and until Clear every later call
        // with a byte fails at once because the size never shrinks.
        if (m_text.size() + 2 > kLimit) {
            m_truncated = true;
            return false;
        }
        if (c == ' ') {
            if (blankRun) continue;
            blankRun = true;
            m_text += c;
            continue;
        }
        if (c == '\n') {
            // A CR already in the chunk is kept, so a server's own CR LF becomes CR CR LF here;
            // TrimEnd and the display conversion both cope with that.
            m_text += "\r\n";
            continue;  // a line feed does not end a blank run
        }
        blankRun = false;
        m_text += c;
    }
    return true;
}

void CWhoisAnswer::Clear()
{
    m_text.clear();
    m_truncated = false;
}

namespace {

// A port in decimal digits within 1-65535; 0 for anything else.
int StrictPort(std::string_view digits)
{
    // Rejecting more than five digits first keeps the sum within int: the largest it can build is
    // 99999, which the range test turns into 0, as it does for "0".
    if (digits.empty() || digits.size() > 5) return 0;
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

}  // namespace

WhoisServerAddress ParseWhoisServer(std::string_view text)
{
    WhoisServerAddress server;
    std::string_view portText;
    bool hasPort = false;
    // Bracket form: "[::1]:4321" gives host "::1" and port 4321, and "[::1]" keeps port 43. No
    // closing bracket, or anything but a colon right after it, is invalid with the whole text as
    // host.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
            server.host = std::string(text);
            server.valid = false;
            return server;
        }
        server.host = std::string(text.substr(1, close - 1));
        // A trailing "[::1]:" counts as having a port with no digits, so StrictPort gives 0 and
        // the address is invalid.
        hasPort = close + 1 < text.size();
        if (hasPort) portText = text.substr(close + 2);
    } else if (const size_t colon = text.find(':'); colon == std::string_view::npos) {
        server.host = std::string(text);
    } else if (text.find(':', colon + 1) != std::string_view::npos) {
        server.host = std::string(text);  // a bare IPv6 address
    } else {
        // Exactly one colon: "host:" fails on its empty port, and ":43" fails on its empty host
        // below.
        server.host = std::string(text.substr(0, colon));
        hasPort = true;
        portText = text.substr(colon + 1);
    }
    if (hasPort) {
        server.port = StrictPort(portText);
        server.valid = server.port != 0;
    }
    // A host name never holds control characters; one from a hostile
    // referral must not reach a message or the server box.
    if (server.host.empty() || std::any_of(server.host.begin(), server.host.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        }))
        server.valid = false;
    return server;
}

std::string FormatWhoisServer(const WhoisServerAddress& server)
{
    // Any colon in the host marks it as IPv6, which needs brackets only when a port follows:
    // {"::1", 43} gives "::1" and {"::1", 4321} gives "[::1]:4321", and ParseWhoisServer reads
    // both back to the same address.
    const bool ipv6 = server.host.find(':') != std::string::npos;
    if (server.port == 43) return server.host;
    return (ipv6 ? "[" + server.host + "]" : server.host) + ":" + std::to_string(server.port);
}

namespace {

// The cast keeps bytes above 0x7F from reaching isalnum as negative values.
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string_view SkipToAlnum(std::string_view text)
{
    const auto it = std::find_if(text.begin(), text.end(), IsAlnum);
    return text.substr(static_cast<size_t>(it - text.begin()));
}

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first, so strncasecmp, bounded by that size, never reads past either
    // view.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "whois://host:port/..." or "rwhois://host" as "host" or "host:port".
std::optional<std::string> ServerFromUrl(std::string_view url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = url.substr(0, schemeEnd);
    long port = 43;
    if (EqualsNoCase(scheme, "rwhois"))
        port = 4321;
    else if (!EqualsNoCase(scheme, "whois"))
        return std::nullopt;
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // "host:port" or "[address]:port" name a port; "host" and a bare IPv6
    // address take the scheme's.
    const bool portGiven = !rest.empty() && rest.front() == '['
                               ? rest.find("]:") != std::string_view::npos
                               : rest.find(':') != std::string_view::npos && rest.find(':') == rest.rfind(':');
    WhoisServerAddress server = ParseWhoisServer(rest);
    // An empty host or a port outside 1-65535 drops the whole referral.
    if (!server.valid) return std::nullopt;
    if (!portGiven) server.port = static_cast<int>(port);
    return FormatWhoisServer(server);
}

// A host value of a "Whois Server" style line, with an optional port.
std::optional<std::string> ServerFromHostValue(std::string_view value)
{
    // A value with blanks, such as a name followed by a note, is not taken as a server.
    if (value.empty() || value.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    if (value.find("://") != std::string_view::npos) return ServerFromUrl(value);
    const WhoisServerAddress server = ParseWhoisServer(value);
    if (!server.valid) return std::nullopt;
    // The value is returned as written, not reformatted, so its letter case and port form are
    // kept.
    return std::string(value);
}

bool SameServer(std::string_view a, std::string_view b)
{
    const WhoisServerAddress left = ParseWhoisServer(a), right = ParseWhoisServer(b);
    // Hosts compare without letter case and ports as numbers, so "WHOIS.example" equals
    // "whois.example:43".
    return left.port == right.port && EqualsNoCase(left.host, right.host);
}

}  // namespace

std::optional<std::string> FindWhoisReferral(std::string_view answer, std::string_view currentServer)
{
    std::optional<std::string> next;
    // Each pass cuts one CR LF-terminated line off the front of the view.
    for (size_t end = answer.find("\r\n"); end != std::string_view::npos; end = answer.find("\r\n")) {
        const std::string_view line = answer.substr(0, end);
        answer.remove_prefix(end + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = TrimEnd(SkipToAlnum(line.substr(0, colon)));
        const std::string_view value = TrimEnd(SkipToAlnum(line.substr(colon + 1)));
        std::optional<std::string> server;
        // Keys compare exactly, letter case included. Only the host-value keys are checked against
        // the current server; a ReferralServer line is not.
        if (key == "ReferralServer") {
            server = ServerFromUrl(value);
        } else if (key == "Whois Server" || key == "Registrar WHOIS Server" || key == "refer" ||
                   key == "whois") {
            server = ServerFromHostValue(value);
            if (server && SameServer(*server, currentServer)) server.reset();
        }
        // Only a usable server replaces the earlier choice, so a later unreadable or self-naming
        // value never clears it.
        if (server) next = std::move(server);
    }
    return next;
}

namespace {

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t value = 0;
        // The lead byte sets the sequence length and its payload bits; a stray continuation byte
        // (0x80-0xBF) or a lead of 0xF8 and above fails.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by length. C0 80 builds 0, under 0x80, so it is overlong; ED A0 80
        // builds 0xD800, a surrogate; F4 90 80 80 builds 0x110000, past the last code point.
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string WhoisAnswerToDisplayText(std::string_view bytes)
{
    std::string lines;
    lines.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Example: for "a\r\r\nb", the first CR moves next over the second CR and the LF, one '\n'
        // is added, and i is set so the loop's increment lands on 'b', giving "a\nb". Two CRs
        // without a LF also give one line end, and a lone LF is copied unchanged.
        if (c == '\r') {
            // CR LF, CR CR LF (a server's own CR LF after conversion) and a
            // lone CR all end one line.
            size_t next = i + 1;
            while (next < bytes.size() && bytes[next] == '\r') ++next;
            if (next < bytes.size() && bytes[next] == '\n') next++;
            lines += '\n';
            i = next - 1;
            continue;
        }
        if (c == '\0') continue;
        lines += c;
    }
    // The check covers the whole text, so one bad sequence anywhere makes every byte above 0x7F,
    // even part of valid UTF-8, be read as Latin-1.
    if (IsValidUtf8(lines)) return lines;
    std::string latin1;
    latin1.reserve(lines.size() * 2);
    for (const char c : lines) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            latin1 += c;
        } else {
            // Each byte becomes the two-byte UTF-8 form of the same code point, so 0xE9 gives C3
            // A9; hence the doubled reserve.
            latin1 += static_cast<char>(0xC0 | (byte >> 6));
            latin1 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return latin1;
}

bool IsSendableWhoisQuery(std::string_view query)
{
    // Only C0 controls and DEL are refused; bytes above 0x7F pass, so a UTF-8 query can be sent.
    return !query.empty() && std::none_of(query.begin(), query.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}
