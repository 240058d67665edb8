#include "names/Ipv4CountryTree.h"

#include <algorithm>
#include <bit>

namespace {

// Bit p of an address: p = 0 is the most significant bit.
int BitAt(uint32_t address, int position) { return static_cast<int>(address >> (31 - position)) & 1; }

int CommonLength(uint32_t a, uint32_t b) { return std::countl_zero(a ^ b); }

}  // namespace

bool CIpv4CountryTree::Reset(int bucketWidth) {
    Clear();
    if (bucketWidth < kMinBucketWidth || bucketWidth > kMaxBucketWidth) return false;
    m_bucketWidth = bucketWidth;
    m_buckets.assign(size_t{1} << bucketWidth, 0);
    return true;
}

void CIpv4CountryTree::Clear() {
    m_bucketWidth = 0;
    m_loaded = false;
    m_entryCount = 0;
    m_buckets.clear();
    m_nodes.assign(1, Node{});
    m_widePrefixes.clear();
}

void CIpv4CountryTree::Reserve(size_t entries) { m_nodes.reserve(1 + 2 * entries); }

bool CIpv4CountryTree::Insert(uint32_t address, int length, std::string_view code) {
    if (m_buckets.empty() || length < 0 || length > 32) return false;
    address &= Mask(length);
    ++m_entryCount;
    if (length >= m_bucketWidth) {
        InsertIntoBucket(address >> (32 - m_bucketWidth), address, length, length, code);
    } else {
        m_widePrefixes[{length, address}] = std::string(code);
    }
    return true;
}

void CIpv4CountryTree::Finish() {
    if (m_buckets.empty()) return;
    if (!m_widePrefixes.empty()) {
        // Each bucket takes the code of the longest wide prefix over it:
        // shorter prefixes are laid down first and longer ones over them, in
        // a plain array, and each covered bucket then gets one node.
        std::vector<CCountryCodeSlot> wide(m_buckets.size());
        std::vector<bool> covered(m_buckets.size());
        for (const auto& [prefix, code] : m_widePrefixes) {
            const auto [length, address] = prefix;
            const uint32_t first = address >> (32 - m_bucketWidth);
            const uint32_t count = uint32_t{1} << (m_bucketWidth - length);
            for (uint32_t bucket = first; bucket < first + count; ++bucket) {
                wide[bucket] = CCountryCodeSlot{};
                wide[bucket].Assign(length, code);
                covered[bucket] = true;
            }
        }
        for (uint32_t bucket = 0; bucket < m_buckets.size(); ++bucket) {
            if (covered[bucket])
                InsertIntoBucket(bucket, bucket << (32 - m_bucketWidth), m_bucketWidth, wide[bucket].codeLength,
                                 wide[bucket].View());
        }
        m_widePrefixes.clear();
    }
    m_loaded = true;
}

uint32_t CIpv4CountryTree::NewNode(uint32_t prefix, int length) {
    Node node;
    node.prefix = prefix;
    node.length = static_cast<uint8_t>(length);
    m_nodes.push_back(node);
    return static_cast<uint32_t>(m_nodes.size() - 1);
}

// Every node of a bucket has a length of at least the bucket width, and a
// child is always longer than its parent, so the walk is at most 33 - c
// steps long. Indexes are used throughout because NewNode may move the pool.
void CIpv4CountryTree::InsertIntoBucket(uint32_t bucket, uint32_t address, int length, int codeLength,
                                        std::string_view code) {
    if (m_buckets[bucket] == 0) {
        const uint32_t root = NewNode(address, length);
        m_buckets[bucket] = root;
        m_nodes[root].code.Assign(codeLength, code);
        return;
    }
    uint32_t current = m_buckets[bucket];
    for (;;) {
        const Node node = m_nodes[current];
        const int common = std::min({CommonLength(address, node.prefix), int{node.length}, length});
        if (common == length && length < node.length) {
            // The new prefix encloses this node: the node moves one level down.
            const uint32_t moved = NewNode(0, 0);
            m_nodes[moved] = node;
            Node enclosing;
            enclosing.prefix = address;
            enclosing.length = static_cast<uint8_t>(length);
            enclosing.child[BitAt(node.prefix, length)] = moved;
            m_nodes[current] = enclosing;
            m_nodes[current].code.Assign(codeLength, code);
            return;
        }
        if (common < node.length) {
            // The two prefixes part below this node's length: the node becomes
            // a join of both. A join covers more than either side, so it
            // carries no code of its own.
            const uint32_t moved = NewNode(0, 0);
            m_nodes[moved] = node;
            const uint32_t added = NewNode(address, length);
            Node join;
            join.prefix = node.prefix & Mask(common);
            join.length = static_cast<uint8_t>(common);
            const int side = BitAt(node.prefix, common);
            join.child[side] = moved;
            join.child[1 - side] = added;
            m_nodes[current] = join;
            m_nodes[added].code.Assign(codeLength, code);
            return;
        }
        if (length == node.length) {
            m_nodes[current].code.Assign(codeLength, code);
            return;
        }
        const int side = BitAt(address, node.length);
        const uint32_t child = node.child[side];
        if (child == 0) {
            const uint32_t added = NewNode(address, length);
            m_nodes[current].child[side] = added;
            m_nodes[added].code.Assign(codeLength, code);
            return;
        }
        current = child;
    }
}

std::string_view CIpv4CountryTree::Find(uint32_t address) const {
    if (!m_loaded) return {};
    uint32_t current = m_buckets[address >> (32 - m_bucketWidth)];
    std::string_view found;
    while (current != 0) {
        const Node& node = m_nodes[current];
        // node.length >= bucket width >= 1, so the shift is below 32.
        if (((address ^ node.prefix) >> (32 - node.length)) != 0) break;
        if (node.code.HasCode()) found = node.code.View();
        if (node.length == 32) break;
        current = node.child[BitAt(address, node.length)];
    }
    return found;
}

size_t CIpv4CountryTree::MemoryBytes() const {
    return m_buckets.size() * sizeof(uint32_t) + m_nodes.size() * sizeof(Node);
}
