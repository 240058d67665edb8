// Version strings from the package database: a small fixture database, and
// the machine's own one compared with dpkg-query.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process/ModuleVersion.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

void MakeFixture(const testsupport::TempDir& root) {
    std::filesystem::create_directories(root.File("var/lib/dpkg/info"));
    std::filesystem::create_directories(root.File("usr/share/doc/netcat-demo"));
    root.Write("var/lib/dpkg/status",
               "Package: netcat-demo\n"
               "Status: install ok installed\n"
               "Maintainer: Jane Doe <jane@example.org>\n"
               "Architecture: amd64\n"
               "Version: 1.2-3\n"
               "Description: TCP/IP swiss army knife\n"
               " A longer description that is not the synopsis.\n"
               "\n"
               "Package: removed-demo\n"
               "Status: deinstall ok config-files\n"
               "Version: 9\n"
               "Description: gone\n");
    root.Write("var/lib/dpkg/info/netcat-demo:amd64.list", "/.\n/bin\n/bin/nc.demo\n/usr/lib/libdemo.so.1\n");
    root.Write("var/lib/dpkg/info/removed-demo.list", "/usr/bin/removed\n");
    root.Write("usr/share/doc/netcat-demo/copyright",
               "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
               "\nFiles: *\nCopyright: 2001-2024 Jane Doe\nLicense: GPL-2\n");
}

TEST(ModuleVersion, StringsComeFromTheOwningPackage) {
    testsupport::TempDir root;
    MakeFixture(root);
    CPackageDatabase database(root.Path());
    CModuleVersion version(database);
    // Listed as /bin/nc.demo, asked for under the merged /usr layout.
    ASSERT_TRUE(version.Load("/usr/bin/nc.demo"));
    EXPECT_EQ(version.String("ProductName"), "netcat-demo");
    EXPECT_EQ(version.String("ProductVersion"), "1.2-3");
    EXPECT_EQ(version.String("FileVersion"), "1.2-3");
    EXPECT_EQ(version.String("CompanyName"), "Jane Doe");
    EXPECT_EQ(version.String("FileDescription"), "TCP/IP swiss army knife");
    EXPECT_EQ(version.String("LegalCopyright"), "2001-2024 Jane Doe");
    EXPECT_EQ(version.String("Comments"), "");
    // Listed under /usr/lib but asked for under /lib: the merged layout is matched in both
    // directions.
    EXPECT_TRUE(version.Load("/lib/libdemo.so.1"));
}

TEST(ModuleVersion, UnownedFilesAndRemovedPackagesHaveNoVersion) {
    testsupport::TempDir root;
    MakeFixture(root);
    CPackageDatabase database(root.Path());
    CModuleVersion version(database);
    // The package still has a .list file, but its status is deinstall, so it owns nothing.
    EXPECT_FALSE(version.Load("/usr/bin/removed"));
    EXPECT_FALSE(version.Load("/opt/tool/bin/tool"));
    // After a failed Load, every string is empty.
    EXPECT_EQ(version.String("ProductName"), "");
    // A root without a database loads nothing.
    CPackageDatabase empty(root.File("nowhere"));
    EXPECT_FALSE(CModuleVersion(empty).Load("/bin/nc.demo"));
}

// Uses the machine's own database. It skips when dpkg-query fails, and it expects /usr/bin/sleep
// to belong to coreutils.
TEST(ModuleVersion, MatchesDpkgOnThisMachine) {
    auto owner = testsupport::RunCommand({"dpkg-query", "-W", "-f=${Version}", "coreutils"});
    if (owner.exitCode != 0) GTEST_SKIP() << "no dpkg database here";
    CModuleVersion version;
    ASSERT_TRUE(version.Load("/usr/bin/sleep"));
    EXPECT_EQ(version.String("ProductName"), "coreutils");
    EXPECT_EQ(version.String("ProductVersion"), owner.output);
}

}  // namespace
