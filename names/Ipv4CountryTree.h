#pragma once
// IPv4 prefixes with their country codes: 2^c buckets selected by the top c
// address bits, each holding a binary prefix tree. Nodes live in one pool and
// refer to each other by index, so loading allocates in large steps and a
// look-up touches a handful of 16-byte nodes.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "names/CountryCodeSlot.h"

class CIpv4CountryTree {
public:
    static constexpr int kMinBucketWidth = 1;
    static constexpr int kMaxBucketWidth = 16;

    // Empties the table and prepares 2^width buckets; false (and an empty,
    // unloaded table) for a width outside 1..16.
    bool Reset(int bucketWidth);
    // Adds one prefix (numeric address, most significant bit first). False
    // when the length is above 32: the entry is skipped.
    bool Insert(uint32_t address, int length, std::string_view code);
    // Ends a load: applies the entries shorter than the bucket width and
    // marks the table loaded.
    void Finish();
    void Clear();
    // Room for this many entries, so a large file loads without regrowing.
    void Reserve(size_t entries);

    // The code of the most specific prefix that covers the address, or an
    // empty view. Never allocates.
    std::string_view Find(uint32_t address) const;

    bool IsLoaded() const { return m_loaded; }
    int BucketWidth() const { return m_bucketWidth; }
    size_t EntryCount() const { return m_entryCount; }
    size_t NodeCount() const { return m_nodes.size() - 1; }
    size_t MemoryBytes() const;  // bytes the nodes and buckets in use take

    // Calls visit(first, last) for every bucket's and every node's address
    // range. Find gives one answer for all addresses that lie in the same
    // set of these ranges, so the starts and ends of them are every place
    // where its answer can change. Nothing for a table never loaded.
    template <typename Visit>
    void ForEachRange(Visit visit) const {
        if (!m_loaded) return;
        for (uint32_t bucket = 0; bucket < m_buckets.size(); ++bucket) {
            const uint32_t first = bucket << (32 - m_bucketWidth);
            visit(first, first | ~Mask(m_bucketWidth));
        }
        for (size_t index = 1; index < m_nodes.size(); ++index) {
            const Node& node = m_nodes[index];
            const uint32_t first = node.prefix & Mask(node.length);
            visit(first, first | ~Mask(node.length));
        }
    }

private:
    struct Node {
        uint32_t prefix = 0;
        uint32_t child[2] = {0, 0};  // pool indexes; 0 = none
        uint8_t length = 0;
        // A bucket-wide node may carry the code of a prefix shorter than the
        // bucket width; a join of two branches carries none.
        CCountryCodeSlot code;
    };
    static_assert(sizeof(Node) == 16);

    static uint32_t Mask(int length) { return length == 0 ? 0 : ~uint32_t{0} << (32 - length); }
    uint32_t NewNode(uint32_t prefix, int length);
    void InsertIntoBucket(uint32_t bucket, uint32_t address, int length, int codeLength, std::string_view code);

    int m_bucketWidth = 0;
    bool m_loaded = false;
    size_t m_entryCount = 0;
    std::vector<uint32_t> m_buckets;  // root node per bucket; 0 = empty
    std::vector<Node> m_nodes;        // index 0 is unused so that 0 means none
    // Prefixes shorter than the bucket width span many buckets. They are
    // kept here (a later entry for the same prefix replacing the earlier)
    // and spread over their buckets once at the end of the load, so a file
    // that repeats such an entry costs no more than one copy of it.
    std::map<std::pair<int, uint32_t>, std::string> m_widePrefixes;
};
