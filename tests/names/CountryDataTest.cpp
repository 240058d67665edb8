// The shipped country files, built from the IP location ranges, checked
// against those ranges: conversion and look-up must agree with the source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "names/tools/CountryCheck.h"

namespace {

constexpr size_t kSample = 10000;
constexpr uint64_t kSeed = 20261213;

std::string ProgramFile(const char* name) {
    const char* folder = std::getenv("LARKSPUR_PROGRAM_DIR");
    return std::string(folder ? folder : ".") + "/" + name;
}

class CountryDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& path : {std::string(LARKSPUR_GEO_CSV4), std::string(LARKSPUR_GEO_CSV6),
                                        std::string(LARKSPUR_GEO_MMDB4), std::string(LARKSPUR_GEO_MMDB6),
                                        ProgramFile("GeoBase.dat"), ProgramFile("GeoBase6.dat"),
                                        ProgramFile("GeoBase.idx")})
            if (!std::filesystem::exists(path))
                GTEST_SKIP() << path << " is missing: the IP location data is installed by scripts/setup.sh";
        std::string error;
        ASSERT_TRUE(ipv4.Read(LARKSPUR_GEO_CSV4, error)) << error;
        ASSERT_TRUE(ipv6.Read(LARKSPUR_GEO_CSV6, error)) << error;
        database.LoadCountryDatabase(ProgramFile("GeoBase.dat"));
        ASSERT_TRUE(database.LoadCountryDatabase6(ProgramFile("GeoBase6.dat")));
    }

    CIpRangeTable ipv4{32}, ipv6{128};
    CCountryDatabase database;
};

TEST_F(CountryDataTest, RandomAddressesAnswerAsTheSourceRanges) {
    const CCountryCheckResult result = CCountryCheck(database, ipv4, ipv6).CheckRandom(kSample, kSeed);
    EXPECT_EQ(result.checked, kSample);
    EXPECT_EQ(result.mismatches, 0u);
    for (const std::string& example : result.examples) ADD_FAILURE() << example;
}

// The source has overlapping lines; where they overlap, the resolved table
// must give what a scan over every line gives.
TEST_F(CountryDataTest, OverlappingSourceLinesResolveAsAScanOfEveryLine) {
    std::mt19937_64 random(kSeed);
    for (const CIpRangeTable* table : {&ipv4, &ipv6}) {
        const auto& lines = table->Lines();
        size_t checked = 0;
        for (size_t i = 1; i < lines.size() && checked < 100; ++i) {
            const CIpRange& line = lines[i];
            const bool overlaps = line.first <= lines[i - 1].last && line.last >= lines[i - 1].first;
            if (!overlaps) continue;
            const Uint128 address = line.first + (Uint128{random()} % (line.last - line.first + 1));
            EXPECT_EQ(table->Find(address), table->FindByScan(address));
            ++checked;
        }
        EXPECT_GT(checked, 0u);
    }
}

// Where source lines overlap, the publisher's database of the same release
// decides; at every point of every line the built files must agree with it.
TEST_F(CountryDataTest, EveryLinePointAnswersAsThePublishersDatabase) {
    CPublisherDatabase publisher4, publisher6;
    std::string error;
    ASSERT_TRUE(publisher4.Open(LARKSPUR_GEO_MMDB4, error)) << error;
    ASSERT_TRUE(publisher6.Open(LARKSPUR_GEO_MMDB6, error)) << error;
    const CCountryCheckResult result = CCountryCheck(database, ipv4, ipv6).CheckAgainstPublisher(publisher4, publisher6);
    EXPECT_GE(result.checked, 4 * (ipv4.Lines().size() + ipv6.Lines().size()) - 2);
    EXPECT_EQ(result.mismatches, 0u);
    for (const std::string& example : result.examples) ADD_FAILURE() << example;
}

// The range file the program maps must answer exactly as the trees built
// from the shipped prefix files: at both ends of every source line and just
// outside them, at every place where the mapped answer changes, and at
// random addresses of both families.
TEST_F(CountryDataTest, MappedRangeFileAnswersAsTheTrees) {
    CCountryDatabase mapped;
    std::string reason;
    ASSERT_TRUE(mapped.MapCountryRanges(ProgramFile("GeoBase.idx"), ProgramFile("GeoBase.dat"),
                                        ProgramFile("GeoBase6.dat"), reason))
        << reason;
    size_t checked = 0, mismatches = 0;
    const auto compare = [&](Uint128 value, int bits) {
        const CIpAddress address = AddressFromValue(value, bits);
        ++checked;
        const std::string expected = database.GetCountryCode(address), answered = mapped.GetCountryCode(address);
        if (expected != answered && ++mismatches <= 10)
            ADD_FAILURE() << address.ToText() << ": trees \"" << expected << "\", mapped \"" << answered << "\"";
    };
    for (const CIpRangeTable* table : {&ipv4, &ipv6}) {
        const Uint128 space = table->Bits() == 128 ? ~Uint128{0} : (Uint128{1} << 32) - 1;
        for (const CIpRange& line : table->Lines())
            for (const Uint128 value : {line.first - 1, line.first, line.last, line.last + 1})
                compare(value & space, table->Bits());
    }
    for (const CIpv4CountryStep& step : Ipv4CountrySteps(database.Ipv4Table())) {
        compare(step.first, 32);
        compare(Uint128{step.first - 1}, 32);
    }
    for (const CIpv6CountryStep& step : Ipv6CountrySteps(database.Ipv6Table())) {
        const Uint128 first = AddressValue(CIpAddress::FromIpv6(step.first.data()));
        compare(first, 128);
        compare(first - 1, 128);
    }
    std::mt19937_64 random(kSeed);
    for (size_t i = 0; i < 20 * kSample; ++i) {
        compare(random() & 0xFFFFFFFF, 32);
        compare(Uint128{random()} << 64 | random(), 128);
        for (const CIpRangeTable* table : {&ipv4, &ipv6}) {  // inside a random source line
            const CIpRange& line = table->Lines()[random() % table->Lines().size()];
            const Uint128 span = line.last - line.first;
            const Uint128 draw = Uint128{random()} << 64 | random();
            compare(span == ~Uint128{0} ? draw : line.first + draw % (span + 1), table->Bits());
        }
        // 6to4 addresses, answered from the IPv4 ranges where IPv6 has none.
        compare(Uint128{0x2002} << 112 | Uint128{random() & 0xFFFFFFFF} << 80, 128);
    }
    EXPECT_EQ(mismatches, 0u) << "of " << checked;
    EXPECT_GT(checked, 2 * (ipv4.Lines().size() + ipv6.Lines().size()));
}

TEST(CountryNamesTest, ShippedNamesUseCommonNames) {
    const std::string path = ProgramFile("Countries.dat");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing: iso-codes is not installed";
    CCountryDatabase database;
    database.LoadCountryCodes(path);
    EXPECT_GE(database.GetCodeTable().size(), 240u);
    ASSERT_NE(database.GetCountryName("BO"), nullptr);
    EXPECT_EQ(*database.GetCountryName("BO"), "Bolivia");
    EXPECT_EQ(*database.GetCountryName("DE"), "Germany");
}

}  // namespace
