#pragma once
// IPv6 prefixes with their country codes: a trie of fan-out 16 that consumes
// one 4-bit nibble of the address per level, most significant first. A node's
// 16 child slots are allocated with its first child; nodes and slot blocks
// live in two pools and refer to each other by index.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "names/CountryCodeSlot.h"

class CIpv6CountryTrie {
public:
    CIpv6CountryTrie() { Clear(); }

    void Clear();
    // Room for this many nodes and nodes with children, so that a large file
    // loads without regrowing (and leaving the old pools' pages behind).
    void Reserve(size_t nodes, size_t parents);
    // Adds a prefix given by its leading ceil(length / 8) bytes in network
    // order. A length that is not a multiple of 4 leaves free bits in the last
    // nibble: the prefix is then added once for every value of those bits.
    // False for a length above 128: the entry is skipped.
    bool Insert(const uint8_t* prefixBytes, int length, std::string_view code);

    // The code of the most specific prefix on the address's path, or an empty
    // view. Never allocates.
    std::string_view Find(const uint8_t address[16]) const;

    // Paths inserted (a prefix with free bits counts once per path).
    size_t PrefixCount() const { return m_prefixCount; }
    size_t NodeCount() const { return m_nodes.size(); }
    size_t MemoryBytes() const;  // bytes the nodes and slot blocks in use take

    // Calls visit(prefix, length) for every node: the 16 address bytes of
    // its path (the bytes beyond it zero) and the path's length in bits.
    // Find gives one answer for all addresses under the same set of nodes,
    // so these prefixes' starts and ends are every place where its answer
    // can change. Nothing while no prefix was inserted.
    template <typename Visit>
    void ForEachPrefix(Visit visit) const {
        if (m_prefixCount == 0) return;
        struct Step {
            uint32_t node;
            int depth;
            std::array<uint8_t, 16> path;
        };
        std::vector<Step> pending{{0, 0, {}}};
        while (!pending.empty()) {
            const Step step = pending.back();
            pending.pop_back();
            visit(step.path, step.depth * 4);
            const uint32_t block = m_nodes[step.node].children;
            if (block == 0 || step.depth == 32) continue;
            for (int nibble = 0; nibble < 16; ++nibble) {
                const uint32_t child = m_children[size_t{block} * 16 + nibble];
                if (child == 0) continue;
                Step next = step;
                next.node = child;
                next.depth = step.depth + 1;
                next.path[step.depth / 2] |= static_cast<uint8_t>(step.depth % 2 == 0 ? nibble << 4 : nibble);
                pending.push_back(next);
            }
        }
    }

private:
    struct Node {
        uint32_t children = 0;  // index of the node's block of 16 slots; 0 = none
        CCountryCodeSlot code;  // empty on nodes that only lie on a path
    };
    static_assert(sizeof(Node) == 8);

    uint32_t ChildOrNew(uint32_t node, int nibble);

    std::vector<Node> m_nodes;          // index 0 is the root
    std::vector<uint32_t> m_children;   // blocks of 16 node indexes (0 = none); block 0 unused
    size_t m_prefixCount = 0;
};
