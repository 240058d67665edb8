// Container labels from fixture /proc/<pid>/cgroup texts.
#include <gtest/gtest.h>

#include "netstat/ContainerLabel.h"

namespace {

TEST(ContainerLabel, RuntimesAreKnownByTheirCgroupPaths) {
    const std::string id = "3f2a1b9c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8";
    // In every supported case the label name is the first twelve characters of the 64-character
    // container id. The lxc, nspawn and machine forms use the name from the path instead.
    const struct {
        std::string text, runtime, name;
    } cases[] = {
        {"0::/system.slice/docker-" + id + ".scope\n", "docker", "3f2a1b9c4d5e"},
        {"0::/docker/" + id + "\n", "docker", "3f2a1b9c4d5e"},
        {"0::/user.slice/user-1000.slice/user@1000.service/user.slice/libpod-" + id + ".scope/container\n", "podman",
         "3f2a1b9c4d5e"},
        {"0::/machine.slice/libpod-conmon-" + id + ".scope\n", "", ""},  // the runtime's monitor, not the container
        {"0::/kubepods.slice/kubepods-besteffort.slice/kubepods-besteffort-pod1a2b.slice/cri-containerd-" + id +
             ".scope\n",
         "containerd", "3f2a1b9c4d5e"},
        {"0::/lxc.payload.web1/system.slice/nginx.service\n", "lxc", "web1"},
        {"12:pids:/lxc/db2\n11:memory:/lxc/db2\n", "lxc", "db2"},
        {"0::/machine.slice/systemd-nspawn@build.service/payload/system.slice/sshd.service\n", "nspawn", "build"},
        {"0::/machine.slice/machine-test\\x2dbox.scope/payload\n", "nspawn", "test\\x2dbox"},
        {"0::/system.slice/nginx.service\n", "", ""},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", "", ""},
        {"", "", ""},
    };
    // The cgroup text is streamed into each failure, so a failing case shows its input. The
    // runtime's monitor, plain services and sessions, and empty text all give an empty runtime and
    // an empty name. An escaped machine name such as `\x2d` is kept exactly as written.
    for (const auto& c : cases) {
        const CContainerLabel label = ContainerLabelFromCgroup(c.text);
        EXPECT_EQ(label.runtime, c.runtime) << c.text;
        EXPECT_EQ(label.name, c.name) << c.text;
    }
}

}  // namespace
