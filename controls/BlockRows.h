#pragma once
// An ordered list of rows for list models of tens of thousands of rows.
// Rows are kept in blocks of a few hundred, so inserting or removing a row
// anywhere moves only its block's neighbours, and a row found through a
// pointer (a key map) gives its index without walking the list.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

template <typename Row>
class CBlockRows {
    struct Block;

public:
    // A row with where it lives; the pointer stays valid until it is removed.
    struct Node {
        Row value;
        Block* block = nullptr;
        // Where the row last was in its block; rows shift as others come and
        // go, so IndexOf looks here first and then ever further either side.
        mutable int offsetHint = 0;
    };

    int Count() const { return m_count; }

    Node* NodeAt(int index) const {
        if (index < 0 || index >= m_count) return nullptr;
        auto [block, offset] = Locate(index);
        return m_blocks[block]->rows[offset].get();
    }
    Row* At(int index) const {
        Node* node = NodeAt(index);
        return node ? &node->value : nullptr;
    }

    // Inserts before `index` (Count(): at the end).
    Node* Insert(int index, Row value) {
        auto node = std::make_unique<Node>();
        node->value = std::move(value);
        Node* inserted = node.get();
        if (m_blocks.empty()) m_blocks.push_back(std::make_unique<Block>());
        auto [blockIndex, offset] = Locate(std::clamp(index, 0, m_count));
        Block& block = *m_blocks[blockIndex];
        node->block = &block;
        node->offsetHint = offset;
        block.rows.insert(block.rows.begin() + offset, std::move(node));
        ++m_count;
        m_startsDirty = true;
        SplitIfLong(blockIndex);
        return inserted;
    }

    void Remove(int index) {
        if (index < 0 || index >= m_count) return;
        auto [blockIndex, offset] = Locate(index);
        Block& block = *m_blocks[blockIndex];
        block.rows.erase(block.rows.begin() + offset);
        if (block.rows.empty()) m_blocks.erase(m_blocks.begin() + blockIndex);
        --m_count;
        m_startsDirty = true;
    }

    void Clear() {
        m_blocks.clear();
        m_count = 0;
        m_startsDirty = false;
    }

    int IndexOf(const Node* node) const {
        UpdateStarts();
        const auto& rows = node->block->rows;
        const int count = int(rows.size());
        const int hint = std::clamp(node->offsetHint, 0, count - 1);
        for (int distance = 0; hint - distance >= 0 || hint + distance < count; ++distance) {
            for (const int offset : {hint - distance, hint + distance}) {
                if (offset >= 0 && offset < count && rows[offset].get() == node) {
                    node->offsetHint = offset;
                    return node->block->start + offset;
                }
            }
        }
        return -1;
    }

    // Takes every node out in list order (the list is empty after).
    std::vector<std::unique_ptr<Node>> TakeAll() {
        std::vector<std::unique_ptr<Node>> nodes;
        nodes.reserve(m_count);
        for (auto& block : m_blocks)
            for (auto& node : block->rows) nodes.push_back(std::move(node));
        Clear();
        return nodes;
    }

    // Refills the list from nodes in list order (after TakeAll).
    void Rebuild(std::vector<std::unique_ptr<Node>> nodes) {
        m_blocks.clear();
        m_count = int(nodes.size());
        for (size_t first = 0; first < nodes.size(); first += kBlockRows) {
            auto block = std::make_unique<Block>();
            const size_t last = std::min(nodes.size(), first + kBlockRows);
            for (size_t i = first; i < last; ++i) {
                nodes[i]->block = block.get();
                nodes[i]->offsetHint = int(i - first);
                block->rows.push_back(std::move(nodes[i]));
            }
            m_blocks.push_back(std::move(block));
        }
        m_startsDirty = true;
    }

    // Calls `visit(index, row)` for every row in list order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        int index = 0;
        for (const auto& block : m_blocks)
            for (const auto& node : block->rows) visit(index++, std::as_const(node->value));
    }
    template <typename Visit>
    void ForEach(Visit&& visit) {
        int index = 0;
        for (auto& block : m_blocks)
            for (auto& node : block->rows) visit(index++, node->value);
    }

private:
    // Blocks are split when they reach twice this many rows.
    static constexpr size_t kBlockRows = 256;

    struct Block {
        std::vector<std::unique_ptr<Node>> rows;
        int start = 0;  // index of its first row (valid unless m_startsDirty)
    };

    void UpdateStarts() const {
        if (!m_startsDirty) return;
        int start = 0;
        for (const auto& block : m_blocks) {
            block->start = start;
            start += int(block->rows.size());
        }
        m_startsDirty = false;
    }

    // The position in m_blocks of the block holding the row index, and the
    // row's offset in it; `index` may be Count() (the end of the last block).
    std::pair<size_t, int> Locate(int index) const {
        UpdateStarts();
        auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), index,
                                   [](int value, const std::unique_ptr<Block>& block) { return value < block->start; });
        const size_t blockIndex = size_t(it - m_blocks.begin()) - 1;
        return {blockIndex, index - m_blocks[blockIndex]->start};
    }

    void SplitIfLong(size_t blockIndex) {
        Block& block = *m_blocks[blockIndex];
        if (block.rows.size() < 2 * kBlockRows) return;
        auto tail = std::make_unique<Block>();
        tail->rows.assign(std::make_move_iterator(block.rows.begin() + kBlockRows),
                          std::make_move_iterator(block.rows.end()));
        block.rows.resize(kBlockRows);
        for (size_t i = 0; i < tail->rows.size(); ++i) {
            tail->rows[i]->block = tail.get();
            tail->rows[i]->offsetHint = int(i);
        }
        m_blocks.insert(m_blocks.begin() + blockIndex + 1, std::move(tail));
        m_startsDirty = true;
    }

    std::vector<std::unique_ptr<Block>> m_blocks;
    int m_count = 0;
    mutable bool m_startsDirty = false;
};
