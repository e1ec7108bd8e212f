// One node of a B+-tree index, in memory.
//
// A node is stored as one 1024-byte record of an index file (see
// iindexfile.hpp). Its data part, after the record's 2-byte status:
//
//   OFFSET  SIZE                  FIELD         MEANING
//   0       4                     previousNode  previous node on the same level, -1 at the left end
//   4       4                     nextNode      next node on the same level, -1 at the right end
//   8       2                     count         number of entries
//   10      2                     kind          -1 leaf, 0 internal node
//   12      4                     writeCount    incremented every time the node is written
//   16      count * (keySize + 4) entries       int32 value, then keySize bytes of key,
//                                               in ascending key order
//
// (add 2 for offsets within the whole record). Bytes after the last entry are
// cleared when the node is written. In a leaf, value is a record number of the
// data file; in an internal node it is a child node and key is the child's
// separator: the highest key of the child's subtree when the entry was made.
// A key above every separator belongs to the last child.
//
// Capacity: (1022 - 16) / (keySize + 4) entries. A node is split in the same
// operation in which an insertion fills it, so at rest every node holds fewer
// entries than its capacity.
#pragma once

#include "lebytes.hpp"

#include <cstdint>
#include <vector>

// The node table above, by name (offsets within the node's data part).
struct IndexNodeLayout {
    static constexpr lebytes::Field<4> previousNode { 0 };
    static constexpr lebytes::Field<4> nextNode { 4 };
    static constexpr lebytes::Field<2> count { 8 };
    static constexpr lebytes::Field<2> kind { 10 };
    static constexpr lebytes::Field<4> writeCount { 12 };
    static constexpr int entries = 16;
    // Within one entry: the value, then the key.
    static constexpr lebytes::Field<4> value { 0 };
    static constexpr int key = 4;

    static constexpr std::int16_t leaf = -1;
    static constexpr std::int16_t internal = 0;
    static constexpr int dataSize = 1022;
};
static_assert(IndexNodeLayout::previousNode.offset == 0);
static_assert(lebytes::follows(IndexNodeLayout::previousNode, IndexNodeLayout::nextNode));
static_assert(lebytes::follows(IndexNodeLayout::nextNode, IndexNodeLayout::count));
static_assert(lebytes::follows(IndexNodeLayout::count, IndexNodeLayout::kind));
static_assert(lebytes::follows(IndexNodeLayout::kind, IndexNodeLayout::writeCount));
static_assert(IndexNodeLayout::entries == IndexNodeLayout::writeCount.end());
static_assert(IndexNodeLayout::value.offset == 0 && IndexNodeLayout::key == IndexNodeLayout::value.end());

class IIndexNode {
public:
    static constexpr int nodeDataSize = IndexNodeLayout::dataSize;
    static constexpr int nodeHeadSize = IndexNodeLayout::entries;

    // Results of insert and removeAt besides 0.
    static constexpr int noRoom = -1;
    static constexpr int nodeFull = -2;
    static constexpr int duplicateKey = -3;
    static constexpr int notAnEntry = -4;

    IIndexNode(int nodeSize, int keySize);

    void reset(std::int16_t kind);
    int lowerBound(const unsigned char* key, int low, int high) const;
    std::int32_t search(const unsigned char* key);
    int insert(std::int32_t value, const unsigned char* key);
    int removeAt(int index = -1);
    std::int32_t next();
    std::int32_t previous();
    std::int32_t last();
    std::int32_t valueAtCursor() const;
    void split(unsigned char* lower, unsigned char* upper) const;
    void pack(unsigned char* record);
    // -1 when the record cannot be a node of this key size (a count above the
    // capacity, an unknown kind, keys out of order); the node is then unchanged.
    int unpack(const unsigned char* record);

    const unsigned char* keyAt(int index) const
    {
        return keys.data() + static_cast<std::size_t>(index) * keySize;
    }
    bool cursorOnEntry() const { return cursor >= 0 && cursor < count; }
    bool isLeaf() const { return kind == IndexNodeLayout::leaf; }

    int capacity;
    int entrySize;
    int keySize;
    int cursor = -1;
    std::int32_t previousNode = -1;
    std::int32_t nextNode = -1;
    std::int16_t count = 0;
    std::int16_t kind = IndexNodeLayout::leaf;
    std::int32_t writeCount = 0;
    std::vector<std::int32_t> values;
    std::vector<unsigned char> keys;

private:
    void packEntries(unsigned char* record, int from, int to) const;
};
