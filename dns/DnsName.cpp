/*
 * Checks user-typed names and addresses before a query is built. PrepareDnsName trims the text,
 * converts non-ASCII input with libidn2 and hands the result to CheckLabels, whose error
 * DnsNameErrorText maps to the language table. ParseIpAddressText accepts only literal addresses,
 * and ReverseLookupName builds PTR names from them.
 */
#include "dns/DnsName.h"

#include <idn2.h>

#include "app/Language.h"
#include "app/StringIds.h"

namespace {
constexpr size_t kMaxNameLength = 253;  // presentation form without the final dot
constexpr size_t kMaxLabelLength = 63;

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

bool IsNameCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

DnsNameError CheckLabels(const std::string& name) {
    if (name == ".") return DnsNameError::None;
    std::string body = name;
    // The final dot is dropped before the length check, so "example.com." and "example.com" are
    // measured alike; an empty name never reaches here because PrepareDnsName rejects it first.
    if (body.back() == '.') body.pop_back();
    if (body.size() > kMaxNameLength) return DnsNameError::TooLong;
    size_t start = 0;
    // Using <= makes the label after the last dot get checked too; start then passes the size and
    // the loop ends.
    while (start <= body.size()) {
        size_t end = body.find('.', start);
        if (end == std::string::npos) end = body.size();
        const std::string label = body.substr(start, end - start);
        if (label.empty()) return DnsNameError::BadCharacters;  // ".." or a leading dot
        if (label.size() > kMaxLabelLength) return DnsNameError::LabelTooLong;
        if (label != "*")
            for (unsigned char c : label)
                if (!IsNameCharacter(c)) return DnsNameError::BadCharacters;
        start = end + 1;
    }
    return DnsNameError::None;
}
}  // namespace

DnsNameCheck PrepareDnsName(const std::string& text) {
    DnsNameCheck check;
    check.ascii = Trim(text);
    if (check.ascii.empty()) {
        check.error = DnsNameError::Empty;
        return check;
    }
    if (!IsAscii(check.ascii)) {
        char* converted = nullptr;
        // Non-transitional processing with NFC normalization of the input; the converted name is
        // then checked like any ASCII one, so an IDN result must still meet the label rules.
        const int rc = idn2_to_ascii_8z(check.ascii.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
        if (rc != IDN2_OK) {
            check.error = DnsNameError::Idn;
            check.idnMessage = idn2_strerror(rc);
            return check;
        }
        check.ascii = converted;
        idn2_free(converted);
    }
    check.error = CheckLabels(check.ascii);
    return check;
}

std::string DnsNameErrorText(const DnsNameCheck& check) {
    switch (check.error) {
    case DnsNameError::None: return {};
    case DnsNameError::Empty: return GetString(IDS_DNS_ERR_EMPTY_NAME);
    case DnsNameError::TooLong: return GetString(IDS_DNS_ERR_NAME_TOO_LONG);
    case DnsNameError::LabelTooLong: return GetString(IDS_DNS_ERR_LABEL_TOO_LONG);
    case DnsNameError::BadCharacters: return GetString(IDS_DNS_ERR_NAME_CHARS);
    case DnsNameError::Idn: return GetString(IDS_DNS_ERR_IDN, "%s", check.idnMessage);
    }
    return {};
}

bool ParseIpAddressText(const std::string& text, CIpAddress& address) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return false;
    const bool dotted = trimmed.find_first_not_of("0123456789.") == std::string::npos;
    const bool colons = trimmed.find(':') != std::string::npos &&
                        trimmed.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
    if (!dotted && !colons) return false;
    address = CIpAddress::FromText(trimmed);
    // FromText answers the zero address for anything it cannot read.
    return !address.IsZero() || trimmed == "0.0.0.0" || trimmed == "::";
}

std::string ReverseLookupName(const CIpAddress& address) {
    static const char kHex[] = "0123456789abcdef";
    std::string name;
    if (!address.IsIpv6()) {
        for (int i = 3; i >= 0; --i) name += std::to_string(address.address[size_t(i)]) + ".";
        return name + "in-addr.arpa";
    }
    for (int i = 15; i >= 0; --i) {
        const uint8_t byte = address.address[size_t(i)];
        // Each byte gives its low nibble before its high one, as the reversed order needs: a last
        // byte 0x2b starts the name with "b.2.".
        name += kHex[byte & 0x0f];
        name += '.';
        name += kHex[byte >> 4];
        name += '.';
    }
    return name + "ip6.arpa";
}
