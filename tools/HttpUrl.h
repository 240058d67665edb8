#pragma once
// The address of an HTTP checker item: host, optional ":" and port, optional
// path from the first "/" (or a query string from the first "?"). A leading "http://" is dropped and "https://"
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
// when it can be checked: a blank or control character, a fragment ("#"),
// a user name or password ("user:pw@"), a scheme other than http and https
// (also one without "//" such as "javascript:"), no host, a port outside
// 1-65535. A query string is fine; an IPv6 address keeps its zone
// ("[fe80::1%eth0]").
uint32_t CheckHttpUrl(const std::string& url);

// A URL as a message may quote it: control characters (C0, DEL, and C1 in
// their UTF-8 form) written as "\xNN", so a quoted URL cannot drive the
// terminal or break the line.
std::string UrlForMessage(const std::string& url);

// The stored post data ("name=value" parameters joined by "&", one per line
// on the page) as the request body of a form: each name and value
// percent-encoded (application/x-www-form-urlencoded, a blank as "+").
std::string FormEncoded(const std::string& post);
