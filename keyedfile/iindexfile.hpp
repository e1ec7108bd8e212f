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
// answer -1 instead of following them.
#pragma once

#include "iindexnode.hpp"
#include "irecordfile.hpp"

#include <cstdint>

class IIndexFile : public IRecordFile {
public:
    static constexpr int maxDepth = 32;
    static constexpr int descriptorSize = 16;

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
    int reloadDescriptor();
    void writeDescriptorField(int offset, std::int32_t value);
    void bumpCounter(int offset, std::int32_t& kept);
    void bumpSplitCounter();
    void bumpRemovalCounter();
    bool structureUnchanged();
    bool removalsUnchanged();
    std::int32_t descend(const unsigned char* key, std::int32_t start);
    void descendLast(std::int32_t start);
    int readNode(std::int32_t number);
    int writeNode(std::int32_t number);
    bool nodeLoaded() const { return currentRecord != -1; }
    std::int32_t step(bool forward, int steps);
    int split();
    int removeFromLevels();
    std::int64_t nodesInFile() const { return recordsInFile(); }

    int keySize;
    int fullCompare;
    int descriptorOffset = 6;
    std::int32_t rootNode = 0;
    std::int32_t firstLeaf = 0;
    std::int32_t splitCount = 0;
    std::int32_t removalCount = 0;
    std::int32_t path[maxDepth] = {};
    int pathDepth = -1;
    bool created = false;
    // Set when the last descent met something that cannot be in a sound file.
    bool damaged = false;
    IIndexNode node;
};
