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
};

// Builds the request. An address query for a name resolves the name through
// the host cache first (the host text stays what the user typed). Returns
// 0, or the number of the language text that says why nothing can be sent.
uint32_t PrepareWhoisRequest(const WhoisLookupInput& input, const CWhoisServerList& servers,
                             WhoisSessionRequest& request);
