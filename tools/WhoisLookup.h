#pragma once
// What the whois page and the command line share before a session starts:
// where the server list is read from, and turning a host text and query kind
// into a session request.
#include <string>

#include "tools/WhoisServerList.h"
#include "tools/WhoisSession.h"

// The server list file: the user's edited copy in the data folder wins over
// the one shipped with the program.
std::string WhoisServerListPath();

struct WhoisLookupInput {
    std::string host;    // the host text as typed
    std::string server;  // the server text; empty: the first server the list gives
    WhoisQueryKind kind = WhoisQueryKind::Auto;
    int timeoutSeconds = 10;
    bool autoRedirect = true;
    bool useRdap = false;
    bool rdapFallback = false;  // the option; never used for a server the user named
};

// Builds the request. An address query for a name resolves the name through
// the host cache first (the host text stays what the user typed); an IPv6
// address is sent in its canonical form. Returns 0, or the number of the
// language text that says why nothing can be sent: an empty query, one with
// control characters, a server whose port is not 1-65535, no server at all.
uint32_t PrepareWhoisRequest(const WhoisLookupInput& input, const CWhoisServerList& servers,
                             WhoisSessionRequest& request);
