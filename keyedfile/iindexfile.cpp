#include "iindexfile.hpp"

#include "lebytes.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bound on the repetitions of a search whose tree another process keeps
// changing; in single use every search runs once.
constexpr int maxSearchAttempts = 64;

// A copy of the key at the cursor, kept while the node in memory changes.
struct KeyCopy {
    explicit KeyCopy(const unsigned char* key, int size)
        : bytes(key, key + size)
    {
    }
    const unsigned char* data() const { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

} // namespace

IIndexFile::IIndexFile(const char* indexFileName, int size, int compareAll)
    : IRecordFile(indexFileName, IIndexNode::nodeDataSize, openLater)
    , keySize(size)
    , fullCompare(compareAll)
    , node(IIndexNode::nodeDataSize, size)
{
    descriptorOffset = headerUse;
    headerUse += descriptorSize;
    open();
    first();
}

IIndexFile::IIndexFile(
    const char* indexFileName, int size, int compareAll, int firstHandle, int indexNumber, bool firstCreated)
    : IRecordFile(indexFileName, IIndexNode::nodeDataSize, borrowHandle, firstHandle)
    , keySize(size)
    , fullCompare(compareAll)
    , node(IIndexNode::nodeDataSize, size)
{
    descriptorOffset = 6 + descriptorSize * indexNumber;
    headerUse = descriptorOffset + descriptorSize;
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
    node.reset(-1);
    if (appendRecord() != 0) {
        return;
    }
    rootNode = currentRecord;
    firstLeaf = currentRecord;
    unsigned char descriptor[descriptorSize];
    lebytes::put32(descriptor, rootNode);
    lebytes::put32(descriptor + 4, firstLeaf);
    lebytes::put32(descriptor + 8, 0);
    lebytes::put32(descriptor + 12, 0);
    writeAt(handle, descriptorOffset, descriptor, sizeof descriptor);
}

void IIndexFile::adoptHandle(int borrowed)
{
    if (borrowed != handle) {
        handle = borrowed;
        ownsHandle = false;
    }
    pathDepth = -1;
    first();
}

int IIndexFile::reloadDescriptor()
{
    unsigned char descriptor[descriptorSize];
    if (readAt(handle, descriptorOffset, descriptor, sizeof descriptor) != descriptorSize) {
        return -1;
    }
    rootNode = lebytes::get32(descriptor);
    firstLeaf = lebytes::get32(descriptor + 4);
    splitCount = lebytes::get32(descriptor + 8);
    removalCount = lebytes::get32(descriptor + 12);
    return 0;
}

void IIndexFile::writeDescriptorField(int offset, std::int32_t value)
{
    unsigned char word[4];
    lebytes::put32(word, value);
    writeAt(handle, descriptorOffset + offset, word, sizeof word);
}

void IIndexFile::bumpCounter(int offset, std::int32_t& kept)
{
    unsigned char word[4];
    if (readAt(handle, descriptorOffset + offset, word, sizeof word) == 4) {
        kept = lebytes::get32(word);
    }
    kept = lebytes::increment(kept);
    writeDescriptorField(offset, kept);
}

void IIndexFile::bumpSplitCounter()
{
    bumpCounter(8, splitCount);
}

void IIndexFile::bumpRemovalCounter()
{
    bumpCounter(12, removalCount);
}

bool IIndexFile::structureUnchanged()
{
    unsigned char counters[8];
    if (readAt(handle, descriptorOffset + 8, counters, sizeof counters) != 8) {
        return true;
    }
    return lebytes::get32(counters) == splitCount && lebytes::get32(counters + 4) == removalCount;
}

bool IIndexFile::removalsUnchanged()
{
    unsigned char word[4];
    if (readAt(handle, descriptorOffset + 12, word, sizeof word) != 4) {
        return true;
    }
    return lebytes::get32(word) == removalCount;
}

int IIndexFile::readNode(std::int32_t number)
{
    // readLiveRecord refuses numbers outside the file, freed nodes and
    // records that fail the node's own checks.
    if (readLiveRecord(number) != 0) {
        damaged = true;
        return -1;
    }
    return 0;
}

int IIndexFile::writeNode(std::int32_t number)
{
    currentRecord = number;
    return rewriteRecord();
}

int IIndexFile::compareAtCursor(const unsigned char* key) const
{
    if (!nodeLoaded() || !node.cursorOnEntry()) {
        return 0;
    }
    int length = fullCompare != 0 ? keySize : std::max(0, keySize - 4);
    return std::memcmp(key, node.keyAt(node.cursor), static_cast<std::size_t>(length));
}

std::int32_t IIndexFile::descend(const unsigned char* key, std::int32_t start)
{
    std::int32_t number = start;
    std::int32_t found = -1;
    for (;;) {
        if (pathDepth + 1 >= maxDepth) {
            damaged = true;
            currentRecord = -1;
            return -1;
        }
        path[++pathDepth] = number;
        if (readNode(number) != 0) {
            return -1;
        }
        found = node.search(key);
        if (found == -1 || node.isLeaf()) {
            break;
        }
        number = found;
    }
    if (!node.isLeaf()) {
        // Only a damaged tree holds an empty internal node.
        damaged = true;
        currentRecord = -1;
        return -1;
    }
    if (compareAtCursor(key) != 0) {
        return -1;
    }
    return found;
}

std::int32_t IIndexFile::find(const unsigned char* key)
{
    for (int attempt = 0; attempt < maxSearchAttempts; ++attempt) {
        pathDepth = -1;
        damaged = false;
        if (reloadDescriptor() != 0) {
            damaged = true;
            currentRecord = -1;
            return -1;
        }
        std::int32_t found = descend(key, rootNode);
        if (found == -1 && !damaged && !structureUnchanged()) {
            continue;
        }
        return found;
    }
    return -1;
}

void IIndexFile::first()
{
    pathDepth = -1;
    if (reloadDescriptor() != 0 || readNode(firstLeaf) != 0 || !node.isLeaf()) {
        currentRecord = -1;
        return;
    }
    node.cursor = -1;
}

void IIndexFile::descendLast(std::int32_t start)
{
    std::int32_t number = start;
    for (;;) {
        if (pathDepth + 1 >= maxDepth) {
            currentRecord = -1;
            return;
        }
        path[++pathDepth] = number;
        if (readNode(number) != 0) {
            return;
        }
        std::int32_t child = node.last();
        if (node.isLeaf()) {
            return;
        }
        if (child == -1) {
            currentRecord = -1;
            return;
        }
        number = child;
    }
}

void IIndexFile::last()
{
    pathDepth = -1;
    if (reloadDescriptor() != 0) {
        currentRecord = -1;
        return;
    }
    descendLast(rootNode);
}

std::int32_t IIndexFile::next(int steps)
{
    return step(true, steps);
}

std::int32_t IIndexFile::previous(int steps)
{
    return step(false, steps);
}

std::int32_t IIndexFile::step(bool forward, int steps)
{
    std::int32_t result = -1;
    std::vector<unsigned char> boundary;
    for (int done = 0; done < steps; ++done) {
        revalidateCursor();
        if (!nodeLoaded()) {
            return -1;
        }
        result = forward ? node.next() : node.previous();
        if (result != -1) {
            continue;
        }
        // Across leaves. Keys must keep rising (falling) from leaf to leaf and
        // no more leaves can be passed than the file holds nodes, so a damaged
        // chain that loops ends the walk instead of running forever.
        const std::int16_t kind = node.kind;
        const std::int64_t limit = nodesInFile();
        std::int64_t hops = 0;
        boundary.clear();
        if (node.count > 0) {
            const unsigned char* edge = node.keyAt(forward ? node.count - 1 : 0);
            boundary.assign(edge, edge + keySize);
        }
        while (result == -1) {
            pathDepth = -1;
            std::int32_t neighbour = forward ? node.nextNode : node.previousNode;
            if (neighbour == -1) {
                return -1;
            }
            if (++hops > limit || readNode(neighbour) != 0 || node.kind != kind) {
                currentRecord = -1;
                return -1;
            }
            if (node.count > 0) {
                const unsigned char* edge = node.keyAt(forward ? 0 : node.count - 1);
                if (!boundary.empty()) {
                    int order = std::memcmp(edge, boundary.data(), static_cast<std::size_t>(keySize));
                    if (forward ? order <= 0 : order >= 0) {
                        currentRecord = -1;
                        return -1;
                    }
                }
                const unsigned char* far = node.keyAt(forward ? node.count - 1 : 0);
                boundary.assign(far, far + keySize);
            }
            node.cursor = forward ? -1 : node.count;
            result = forward ? node.next() : node.previous();
        }
    }
    return result;
}

std::int32_t IIndexFile::revalidateCursor()
{
    if (!nodeLoaded() || !node.cursorOnEntry()) {
        return -1;
    }
    if (removalsUnchanged()) {
        // The node in memory is still the stored one when the stored node is
        // live and was not written since: its head tells, the entries need
        // not be read again.
        unsigned char head[2 + IIndexNode::nodeHeadSize];
        if (readAt(handle, recordOffset(currentRecord), head, sizeof head) == static_cast<long>(sizeof head)
            && lebytes::get16(head) == 0 && lebytes::get32(head + 2 + 12) == node.writeCount) {
            return 0;
        }
    }
    KeyCopy key(node.keyAt(node.cursor), keySize);
    const int saved = fullCompare;
    fullCompare = 1;
    std::int32_t found = find(key.data());
    fullCompare = saved;
    return found;
}

std::int32_t IIndexFile::currentValue()
{
    if (revalidateCursor() == -1) {
        return -1;
    }
    return node.valueAtCursor();
}

int IIndexFile::insert(std::int32_t value, const unsigned char* key)
{
    lockFile(handle);
    find(key);
    if (damaged || !nodeLoaded() || !node.isLeaf()) {
        unlockRecord();
        return -1;
    }
    const std::int32_t leaf = currentRecord;
    int result = node.insert(value, key);
    if (result == IIndexNode::duplicateKey) {
        unlockRecord();
        return IIndexNode::duplicateKey;
    }
    if (result == IIndexNode::noRoom || writeNode(leaf) != 0) {
        unlockRecord();
        return -1;
    }
    if (result == IIndexNode::nodeFull) {
        result = split();
        pathDepth = -1;
        unlockRecord();
        return result;
    }
    node.cursor = node.lowerBound(key, 0, node.count - 1);
    unlockRecord();
    return 0;
}

int IIndexFile::split()
{
    bumpSplitCounter();
    std::vector<unsigned char> lower(IIndexNode::nodeDataSize);
    std::vector<unsigned char> upper(IIndexNode::nodeDataSize);
    std::vector<unsigned char> lowKey(static_cast<std::size_t>(keySize));
    std::vector<unsigned char> highKey(static_cast<std::size_t>(keySize));
    for (int level = pathDepth; level >= 0; --level) {
        const std::int32_t full = path[level];
        if (readNode(full) != 0 || node.count < 2) {
            return -1;
        }
        node.split(lower.data(), upper.data());
        const std::int32_t oldNext = node.nextNode;

        // The upper half becomes a new node right of the full one.
        node.unpack(upper.data());
        node.previousNode = full;
        node.nextNode = oldNext;
        std::memcpy(highKey.data(), node.keyAt(node.count - 1), highKey.size());
        if (appendRecord() != 0) {
            return -1;
        }
        const std::int32_t added = currentRecord;

        node.unpack(lower.data());
        node.nextNode = added;
        std::memcpy(lowKey.data(), node.keyAt(node.count - 1), lowKey.size());
        writeNode(full);

        if (oldNext != -1 && readNode(oldNext) == 0) {
            node.previousNode = added;
            writeNode(oldNext);
        }

        if (level == 0) {
            node.reset(0);
            node.insert(full, lowKey.data());
            node.insert(added, highKey.data());
            if (appendRecord() != 0) {
                return -1;
            }
            rootNode = currentRecord;
            writeDescriptorField(0, rootNode);
            return 0;
        }

        const std::int32_t parent = path[level - 1];
        if (readNode(parent) != 0) {
            return -1;
        }
        node.search(highKey.data());
        if (node.valueAtCursor() != full) {
            damaged = true;
            return -1;
        }
        node.removeAt(-1);
        if (node.insert(full, lowKey.data()) != 0) {
            damaged = true;
            return -1;
        }
        const int filled = node.insert(added, highKey.data());
        if (filled != 0 && filled != IIndexNode::nodeFull) {
            damaged = true;
            return -1;
        }
        writeNode(parent);
        if (filled != IIndexNode::nodeFull) {
            return 0;
        }
    }
    return 0;
}

int IIndexFile::deleteCurrent()
{
    if (!nodeLoaded()) {
        return -1;
    }
    lockFile(handle);
    if (revalidateCursor() == -1 || !node.cursorOnEntry()) {
        unlockRecord();
        return -1;
    }
    KeyCopy key(node.keyAt(node.cursor), keySize);
    // The path must lead to this leaf as the tree stands now: rebuild it when
    // it is unknown, belongs to another node or the tree was split meanwhile.
    if (pathDepth < 0 || path[pathDepth] != currentRecord || !structureUnchanged()) {
        const int saved = fullCompare;
        fullCompare = 1;
        std::int32_t found = find(key.data());
        fullCompare = saved;
        if (found == -1 || !node.cursorOnEntry()) {
            unlockRecord();
            return -1;
        }
    }
    int result = removeFromLevels();
    unlockRecord();
    return result;
}

int IIndexFile::removeFromLevels()
{
    const std::int32_t nextLeaf = node.nextNode;
    const int leafLevel = pathDepth;
    std::vector<unsigned char> highKey(static_cast<std::size_t>(keySize));

    auto loadNextLeaf = [&]() {
        pathDepth = -1;
        if (nextLeaf == -1 || readNode(nextLeaf) != 0) {
            currentRecord = -1;
            return;
        }
        node.cursor = -1;
    };

    for (int level = leafLevel; level >= 0; --level) {
        const std::int32_t number = path[level];
        if (node.count <= 0) {
            return -1;
        }
        std::memcpy(highKey.data(), node.keyAt(node.count - 1), highKey.size());
        const int removed = node.removeAt(-1);
        if (removed == IIndexNode::notAnEntry) {
            return -1;
        }
        if (removed == 0) {
            writeNode(number);
            if (level == 0 && !node.isLeaf() && node.count == 1) {
                // An internal root with one child gives way to that child.
                rootNode = node.values[0];
                writeDescriptorField(0, rootNode);
                currentRecord = number;
                deleteRecord();
            }
            if (level != leafLevel) {
                loadNextLeaf();
            }
            return 0;
        }

        bumpRemovalCounter();
        if (level == 0) {
            // The root stays the root, as an empty leaf.
            node.reset(-1);
            writeNode(number);
            loadNextLeaf();
            return 0;
        }

        const std::int32_t before = node.previousNode;
        const std::int32_t after = node.nextNode;
        const bool wasLeaf = node.isLeaf();
        currentRecord = number;
        if (deleteRecord() != 0) {
            return -1;
        }
        if (before != -1) {
            if (readNode(before) == 0) {
                node.nextNode = after;
                writeNode(before);
            }
        } else if (wasLeaf) {
            firstLeaf = after != -1 ? after : rootNode;
            writeDescriptorField(4, firstLeaf);
        }
        if (after != -1 && readNode(after) == 0) {
            node.previousNode = before;
            writeNode(after);
        }
        if (readNode(path[level - 1]) != 0) {
            return -1;
        }
        node.search(highKey.data());
        if (node.valueAtCursor() != number) {
            damaged = true;
            currentRecord = -1;
            return -1;
        }
    }
    return 0;
}
