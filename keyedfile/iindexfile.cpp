// The index file's own part of an index: construction, the descriptor and
// its counters, and reading and writing nodes.
#include "iindexfile.hpp"

#include "lebytes.hpp"

#include <algorithm>
#include <cstring>

namespace {

using Descriptor = IndexDescriptorLayout;

} // namespace

// low_ and high_ each hold one key; scratch_ holds one node-sized record (1024 bytes).
IIndexFile::IIndexFile(const char* indexFileName, int size, int compareAll, int mode, int handle)
    : IRecordFile(indexFileName, IIndexNode::nodeDataSize, mode, handle)
    , keySize(size)
    , fullCompare(compareAll)
    , node(IIndexNode::nodeDataSize, size)
    , low_(static_cast<std::size_t>(size))
    , high_(static_cast<std::size_t>(size))
    , scratch_(static_cast<std::size_t>(recordSize))
{
}

IIndexFile::IIndexFile(const char* indexFileName, int size, int compareAll)
    : IIndexFile(indexFileName, size, compareAll, openLater, -1)
{
    // The first index's descriptor sits at the current header use, and that use grows by 16 so
    // later header data does not overlap it.
    descriptorOffset = headerUse;
    headerUse += descriptorSize;
    open();
    first();
}

IIndexFile::IIndexFile(
    const char* indexFileName, int size, int compareAll, int firstHandle, int indexNumber, bool firstCreated)
    : IIndexFile(indexFileName, size, compareAll, borrowHandle, firstHandle)
{
    // For example, index 1 lies at 6 + 16 * 1 = 22, so the header use ends at 38.
    descriptorOffset = Descriptor::offsetOf(indexNumber);
    headerUse = descriptorOffset + descriptorSize;
    // A file the first index merely opened already holds this descriptor and root, so only a new
    // file gets them written.
    if (firstCreated) {
        initHeader();
    }
    first();
}

IIndexFile::~IIndexFile() = default;

int IIndexFile::recordToFields(const unsigned char* data)
{
    return node.unpack(data);
}

void IIndexFile::fieldsToRecord(unsigned char* data)
{
    node.pack(data);
}

void IIndexFile::initHeader()
{
    created = true;
    splitCount = 0;
    removalCount = 0;
    node.reset(IndexNodeLayout::leaf);
    // If the append fails, the descriptor is left unwritten and rootNode and firstLeaf keep their
    // earlier values.
    if (appendRecord() != 0) {
        return;
    }
    // A new index is one empty leaf that is both root and leftmost leaf.
    rootNode = currentRecord;
    firstLeaf = currentRecord;
    unsigned char descriptor[descriptorSize];
    lebytes::put(descriptor, Descriptor::rootNode, rootNode);
    lebytes::put(descriptor, Descriptor::firstLeaf, firstLeaf);
    lebytes::put(descriptor, Descriptor::splitCount, 0);
    lebytes::put(descriptor, Descriptor::removalCount, 0);
    // The whole 16-byte descriptor is written in one positioned write.
    writeAt(handle, descriptorOffset, descriptor, sizeof descriptor);
}

void IIndexFile::adoptHandle(int borrowed)
{
    if (borrowed != handle) {
        // Drops the map of the old handle before switching, so reads never see a stale mapping.
        forget(handle);
        handle = borrowed;
        ownsHandle = false;
    }
    // The remembered descent path belongs to the old handle's tree, so it is discarded and the
    // cursor is set again.
    pathDepth = -1;
    first();
}

int IIndexFile::reloadDescriptor()
{
    unsigned char descriptor[descriptorSize];
    // On a short read the -1 leaves every cached field as it was.
    if (readAt(handle, descriptorOffset, descriptor, sizeof descriptor) != descriptorSize) {
        return -1;
    }
    rootNode = lebytes::get(descriptor, Descriptor::rootNode);
    firstLeaf = lebytes::get(descriptor, Descriptor::firstLeaf);
    splitCount = lebytes::get(descriptor, Descriptor::splitCount);
    removalCount = lebytes::get(descriptor, Descriptor::removalCount);
    return 0;
}

void IIndexFile::writeDescriptorField(lebytes::Field<4> field, std::int32_t value)
{
    unsigned char word[field.size];
    lebytes::put32(word, value);
    writeAt(handle, descriptorOffset + field.offset, word, sizeof word);
}

void IIndexFile::bumpCounter(lebytes::Field<4> field, std::int32_t& kept)
{
    unsigned char word[field.size];
    // The counter is read again from the file so that another process's increments are not lost.
    // For example, a file value of 7 against a cached 5 becomes 8. If that read fails, the cached
    // value is incremented instead.
    if (readAt(handle, descriptorOffset + field.offset, word, sizeof word) == sizeof word) {
        kept = lebytes::get32(word);
    }
    kept = lebytes::increment(kept);
    writeDescriptorField(field, kept);
}

void IIndexFile::bumpSplitCounter()
{
    bumpCounter(Descriptor::splitCount, splitCount);
}

void IIndexFile::bumpRemovalCounter()
{
    bumpCounter(Descriptor::removalCount, removalCount);
}

bool IIndexFile::structureUnchanged()
{
    unsigned char descriptor[descriptorSize];
    if (readAt(handle, descriptorOffset, descriptor, sizeof descriptor) != descriptorSize) {
        // A descriptor that cannot be read counts as unchanged.
        return true;
    }
    return lebytes::get(descriptor, Descriptor::splitCount) == splitCount
        && lebytes::get(descriptor, Descriptor::removalCount) == removalCount;
}

bool IIndexFile::removalsUnchanged()
{
    unsigned char word[Descriptor::removalCount.size];
    if (readAt(handle, descriptorOffset + Descriptor::removalCount.offset, word, sizeof word)
        != sizeof word) {
        return true;
    }
    // Only removals are compared here; splits since the last look do not count.
    return lebytes::get32(word) == removalCount;
}

int IIndexFile::readNode(std::int32_t number)
{
    // readLiveRecord refuses numbers outside the file, freed nodes and
    // records that fail the node's own checks.
    if (readLiveRecord(number) != 0) {
        // Marks the failure as damage, so that damageFound tells it apart from a missing key.
        damaged = true;
        return -1;
    }
    return 0;
}

int IIndexFile::writeNode(std::int32_t number)
{
    // rewriteRecord writes the current record, so the number must be set first.
    currentRecord = number;
    return rewriteRecord();
}

int IIndexFile::compareAtCursor(const unsigned char* key) const
{
    // With no node loaded or the cursor off an entry, the result is 0.
    if (!nodeLoaded() || !node.cursorOnEntry()) {
        return 0;
    }
    // Without full compare the trailing record number is skipped. A 12-byte key compares 8 bytes.
    // A key shorter than 4 bytes compares none and yields 0.
    int length = fullCompare != 0 ? keySize : std::max(0, keySize - trailingNumberSize);
    return std::memcmp(key, node.keyAt(node.cursor), static_cast<std::size_t>(length));
}
