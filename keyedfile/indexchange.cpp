// Inserting and removing keys: the split of a full node and the freeing of
// an emptied one, each keeping every stored key reachable.
#include "iindexfile.hpp"
#include "indexkeycopy.hpp"

#include "lebytes.hpp"

#include <cstring>
#include <vector>

namespace {

using Descriptor = IndexDescriptorLayout;

} // namespace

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
