/*
 * Checks the index engine by the bytes it leaves in the file as well as by its answers. Keys are
 * built as zero-padded text or big-endian integers and inserted through IIndexFile. The file is
 * then read back with the kftest layout helpers (nodeAt, nodeField, nodeEntry, descriptorField) to
 * check node counts, sibling links, root entries, descriptor counters and the free chain. Walks
 * with first/next and last/previous check the key order. The last tests drive one IIndexNode
 * directly to check its return codes and cursor rules.
 */
#include "iindexfile.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

using namespace kftest;

namespace {

// Text key zero-padded to the key size, as the record files build them.
std::vector<unsigned char> textKey(int size, const std::string& text)
{
    // The key starts all zero, so the bytes past the text stay zero. A longer text is cut to the
    // size: with size 4, "Title" keeps only "Titl".
    std::vector<unsigned char> key(static_cast<std::size_t>(size), 0);
    std::memcpy(key.data(), text.data(), std::min(text.size(), key.size()));
    return key;
}

// Five zero-padded digits make text order match number order (K00009 before K00010). The split,
// separator and walk checks depend on this.
std::string name(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "K%05d", n);
    return text;
}

// Most tests use this key size: a leaf holds 17 such keys and the 18th splits it, as
// EighteenthTitleSplitsTheLeafNineAndNine checks.
std::vector<unsigned char> key51(int n)
{
    return textKey(51, name(n));
}

// Four-byte key that sorts in number order.
std::vector<unsigned char> key4(int n)
{
    // Big-endian bytes make byte-wise comparison follow number order for non-negative n: 256 gives
    // 00 00 01 00, which sorts above 255's 00 00 00 FF.
    return { static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
        static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n) };
}

// The fields of one node as decoded from the file bytes, so tests can compare links and counts
// without an engine object.
struct NodeView {
    std::int32_t previous;
    std::int32_t next;
    int count;
    int kind;
    std::int16_t status;
};

// Count and kind are read as 16-bit values. Status comes from the node's record header at
// RecordFields::status, not from the node layout.
NodeView nodeView(const std::vector<unsigned char>& bytes, std::int32_t n)
{
    using Layout = IndexNodeLayout;
    return { int32At(bytes, nodeField(n, Layout::previousNode)),
        int32At(bytes, nodeField(n, Layout::nextNode)), int16At(bytes, nodeField(n, Layout::count)),
        int16At(bytes, nodeField(n, Layout::kind)), int16At(bytes, nodeAt(n) + RecordFields::status.offset) };
}

// Entry i of node n: its value and the first bytes of its key as text.
std::pair<std::int32_t, std::string> entryAt(
    const std::vector<unsigned char>& bytes, std::int32_t n, int keySize, int i)
{
    // nodeEntry gives the start of entry i: the 32-bit value sits there and the key follows at
    // IndexNodeLayout::key.
    std::size_t at = nodeEntry(n, keySize, i);
    const char* key = reinterpret_cast<const char*>(bytes.data() + at + IndexNodeLayout::key);
    // strnlen stops at the first zero or at keySize, so a padded key compares as its text and a
    // key that fills every byte needs no terminator.
    return { int32At(bytes, at), std::string(key, strnlen(key, static_cast<std::size_t>(keySize))) };
}

std::vector<std::int32_t> walkForward(IIndexFile& index)
{
    // first() leaves the cursor before the first entry, so the first next(1) returns the lowest
    // key's value. -1 ends the walk.
    std::vector<std::int32_t> values;
    index.first();
    for (std::int32_t v = index.next(1); v != -1; v = index.next(1)) {
        values.push_back(v);
    }
    return values;
}

std::vector<std::int32_t> walkBackward(IIndexFile& index)
{
    // last() mirrors first(): the first previous(1) returns the highest key's value.
    std::vector<std::int32_t> values;
    index.last();
    for (std::int32_t v = index.previous(1); v != -1; v = index.previous(1)) {
        values.push_back(v);
    }
    return values;
}

std::vector<std::int32_t> range(int from, int to)
{
    std::vector<std::int32_t> values;
    for (int i = from; i <= to; ++i) {
        values.push_back(i);
    }
    return values;
}

// Count of nodes on the free chain; -1 when it loops or leaves the file.
int freeChainLength(const std::vector<unsigned char>& bytes)
{
    // Follows the nextFree links from freeHeadAt until a negative link. The set catches a loop,
    // the size check catches a link past the end of the file, and every node on the chain must
    // carry the deleted status.
    std::set<std::int32_t> seen;
    for (std::int32_t n = int32At(bytes, freeHeadAt); n >= 0;
         n = int32At(bytes, nodeAt(n) + RecordFields::nextFree.offset)) {
        if (nodeAt(n) + nodeRecordSize > bytes.size() || !seen.insert(n).second
            || nodeView(bytes, n).status != RecordFields::deleted) {
            return -1;
        }
    }
    return static_cast<int>(seen.size());
}

} // namespace

TEST(IndexFile, NewIndexIsOneEmptyLeaf)
{
    IIndexFile index("t.idx", 51, 1);
    EXPECT_TRUE(index.wasCreated());
    auto bytes = fileBytes("t.idx");
    // Creating the file writes the header area and node 0, which starts at byte 1024, as the slice
    // below shows.
    ASSERT_EQ(bytes.size(), 2048U);
    std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 22);
    EXPECT_EQ(header,
        (std::vector<unsigned char> {
            0x00, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Node 0: live, no neighbours, no entries, a leaf, written once.
    std::vector<unsigned char> node(bytes.begin() + 1024, bytes.begin() + 1042);
    EXPECT_EQ(node,
        (std::vector<unsigned char> {
            0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0 }));
    EXPECT_EQ(index.find(key51(1).data()), -1);
    index.first();
    EXPECT_EQ(index.next(1), -1);
    index.last();
    EXPECT_EQ(index.previous(1), -1);
}

TEST(IndexFile, SecondIndexSharesTheFile)
{
    IIndexFile first("t.idx", 4, 1);
    // The second index shares the first one's handle and is told whether the file was just made.
    // The file grows by 1024 bytes for the second index's root leaf.
    IIndexFile second("t.idx", 31, 1, first.fileHandle(), 1, first.wasCreated());
    auto bytes = fileBytes("t.idx");
    ASSERT_EQ(bytes.size(), 3072U);
    std::vector<unsigned char> descriptors(bytes.begin() + 6, bytes.begin() + 38);
    EXPECT_EQ(descriptors,
        (std::vector<unsigned char> { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0 }));
    // Each index has its own tree. Value 8, inserted under a title key, is not found by the
    // four-byte key 8 in the first index.
    ASSERT_EQ(first.insert(7, key4(7).data()), 0);
    ASSERT_EQ(second.insert(8, textKey(31, "Title").data()), 0);
    EXPECT_EQ(first.find(key4(7).data()), 7);
    EXPECT_EQ(second.find(textKey(31, "Title").data()), 8);
    EXPECT_EQ(second.find(textKey(31, "Other").data()), -1);
    EXPECT_EQ(first.find(key4(8).data()), -1);
}

TEST(IndexFile, EighteenthTitleSplitsTheLeafNineAndNine)
{
    IIndexFile index("t.idx", 51, 1);
    for (int i = 1; i <= 17; ++i) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    auto bytes = fileBytes("t.idx");
    EXPECT_EQ(bytes.size(), 2048U);
    // All 17 keys still fit in node 0, and the file has not grown.
    EXPECT_EQ(nodeView(bytes, 0).count, 17);

    ASSERT_EQ(index.insert(18, key51(18).data()), 0);
    bytes = fileBytes("t.idx");
    // A split adds two nodes, the upper half (node 1) and a new root (node 2), so the file ends
    // where node 3 would begin.
    ASSERT_EQ(bytes.size(), nodeAt(3));
    NodeView lower = nodeView(bytes, 0);
    NodeView upper = nodeView(bytes, 1);
    NodeView root = nodeView(bytes, 2);
    EXPECT_EQ(lower.count, 9);
    EXPECT_EQ(upper.count, 9);
    EXPECT_EQ(lower.next, 1);
    EXPECT_EQ(upper.previous, 0);
    EXPECT_EQ(upper.next, -1);
    EXPECT_EQ(root.kind, 0);
    EXPECT_EQ(root.count, 2);
    // Each root entry pairs a child with its highest key: node 0 holds up to K00009, node 1 up to
    // K00018.
    EXPECT_EQ(entryAt(bytes, 2, 51, 0), std::make_pair(0, name(9)));
    EXPECT_EQ(entryAt(bytes, 2, 51, 1), std::make_pair(1, name(18)));
    // Descriptor: root 2, first leaf 0, one split.
    EXPECT_EQ(int32At(bytes, descriptorField(0, IndexDescriptorLayout::rootNode)), 2);
    EXPECT_EQ(int32At(bytes, descriptorField(0, IndexDescriptorLayout::firstLeaf)), 0);
    EXPECT_EQ(int32At(bytes, descriptorField(0, IndexDescriptorLayout::splitCount)), 1);
    EXPECT_EQ(walkForward(index), range(1, 18));
}

TEST(IndexFile, FourByteKeysSplitSixtyTwoAndSixtyThree)
{
    IIndexFile index("t.idx", 4, 1);
    for (int i = 0; i < 125; ++i) {
        ASSERT_EQ(index.insert(i, key4(i).data()), 0);
    }
    auto bytes = fileBytes("t.idx");
    // A four-byte node holds 124 entries (see RemoveAndCursorRules). The 125th splits it 62 and
    // 63, unlike the even 9 and 9 of eighteen 51-byte keys.
    EXPECT_EQ(nodeView(bytes, 0).count, 62);
    EXPECT_EQ(nodeView(bytes, 1).count, 63);
    EXPECT_EQ(entryAt(bytes, 2, 4, 0).first, 0);
    EXPECT_EQ(entryAt(bytes, 2, 4, 1).first, 1);
}

TEST(IndexFile, KeyAboveEverySeparatorGoesToTheLastLeaf)
{
    IIndexFile index("t.idx", 51, 1);
    for (int i = 1; i <= 18; ++i) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    // Keys above the root's last separator (K00018) land in leaf 1.
    for (int i = 100; i <= 108; ++i) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
        if (i == 100) {
            // K00100 is above every separator yet still enters leaf 1 rather than a new node,
            // taking it from 9 entries to 10.
            EXPECT_EQ(nodeView(fileBytes("t.idx"), 1).count, 10);
        }
    }
    // Leaf 1 filled and split into K00010..K00018 and K00100..K00108; its
    // parent entry was replaced by entries keyed with both halves' highest keys.
    auto bytes = fileBytes("t.idx");
    EXPECT_EQ(nodeView(bytes, 2).count, 3);
    EXPECT_EQ(entryAt(bytes, 2, 51, 0), std::make_pair(0, name(9)));
    EXPECT_EQ(entryAt(bytes, 2, 51, 1), std::make_pair(1, name(18)));
    // Nodes 0 to 2 already exist, so the new upper half is node 3, linked after leaf 1.
    EXPECT_EQ(entryAt(bytes, 2, 51, 2), std::make_pair(3, name(108)));
    EXPECT_EQ(nodeView(bytes, 3).previous, 1);
    EXPECT_EQ(nodeView(bytes, 1).next, 3);
    EXPECT_EQ(index.find(key51(105).data()), 105);
}

TEST(IndexFile, DuplicateKeyChangesNoByte)
{
    IIndexFile index("t.idx", 51, 1);
    for (int i = 1; i <= 17; ++i) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    auto before = fileBytes("t.idx");
    // -3 refuses a duplicate. The whole-file comparison proves a refused insert writes nothing,
    // and the first value for K00005 still answers.
    EXPECT_EQ(index.insert(99, key51(5).data()), -3);
    EXPECT_EQ(fileBytes("t.idx"), before);
    EXPECT_EQ(index.find(key51(5).data()), 5);
}

TEST(IndexFile, FindMissLeavesTheCursorOnTheNextGreaterKey)
{
    IIndexFile index("t.idx", 51, 1);
    for (int i : { 10, 20, 30 }) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    EXPECT_EQ(index.find(key51(15).data()), -1);
    // A miss on K00015 leaves the cursor on the next greater key, K00020.
    EXPECT_EQ(index.currentNode().valueAtCursor(), 20);
    EXPECT_EQ(index.find(key51(31).data()), -1);
    // A key above all three leaves the cursor at 3, one past the last entry, so previous(1)
    // returns the last value, 30.
    EXPECT_EQ(index.currentNode().cursor, 3);
    EXPECT_EQ(index.previous(1), 30);
    // A shorter text sorts before every longer text that begins with it.
    ASSERT_EQ(index.insert(1, textKey(51, "K").data()), 0);
    index.first();
    EXPECT_EQ(index.next(1), 1);
}

TEST(IndexFile, WalksBothWaysAcrossLeaves)
{
    IIndexFile index("t.idx", 51, 1);
    std::vector<int> order = range(0, 299);
    // The fixed seed keeps the insertion order, and so every split, the same from run to run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    EXPECT_EQ(walkForward(index), range(0, 299));
    auto backward = range(0, 299);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(walkBackward(index), backward);
    index.first();
    // From before the first entry, next(5) lands on the fifth entry (value 4), and previous(3)
    // steps back to value 1.
    EXPECT_EQ(index.next(5), 4);
    EXPECT_EQ(index.previous(3), 1);
}

TEST(IndexFile, NextAfterDeleteCurrentYieldsTheFollowingKey)
{
    IIndexFile index("t.idx", 51, 1);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    // Deleting in key order empties and frees leaf after leaf.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(index.find(key51(i).data()), i);
        ASSERT_EQ(index.deleteCurrent(), 0);
        // After deleteCurrent, next(1) returns the key that followed the deleted one and skips
        // nothing, even when the deletion freed the whole leaf. After key 99 nothing is left.
        EXPECT_EQ(index.next(1), i == 99 ? -1 : i + 1) << i;
    }
    // Deleting from the top empties the last leaf each time; the cursor ends
    // after the last entry of the tree.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    for (int i = 59; i >= 30; --i) {
        ASSERT_EQ(index.find(key51(i).data()), i);
        ASSERT_EQ(index.deleteCurrent(), 0);
        // Each deleted key is the highest one left, so nothing follows it.
        EXPECT_EQ(index.next(1), -1) << i;
    }
    EXPECT_EQ(walkForward(index), range(0, 29));
}

TEST(IndexFile, DeletingEveryKeyLeavesOneEmptyRootLeafAndFreesTheRest)
{
    IIndexFile index("t.idx", 51, 1);
    std::vector<int> order = range(0, 2999);
    std::mt19937 random(11);
    std::shuffle(order.begin(), order.end(), random);
    for (int i : order) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    // Deletions never shrink the file: the size with all 3000 keys must still hold once all are
    // gone.
    const std::size_t fullSize = fileBytes("t.idx").size();
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t k = 0; k < order.size(); ++k) {
        ASSERT_EQ(index.find(key51(order[k]).data()), order[k]);
        ASSERT_EQ(index.deleteCurrent(), 0);
        // A full walk every 500 deletions checks the remaining count without walking the tree 3000
        // times.
        if (k % 500 == 0) {
            ASSERT_EQ(walkForward(index).size(), order.size() - k - 1);
        }
    }
    auto bytes = fileBytes("t.idx");
    EXPECT_EQ(bytes.size(), fullSize);
    std::int32_t root = int32At(bytes, descriptorField(0, IndexDescriptorLayout::rootNode));
    // The emptied tree collapses to one empty leaf that is both root and first leaf. Every other
    // node, counted from the file size, must be on the free chain.
    EXPECT_EQ(int32At(bytes, descriptorField(0, IndexDescriptorLayout::firstLeaf)), root);
    EXPECT_EQ(nodeView(bytes, root).kind, -1);
    EXPECT_EQ(nodeView(bytes, root).count, 0);
    const int nodes = static_cast<int>((bytes.size() - nodeAt(0)) / nodeRecordSize);
    EXPECT_EQ(freeChainLength(bytes), nodes - 1);
    EXPECT_TRUE(walkForward(index).empty());

    // Inserting again reuses the freed nodes before the file grows.
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(index.insert(
                      order[static_cast<std::size_t>(i)], key51(order[static_cast<std::size_t>(i)]).data()),
            0);
    }
    bytes = fileBytes("t.idx");
    EXPECT_EQ(bytes.size(), fullSize);
    // After 500 inserts, more than 25 nodes have come off the free chain while the file stayed the
    // same size.
    EXPECT_LT(freeChainLength(bytes), nodes - 1 - 25);
    EXPECT_GE(freeChainLength(bytes), 0);
    for (std::size_t k = 500; k < order.size(); ++k) {
        ASSERT_EQ(index.insert(order[k], key51(order[k]).data()), 0);
    }
    EXPECT_EQ(walkForward(index), range(0, 2999));
}

TEST(IndexFile, RootWithOneChildLeftGivesWayToIt)
{
    IIndexFile index("t.idx", 51, 1);
    for (int i = 1; i <= 18; ++i) {
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    for (int i = 1; i <= 9; ++i) {
        ASSERT_EQ(index.find(key51(i).data()), i);
        ASSERT_EQ(index.deleteCurrent(), 0);
    }
    auto bytes = fileBytes("t.idx");
    // Deleting K00001 to K00009 empties leaf 0. Root 2 is then left with one child and gives way
    // to it, so leaf 1 becomes root and first leaf with no previous neighbour.
    EXPECT_EQ(int32At(bytes, descriptorField(0, IndexDescriptorLayout::rootNode)), 1);
    EXPECT_EQ(int32At(bytes, descriptorField(0, IndexDescriptorLayout::firstLeaf)), 1);
    EXPECT_EQ(nodeView(bytes, 0).status, 1);
    EXPECT_EQ(nodeView(bytes, 2).status, 1);
    EXPECT_EQ(nodeView(bytes, 1).previous, -1);
    // One node became empty (the removal counter); the root only shrank.
    EXPECT_EQ(int32At(bytes, descriptorField(0, IndexDescriptorLayout::removalCount)), 1);
    // The next two nodes the index needs are the two freed ones.
    for (int i = 19; i <= 27; ++i) {
        // Leaf 1 holds K00010 to K00018. Keys 19 to 26 fill it to 17, and 27 splits it, needing
        // two nodes that come from the freed ones, so the file does not grow.
        ASSERT_EQ(index.insert(i, key51(i).data()), 0);
    }
    EXPECT_EQ(fileBytes("t.idx").size(), bytes.size());
    EXPECT_EQ(walkForward(index), range(10, 27));
}

// Another object on the same file stands for another process: its changes are
// noticed through the descriptor counters and the nodes' write counts.
TEST(IndexFile, SecondObjectSeesChangesOfTheFirst)
{
    IIndexFile mine("t.idx", 51, 1);
    IIndexFile theirs("t.idx", 51, 1);
    EXPECT_FALSE(theirs.wasCreated());
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(mine.insert(i, key51(i).data()), 0);
    }
    ASSERT_EQ(theirs.find(key51(3).data()), 3);
    // Splits made by the other object: the cursor is found again by its key.
    for (int i = 10; i < 200; ++i) {
        ASSERT_EQ(mine.insert(i, key51(i).data()), 0);
    }
    // Another object's splits move K00003, but theirs still reports value 3 because it finds its
    // place again by key.
    EXPECT_EQ(theirs.currentValue(), 3);
    EXPECT_EQ(theirs.next(1), 4);
    // Removals: the key after the cursor is gone.
    ASSERT_EQ(mine.find(key51(5).data()), 5);
    ASSERT_EQ(mine.deleteCurrent(), 0);
    // With K00005 removed by mine, theirs steps from 4 straight to 6.
    EXPECT_EQ(theirs.next(1), 6);
    // A whole leaf emptied by the other object.
    for (int i = 7; i < 40; ++i) {
        ASSERT_EQ(mine.find(key51(i).data()), i);
        ASSERT_EQ(mine.deleteCurrent(), 0);
    }
    // Keys 7 to 39 are gone, so theirs moves from 6 to 40.
    EXPECT_EQ(theirs.next(1), 40);
    EXPECT_EQ(theirs.find(key51(150).data()), 150);
    ASSERT_EQ(theirs.deleteCurrent(), 0);
    // A deletion made through theirs is seen by mine, and the neighbouring key is untouched.
    EXPECT_EQ(mine.find(key51(150).data()), -1);
    EXPECT_EQ(mine.find(key51(151).data()), 151);
}

// A key size the node cannot work with is the program's own fault: it stops
// at once with the reason on its error output (an abort, not a quiet exit that
// would look like an ordinary end while MIDI threads run).
TEST(IndexNode, AKeySizeItCannotHoldStopsWithTheReason)
{
    // Zero and negative sizes stop with the same reason. EXPECT_DEATH runs each construction in a
    // child process, so the abort ends only that child.
    const std::pair<int, const char*> cases[] = { { 0, "Index Item Size Is Zero!" },
        { -4, "Index Item Size Is Zero!" }, { 400, "Index Item Size Too Large!" } };
    for (const auto& [keySize, reason] : cases)
        EXPECT_DEATH(IIndexNode(1022, keySize), reason) << "key size " << keySize;
}

TEST(IndexNode, RemoveAndCursorRules)
{
    IIndexNode node(1022, 4);
    for (int i : { 5, 1, 3 }) {
        ASSERT_EQ(node.insert(i, key4(i).data()), 0);
    }
    EXPECT_EQ(node.insert(9, key4(3).data()), -3);
    // A miss on key 2 answers the next greater value, 3, with the cursor on it at position 1.
    EXPECT_EQ(node.search(key4(2).data()), 3);
    EXPECT_EQ(node.cursor, 1);
    EXPECT_EQ(node.removeAt(-1), 0);
    EXPECT_EQ(node.cursor, 0);
    // -4 refuses a position past the entries.
    EXPECT_EQ(node.removeAt(7), -4);
    EXPECT_EQ(node.next(), 5);
    EXPECT_EQ(node.next(), -1);
    // Stepping past the last entry leaves the cursor at count, and next answers -1.
    EXPECT_EQ(node.cursor, node.count);
    EXPECT_EQ(node.removeAt(0), 0);
    // The removal that empties the node answers -1 rather than 0, yet it still takes place, as the
    // count of 0 shows.
    EXPECT_EQ(node.removeAt(0), -1);
    EXPECT_EQ(node.count, 0);
    IIndexNode full(1022, 4);
    for (int i = 0; i < 124; ++i) {
        ASSERT_EQ(full.insert(i, key4(i).data()), 0);
    }
    // 124 four-byte entries fill the node, and -2 refuses the 125th; that refusal is the point
    // where the index file splits.
    EXPECT_EQ(full.insert(200, key4(200).data()), -2);
}

TEST(IndexFile, IndexesOfOneFileShareTheFreeChain)
{
    IIndexFile numbers("t.idx", 4, 1);
    IIndexFile titles("t.idx", 31, 1, numbers.fileHandle(), 1, numbers.wasCreated());
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(titles.insert(i, textKey(31, name(i)).data()), 0);
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(titles.find(textKey(31, name(i)).data()), i);
        ASSERT_EQ(titles.deleteCurrent(), 0);
    }
    const auto size = fileBytes("t.idx").size();
    // The title index's emptied leaves are on the chain. The number index's 250 keys need splits,
    // and those splits must take these nodes, leaving the file size unchanged.
    ASSERT_GT(freeChainLength(fileBytes("t.idx")), 2);
    // Splits of the other index take the nodes the first one gave back.
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(numbers.insert(i, key4(i).data()), 0);
    }
    EXPECT_EQ(fileBytes("t.idx").size(), size);
    EXPECT_EQ(walkForward(numbers), range(0, 249));
    EXPECT_TRUE(walkForward(titles).empty());
}
