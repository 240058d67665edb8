#pragma once
// The whois server list ("Whois.xml"): which servers answer for a domain
// suffix (keys ".com", ".co.uk") or for addresses (key "ip").
//
// The file's root element holds one child per (key, server) pair: its first
// "Domain" element is the key, its first "Server" element one server text
// ("host" or "host:port"). Children with the same key add their servers in
// file order, without repeats; a child lacking either element is skipped.
// A child may also hold "Rdap" elements: base addresses of the key's RDAP
// services ("https://rdap.example/v1/"), kept in the same way.
//
// Keys compare byte for byte, case-sensitive, as the file writes them.
#include <map>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

struct WhoisServerEntry {
    std::vector<std::string> servers;
    std::vector<std::string> rdapBases;
};

class CWhoisServerList {
public:
    static constexpr const char* kAddressKey = "ip";

    // Reads a list file; a missing or malformed file leaves the list empty
    // and returns false.
    bool Load(const std::string& path);
    // Reads the list from file text (the loader's parser, for tests).
    bool LoadText(const std::string& text);

    // The entry of a key, or null.
    const WhoisServerEntry* Find(const std::string& key) const;

    // The entry a host text gets by its suffixes: every suffix that begins at
    // a dot, from the first dot to the last, is looked up, and the shortest
    // one found wins. Null when the text has no dot or nothing matches.
    const WhoisServerEntry* FindForDomain(const std::string& host) const;

    bool Empty() const { return m_entries.empty(); }

private:
    bool Read(const tinyxml2::XMLDocument& document);
    bool Clear();  // empties the list; false, for the loaders' failure paths

    std::map<std::string, WhoisServerEntry> m_entries;
};

// Query kinds of the whois page's "Query" box.
enum class WhoisQueryKind { Auto = 0, Address = 1, Domain = 2 };

// True for a dotted-decimal IPv4 address or an IPv6 address.
bool IsWhoisAddressText(const std::string& text);

// The entry that serves a host text for a query kind: the "ip" entry for
// address queries (and for an address typed with the automatic kind), the
// domain lookup otherwise. Null when nothing serves it.
const WhoisServerEntry* SelectWhoisEntry(const CWhoisServerList& list, const std::string& host,
                                         WhoisQueryKind kind);
