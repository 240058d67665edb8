// Names of network namespaces as the user sees them, and finding one again
// from such a name.
#include <gtest/gtest.h>

#include "netstat/NamespaceLabel.h"

namespace {

using platform::NetNamespace;

// Six namespaces, one for each label source: the first is flagged as this system's own, then one
// with a name, one with a container cgroup, one with only a process, one with nothing but its
// inode, and a last one named with another namespace's inode as text.
const std::vector<NetNamespace> kList = {
    {4026531840, true, "", 1, "systemd", "0::/init.scope\n"},
    {4026532001, false, "blue", 300, "sleep", "0::/user.slice\n"},
    {4026532002, false, "", 400, "nginx", "0::/system.slice/docker-3f2a1b9c4d5e6f708192a3b4c5d6e7f8.scope\n"},
    {4026532003, false, "", 500, "python3", "0::/user.slice/user-1000.slice/session-2.scope\n"},
    {4026532004, false, "", -1, "", ""},
    // Named like another namespace's inode: the name wins.
    {4026532005, false, "4026532001", -1, "", ""},
};

// The expectations set the precedence: a name beats a container scope, which beats "process
// (pid)", which beats the "net:[inode]" fallback.
TEST(NamespaceLabel, NameThenContainerThenProcessThenInode) {
    EXPECT_EQ(NamespaceLabel(kList[1]), "blue");
    EXPECT_EQ(NamespaceLabel(kList[2]), "docker: 3f2a1b9c4d5e");
    EXPECT_EQ(NamespaceLabel(kList[3]), "python3 (500)");
    EXPECT_EQ(NamespaceLabel(kList[4]), "net:[4026532004]");
}

TEST(NamespaceLabel, FindsByNameLabelAndInode) {
    const struct {
        const char* text;
        int index;  // into kList, -1 for none
    } cases[] = {
        {"blue", 1},          {"docker: 3f2a1b9c4d5e", 2}, {"python3 (500)", 3}, {"4026532003", 3},
        {"net:[4026532004]", 4}, {"4026532001", 5},       {"green", -1},         {"", -1},
        {"403", -1},
    };
    for (const auto& c : cases) {
        // FindNamespace returns a pointer into kList, so subtracting data() gives the index. "403"
        // is only the start of some inodes and matches none. "4026532001" finds the namespace
        // named that, not the one with that inode.
        const NetNamespace* found = FindNamespace(kList, c.text);
        EXPECT_EQ(found ? int(found - kList.data()) : -1, c.index) << c.text;
    }
}

TEST(NamespaceLabel, LabelsByInodeNameTheOwnOneAndTheGoneOnes) {
    // Inode 0 gets the label passed to the constructor, and an inode missing from the last Update
    // still gets the "net:[inode]" form.
    CNamespaceLabels labels("This system");
    labels.Update(kList);
    EXPECT_EQ(labels.Of(0), "This system");
    EXPECT_EQ(labels.Of(4026532001u), "blue");
    EXPECT_EQ(labels.Of(4026539999u), "net:[4026539999]");
}

}  // namespace
