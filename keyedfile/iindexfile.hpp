// One B+-tree index kept in an index file.
//
// The index file is a record file (irecordfile.hpp) whose records are
// 1024-byte nodes (iindexnode.hpp): node n lies at 1024 + 1024 * n. Every
// index of one keyed file lives in the same index file, with one descriptor
// per index in the header and one free chain shared by all their nodes.
//
// Descriptor of index i, 16 bytes at header offset 6 + 16 * i (index 0 at 6,
// index 1 at 22, ...):
//
//   OFFSET  SIZE  FIELD         MEANING
//   0       4     rootNode      node number of the root
//   4       4     firstLeaf     node number of the leftmost leaf
//   8       4     splitCount    incremented once by every split operation
//   12      4     removalCount  incremented each time a node becomes empty
//
//   header   node 0         node 1         node 2
//   +------+--------------+--------------+--------------+
//   | desc | root of A    | root of B    | leaf of A    | ...
//   +------+--------------+--------------+--------------+
//   0      1024           2048           3072
//
// Keys are byte strings of a fixed size compared as unsigned bytes. Every
// index is unique. Another process may change the same file: the two
// counters and the writeCount of each node tell this object when its cursor
// or a failed search must be found again.
//
// Numbers read from the file are checked before use: a node number outside the
// file, a node that is not live, a node that fails its own checks, a leaf
// chain that loops or a descent deeper than 32 levels make the operation
// answer -1 instead of following them, and damageFound() tells it from a
// missing key. So does a node whose keys lie outside the range that the
// separators above it give it (see the proof in indexchange.cpp): such a key
// cannot be found by a descent.
#pragma once

#include "iindexnode.hpp"
#include "irecordfile.hpp"

#include <cstdint>
#include <vector>

// The descriptor table above, by name (offsets within one descriptor).
struct IndexDescriptorLayout {
    static constexpr lebytes::Field<4> rootNode { 0 };
    static constexpr lebytes::Field<4> firstLeaf { 4 };
    static constexpr lebytes::Field<4> splitCount { 8 };
    static constexpr lebytes::Field<4> removalCount { 12 };
    static constexpr int size = 16;
    // Header offset of the descriptor of index i.
    static constexpr int offsetOf(int index) { return RecordFileHeader::subclassArea + size * index; }
};
static_assert(IndexDescriptorLayout::rootNode.offset == 0);
static_assert(lebytes::follows(IndexDescriptorLayout::rootNode, IndexDescriptorLayout::firstLeaf));
static_assert(lebytes::follows(IndexDescriptorLayout::firstLeaf, IndexDescriptorLayout::splitCount));
static_assert(lebytes::follows(IndexDescriptorLayout::splitCount, IndexDescriptorLayout::removalCount));
static_assert(IndexDescriptorLayout::size == IndexDescriptorLayout::removalCount.end());
static_assert(IndexDescriptorLayout::offsetOf(0) == 6 && IndexDescriptorLayout::offsetOf(1) == 22);
// Room for the 30 indexes a keyed file may have.
static_assert(IndexDescriptorLayout::offsetOf(30) <= RecordFileHeader::size);

class IIndexFile : public IRecordFile {
public:
    static constexpr int maxDepth = 32;
    static constexpr int descriptorSize = IndexDescriptorLayout::size;
    // Bound on the repetitions of a search, or of a keyed file's positioning,
    // while another process keeps changing the tree; in single use each runs
    // once.
    static constexpr int maxSearchAttempts = 64;
    // Keys that end in a record number (full-compare flag 0) are matched by
    // find without their last four bytes.
    static constexpr int trailingNumberSize = 4;

    // The first index of a file opens (or creates) it.
    IIndexFile(const char* indexFileName, int keySize, int fullCompare);
    // A further index borrows the first index's handle; when the first index
    // created the file, this one writes its own descriptor and root.
    IIndexFile(const char* indexFileName, int keySize, int fullCompare, int firstHandle, int indexNumber,
        bool firstCreated);
    ~IIndexFile() override;

    std::int32_t find(const unsigned char* key);
    void first();
    void last();
    std::int32_t next(int steps = 1);
    std::int32_t previous(int steps = 1);
    std::int32_t currentValue();
    int insert(std::int32_t value, const unsigned char* key);
    int deleteCurrent();
    std::int32_t revalidateCursor();
    int compareAtCursor(const unsigned char* key) const;

    // Takes over another index's open handle (reopening a keyed file).
    void adoptHandle(int borrowed);

    // True when the last operation met something a sound file cannot hold
    // (its -1 then means a damaged file, not a missing key or the end). With
    // transferFailed() (a read or write the system refused) it tells a -1 of
    // find, next, previous, insert or deleteCurrent from a missing key.
    bool damageFound() const { return damaged; }
    bool wasCreated() const { return created; }
    int keyLength() const { return keySize; }
    std::int32_t root() const { return rootNode; }
    std::int32_t leftmostLeaf() const { return firstLeaf; }
    std::int32_t splits() const { return splitCount; }
    std::int32_t removals() const { return removalCount; }
    const IIndexNode& currentNode() const { return node; }

protected:
    int recordToFields(const unsigned char* data) override;
    void fieldsToRecord(unsigned char* data) override;
    void initHeader() override;

private:
    // What both constructors share: the node file opened later (openLater)
    // or on the first index's handle (borrowHandle).
    IIndexFile(const char* indexFileName, int keySize, int fullCompare, int mode, int handle);
    // Forgets what an earlier operation noticed (damage, refused transfers).
    void startOperation();
    int reloadDescriptor();
    void writeDescriptorField(lebytes::Field<4> field, std::int32_t value);
    void bumpCounter(lebytes::Field<4> field, std::int32_t& kept);
    void bumpSplitCounter();
    void bumpRemovalCounter();
    bool structureUnchanged();
    bool removalsUnchanged();
    int enterNode(std::int32_t number);
    std::int32_t descend(const unsigned char* key, std::int32_t start);
    void descendLast(std::int32_t start);
    int readNode(std::int32_t number);
    int writeNode(std::int32_t number);
    bool nodeLoaded() const { return currentRecord != -1; }
    bool withinBounds() const;
    void narrowBounds();
    bool neighboursAgree(const unsigned char* key);
    int edgeKeyOfLeaf(std::int32_t number, bool last, unsigned char* key);
    std::int32_t step(bool forward, int steps);
    int split(const unsigned char* key);
    int removeFromLevels();

    int keySize;
    int fullCompare;
    int descriptorOffset = IndexDescriptorLayout::offsetOf(0);
    std::int32_t rootNode = 0;
    std::int32_t firstLeaf = 0;
    std::int32_t splitCount = 0;
    std::int32_t removalCount = 0;
    std::int32_t path[maxDepth] = {};
    int pathDepth = -1;
    bool created = false;
    // Set when the last operation met something that cannot be in a sound file.
    bool damaged = false;
    IIndexNode node;
    // The range of keys the node a descent has reached may hold, from the
    // separators of the entries that led to it: above low_ and up to high_,
    // each only once known.
    std::vector<unsigned char> low_;
    std::vector<unsigned char> high_;
    bool hasLow_ = false;
    bool hasHigh_ = false;
    std::vector<unsigned char> scratch_;
};
