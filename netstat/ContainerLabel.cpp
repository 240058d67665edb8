/*
 * Finds a process's container from its cgroup text. CgroupPath picks the path of the unified
 * hierarchy, or else of the last line it can parse. Parts splits that path at slashes.
 * ContainerLabelFromCgroup then tests each piece, from root to leaf, against the runtimes' naming
 * patterns and returns the first match; with no match it returns an empty label.
 */
#include "netstat/ContainerLabel.h"

#include <vector>

namespace {

// The path of the unified hierarchy ("0::/path"), else the last line's path.
std::string_view CgroupPath(std::string_view text) {
    std::string_view last;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The path starts after the second colon, and lines with fewer than two are skipped. For
        // "0::/system.slice/docker-ab.scope" the colons sit at 1 and 2, giving
        // "/system.slice/docker-ab.scope".
        const size_t colon = line.find(':', line.find(':') + 1);
        if (colon == std::string_view::npos) continue;
        last = line.substr(colon + 1);
        if (line.substr(0, 3) == "0::") return last;
    }
    return last;
}

std::vector<std::string_view> Parts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        // A slash at position 0 would give an empty part, so it is skipped; leading and doubled
        // slashes add nothing, and "/a//b" yields "a" and "b".
        if (slash != 0) parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "docker-<id>.scope" with prefix "docker-": the id, else empty.
std::string_view Between(std::string_view part, std::string_view prefix, std::string_view suffix) {
    // The size check comes before the suffix substring is taken; an empty middle, as in
    // "docker-.scope", returns empty, which callers read as no match.
    if (!StartsWith(part, prefix) || part.size() < prefix.size() + suffix.size() ||
        part.substr(part.size() - suffix.size()) != suffix)
        return {};
    return part.substr(prefix.size(), part.size() - prefix.size() - suffix.size());
}

// Ids shorter than 12 characters are kept whole.
std::string ShortId(std::string_view id) { return std::string(id.substr(0, 12)); }

}  // namespace

CContainerLabel ContainerLabelFromCgroup(std::string_view cgroupText) {
    const std::vector<std::string_view> parts = Parts(CgroupPath(cgroupText));
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const std::string_view next = i + 1 < parts.size() ? parts[i + 1] : std::string_view();
        if (auto id = Between(part, "docker-", ".scope"); !id.empty()) return {"docker", ShortId(id)};
        // Here the id is the part after a plain "docker" part, as in "/docker/<id>".
        if (part == "docker" && !next.empty()) return {"docker", ShortId(next)};
        // Such a part would also fit the "libpod-" pattern below, giving an id that starts with
        // "conmon-", so it is passed over and later parts are still tested.
        if (StartsWith(part, "libpod-conmon-")) continue;
        if (auto id = Between(part, "libpod-", ".scope"); !id.empty()) return {"podman", ShortId(id)};
        if (auto id = Between(part, "cri-containerd-", ".scope"); !id.empty()) return {"containerd", ShortId(id)};
        // 12 is the length of "lxc.payload.", so the rest of the part is the container name.
        if (StartsWith(part, "lxc.payload.")) return {"lxc", std::string(part.substr(12))};
        if (part == "lxc" && !next.empty()) return {"lxc", std::string(next)};
        if (auto name = Between(part, "systemd-nspawn@", ".service"); !name.empty()) return {"nspawn", std::string(name)};
        if (auto name = Between(part, "machine-", ".scope"); !name.empty()) return {"nspawn", std::string(name)};
    }
    return {};
}
