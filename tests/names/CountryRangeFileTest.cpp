// The range file must answer exactly as the trees built from the same prefix
// files, and must be refused (the trees then answer) when it is damaged or
// was made from other prefix files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/DiagnosticLog.h"
#include "names/CountryDatabase.h"
#include "names/CountryPrefixFiles.h"
#include "names/tools/GeoBaseFormat.h"
#include "support/TempDir.h"

namespace {

CIpPrefix Prefix(const std::string& text) {
    const size_t slash = text.find('/');
    return {AddressValue(CIpAddress::FromText(text.substr(0, slash))), std::stoi(text.substr(slash + 1))};
}

std::vector<CPrefixGroup> Groups(const std::vector<std::pair<const char*, const char*>>& codeAndPrefix) {
    std::vector<CPrefixGroup> groups;
    for (const auto& [code, prefix] : codeAndPrefix) groups.push_back({code, {Prefix(prefix)}});
    return groups;
}

struct PrefixFiles {
    const char* name;
    std::vector<CPrefixGroup> ipv4, ipv6;
    int bucketWidth = 16;
};

// The shapes the trees handle specially: prefixes wider than a bucket, nested
// and enclosing ones in either order, joins, a repeated prefix, the default
// route, IPv6 prefixes with free bits in their last nibble, 6to4.
const std::vector<PrefixFiles>& Fixtures() {
    static const std::vector<PrefixFiles> fixtures = {
        {"nested and joined",
         Groups({{"AA", "10.0.0.0/8"}, {"CC", "10.1.2.0/24"}, {"BB", "10.1.0.0/16"}, {"DD", "192.0.2.0/25"},
                 {"EE", "192.0.2.128/26"}, {"FF", "198.51.100.0/24"}, {"FF", "198.51.100.7/32"},
                 {"GG", "203.0.113.0/24"}, {"HH", "203.0.113.0/24"}, {"II", "255.255.255.255/32"},
                 {"JJ", "0.0.0.0/32"}, {"KK", "192.0.0.0/4"}, {"LL", "192.64.0.0/10"}}),
         Groups({{"AA", "2001:db8::/32"}, {"BB", "2001:db8:1::/48"}, {"DD", "2001:db8:8000::/36"},
                 {"CC", "2001:db8:8000::/33"}, {"EE", "2001:db8:2:3::/64"}, {"FF", "2002:c000:200::/40"},
                 {"GG", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"}, {"HH", "::/128"},
                 {"II", "2001:db8:5::4/127"}})},  // two whole-address nodes
        {"default routes, narrow buckets",
         Groups({{"ZZ", "0.0.0.0/0"}, {"AA", "128.0.0.0/1"}, {"BB", "1.2.3.4/32"}, {"CC", "1.2.3.0/31"}}),
         Groups({{"ZZ", "::/0"}, {"AA", "2001:db8::/32"}, {"BB", "8000::/1"}, {"CC", "2001:db8::/35"}}), 1},
        {"IPv4 only", Groups({{"AA", "192.0.2.0/24"}}), {}},
    };
    return fixtures;
}

// Addresses at and around the ends and the middle of every prefix.
std::vector<CIpAddress> ProbesAround(const std::vector<CPrefixGroup>& groups, int bits) {
    const Uint128 space = bits == 128 ? ~Uint128{0} : (Uint128{1} << 32) - 1;
    std::vector<CIpAddress> probes;
    for (const CPrefixGroup& group : groups) {
        for (const CIpPrefix& prefix : group.prefixes) {
            // A shift by the whole 128-bit width is undefined: a /128 has no host bits.
            const Uint128 hostMask =
                prefix.length == 0 ? space : prefix.length >= 128 ? Uint128{0} : (space >> prefix.length);
            const Uint128 first = prefix.address & ~hostMask & space, last = first | hostMask;
            for (const Uint128 value : {first - 1, first, first + hostMask / 2, last, last + 1})
                probes.push_back(AddressFromValue(value & space, bits));
        }
    }
    return probes;
}

class CountryRangeFileTest : public ::testing::Test {
protected:
    void WritePrefixFiles(const PrefixFiles& files) {
        dir.Write("GeoBase.dat", EncodeGeoBase(files.ipv4, files.bucketWidth));
        if (files.ipv6.empty()) std::remove(dir.File("GeoBase6.dat").c_str());
        else dir.Write("GeoBase6.dat", EncodeGeoBase6(files.ipv6));
        trees.LoadCountryDatabase(dir.File("GeoBase.dat"));
        trees.LoadCountryDatabase6(dir.File("GeoBase6.dat"));
    }
    std::string EncodeFromTrees() const {
        return EncodeCountryRanges(trees.Ipv4Table(), trees.Ipv6Table(), StampCountrySource(dir.File("GeoBase.dat")),
                                   StampCountrySource(dir.File("GeoBase6.dat")));
    }
    bool Map(CCountryDatabase& database, std::string& reason) const {
        return database.MapCountryRanges(dir.File(kCountryRangesFile), dir.File("GeoBase.dat"),
                                         dir.File("GeoBase6.dat"), reason);
    }

    testsupport::TempDir dir;
    CCountryDatabase trees;
};

TEST_F(CountryRangeFileTest, MappedFileAnswersAsTheTreesAtEveryPrefixEdge) {
    for (const PrefixFiles& files : Fixtures()) {
        SCOPED_TRACE(files.name);
        WritePrefixFiles(files);
        dir.Write(kCountryRangesFile, EncodeFromTrees());
        CCountryDatabase mapped;
        std::string reason;
        ASSERT_TRUE(Map(mapped, reason)) << reason;
        EXPECT_TRUE(mapped.IsMapped());
        EXPECT_FALSE(mapped.Ipv4Table().IsLoaded());  // nothing was built
        std::vector<CIpAddress> probes = ProbesAround(files.ipv4, 32);
        for (const CIpAddress& address : ProbesAround(files.ipv6, 128)) probes.push_back(address);
        for (const char* text : {"2002:c000:201::c000:201", "2002:c633:6401::1", "::ffff:10.1.2.3"})
            probes.push_back(CIpAddress::FromText(text));
        for (const CIpAddress& address : probes)
            EXPECT_EQ(mapped.GetCountryCode(address), trees.GetCountryCode(address)) << address.ToText();
    }
    // The trees' own answers, so that the comparison above compares something.
    EXPECT_EQ(trees.GetCountryCode(CIpAddress::FromText("192.0.2.1")), "AA");
}

TEST_F(CountryRangeFileTest, DamagedFilesAreRefusedAndTheTreesStillAnswer) {
    WritePrefixFiles(Fixtures()[0]);
    const std::string good = EncodeFromTrees();
    const auto withByte = [&](size_t offset, char flip) {
        std::string bytes = good;
        bytes[offset] ^= flip;
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 64)},
        {"cut short by one byte", good.substr(0, good.size() - 1)},
        {"one byte too many", good + '\0'},
        {"garbage", std::string(good.size(), '\x5a')},
        {"other magic", withByte(0, 0x20)},
        {"other version", withByte(8, 0x08)},
        {"count beyond the file", withByte(51, 0x40)},
        {"a start changed", withByte(64 + 4, 0x40)},
        {"a code changed", withByte(good.size() - 2, 0x20)},
    };
    for (const auto& c : cases) {
        dir.Write(kCountryRangesFile, c.bytes);
        CCountryDatabase database;
        database.LoadCountryDatabase(dir.File("GeoBase.dat"));
        std::string reason;
        EXPECT_FALSE(Map(database, reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_FALSE(database.IsMapped()) << c.what;
        EXPECT_EQ(database.GetCountryCode(CIpAddress::FromText("10.1.2.3")), "CC") << c.what;
    }
    // Ranges out of order under a hash that matches them: a binary search
    // would answer wrongly, so the file is refused too.
    std::string unordered = good;
    std::swap_ranges(unordered.begin() + 68, unordered.begin() + 72, unordered.begin() + 72);
    const uint64_t hash = HashCountryBytes({reinterpret_cast<const uint8_t*>(unordered.data()) + 64, good.size() - 64});
    unordered.replace(56, 8, reinterpret_cast<const char*>(&hash), 8);
    dir.Write(kCountryRangesFile, unordered);
    CCountryRangeFile file;
    std::string reason;
    EXPECT_FALSE(file.Open(dir.File(kCountryRangesFile), reason));
    EXPECT_EQ(reason, "damaged (its ranges are out of order)");
    EXPECT_FALSE(file.Open(dir.File("no-such-file"), reason));
    EXPECT_FALSE(reason.empty());
}

// Prefix files a user drops in replace what the range file was made from: it
// is ignored and the new files answer, even when they are the same size.
TEST_F(CountryRangeFileTest, RangeFileOfOtherPrefixFilesIsIgnored) {
    WritePrefixFiles({"before", Groups({{"AA", "192.0.2.0/24"}}), Groups({{"AA", "2001:db8::/32"}})});
    dir.Write(kCountryRangesFile, EncodeFromTrees());
    CCountryDatabase database;
    LoadCountryPrefixFiles(database, dir.Path() + "/");
    EXPECT_TRUE(database.IsMapped());
    EXPECT_EQ(database.GetCountryCode(CIpAddress::FromText("192.0.2.1")), "AA");

    for (const PrefixFiles& dropped :
         {PrefixFiles{"new IPv4", Groups({{"BB", "192.0.2.0/24"}}), Groups({{"AA", "2001:db8::/32"}})},
          PrefixFiles{"new IPv6", Groups({{"AA", "192.0.2.0/24"}}), Groups({{"BB", "2001:db8::/32"}})},
          PrefixFiles{"no IPv6", Groups({{"AA", "192.0.2.0/24"}}), {}}}) {
        SCOPED_TRACE(dropped.name);
        WritePrefixFiles(dropped);
        std::string reason;
        EXPECT_FALSE(Map(database, reason));
        EXPECT_EQ(reason, "made from other prefix files");
        LoadCountryPrefixFiles(database, dir.Path() + "/");
        EXPECT_FALSE(database.IsMapped());
        EXPECT_EQ(database.GetCountryCode(CIpAddress::FromText("192.0.2.1")),
                  trees.GetCountryCode(CIpAddress::FromText("192.0.2.1")));
        EXPECT_EQ(database.GetCountryCode(CIpAddress::FromText("2001:db8::1")),
                  trees.GetCountryCode(CIpAddress::FromText("2001:db8::1")));
    }
    // Why the range file was not used goes to the diagnostic log.
    dir.Write(kCountryRangesFile, "not a range file at all");
    ConfigureLog(dir.File("larkspur.log"), true);
    LoadCountryPrefixFiles(database, dir.Path() + "/");
    ConfigureLog("", false);
    EXPECT_NE(dir.Read("larkspur.log").find("  GeoBase.idx not used: not a range file\n"), std::string::npos)
        << dir.Read("larkspur.log");
    EXPECT_EQ(database.GetCountryCode(CIpAddress::FromText("192.0.2.1")), "AA");
}

}  // namespace
