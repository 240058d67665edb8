/*
 * Turns a network namespace into the text shown for it, finds a namespace again from any such
 * text, and keeps labels by inode so a row can still be labelled after its namespace leaves the
 * list.
 */
#include "netstat/NamespaceLabel.h"

#include "netstat/ContainerLabel.h"

std::string NamespaceInodeText(uint64_t inode) { return "net:[" + std::to_string(inode) + "]"; }

std::string NamespaceLabel(const platform::NetNamespace& ns) {
    if (!ns.name.empty()) return ns.name;
    const CContainerLabel container = ContainerLabelFromCgroup(ns.cgroup);
    if (!container.runtime.empty()) return container.runtime + ": " + container.name;
    if (ns.firstPid > 0) return ns.processName + " (" + std::to_string(ns.firstPid) + ")";
    return NamespaceInodeText(ns.inode);
}

const platform::NetNamespace* FindNamespace(const std::vector<platform::NetNamespace>& list, std::string_view text) {
    if (text.empty()) return nullptr;
    // Names first: a namespace may be named like another one's inode.
    for (const platform::NetNamespace& ns : list)
        if (ns.name == text) return &ns;
    // Then any other text shown for a namespace: its label, its decimal inode or "net:[inode]".
    // The first namespace in list order that matches wins.
    for (const platform::NetNamespace& ns : list)
        if (NamespaceLabel(ns) == text || std::to_string(ns.inode) == text || NamespaceInodeText(ns.inode) == text)
            return &ns;
    return nullptr;
}

void CNamespaceLabels::Update(const std::vector<platform::NetNamespace>& list) {
    m_labels.clear();
    // The map is rebuilt from scratch, so namespaces missing from this list lose their labels. The
    // own namespace is left out because Of answers netns 0 with the own text.
    for (const platform::NetNamespace& ns : list)
        if (!ns.own) m_labels[static_cast<uint32_t>(ns.inode)] = NamespaceLabel(ns);
}

std::string CNamespaceLabels::Of(uint32_t netns) const {
    if (netns == 0) return m_ownText;
    const auto found = m_labels.find(netns);
    return found != m_labels.end() ? found->second : NamespaceInodeText(netns);
}
