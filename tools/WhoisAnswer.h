#pragma once
// The text of a whois answer as it arrives, and the referral it names.
//
// Received bytes are kept as they come with two changes per chunk: a line
// feed becomes CR LF, and a run of blanks becomes one blank (a line feed does
// not end a run). At most kLimit bytes are kept; the rest of an endless or
// huge answer is dropped and Truncated() says so.
//
// Referrals are read line by line (lines end with CR LF; text after the last
// one is not read). The keys that name the next server: "Whois Server" (old
// thick registries), "Registrar WHOIS Server" (today's thin .com/.net
// registry), "refer" and "whois" (the root zone's server), and
// "ReferralServer" with a whois:// or rwhois:// address and optional port
// (regional address registries). The last such line of an answer wins.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class CWhoisAnswer {
public:
    static constexpr size_t kLimit = 1024 * 1024;

    // Adds one received chunk; false once the limit is reached.
    bool Append(std::string_view chunk);
    void Clear();

    const std::string& Bytes() const { return m_text; }
    bool Empty() const { return m_text.empty(); }
    bool Truncated() const { return m_truncated; }

private:
    std::string m_text;
    bool m_truncated = false;
};

// A server text of the server box or of a referral: "host", "host:port",
// "[IPv6 address]:port" or a bare IPv6 address (port 43). The port is read
// strictly: decimal digits only, 1 to 65535; "host:", "host:0", "host:65536",
// "host:abc" and "host:4294967339" are not servers (`valid` is false), nor is
// a host with control characters.
struct WhoisServerAddress {
    std::string host;
    int port = 43;
    bool valid = true;
};
WhoisServerAddress ParseWhoisServer(std::string_view text);
// "host" for port 43, "host:port" otherwise ("[address]:port" for IPv6).
std::string FormatWhoisServer(const WhoisServerAddress& server);

// The next server an answer names ("host" or "host:port"), or nullopt. A
// "Whois Server" style value equal to `currentServer` (ignoring letter case)
// is not a referral; a referral with a port outside 1-65535 is ignored.
std::optional<std::string> FindWhoisReferral(std::string_view answer, std::string_view currentServer);

// Answer bytes as UTF-8 for display: CR LF and stray carriage returns become
// line feeds; text that is not valid UTF-8 is read as Latin-1.
std::string WhoisAnswerToDisplayText(std::string_view bytes);

// A query text may be sent only when it is not empty and holds no control
// character (a line feed would let it send a second command to the server).
bool IsSendableWhoisQuery(std::string_view query);
