#pragma once
// The country prefix tables as a flat file the program maps read-only
// ("GeoBase.idx"): for each family a sorted list of range starts, each with
// the code that answers from there up to the next start (no code: unknown).
// A look-up is a binary search; opening costs one pass over the file and
// builds nothing, and the pages are shared by every process that maps it.
//
// The file is made at build time from "GeoBase.dat" and "GeoBase6.dat" and
// records the size and a hash of each; a file made from other prefix files
// (a user dropped in new ones) is not used. Everything read from it is
// checked first: a short, damaged or foreign file is refused with a reason,
// never read past its end.
//
// Layout (native byte order, which the header records):
//   0  magic "LKSPGEO\x1a"      8  version (u32)     12 byte-order mark (u32)
//   16 IPv4 source size, hash    32 IPv6 source size, hash (u64 each)
//   48 IPv4 count n4 (u32)       52 IPv6 count n6 (u32)
//   56 hash of everything after the header (u64)
//   64 n4 IPv4 starts (u32, numeric), n4 codes (2 bytes, NUL-padded),
//      n6 IPv6 starts (16 bytes, network order), n6 codes.
// Both lists start at address zero and rise strictly.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/MappedFile.h"

class CIpv4CountryTree;
class CIpv6CountryTrie;

// What a range file records of a prefix file it was made from.
struct CCountrySourceStamp {
    static constexpr uint64_t kMissing = ~uint64_t{0};
    uint64_t size = kMissing;  // kMissing: there was no such file
    uint64_t hash = 0;
    bool operator==(const CCountrySourceStamp&) const = default;
};

// The stamp of a file as it is now (kMissing when it cannot be read).
CCountrySourceStamp StampCountrySource(const std::string& path);

// A fast hash for telling files apart (not a defence against forgery), fed
// in pieces: every piece but the last must be a multiple of 8 bytes long.
class CCountryHash {
public:
    void Add(std::span<const uint8_t> bytes);
    uint64_t Value() const;
    uint64_t Size() const { return m_size; }

private:
    uint64_t m_state = 0;
    uint64_t m_tail = 0;
    uint64_t m_size = 0;
};
uint64_t HashCountryBytes(std::span<const uint8_t> bytes);

// One run of addresses sharing an answer, from `first` up to the next step.
struct CIpv4CountryStep {
    uint32_t first = 0;
    std::array<char, 2> code{};
};
struct CIpv6CountryStep {
    std::array<uint8_t, 16> first{};
    std::array<char, 2> code{};
};

// The tables' answers as steps: what each table's Find answers at every
// address, with neighbouring runs of the same answer joined.
std::vector<CIpv4CountryStep> Ipv4CountrySteps(const CIpv4CountryTree& table);
std::vector<CIpv6CountryStep> Ipv6CountrySteps(const CIpv6CountryTrie& table);

// The bytes of a range file answering as the two tables do.
std::string EncodeCountryRanges(const CIpv4CountryTree& ipv4, const CIpv6CountryTrie& ipv6,
                                const CCountrySourceStamp& ipv4Source, const CCountrySourceStamp& ipv6Source);

class CCountryRangeFile {
public:
    static constexpr uint32_t kVersion = 1;

    // Maps and checks the file. False, with the reason in words for the
    // diagnostic log, when it cannot be read or is not a whole, sound range
    // file; it is then closed.
    bool Open(const std::string& path, std::string& reason);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    // Whether the file was made from prefix files with these stamps.
    bool MadeFrom(const CCountrySourceStamp& ipv4Source, const CCountrySourceStamp& ipv6Source) const;

    // The code for an address (numeric IPv4 value; IPv6 bytes in network
    // order), or an empty view. Never allocates.
    std::string_view Find(uint32_t address) const;
    std::string_view Find(const uint8_t address[16]) const;

    size_t Ipv4Count() const { return m_ipv4Count; }
    size_t Ipv6Count() const { return m_ipv6Count; }

private:
    bool Check(std::string& reason);

    platform::CMappedFile m_file;
    CCountrySourceStamp m_ipv4Source, m_ipv6Source;
    uint32_t m_ipv4Count = 0, m_ipv6Count = 0;
    const uint8_t* m_ipv4Starts = nullptr;
    const uint8_t* m_ipv4Codes = nullptr;
    const uint8_t* m_ipv6Starts = nullptr;
    const uint8_t* m_ipv6Codes = nullptr;
};
