// What the connections view adds below its pages: the per-process name cache
// on real processes, and the desktop-entry icon index on entry files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "netstat/ui/DesktopIcons.h"
#include "netstat/ProcessNameCache.h"
#include "platform/process/ProcessInfo.h"
#include "support/Process.h"
#include "support/TempDir.h"

TEST(ProcessNameCache, NamesARunningProcessAndForgetsItOnceItEnded) {
    CProcessNameCache cache;
    EXPECT_GT(CProcessInfo::StartTicks(getpid()), 0u);
    EXPECT_EQ(cache.Find(0).name, "");
    EXPECT_EQ(cache.Find(-1).name, "");

    const pid_t child = testsupport::StartProcess({"sleep", "30"});
    ASSERT_GT(child, 0);
    // The child has replaced itself with sleep once its executable link says so.
    CProcessName process;
    for (int tries = 0; tries < 100 && process.name != "sleep"; ++tries) {
        cache.NewPass();
        process = cache.Find(child);
        if (process.name != "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(process.name, "sleep");
    EXPECT_TRUE(process.path.ends_with("/sleep")) << process.path;
    EXPECT_EQ(process.parentPid, getpid());

    testsupport::StopProcess(child);
    cache.NewPass();
    EXPECT_EQ(cache.Find(child).name, "");  // gone: checked again in a new pass
}

TEST(DesktopIconIndex, FindsTheEntryThatStartsTheProgram) {
    testsupport::TempDir first, second;
    first.Write("editor.desktop",
                "[Desktop Entry]\nName=Editor\nExec=env LANG=C \"/opt/editor/bin/editor\" %F\nIcon=editor-icon\n"
                "[Desktop Action New]\nExec=/usr/bin/other\nIcon=wrong\n");
    first.Write("viewer.desktop", "[Desktop Entry]\nTryExec=viewer\nExec=viewer-wrapper %u\nIcon=/icons/viewer.png\n");
    first.Write("noicon.desktop", "[Desktop Entry]\nExec=/usr/bin/silent\n");
    second.Write("editor.desktop", "[Desktop Entry]\nExec=/opt/editor/bin/editor\nIcon=later-folder\n");
    second.Write("readme.txt", "Exec=/usr/bin/readme\nIcon=nope\n");

    CDesktopIconIndex index;
    index.Build({first.Path(), second.Path(), first.Path() + "/missing"});
    EXPECT_EQ(index.IconFor("/opt/editor/bin/editor"), "editor-icon");  // the earlier folder wins
    EXPECT_EQ(index.IconFor("/usr/local/bin/editor"), "editor-icon");   // by file name
    EXPECT_EQ(index.IconFor("/usr/bin/viewer"), "/icons/viewer.png");   // TryExec
    EXPECT_EQ(index.IconFor("/usr/bin/viewer-wrapper"), "/icons/viewer.png");
    EXPECT_EQ(index.IconFor("/usr/bin/other"), "");   // only the main group counts
    EXPECT_EQ(index.IconFor("/usr/bin/silent"), "");  // no icon given
    EXPECT_EQ(index.IconFor("/usr/bin/readme"), "");  // not a desktop entry
    EXPECT_EQ(index.IconFor(""), "");
}
