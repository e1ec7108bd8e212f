/*
 * Holds one B+-tree index node in memory as two parallel arrays sorted by key: int32 values, and
 * keys of keySize bytes each. A cursor marks one position for stepping. unpack checks and loads a
 * stored record. search, insert, removeAt, next, previous and last work on the arrays and move the
 * cursor. pack or split write the node back in the layout of iindexnode.hpp. lowerBound is the
 * binary search that search and insert share.
 */
#include "iindexnode.hpp"

#include "ifileio.hpp"
#include "lebytes.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Capacity is the entries that fit after the 16-byte head: with nodeSize 1022 and key size 12 it
// is (1022 - 16) / 16 = 62.
IIndexNode::IIndexNode(int nodeSize, int size)
    : capacity(size > 0 ? (nodeSize - nodeHeadSize) / (size + IndexNodeLayout::key) : 0)
    , entrySize(size + IndexNodeLayout::key)
    , keySize(size)
{
    // Key sizes are fixed by the program's own record files, so a bad one is
    // a programming error that no file can cause: stop at once, saying why,
    // rather than go on with a node that cannot hold its keys.
    if (size <= 0) {
        IFileIO::reportEngineError("Error: Index Item Size Is Zero!");
        std::fputs("kelvoran: Error: Index Item Size Is Zero! (a key size of the program's own record "
                   "files is wrong)\n",
            stderr);
        std::abort();
    }
    if (capacity < 3) {
        IFileIO::reportEngineError("Error: Index Item Size Too Large!");
        std::fputs("kelvoran: Error: Index Item Size Too Large! (a key size of the program's own record "
                   "files is wrong)\n",
            stderr);
        std::abort();
    }
    // One spare entry so that a node in memory may hold capacity entries.
    values.assign(static_cast<std::size_t>(capacity) + 1, 0);
    keys.assign((static_cast<std::size_t>(capacity) + 1) * static_cast<std::size_t>(keySize), 0);
}

void IIndexNode::reset(std::int16_t newKind)
{
    kind = newKind;
    count = 0;
    previousNode = -1;
    nextNode = -1;
    cursor = -1;
    writeCount = 0;
}

// Returns the first position in [low, high] whose key is at or above key, or -1 when key is above
// all of them; low must not exceed high. Example with keys 10, 20, 30 and key 25: mid 1 is below,
// so low = 2; mid 2 is above and mid == low, so 2. With key 35 it ends at low == high and gives
// -1.
int IIndexNode::lowerBound(const unsigned char* key, int low, int high) const
{
    for (;;) {
        int mid = (low + high) / 2;
        int order = std::memcmp(key, keyAt(mid), static_cast<std::size_t>(keySize));
        if (order == 0) {
            return mid;
        }
        if (order < 0) {
            if (mid == low) {
                return mid;
            }
            // high stays on mid rather than mid - 1, because mid is still a candidate for the
            // first key above.
            high = mid;
        } else {
            if (low == high) {
                return -1;
            }
            low = mid + 1;
        }
    }
}

std::int32_t IIndexNode::search(const unsigned char* key)
{
    if (count <= 0) {
        return -1;
    }
    int found = lowerBound(key, 0, count - 1);
    if (found != -1) {
        cursor = found;
        return values[static_cast<std::size_t>(found)];
    }
    // Past every key, a leaf has no match and its cursor goes past the end, so previous() yields
    // the last entry.
    if (isLeaf()) {
        cursor = count;
        return -1;
    }
    // In an internal node a key above every separator belongs to the last child.
    cursor = count - 1;
    return values[static_cast<std::size_t>(count - 1)];
}

int IIndexNode::insert(std::int32_t value, const unsigned char* key)
{
    // Room is checked before any move, so the spare slot beyond capacity is never written here.
    if (count >= capacity) {
        // Only a damaged file gives a node that is full at rest.
        return noRoom;
    }
    int place = count;
    if (count > 0) {
        int found = lowerBound(key, 0, count - 1);
        if (found != -1) {
            place = found;
        }
    }
    // lowerBound returns the first key at or above, so an equal key there means a duplicate, and
    // the node is left unchanged.
    if (place < count && std::memcmp(keyAt(place), key, static_cast<std::size_t>(keySize)) == 0) {
        return duplicateKey;
    }
    auto moved = static_cast<std::size_t>(count - place);
    std::memmove(&values[static_cast<std::size_t>(place) + 1], &values[static_cast<std::size_t>(place)],
        moved * sizeof(std::int32_t));
    std::memmove(keys.data() + (static_cast<std::size_t>(place) + 1) * keySize,
        keys.data() + static_cast<std::size_t>(place) * keySize, moved * keySize);
    values[static_cast<std::size_t>(place)] = value;
    std::memcpy(
        keys.data() + static_cast<std::size_t>(place) * keySize, key, static_cast<std::size_t>(keySize));
    ++count;
    // nodeFull means this insertion used the last slot; the caller is expected to split the node
    // in the same operation.
    return count == capacity ? nodeFull : 0;
}

int IIndexNode::removeAt(int index)
{
    // -1 removes the entry under the cursor.
    if (index == -1) {
        index = cursor;
    }
    if (index < 0 || index >= count) {
        return notAnEntry;
    }
    auto moved = static_cast<std::size_t>(count - index - 1);
    std::memmove(&values[static_cast<std::size_t>(index)], &values[static_cast<std::size_t>(index) + 1],
        moved * sizeof(std::int32_t));
    std::memmove(keys.data() + static_cast<std::size_t>(index) * keySize,
        keys.data() + (static_cast<std::size_t>(index) + 1) * keySize, moved * keySize);
    bool wasLast = count <= 1;
    --count;
    // Keeps the cursor just before the entry that followed the removed one. For example, with the
    // cursor on 2, removing 2 leaves it on 1, and next() yields the old entry 3.
    if (cursor >= index) {
        --cursor;
    }
    // -1 tells the caller the node is now empty.
    return wasLast ? -1 : 0;
}

std::int32_t IIndexNode::next()
{
    // The cursor runs from -1 (before the first entry) to count (past the last) and is clamped
    // there, so stepping beyond either end keeps answering -1.
    if (cursor < count) {
        ++cursor;
    }
    if (cursor >= count) {
        cursor = count;
        return -1;
    }
    return values[static_cast<std::size_t>(cursor)];
}

std::int32_t IIndexNode::previous()
{
    if (cursor > count) {
        cursor = count;
    }
    if (cursor > -1) {
        --cursor;
    }
    if (cursor < 0) {
        cursor = -1;
        return -1;
    }
    return values[static_cast<std::size_t>(cursor)];
}

std::int32_t IIndexNode::last()
{
    // A leaf answers -1 even when it holds entries; only the cursor moves past the end, ready for
    // previous().
    if (isLeaf()) {
        cursor = count;
        return -1;
    }
    if (count <= 0) {
        return -1;
    }
    cursor = count - 1;
    return values[static_cast<std::size_t>(cursor)];
}

std::int32_t IIndexNode::valueAtCursor() const
{
    return cursorOnEntry() ? values[static_cast<std::size_t>(cursor)] : -1;
}

void IIndexNode::packEntries(unsigned char* record, int from, int to) const
{
    using Layout = IndexNodeLayout;
    // The whole data part is cleared first, so bytes after the last entry are written as zeros.
    std::memset(record, 0, nodeDataSize);
    lebytes::put(record, Layout::previousNode, previousNode);
    lebytes::put(record, Layout::nextNode, nextNode);
    lebytes::put(record, Layout::count, static_cast<std::int16_t>(to - from));
    lebytes::put(record, Layout::kind, kind);
    lebytes::put(record, Layout::writeCount, writeCount);
    unsigned char* entry = record + Layout::entries;
    for (int i = from; i < to; ++i, entry += entrySize) {
        lebytes::put(entry, Layout::value, values[static_cast<std::size_t>(i)]);
        std::memcpy(entry + Layout::key, keyAt(i), static_cast<std::size_t>(keySize));
    }
}

void IIndexNode::split(unsigned char* lower, unsigned char* upper) const
{
    // For count 5, half is 2: the lower record gets entries 0 and 1, the upper gets 2 to 4. Both
    // records carry this node's links, kind and writeCount unchanged.
    int half = count / 2;
    packEntries(lower, 0, half);
    packEntries(upper, half, count);
}

void IIndexNode::pack(unsigned char* record)
{
    writeCount = lebytes::increment(writeCount);
    packEntries(record, 0, count);
}

int IIndexNode::unpack(const unsigned char* record)
{
    using Layout = IndexNodeLayout;
    std::int16_t storedCount = lebytes::get(record, Layout::count);
    std::int16_t storedKind = lebytes::get(record, Layout::kind);
    // Every check comes before any member is written, so a rejected record leaves the node as it
    // was.
    if (storedCount < 0 || storedCount > capacity
        || (storedKind != Layout::leaf && storedKind != Layout::internal)) {
        return -1;
    }
    const unsigned char* entry = record + Layout::entries;
    for (int i = 1; i < storedCount; ++i) {
        const unsigned char* key = entry + static_cast<std::size_t>(i) * entrySize + Layout::key;
        // Keys must rise strictly, which rejects equal neighbours too.
        if (std::memcmp(key - entrySize, key, static_cast<std::size_t>(keySize)) >= 0) {
            return -1;
        }
    }
    previousNode = lebytes::get(record, Layout::previousNode);
    nextNode = lebytes::get(record, Layout::nextNode);
    count = storedCount;
    kind = storedKind;
    writeCount = lebytes::get(record, Layout::writeCount);
    for (int i = 0; i < count; ++i, entry += entrySize) {
        values[static_cast<std::size_t>(i)] = lebytes::get(entry, Layout::value);
        std::memcpy(keys.data() + static_cast<std::size_t>(i) * keySize, entry + Layout::key,
            static_cast<std::size_t>(keySize));
    }
    // A freshly loaded node has its cursor before the first entry.
    cursor = -1;
    return 0;
}
