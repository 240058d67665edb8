/*
 * Stores IPv6 prefixes with their country codes in a trie that branches on one 4-bit nibble per
 * level, most significant first, for at most 32 levels. Nodes live in one pool, and each parent's
 * 16 child slots sit together as a block in a second array, found by block number. Index 0 means
 * none in both arrays, so node 0 is the root and block 0 is never handed out.
 */
#include "names/Ipv6CountryTrie.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFanOut = 16;

int NibbleAt(const uint8_t* address, int index) {
    const uint8_t byte = address[index / 2];
    return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

}  // namespace

void CIpv6CountryTrie::Clear() {
    m_nodes.assign(1, Node{});
    m_children.assign(kFanOut, 0);
    m_prefixCount = 0;
}

void CIpv6CountryTrie::Reserve(size_t nodes, size_t parents) {
    m_nodes.reserve(nodes);
    m_children.reserve(parents * kFanOut);
}

bool CIpv6CountryTrie::Insert(const uint8_t* prefixBytes, int length, std::string_view code) {
    if (length < 0 || length > 128) return false;
    uint8_t address[16] = {};
    const int bytes = (length + 7) / 8;
    std::memcpy(address, prefixBytes, bytes);
    // Clears the bits past the prefix length, so the last nibble's free bits start at zero.
    if (length % 8 != 0) address[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - length % 8));

    const int depth = (length + 3) / 4;
    if (depth == 0) {
        // Length 0 covers everything; the root's code is Find's starting answer.
        m_nodes[0].code.Assign(0, code);
        ++m_prefixCount;
        return true;
    }
    uint32_t parent = 0;
    for (int level = 0; level < depth - 1; ++level) parent = ChildOrNew(parent, NibbleAt(address, level));
    const int lastNibble = NibbleAt(address, depth - 1);
    // Example: length 30 gives depth 8 and 2 free bits, so four nodes at level 7 (lastNibble|0 to
    // |3) each get the code.
    const int freeBits = depth * 4 - length;
    for (int freeValue = 0; freeValue < (1 << freeBits); ++freeValue) {
        const uint32_t node = ChildOrNew(parent, lastNibble | freeValue);
        m_nodes[node].code.Assign(length, code);
        ++m_prefixCount;
    }
    return true;
}

uint32_t CIpv6CountryTrie::ChildOrNew(uint32_t node, int nibble) {
    if (m_nodes[node].children == 0) {
        // After Clear the array holds block 0, so new blocks are numbered from 1.
        m_nodes[node].children = static_cast<uint32_t>(m_children.size() / kFanOut);
        m_children.resize(m_children.size() + kFanOut, 0);
    }
    const size_t slot = size_t{m_nodes[node].children} * kFanOut + nibble;
    if (m_children[slot] == 0) {
        m_children[slot] = static_cast<uint32_t>(m_nodes.size());
        m_nodes.push_back(Node{});
    }
    return m_children[slot];
}

std::string_view CIpv6CountryTrie::Find(const uint8_t address[16]) const {
    if (m_prefixCount == 0) return {};
    uint32_t node = 0;
    std::string_view found = m_nodes[0].code.View();
    // 32 nibbles cover all 128 bits; the deepest code met along the path wins.
    for (int level = 0; level < 32; ++level) {
        const uint32_t block = m_nodes[node].children;
        if (block == 0) break;
        const uint32_t next = m_children[size_t{block} * kFanOut + NibbleAt(address, level)];
        if (next == 0) break;
        node = next;
        if (m_nodes[node].code.HasCode()) found = m_nodes[node].code.View();
    }
    return found;
}

size_t CIpv6CountryTrie::MemoryBytes() const {
    return m_nodes.size() * sizeof(Node) + m_children.size() * sizeof(uint32_t);
}
