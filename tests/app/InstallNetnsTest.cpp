// The install layout and the Debian package: cmake --install into a DESTDIR,
// the desktop entry and AppStream data validated, the installed program run
// from a read-only install (a report without a display, the window on Xvfb),
// and the files the .deb holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "../platform/LoopbackSockets.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunCommand;

// The parent of the program folder; with the variable unset, "bin" has an empty parent, so the
// result is an empty string.
std::string BuildFolder()
{
    const char* program = std::getenv("LARKSPUR_PROGRAM_DIR");
    return fs::path(program ? program : "bin").parent_path().string();
}

class InstallNetnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETNS();
        // DESTDIR with prefix /usr places every installed file under root's usr folder, which
        // Installed builds paths into.
        const auto install = RunCommand({"env", "DESTDIR=" + root.Path(), "cmake", "--install", BuildFolder(),
                                         "--prefix", "/usr"});
        ASSERT_EQ(install.exitCode, 0) << install.output;
    }
    void TearDown() override
    {
        // readOnly is set right after the bind mount, so the mount is undone even when the remount
        // failed.
        if (readOnly)
            umount(root.File("usr").c_str());
    }

    std::string Installed(const std::string& path) const { return root.File("usr/" + path); }

    // The environment of a user whose configuration folder is the test's.
    std::vector<std::string> AsUser(std::vector<std::string> command) const
    {
        // Removing LARKSPUR_DATA_DIR makes the program choose its folder from HOME and
        // XDG_CONFIG_HOME, which the read-only test checks under config/larkspur.
        std::vector<std::string> argv = {"env", "-u", "LARKSPUR_DATA_DIR", "HOME=" + home.Path(),
                                         "XDG_CONFIG_HOME=" + home.File("config")};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }

    void MakeInstallReadOnly()
    {
        const std::string usr = root.File("usr");
        // The read-only flag is applied by remounting a bind mount, so usr is first bound onto
        // itself.
        ASSERT_EQ(mount(usr.c_str(), usr.c_str(), nullptr, MS_BIND | MS_REC, nullptr), 0) << std::strerror(errno);
        readOnly = true;
        ASSERT_EQ(mount(nullptr, usr.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
        // Creating a file must fail with EROFS, which shows the remount took effect before the
        // program runs.
        const int probe = open(Installed("share/larkspur/probe").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_LT(probe, 0);
        EXPECT_EQ(errno, EROFS);
    }

    testsupport::TempDir root;
    testsupport::TempDir home;
    bool readOnly = false;
};

TEST_F(InstallNetnsTest, LayoutAndDesktopDataAreValid)
{
    for (const char* path : {"bin/larkspur", "share/larkspur/Language/English.rc", "share/larkspur/Language/German.rc",
                             "share/larkspur/help/index.html", "share/larkspur/help/de/index.html", "share/larkspur/beep.wav",
                             "share/larkspur/Countries.dat", "share/larkspur/GeoBase.dat", "share/larkspur/GeoBase6.dat",
                             "share/applications/org.example.Larkspur.desktop",
                             "share/metainfo/org.example.Larkspur.metainfo.xml",
                             "share/icons/hicolor/scalable/apps/org.example.Larkspur.svg",
                             "share/icons/hicolor/48x48/apps/org.example.Larkspur.png",
                             "share/icons/hicolor/256x256/apps/org.example.Larkspur.png"})
        EXPECT_TRUE(fs::exists(Installed(path))) << path;
    // Library names are gathered from any depth under lib, so the check does not depend on the
    // subfolder they land in.
    std::set<std::string> libraries;
    for (const auto& entry : fs::recursive_directory_iterator(Installed("lib")))
        libraries.insert(entry.path().filename().string());
    EXPECT_EQ(libraries.count("libcountry.so.1"), 1u);
    EXPECT_EQ(libraries.count("libnicswitch.so.1"), 1u);

    const auto desktop = RunCommand({"desktop-file-validate", Installed("share/applications/org.example.Larkspur.desktop")});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output;
    // An empty output means no warnings either, not only no errors.
    EXPECT_EQ(desktop.output, "");
    const auto appstream =
        RunCommand({"appstreamcli", "validate", "--no-net", Installed("share/metainfo/org.example.Larkspur.metainfo.xml")});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.output;
}

TEST_F(InstallNetnsTest, InstalledProgramRunsFromAReadOnlyInstallAndWritesToTheUsersFolder)
{
    MakeInstallReadOnly();
    // The pair stays open through the report, giving two ESTABLISHED rows owned by this process.
    auto pair = testsupport::MakeTcpPair(false);

    // Its language texts and data come from share/larkspur; no display is needed.
    const auto report = RunCommand(AsUser({"env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", Installed("bin/larkspur"),
                                           "report", "netstat", "--format", "json"}));
    ASSERT_EQ(report.exitCode, 0) << report.output;
    int established = 0;
    for (const auto& row : nlohmann::json::parse(report.output))
        established += row["state"] == "ESTABLISHED" && row["pid"] == getpid();
    EXPECT_EQ(established, 2) << report.output;

    // The window on Xvfb: it pictures every tool, saves its settings and ends.
    const std::string shots = home.File("shots");
    // -a makes xvfb-run pick a free display number.
    const auto window = RunCommand(AsUser({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "env",
                                           "QT_QPA_PLATFORM=xcb", "LARKSPUR_SCREENSHOT_DIR=" + shots,
                                           Installed("bin/larkspur")}));
    ASSERT_EQ(window.exitCode, 0) << window.output;
    ASSERT_TRUE(fs::exists(shots + "/0-NetStat.png")) << window.output;
    // Over 10000 bytes rules out a blank or tiny picture.
    EXPECT_GT(fs::file_size(shots + "/0-NetStat.png"), 10000u);
    const std::string kept = BuildFolder() + "/screenshots";
    fs::create_directories(kept);
    // Copied into the build folder so the picture outlives the test's temporary home.
    fs::copy_file(shots + "/0-NetStat.png", kept + "/installed-0-NetStat.png", fs::copy_options::overwrite_existing);
    EXPECT_TRUE(fs::exists(home.File("config/larkspur/Larkspur.xml")));
}

TEST_F(InstallNetnsTest, DebianPackageHoldsTheInstallAndItsDependencies)
{
    const std::string out = home.File("package");
    const auto cpack = RunCommand({"cpack", "-G", "DEB", "--config", BuildFolder() + "/CPackConfig.cmake", "-B", out});
    ASSERT_EQ(cpack.exitCode, 0) << cpack.output;
    std::string deb;
    // If several .deb files are found, the last one the iteration reaches is used.
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb")
            deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << cpack.output;

    const auto contents = RunCommand({"dpkg-deb", "-c", deb});
    ASSERT_EQ(contents.exitCode, 0) << contents.output;
    // Library names are matched without a folder, so any place in the package counts.
    for (const char* path : {"./usr/bin/larkspur", "libcountry.so.1", "libnicswitch.so.1", "./usr/share/larkspur/Language/English.rc",
                             "./usr/share/larkspur/GeoBase.dat", "./usr/share/applications/org.example.Larkspur.desktop",
                             "./usr/share/metainfo/org.example.Larkspur.metainfo.xml",
                             "./usr/share/icons/hicolor/48x48/apps/org.example.Larkspur.png"})
        EXPECT_NE(contents.output.find(path), std::string::npos) << path << "\n" << contents.output;
    // No test files may be packed.
    EXPECT_EQ(contents.output.find("/tests/"), std::string::npos);

    const auto depends = RunCommand({"dpkg-deb", "-f", deb, "Depends"});
    // Each name is searched in the Depends field as plain text.
    for (const char* package : {"libqt6widgets6", "libtinyxml2", "libcanberra0", "qt6-qpa-plugins"})
        EXPECT_NE(depends.output.find(package), std::string::npos) << package << ": " << depends.output;
}

}  // namespace
