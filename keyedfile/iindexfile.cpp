#include "iindexfile.hpp"

#include "lebytes.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Descriptor = IndexDescriptorLayout;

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
    , low_(static_cast<std::size_t>(size))
    , high_(static_cast<std::size_t>(size))
    , scratch_(static_cast<std::size_t>(recordSize))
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
    , low_(static_cast<std::size_t>(size))
    , high_(static_cast<std::size_t>(size))
    , scratch_(static_cast<std::size_t>(recordSize))
{
    descriptorOffset = Descriptor::offsetOf(indexNumber);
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
    node.reset(IndexNodeLayout::leaf);
    if (appendRecord() != 0) {
        return;
    }
    rootNode = currentRecord;
    firstLeaf = currentRecord;
    unsigned char descriptor[descriptorSize];
    lebytes::put(descriptor, Descriptor::rootNode, rootNode);
    lebytes::put(descriptor, Descriptor::firstLeaf, firstLeaf);
    lebytes::put(descriptor, Descriptor::splitCount, 0);
    lebytes::put(descriptor, Descriptor::removalCount, 0);
    writeAt(handle, descriptorOffset, descriptor, sizeof descriptor);
}

void IIndexFile::adoptHandle(int borrowed)
{
    if (borrowed != handle) {
        forget(handle);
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
    int length = fullCompare != 0 ? keySize : std::max(0, keySize - trailingNumberSize);
    return std::memcmp(key, node.keyAt(node.cursor), static_cast<std::size_t>(length));
}

// Whether the node just read lies within the range that the entries leading
// to it give it: its first key above low_, its last key at most high_.
bool IIndexFile::withinBounds() const
{
    if (node.count <= 0) {
        return true;
    }
    const auto size = static_cast<std::size_t>(keySize);
    return (!hasLow_ || std::memcmp(node.keyAt(0), low_.data(), size) > 0)
        && (!hasHigh_ || std::memcmp(node.keyAt(node.count - 1), high_.data(), size) <= 0);
}

// The range of the child at the cursor of the internal node in memory: above
// the separator before it, and up to its own separator unless it is the last
// entry, whose child keeps the node's own upper bound.
void IIndexFile::narrowBounds()
{
    const int at = node.cursor;
    if (at > 0) {
        std::memcpy(low_.data(), node.keyAt(at - 1), low_.size());
        hasLow_ = true;
    }
    if (at < node.count - 1) {
        std::memcpy(high_.data(), node.keyAt(at), high_.size());
        hasHigh_ = true;
    }
}

std::int32_t IIndexFile::descend(const unsigned char* key, std::int32_t start)
{
    std::int32_t number = start;
    std::int32_t found = -1;
    hasLow_ = false;
    hasHigh_ = false;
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
        if (!withinBounds()) {
            damaged = true;
            currentRecord = -1;
            return -1;
        }
        found = node.search(key);
        if (found == -1 || node.isLeaf()) {
            break;
        }
        narrowBounds();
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

// The first or last key of leaf `number` into `key`, read beside the node in
// memory; -1 when the number does not lead to a leaf with entries.
int IIndexFile::edgeKeyOfLeaf(std::int32_t number, bool last, unsigned char* key)
{
    using Layout = IndexNodeLayout;
    if (!recordInFile(number)
        || readAt(handle, recordOffset(number), scratch_.data(), scratch_.size())
            != static_cast<long>(scratch_.size())) {
        return -1;
    }
    const unsigned char* data = scratch_.data() + RecordFields::data;
    const int count = lebytes::get(data, Layout::count);
    if (lebytes::get(scratch_.data(), RecordFields::status) != RecordFields::live
        || lebytes::get(data, Layout::kind) != Layout::leaf || count <= 0 || count > node.capacity) {
        return -1;
    }
    const int at = last ? count - 1 : 0;
    std::memcpy(
        key, data + Layout::entries + at * node.entrySize + Layout::key, static_cast<std::size_t>(keySize));
    return 0;
}

// After a search that missed at the edge of its leaf: the key must also lie
// beyond the neighbouring leaf on that side. A neighbour holding the key, or
// a key beyond it, means the key sits in a leaf that no descent reaches.
bool IIndexFile::neighboursAgree(const unsigned char* key)
{
    if (!nodeLoaded() || !node.isLeaf() || node.count <= 0) {
        return true;
    }
    const bool before = node.cursor <= 0;
    const bool after = node.cursor >= node.count;
    const std::int32_t neighbour = before ? node.previousNode : after ? node.nextNode : -1;
    if (neighbour == -1) {
        return true;
    }
    std::vector<unsigned char> edge(static_cast<std::size_t>(keySize));
    if (edgeKeyOfLeaf(neighbour, before, edge.data()) != 0) {
        return false;
    }
    const int order = std::memcmp(edge.data(), key, edge.size());
    return before ? order < 0 : order > 0;
}

void IIndexFile::startOperation()
{
    damaged = false;
    clearTransferFailure();
}

std::int32_t IIndexFile::find(const unsigned char* key)
{
    clearTransferFailure();
    for (int attempt = 0; attempt < maxSearchAttempts; ++attempt) {
        pathDepth = -1;
        damaged = false;
        if (reloadDescriptor() != 0) {
            damaged = true;
            currentRecord = -1;
            return -1;
        }
        std::int32_t found = descend(key, rootNode);
        if (found == -1 && !damaged && !neighboursAgree(key)) {
            damaged = true;
        }
        // A miss, or what looked like damage, may come from another process
        // changing the tree meanwhile: search again once it stands still.
        if (found == -1 && !structureUnchanged()) {
            continue;
        }
        return found;
    }
    return -1;
}

void IIndexFile::first()
{
    pathDepth = -1;
    startOperation();
    if (reloadDescriptor() != 0 || readNode(firstLeaf) != 0 || !node.isLeaf()) {
        damaged = true;
        currentRecord = -1;
        return;
    }
    node.cursor = -1;
}

void IIndexFile::descendLast(std::int32_t start)
{
    std::int32_t number = start;
    hasLow_ = false;
    hasHigh_ = false;
    for (;;) {
        if (pathDepth + 1 >= maxDepth) {
            damaged = true;
            currentRecord = -1;
            return;
        }
        path[++pathDepth] = number;
        if (readNode(number) != 0) {
            return;
        }
        if (!withinBounds()) {
            damaged = true;
            currentRecord = -1;
            return;
        }
        std::int32_t child = node.last();
        if (node.isLeaf()) {
            return;
        }
        if (child == -1) {
            damaged = true;
            currentRecord = -1;
            return;
        }
        narrowBounds();
        number = child;
    }
}

void IIndexFile::last()
{
    pathDepth = -1;
    startOperation();
    if (reloadDescriptor() != 0) {
        damaged = true;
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
    // Without a node in memory the walk cannot go on; what the positioning
    // before it noticed still tells why.
    if (nodeLoaded()) {
        startOperation();
    }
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
        std::int64_t limit = recordsInFile(false);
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
            if (++hops > limit) {
                // The file may have grown since its size was last seen.
                limit = recordsInFile(true);
            }
            if (hops > limit || readNode(neighbour) != 0 || node.kind != kind) {
                damaged = true;
                currentRecord = -1;
                return -1;
            }
            if (node.count > 0) {
                const unsigned char* edge = node.keyAt(forward ? 0 : node.count - 1);
                if (!boundary.empty()) {
                    int order = std::memcmp(edge, boundary.data(), static_cast<std::size_t>(keySize));
                    if (forward ? order <= 0 : order >= 0) {
                        damaged = true;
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
        unsigned char head[RecordFields::data + IndexNodeLayout::entries];
        if (readAt(handle, recordOffset(currentRecord), head, sizeof head) == static_cast<long>(sizeof head)
            && lebytes::get(head, RecordFields::status) == RecordFields::live
            && lebytes::get(head + RecordFields::data, IndexNodeLayout::writeCount) == node.writeCount) {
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
        result = split(key);
        pathDepth = -1;
        unlockRecord();
        return result;
    }
    node.cursor = node.lowerBound(key, 0, node.count - 1);
    unlockRecord();
    return 0;
}

// Why every stored key stays reachable.
//
// The entries leading to a node give it a range of keys: the root's is
// unbounded; entry i of an internal node whose range is (lo, hi] and whose
// separators are s0 < s1 < ... < sk leads to (s(i-1), si], with lo in place
// of s(-1), except the last entry, which leads to (s(k-1), hi]: a key above
// every separator belongs to the last child, whose own separator may lie
// below it. The invariant: every key of a leaf, and every separator of an
// internal node, lies in that node's range. A descent follows exactly these
// ranges, so under the invariant it finds every stored key, and an insertion
// lands in the one leaf whose range holds the key. Each place that writes or
// removes a separator keeps the invariant:
//
// - Splitting node N, range (lo, hi], into its lower half L (which keeps N's
//   number) and its upper half U (the new node M). lowKey is the last key of
//   L, in (lo, hi]. Everything under L is at most lowKey: in a leaf lowKey is
//   L's largest key; in an internal node L's last entry was not N's last, so
//   its child's range already ended at lowKey. highKey is the larger of U's
//   last key and p, the separator of the parent entry being replaced. When N
//   was not its parent's last entry, hi = p <= highKey: M's range (lowKey,
//   highKey] still holds every key of N's last child, which may lie above
//   U's last key (taking U's last key alone lost them to M's right
//   neighbour). When N was the last entry, M becomes it and keeps hi. Both
//   separators lie in (lo, hi] (p <= hi by the invariant of the parent) and
//   lowKey < highKey, so the parent's separators still rise within its range,
//   and the halves' own keys lie in (lo, lowKey] and (lowKey, highKey].
// - Splitting the root: no parent entry; the new root holds (N, lowKey) and
//   (M, highKey = U's last key). M is its last entry, so its range is
//   unbounded above and highKey bounds nothing.
// - Removing a key from a leaf changes no range.
// - Freeing an emptied node removes its parent entry, which widens a
//   neighbouring entry's range over the freed one's (downward, or upward
//   when the last entry goes): every key and separator below stays inside.
// - A root left with one child gives way to it: the child's range widens to
//   the unbounded one.
//
// The descent checks each node against its range and a miss at a leaf's
// edge checks the neighbouring leaf (find), so a file that breaks the
// invariant, such as one written before the upper half's separator took p
// into account, answers as a damaged file instead of missing a stored key.
//
// split() works from the full leaf at the end of the path upward. `key` is
// the key just inserted: it led the descent through every node of the path,
// so in each parent it finds the entry that leads to the node being split.
int IIndexFile::split(const unsigned char* key)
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
            node.reset(IndexNodeLayout::internal);
            node.insert(full, lowKey.data());
            node.insert(added, highKey.data());
            if (appendRecord() != 0) {
                return -1;
            }
            rootNode = currentRecord;
            writeDescriptorField(Descriptor::rootNode, rootNode);
            return 0;
        }

        const std::int32_t parent = path[level - 1];
        if (readNode(parent) != 0) {
            return -1;
        }
        node.search(key);
        if (node.valueAtCursor() != full) {
            damaged = true;
            return -1;
        }
        const unsigned char* replaced = node.keyAt(node.cursor);
        if (std::memcmp(replaced, highKey.data(), highKey.size()) > 0) {
            std::memcpy(highKey.data(), replaced, highKey.size());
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
    startOperation();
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
                writeDescriptorField(Descriptor::rootNode, rootNode);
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
            node.reset(IndexNodeLayout::leaf);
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
            writeDescriptorField(Descriptor::firstLeaf, firstLeaf);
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
