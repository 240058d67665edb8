#pragma once
// The address of an HTTP checker item: host, optional ":" and port, optional
// path from the first "/". A leading "http://" is dropped and "https://"
// selects TLS with port 443, so a URL pasted from a browser works; any other
// text before "://" stays part of the host and fails its look-up.
#include <cstdint>
#include <string>

struct CHttpTarget {
    std::string host;   // without brackets for an IPv6 literal
    int port = 80;      // as written (atoi): may be outside 1-65535
    std::string path = "/";
    bool tls = false;
    bool ipv6Literal = false;  // written as "[address]"

    // The host as it goes into a URL or a Host header ("[::1]" for IPv6).
    std::string HostText() const { return ipv6Literal ? "[" + host + "]" : host; }
};

// Splits a URL. Never fails: a bad port is kept as its number and fails the
// connect; an empty host fails the look-up.
CHttpTarget SplitHttpUrl(const std::string& url);

// What is wrong with a URL the user typed, as a language string number, or 0
// when it can be checked: no host, a blank or control character, a port
// outside 1-65535, a scheme other than http and https.
uint32_t CheckHttpUrl(const std::string& url);
