// Finding keys and walking an index: the descent from the root with its
// checks against damage, the walk along the leaves, and finding the cursor
// again after another process changed the tree.
#include "iindexfile.hpp"
#include "indexkeycopy.hpp"

#include "lebytes.hpp"

#include <cstring>
#include <vector>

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

// One level of a descent: puts node `number` on the path and reads it. -1
// when the file is damaged: the path grew too deep, the node cannot be read,
// or its keys lie outside the range the entries above it give it.
int IIndexFile::enterNode(std::int32_t number)
{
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
    return 0;
}

std::int32_t IIndexFile::descend(const unsigned char* key, std::int32_t start)
{
    std::int32_t number = start;
    std::int32_t found = -1;
    hasLow_ = false;
    hasHigh_ = false;
    for (;;) {
        if (enterNode(number) != 0) {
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
        if (enterNode(number) != 0) {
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
