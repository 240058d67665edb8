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
                                        ProgramFile("GeoBase.dat"), ProgramFile("GeoBase6.dat")})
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
