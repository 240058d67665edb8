#pragma once
// The country of an IP address, answered from three files of the program
// folder read once at start-up: "Countries.dat" (code to name),
// "GeoBase.dat" (IPv4 prefixes) and "GeoBase6.dat" (IPv6 prefixes).
// The prefixes are answered either from trees built from those files or,
// much faster to open, from a range file made from them (CountryRangeFile.h).
// After loading the tables are only read, from any thread, without a lock.
#include <cstdint>
#include <map>
#include <string>

#include "platform/IpAddress.h"
#include "names/CountryRangeFile.h"
#include "names/Ipv4CountryTree.h"
#include "names/Ipv6CountryTrie.h"

class CCountryDatabase {
public:
    using CodeTable = std::map<std::string, std::string>;  // byte-wise, case-sensitive keys

    static CCountryDatabase& GetInstance();

    CCountryDatabase() = default;
    CCountryDatabase(const CCountryDatabase&) = delete;
    CCountryDatabase& operator=(const CCountryDatabase&) = delete;

    // Each load replaces the table it reads; loading a prefix file stops
    // answering from a mapped range file. LoadCountryCodes throws
    // CQuillException with the language text IDS_COUNTRY_DB_OPEN_FAILED as
    // its message when the file cannot be opened.
    void LoadCountryCodes(const std::string& path);
    // A file that cannot be opened leaves the IPv4 table empty, silently.
    void LoadCountryDatabase(const std::string& path);
    // False when the file cannot be opened (the IPv6 table stays empty).
    bool LoadCountryDatabase6(const std::string& path);
    // Answers both families from the range file instead of the trees (which
    // are emptied) when it is sound and was made from the two prefix files
    // as they are now. Otherwise false with the reason, the tables unchanged.
    bool MapCountryRanges(const std::string& rangesPath, const std::string& ipv4Source,
                          const std::string& ipv6Source, std::string& reason);
    bool IsMapped() const { return m_ranges.IsOpen(); }

    // Two-letter code of the most specific prefix covering the address, or
    // "" when none does. A 6to4 address (2002::/16) the IPv6 table does not
    // know is answered for the IPv4 address it embeds. Never allocates.
    std::string GetCountryCode(const CIpAddress& address) const;
    // The name stored for the code; nullptr when the code is not in the table
    // (the empty code included). The pointer stays valid until the next load.
    const std::string* GetCountryName(const std::string& code) const;
    const std::string* GetCountryName(const CIpAddress& address) const;

    // Codes and names in ascending code order (the country picker).
    const CodeTable& GetCodeTable() const { return m_codes; }

    const CIpv4CountryTree& Ipv4Table() const { return m_ipv4; }
    const CIpv6CountryTrie& Ipv6Table() const { return m_ipv6; }

private:
    CodeTable m_codes;
    CIpv4CountryTree m_ipv4;
    CIpv6CountryTrie m_ipv6;
    CCountryRangeFile m_ranges;
};
