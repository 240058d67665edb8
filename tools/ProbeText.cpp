/*
 * Turns a probe result into the text that the ping and trace route pages and reports show. It maps
 * statuses to language text numbers, decides whether anyone answered, and formats round trips (and
 * reads them back). It checks and resolves the host text and builds the cells of a row, with
 * country and AS. FillConversions fills the language texts for the report headers and the trace's
 * end line, so a text that needs a value never reaches printf.
 */
#include "tools/ProbeText.h"

#include <algorithm>
#include <cstdio>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "core/NumberText.h"
#include "names/AsnDatabase.h"
#include "names/CountryDatabase.h"
#include "names/HostCache.h"
#include "platform/Ipv6NameLookup.h"
#include "tools/IcmpPacket.h"

// Statuses 995 and 10004 share one text. Any status not listed, such as the errno value of a
// failed send, gets the not-available text.
uint32_t OutcomeTextId(uint32_t status) {
    switch (status) {
    case 0: return 603;
    case 995:
    case 10004: return 622;
    case 10060: return 623;
    case 11001: return 621;
    case 11002: return 604;
    case 11003: return 605;
    case 11004: return 606;
    case 11005: return 607;
    case 11006: return 612;
    case 11007: return 613;
    case 11008: return 614;
    case 11009: return 615;
    case 11010: return 616;
    case 11011: return 617;
    case 11012: return 618;
    case 11013: return 610;
    case 11014: return 611;
    case 11015: return 608;
    case 11016: return 609;
    case 11017: return 620;
    case 11018: return 619;
    default: return IDS_NOT_AVAILABLE;
    }
}

// A time-out or a wait cut short counts as unanswered even when the engine left a non-zero address
// in the result.
bool HasAnswerer(const IcmpEchoResult& result) {
    return !result.Address.IsZero() && result.Status != icmp_status::kTimedOut &&
           result.Status != icmp_status::kAbandoned;
}

// A result with no receive stamp has 0 microseconds, so its milliseconds are scaled instead: 3 ms
// becomes 3000.
uint64_t ProbeRoundTripMicroseconds(const IcmpEchoResult& result) {
    if (result.RoundTripMicroseconds != 0) return result.RoundTripMicroseconds;
    return uint64_t(result.RoundTripTime) * 1000;
}

// 9870 µs gives "9.870". From 10000 µs on the value is rounded to whole milliseconds: 12345 →
// (12345+500)/1000 = 12, and 12500 → 13.
std::string FormatRoundTrip(uint64_t microseconds) {
    if (microseconds < 10000) {
        char text[16];
        std::snprintf(text, sizeof text, "%u.%03u", unsigned(microseconds / 1000), unsigned(microseconds % 1000));
        return text;
    }
    return FormatNumber((microseconds + 500) / 1000);
}

// Spaces are skipped so that grouped numbers read back, and only the first '.' starts the
// fraction. Any other character, including a second '.', gives 0. Example: "9.87" gives whole 9
// and fraction 87 over 2 digits, padded to 870, so 9870.
uint64_t ParseRoundTrip(const std::string& text) {
    uint64_t whole = 0, fraction = 0;
    int fractionDigits = -1;  // -1: no decimal point yet
    bool digits = false;
    for (const char c : text) {
        if (c == ' ') continue;
        if (c == '.' && fractionDigits < 0) {
            fractionDigits = 0;
            continue;
        }
        if (c < '0' || c > '9') return 0;
        digits = true;
        if (fractionDigits < 0) {
            // Stops before whole*10 and then whole*1000 could overflow; a number that long reads
            // as 0.
            if (whole > UINT64_MAX / 10000) return 0;
            whole = whole * 10 + uint64_t(c - '0');
        } else if (fractionDigits < 3) {
            fraction = fraction * 10 + uint64_t(c - '0');
            ++fractionDigits;
        }
    }
    // A text of only spaces or a lone "." has no digits.
    if (!digits) return 0;
    for (int i = std::max(fractionDigits, 0); i < 3; ++i) fraction *= 10;
    return whole * 1000 + fraction;
}

const char* UnreachableMark(uint32_t status) {
    switch (status) {
    case icmp_status::kNetUnreachable: return "!N";
    case icmp_status::kHostUnreachable: return "!H";
    case icmp_status::kProtocolUnreachable: return "!P";
    default: return "";
    }
}

bool IsProbeHostText(const std::string& host) {
    if (host.empty()) return false;
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        // Only C0 control bytes and DEL are refused; bytes from 0x80 up pass.
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool ResolveProbeTarget(const std::string& host, CIpAddress& target) {
    if (CQuillHostCache::GetInstance().ResolveName(host, target)) return true;
    // Accepted even though ResolveName failed, as long as it left an IPv6 address in target.
    if (target.IsIpv6()) return true;  // a numeric IPv6 address needs no look-up
    uint8_t bytes[16];
    if (!platform::FirstIpv6OfName(host, bytes)) return false;
    target = CIpAddress::FromIpv6(bytes);
    // Caching the IPv6 answer lets later runs find it through ResolveName.
    CQuillHostCache::GetInstance().Add(target, host);
    return true;
}

std::string ProbeCountryName(const CIpAddress& address) {
    // With the country setting off, the database is not consulted.
    if (!AppSettings().General.Country.Get()) return {};
    const std::string* name = CCountryDatabase::GetInstance().GetCountryName(address);
    return name ? *name : std::string();
}

std::string ProbeAsText(const CIpAddress& address) {
    if (address.IsZero()) return {};
    const std::optional<AsnAnswer> as = CAsnDatabase::GetInstance().Find(address);
    if (!as) return {};
    std::string text = "AS" + std::to_string(as->number);
    if (!as->name.empty()) text.append(" ").append(as->name);
    return text;
}

ProbeCells MakeProbeCells(uint32_t number, const IcmpEchoResult& result, bool showTime,
                          const std::string& hostName, bool traceMarks) {
    ProbeCells cells;
    cells.number = std::to_string(number);
    cells.outcome = GetString(OutcomeTextId(result.Status));
    // Gives, for example, the outcome text followed by " !H", and only when traceMarks is set and
    // a mark exists.
    if (traceMarks && *UnreachableMark(result.Status)) cells.outcome.append(" ").append(UnreachableMark(result.Status));
    // An unanswered row stops here: host name, time, country and AS stay empty even with showTime.
    if (!HasAnswerer(result)) {
        cells.address = kNoAnswerText;
        return cells;
    }
    cells.address = result.Address.ToText();
    cells.hostName = hostName;
    if (showTime) cells.time = FormatRoundTrip(ProbeRoundTripMicroseconds(result));
    cells.country = ProbeCountryName(result.Address);
    cells.as = ProbeAsText(result.Address);
    return cells;
}

// With values {"a"}, "%s at %u%%" becomes "a at %". A '%' before any other character, or at the
// end, is copied as is.
std::string FillConversions(const std::string& text, const std::vector<std::string>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char conversion = text[i + 1];
        if (conversion == '%') {
            out += '%';
            ++i;
        } else if (conversion == 's' || conversion == 'u' || conversion == 'd') {
            if (next < values.size()) out += values[next];
            ++next;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PingReportHeader(const CIpAddress& target, const std::string& hostName, uint32_t size) {
    // The values fill the text's conversions in this order, whatever order the language text names
    // them in.
    return FillConversions(GetString(IDS_PING_REPORT_HEADER), {target.ToText(), hostName, std::to_string(size)});
}

std::string TraceReportHeader(const CIpAddress& target, const std::string& hostName) {
    return FillConversions(GetString(IDS_TRACE_REPORT_HEADER), {target.ToText(), hostName});
}

std::string TraceEndText(const CTraceHops::End& end) {
    switch (end.kind) {
    case CTraceHops::End::kReached:
        return FillConversions(GetString(IDS_TRACE_REACHED), {std::to_string(end.hop)});
    case CTraceHops::End::kNotReached:
        return FillConversions(GetString(IDS_TRACE_NOT_REACHED), {std::to_string(end.hopCount)});
    case CTraceHops::End::kUnreachable:
        // The outcome text and its mark go in as one value after the hop number.
        return FillConversions(GetString(IDS_TRACE_STOPPED_UNREACHABLE),
                               {std::to_string(end.hop), GetString(OutcomeTextId(end.status)) + " " +
                                                             UnreachableMark(end.status)});
    // A trace that has not ended gives the empty text.
    case CTraceHops::End::kNotDone:
        break;
    }
    return {};
}
