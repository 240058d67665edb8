#pragma once
// How a network namespace is named to the user (selector, Namespace column,
// reports) and found again from such a name: its /run/netns name; else the
// container its first process belongs to ("docker: web"); else that
// process's name and pid ("sleep (4242)"); else the kernel's name of it
// ("net:[4026532321]"). The program's own namespace has a text of the
// caller's (the language table's "This system").
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/netns/NetNamespaces.h"

std::string NamespaceLabel(const platform::NetNamespace& ns);
// "net:[inode]", as /proc/<pid>/ns/net links name a namespace.
std::string NamespaceInodeText(uint64_t inode);

// The namespace `text` names: a /run/netns name, a label as above, the
// inode in decimal or as "net:[inode]". Null when none does.
const platform::NetNamespace* FindNamespace(const std::vector<platform::NetNamespace>& list, std::string_view text);

// Labels by inode, as records carry them (0 and the own inode: `ownText`).
class CNamespaceLabels {
public:
    explicit CNamespaceLabels(std::string ownText = {}) : m_ownText(std::move(ownText)) {}
    void SetOwnText(std::string text) { m_ownText = std::move(text); }
    void Update(const std::vector<platform::NetNamespace>& list);
    // A namespace not in the last list (gone since) by its inode.
    std::string Of(uint32_t netns) const;

private:
    std::string m_ownText;
    std::unordered_map<uint32_t, std::string> m_labels;
};
