#pragma once
// Domain names as the DNS tools take them from the user, checked before
// anything is sent: an internationalized name becomes its ASCII form
// (libidn2), then the whole name may hold at most 253 bytes, each label at
// most 63, and only letters, digits, "-" and "_" ("_sip._tcp" service names),
// or a label that is a lone "*". A final dot is allowed; "." alone is the root.
#include <cstdint>
#include <string>

#include "platform/IpAddress.h"

enum class DnsNameError { None, Empty, TooLong, LabelTooLong, BadCharacters, Idn };

struct DnsNameCheck {
    std::string ascii;       // the name to send (without surrounding blanks)
    DnsNameError error = DnsNameError::None;
    std::string idnMessage;  // libidn2's reason when error is Idn
};

DnsNameCheck PrepareDnsName(const std::string& text);

// The user's message for a failed check, from the language table.
std::string DnsNameErrorText(const DnsNameCheck& check);

// An address typed as text, read strictly (dotted IPv4 or IPv6, no names).
bool ParseIpAddressText(const std::string& text, CIpAddress& address);

// The reverse-lookup name of an address: "4.3.2.1.in-addr.arpa" or the 32
// nibbles of an IPv6 address under "ip6.arpa".
std::string ReverseLookupName(const CIpAddress& address);
