#pragma once
// Which container a process belongs to, read from the text of its
// /proc/<pid>/cgroup: the runtime's name and the container's name or short
// id. Docker, podman, containerd (Kubernetes pods among them), LXC and
// systemd-nspawn place their containers under cgroup paths of their own; a
// process of a plain system service or session is in no container.
#include <string>
#include <string_view>

struct CContainerLabel {
    std::string runtime;  // "docker", "podman", "containerd", "lxc", "nspawn"; empty: no container
    std::string name;     // container name, or the first 12 characters of its id
};

CContainerLabel ContainerLabelFromCgroup(std::string_view cgroupText);
