/*
 * Exercises CCountryDatabase on small inputs written to a temporary folder: the tab-separated
 * code-to-name list, the IPv4 prefix file built by EncodeGeoBase with a chosen bucket width, and
 * the IPv6 prefix file built by EncodeGeoBase6. The fixture helpers reuse one file name per
 * family, so each load replaces the file read before it, and tests can reload the same database
 * several times. Look-ups go through GetCountryCode, where an empty string means no country, and
 * GetCountryName, where null means no name. Damaged inputs are made by editing the encoded bytes
 * in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/QuillException.h"
#include "names/CountryDatabase.h"
#include "names/tools/GeoBaseFormat.h"
#include "support/TempDir.h"

namespace {

// "10.0.0.0/8" or "2001:db8::/32" as a prefix of its family.
CIpPrefix Prefix(const std::string& text) {
    // Callers always pass a slash. The address part is parsed as text, and the length is read from
    // the digits after the slash.
    const size_t slash = text.find('/');
    const CIpAddress address = CIpAddress::FromText(text.substr(0, slash));
    const int length = std::stoi(text.substr(slash + 1));
    return {AddressValue(address), length};
}

std::string Code(const CCountryDatabase& database, const std::string& address) {
    return database.GetCountryCode(CIpAddress::FromText(address));
}

// One expected answer: the address text and the code GetCountryCode must give for it, with ""
// meaning no match.
struct LookUpCase {
    const char* address;
    const char* code;
};

class CountryDatabaseTest : public ::testing::Test {
protected:
    // Loads the IPv4 file made of these groups (in this order).
    void LoadIpv4(const std::vector<CPrefixGroup>& groups, int bucketWidth = 16) {
        LoadIpv4Bytes(EncodeGeoBase(groups, bucketWidth));
    }
    // The same file name is overwritten on every call, so a second load in one test reads only the
    // new bytes.
    void LoadIpv4Bytes(const std::string& bytes) {
        dir.Write("GeoBase.dat", bytes);
        database.LoadCountryDatabase(dir.File("GeoBase.dat"));
    }
    // Returns the loader's own result, unlike the IPv4 path, so the IPv6 tests can assert on it.
    bool LoadIpv6(const std::vector<CPrefixGroup>& groups) { return LoadIpv6Bytes(EncodeGeoBase6(groups)); }
    bool LoadIpv6Bytes(const std::string& bytes) {
        dir.Write("GeoBase6.dat", bytes);
        return database.LoadCountryDatabase6(dir.File("GeoBase6.dat"));
    }
    void ExpectCodes(const std::vector<LookUpCase>& cases) {
        // The address is streamed into the failure message, so a failing case names which probe
        // answered wrongly.
        for (const LookUpCase& c : cases) EXPECT_EQ(Code(database, c.address), c.code) << c.address;
    }

    testsupport::TempDir dir;
    CCountryDatabase database;
};

// --- Countries.dat -----------------------------------------------------------

TEST_F(CountryDatabaseTest, CodeTableReadsTabSeparatedLinesInCodeOrder) {
    dir.Write("Countries.dat",
              "US\tUnited States\n"
              "DE\tGermany\r\n"                    // CRLF line end
              "\tFR\t\tFrance\textra column\n"     // leading and repeated tabs
              "ZZ\n"                               // no name
              "\n"                                 // blank line: no entry
              "\t\t\n"                             // no code
              "DE\tDeutschland\n"                  // a later line replaces the name
              "AD\tAndorra");                      // last line without line end
    database.LoadCountryCodes(dir.File("Countries.dat"));

    // Copying the table into a vector compares both the contents and the order in which the table
    // is iterated. The expected rows are sorted by code, not in file order.
    std::vector<std::pair<std::string, std::string>> rows(database.GetCodeTable().begin(), database.GetCodeTable().end());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"AD", "Andorra"}, {"DE", "Deutschland"}, {"FR", "France"}, {"US", "United States"}, {"ZZ", ""}};
    EXPECT_EQ(rows, expected);
    ASSERT_NE(database.GetCountryName("ZZ"), nullptr);
    EXPECT_EQ(*database.GetCountryName("ZZ"), "");
    // Neither an empty code nor a lower-case one matches any entry.
    EXPECT_EQ(database.GetCountryName(""), nullptr);
    EXPECT_EQ(database.GetCountryName("us"), nullptr);  // codes are case-sensitive
}

TEST_F(CountryDatabaseTest, OverlongCodeLineIsCutNotSplit) {
    // The first line is 3 + 2000 bytes, far longer than one read.
    dir.Write("Countries.dat", "AA\t" + std::string(2000, 'x') + "\nBB\tBee\n");
    database.LoadCountryCodes(dir.File("Countries.dat"));
    ASSERT_EQ(database.GetCodeTable().size(), 2u);  // the rest of the long line is no entry of its own
    // The expected 1020 is 1023 bytes read, less the 3 bytes of "AA\t".
    EXPECT_EQ(database.GetCountryName("AA")->size(), 1023u - 3u);
}

TEST_F(CountryDatabaseTest, MissingCodeFileThrowsTheLanguageText) {
    // Strings are numbered by line from 100; only the country text is real.
    std::string language;
    // One line is written for each number from the first string number up to the country message,
    // so that message lands on its own number. Every other line is filler.
    for (uint32_t number = kFirstStringNumber; number <= IDS_COUNTRY_DB_OPEN_FAILED; ++number)
        language += number == IDS_COUNTRY_DB_OPEN_FAILED ? "IDS_X \"No country names.\"\n" : "IDS_X \"x\"\n";
    dir.Write("English.rc", language);
    ASSERT_TRUE(LoadLanguageFile(dir.File("English.rc")));
    try {
        // Countries.dat was never written here, so the load must fail and throw the loaded
        // language text.
        database.LoadCountryCodes(dir.File("Countries.dat"));
        FAIL() << "no exception";
    } catch (const CQuillException& error) {
        EXPECT_EQ(error.GetMessage(), "No country names.");
    }
}

// --- GeoBase.dat -------------------------------------------------------------

TEST_F(CountryDatabaseTest, Ipv4AnswersTheMostSpecificEnclosingPrefix) {
    LoadIpv4({{"AA", {Prefix("10.0.0.0/8")}},           // wider than a bucket: 256 buckets
              {"CC", {Prefix("10.1.2.0/24")}},
              {"BB", {Prefix("10.1.0.0/16")}},          // encloses the earlier /24
              {"DD", {Prefix("192.0.2.0/25")}},
              {"EE", {Prefix("192.0.2.128/26")}},       // joins with the /25 under a /24
              {"FF", {Prefix("198.51.100.0/24"), Prefix("198.51.100.7/32")}},
              {"GG", {Prefix("203.0.113.0/24")}},
              {"HH", {Prefix("203.0.113.0/24")}}});     // same prefix: the later code wins
    EXPECT_EQ(database.Ipv4Table().EntryCount(), 9u);
    ExpectCodes({{"10.0.0.1", "AA"}, {"10.255.255.255", "AA"}, {"10.1.2.3", "CC"}, {"10.1.3.1", "BB"},
                 {"10.2.0.0", "AA"}, {"11.0.0.0", ""}, {"9.255.255.255", ""},
                 {"192.0.2.5", "DD"}, {"192.0.2.130", "EE"},
                 {"192.0.2.200", ""},     // under the join, beside both: no neighbour's code
                 {"198.51.100.7", "FF"}, {"198.51.100.8", "FF"},
                 {"198.51.7.7", ""},      // in the bucket, outside its root
                 {"203.0.113.9", "HH"}});
}

TEST_F(CountryDatabaseTest, Ipv4WidePrefixesKeepTheMoreSpecificCodeInEitherOrder) {
    // Both orders are loaded into the same database, so each pass also checks that a reload
    // replaces the earlier table.
    for (const bool wideFirst : {true, false}) {
        CPrefixGroup wide{"AA", {Prefix("10.0.0.0/8")}}, narrower{"BB", {Prefix("10.16.0.0/12")}};
        LoadIpv4(wideFirst ? std::vector{wide, narrower} : std::vector{narrower, wide});
        ExpectCodes({{"10.16.0.1", "BB"}, {"10.31.255.255", "BB"}, {"10.32.0.0", "AA"}, {"10.15.0.0", "AA"}});
    }
}

TEST_F(CountryDatabaseTest, Ipv4DefaultRouteAndSmallBucketWidths) {
    LoadIpv4({{"ZZ", {Prefix("0.0.0.0/0")}}, {"AA", {Prefix("128.0.0.0/1")}}, {"BB", {Prefix("1.2.3.4/32")}}}, 1);
    ExpectCodes({{"1.2.3.4", "BB"}, {"1.2.3.5", "ZZ"}, {"127.255.255.255", "ZZ"}, {"200.1.1.1", "AA"}});
}

TEST_F(CountryDatabaseTest, Ipv4RejectsBadBucketWidthsAndSkipsBadLengths) {
    // Widths 1 and 16 load elsewhere in these tests, and each of these lies outside that range.
    // Each one leaves the table unloaded, and the earlier load is gone too.
    for (const int width : {0, 17, -1, 64}) {
        LoadIpv4({{"AA", {Prefix("10.0.0.0/8")}}}, width);
        EXPECT_FALSE(database.Ipv4Table().IsLoaded()) << width;
        EXPECT_EQ(Code(database, "10.0.0.1"), "") << width;
    }
    // A length of 33 cannot fit a 32-bit address, so that entry is skipped. The count of 1 shows
    // the valid /8 after it is still read.
    LoadIpv4({{"AA", {{0x0A000000, 33}, Prefix("10.0.0.0/8")}}});
    EXPECT_EQ(database.Ipv4Table().EntryCount(), 1u);
    EXPECT_EQ(Code(database, "10.0.0.1"), "AA");
}

TEST_F(CountryDatabaseTest, Ipv4DamagedFilesKeepWhatWasRead) {
    const std::string whole = EncodeGeoBase({{"AA", {Prefix("10.0.0.0/8")}}, {"BB", {Prefix("11.0.0.0/8")}}});
    // Cut inside the second group's only entry: the first group stays.
    LoadIpv4Bytes(whole.substr(0, whole.size() - 2));
    EXPECT_TRUE(database.Ipv4Table().IsLoaded());
    ExpectCodes({{"10.0.0.1", "AA"}, {"11.0.0.1", ""}});

    // A count far beyond the data and a negative count.
    std::string huge = EncodeGeoBase({{"AA", {Prefix("10.0.0.0/8")}}});
    huge[4] = huge[5] = huge[6] = '\xff';
    huge[7] = '\x7f';
    // The loader must stop at the end of the data rather than trust the count, and the one real
    // prefix still answers.
    LoadIpv4Bytes(huge);
    EXPECT_EQ(Code(database, "10.0.0.1"), "AA");
    std::string negative = EncodeGeoBase({{"AA", {}}, {"BB", {Prefix("11.0.0.0/8")}}});
    negative[4] = negative[5] = negative[6] = negative[7] = '\xff';
    // AA's group has no prefixes, so after its count the next bytes belong to BB. The damaged
    // count must not swallow BB, and BB still answers.
    LoadIpv4Bytes(negative);
    EXPECT_EQ(Code(database, "11.0.0.1"), "BB");

    for (const std::string& bytes : {std::string(), std::string("\x01", 1)}) {
        // Neither input is long enough for a header, yet the table still counts as loaded, with
        // the default width.
        LoadIpv4Bytes(bytes);  // no header: the default width, no entries
        EXPECT_TRUE(database.Ipv4Table().IsLoaded());
        EXPECT_EQ(database.Ipv4Table().BucketWidth(), 16);
    }
    // A missing file leaves the table unloaded even though a file was loaded just before.
    database.LoadCountryDatabase(dir.File("missing.dat"));
    EXPECT_FALSE(database.Ipv4Table().IsLoaded());
}

// --- GeoBase6.dat ------------------------------------------------------------

TEST_F(CountryDatabaseTest, Ipv6AnswersTheMostSpecificEnclosingPrefix) {
    ASSERT_TRUE(LoadIpv6({{"AA", {Prefix("2001:db8::/32")}},
                          {"BB", {Prefix("2001:db8:1::/48")}},
                          {"DD", {Prefix("2001:db8:8000::/36")}},
                          {"CC", {Prefix("2001:db8:8000::/33")}},   // 8 paths, one shared with the /36
                          {"EE", {Prefix("2001:db8:2:3::/64")}}}));
    // The /33 counts as the 8 entries its comment names, so 1 + 1 + 1 + 8 + 1 gives 12.
    EXPECT_EQ(database.Ipv6Table().PrefixCount(), 12u);
    ExpectCodes({{"2001:db8:1::1", "BB"}, {"2001:db8:1:ffff::", "BB"},
                 {"2001:db8:2::1", "AA"},      // stops on a path node of the /64: the /32 answers
                 {"2001:db8:2:3::9", "EE"},
                 {"2001:db8:8000::1", "DD"}, {"2001:db8:9000::1", "CC"}, {"2001:db8:ffff::1", "CC"},
                 {"2001:db8:7fff::1", "AA"}, {"2001:db9::1", ""}, {"::1", ""}});
}

TEST_F(CountryDatabaseTest, Ipv6ZeroLengthPrefixAnswersEverythingElse) {
    ASSERT_TRUE(LoadIpv6({{"ZZ", {Prefix("::/0")}}, {"AA", {Prefix("2001:db8::/32")}}}));
    ExpectCodes({{"2001:db8::1", "AA"}, {"fe80::1", "ZZ"}, {"::", "ZZ"}});
}

TEST_F(CountryDatabaseTest, Ipv6SkipsBadLengthsAndKeepsWhatWasRead) {
    std::string bytes = EncodeGeoBase6({{"AA", {{0, 128}, Prefix("2001:db8::/32")}}});
    // Setting the length byte of the first entry to 200 makes that entry invalid.
    bytes[7] = static_cast<char>(200);  // first entry: length 200, its 25 bytes skipped over
    // Nine zero bytes pad the 16 address bytes out to 25, so the valid /32 starts where the reader
    // looks after skipping.
    bytes.insert(8 + 16, std::string(25 - 16, '\0'));
    ASSERT_TRUE(LoadIpv6Bytes(bytes));
    EXPECT_EQ(database.Ipv6Table().PrefixCount(), 1u);
    EXPECT_EQ(Code(database, "2001:db8::1"), "AA");

    const std::string whole = EncodeGeoBase6({{"AA", {Prefix("2001:db8::/32")}}, {"BB", {Prefix("2001:db9::/32")}}});
    // Cutting the final byte damages only BB's entry, and the load still reports success with AA
    // kept.
    ASSERT_TRUE(LoadIpv6Bytes(whole.substr(0, whole.size() - 1)));
    ExpectCodes({{"2001:db8::1", "AA"}, {"2001:db9::1", ""}});

    // A failed load returns false and also empties the table loaded before, so the /32 no longer
    // answers.
    EXPECT_FALSE(database.LoadCountryDatabase6(dir.File("missing.dat")));
    EXPECT_EQ(database.Ipv6Table().PrefixCount(), 0u);
    EXPECT_EQ(Code(database, "2001:db8::1"), "");
}

// --- Both families ---------------------------------------------------------------

TEST_F(CountryDatabaseTest, SixToFourAddressesFallBackToTheEmbeddedIpv4Address) {
    LoadIpv4({{"AA", {Prefix("192.0.2.0/24")}}});
    ExpectCodes({{"2002:c000:201::c000:201", "AA"},  // no IPv6 table at all
                 {"2002:c000:201::1", "AA"},         // the site address, not the interface id
                 {"2002:c633:6401::c000:201", ""}}); // 198.51.100.1 is unknown
    ASSERT_TRUE(LoadIpv6({{"BB", {Prefix("2002:c000:200::/40")}}, {"CC", {Prefix("2001:db8::/32")}}}));
    ExpectCodes({{"2002:c000:201::c000:201", "BB"}, {"2002:c000:301::1", ""}, {"2001:db8::c000:201", "CC"}});
}

TEST_F(CountryDatabaseTest, NamesByAddressAndEmptyDatabase) {
    // With nothing loaded, both families answer "" and the name look-up gives null.
    EXPECT_EQ(Code(database, "10.0.0.1"), "");
    EXPECT_EQ(Code(database, "2001:db8::1"), "");
    EXPECT_EQ(database.GetCountryName(CIpAddress::FromText("10.0.0.1")), nullptr);

    dir.Write("Countries.dat", "AA\tAlpha\n");
    database.LoadCountryCodes(dir.File("Countries.dat"));
    LoadIpv4({{"AA", {Prefix("10.0.0.0/8")}}, {"BB", {Prefix("11.0.0.0/8")}}});
    ASSERT_NE(database.GetCountryName(CIpAddress::FromText("10.0.0.1")), nullptr);
    EXPECT_EQ(*database.GetCountryName(CIpAddress::FromText("10.0.0.1")), "Alpha");
    // BB has a code but no line in Countries.dat, so there is no name to return.
    EXPECT_EQ(database.GetCountryName(CIpAddress::FromText("11.0.0.1")), nullptr);  // code without a name
    EXPECT_EQ(database.GetCountryName(CIpAddress::FromText("12.0.0.1")), nullptr);
}

}  // namespace
