/*
 * Checks the two record files of a keyed file from their raw bytes, and can build a new index
 * file. FileBytes reads the header and fixed-size records of either file. liveRecords marks the
 * live data records that dataFault and indexFault check against. indexFault walks every index tree
 * with TreeCheck and then the free chain, sharing one node-marking vector among them. forEachEntry
 * reads index entries without trusting the trees, for indexedRecords and strayEntries.
 * buildIndexFile counts the nodes with layOut, then lays out balanced trees in a new image that is
 * never shorter than a usable old file.
 */
#include "filecheck.hpp"

#include "iindexfile.hpp"
#include "lebytes.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace filecheck {

namespace {

using Node = IndexNodeLayout;
using Descriptor = IndexDescriptorLayout;
// An index record is a node's data behind the record fields; indexFault requires the index header
// to store exactly this size.
constexpr int nodeRecordSize = IIndexNode::nodeDataSize + RecordFields::data;

// The complement of a chain's last link names the next record never used.
bool endsAtTheEnd(std::int32_t link, std::int64_t records)
{
    // The widening before ~ lets the complement of any link be compared with a 64-bit count: with
    // 10 records a chain must end in -11, whose complement is 10.
    return link < 0 && ~static_cast<std::int64_t>(link) == records;
}

// One node of an index file, read in place.
class NodeView {
public:
    // data_ points past the record fields of node `number`; each entry holds a value and then
    // keySize key bytes, so entries lie entrySize_ apart.
    NodeView(const FileBytes& file, std::int32_t number, int keySize)
        : data_(file.record(number) + RecordFields::data)
        , entrySize_(keySize + Node::key)
    {
    }
    std::int32_t previous() const { return lebytes::get(data_, Node::previousNode); }
    std::int32_t next() const { return lebytes::get(data_, Node::nextNode); }
    int count() const { return lebytes::get(data_, Node::count); }
    std::int16_t kind() const { return lebytes::get(data_, Node::kind); }
    bool isLeaf() const { return kind() == Node::leaf; }
    std::int32_t value(int i) const { return lebytes::get(entry(i), Node::value); }
    const unsigned char* key(int i) const { return entry(i) + Node::key; }

private:
    const unsigned char* entry(int i) const
    {
        // The offset is computed in size_t, so a large entry number times the entry size is not
        // done in int.
        return data_ + Node::entries + static_cast<std::size_t>(i) * static_cast<std::size_t>(entrySize_);
    }
    const unsigned char* data_;
    int entrySize_;
};

bool descriptorThere(const FileBytes& index, int i)
{
    // True when the bytes of descriptor i lie within the file, so that descriptorField may read
    // it.
    return index.holds(static_cast<std::size_t>(Descriptor::offsetOf(i)), Descriptor::size);
}

std::int32_t descriptorField(const FileBytes& index, int i, lebytes::Field<4> field)
{
    return lebytes::get(index.at(static_cast<std::size_t>(Descriptor::offsetOf(i))), field);
}

// Walks one index's tree from its root and checks every rule of a sound
// index (see filecheck.hpp). `used` marks the nodes of every tree met so far.
class TreeCheck {
public:
    TreeCheck(const FileBytes& file, const LiveRecords& live, const IndexKeys& keys, std::vector<char>& used)
        : file_(file)
        , live_(live)
        , keys_(keys)
        , used_(used)
        , size_(static_cast<std::size_t>(keys.keySize))
        , capacity_(nodeCapacity(keys.keySize))
        , seen_(live.live.size(), 0)
    {
        // -1 stands for no node met yet on a level; visit relies on it for the first node of each
        // level.
        lastAtLevel_.fill(-1);
        nextOfLast_.fill(-1);
    }

    // Returns the fault text or nullptr. Together with the per-record checks in visitLeaf (live,
    // not seen before), an entry count equal to the live count means each live record is indexed
    // exactly once.
    const char* run(std::int32_t root, std::int32_t firstLeaf)
    {
        if (!visit(root, 0, nullptr, nullptr)) {
            return fault_;
        }
        for (int level = 0; level < IIndexFile::maxDepth; ++level) {
            // Each level's last node met must name no next node; a level never reached still holds
            // -1.
            if (nextOfLast_[static_cast<std::size_t>(level)] != -1) {
                return "the last node of a level links to another";
            }
        }
        // Depth-first from the left meets the leftmost leaf first, so it must be the one the
        // descriptor names.
        if (firstLeaf != firstLeafMet_) {
            return "the first leaf is not the leftmost";
        }
        if (entries_ != live_.count) {
            return "a live record is not indexed";
        }
        return nullptr;
    }

private:
    bool fail(const char* why)
    {
        fault_ = why;
        return false;
    }

    // Recursive and left to right, so the nodes of each level are met in key order; that order is
    // what the level links are checked against.
    bool visit(std::int32_t number, int depth, const unsigned char* low, const unsigned char* high)
    {
        // Checked before anything else, since depth indexes the arrays of maxDepth entries below.
        if (depth >= IIndexFile::maxDepth) {
            return fail("a tree deeper than 32 levels");
        }
        if (number < 0 || number >= file_.records()) {
            return fail("a node outside the file");
        }
        // used_ is shared by the trees of all indexes, so a node reached twice in one tree or in
        // two trees fails here; it is marked even if a later check fails.
        if (used_[static_cast<std::size_t>(number)] != 0) {
            return fail("a node met twice");
        }
        used_[static_cast<std::size_t>(number)] = 1;
        if (file_.status(number) != RecordFields::live) {
            return fail("a freed node in a tree");
        }
        const NodeView node(file_, number, keys_.keySize);
        const int count = node.count();
        if (node.kind() != Node::leaf && node.kind() != Node::internal) {
            return fail("a node of unknown kind");
        }
        // A count must stay below the capacity, which also keeps the entries read below within the
        // record.
        if (count < 0 || count >= capacity_) {
            return fail("a node count out of range");
        }
        // Only the root may be an empty leaf. (An internal root may have a
        // single child: a root that gives way to its one child does not look
        // whether that child has only one of its own.)
        if (count == 0 && (depth > 0 || !node.isLeaf())) {
            return fail("an empty node below the root");
        }
        // Keys must rise strictly, so equal keys within one node fail.
        for (int i = 1; i < count; ++i) {
            if (std::memcmp(node.key(i - 1), node.key(i), size_) >= 0) {
                return fail("keys out of order in a node");
            }
        }
        // The low separator is exclusive and the high one inclusive: a child's keys lie in (key
        // before it, its own key] of the parent, since each parent entry carries its child's last
        // key.
        if (count > 0
            && ((low != nullptr && std::memcmp(node.key(0), low, size_) <= 0)
                || (high != nullptr && std::memcmp(node.key(count - 1), high, size_) > 0))) {
            return fail("a key outside the range of its separators");
        }
        const auto level = static_cast<std::size_t>(depth);
        // The node must name the node met before it on its level, and that node must have named
        // this one; e.g. nodes 5 then 9: 9's previous must be 5 and 5's next must be 9. A level's
        // first node must name -1.
        if (node.previous() != lastAtLevel_[level]
            || nextOfLast_[level] != (lastAtLevel_[level] == -1 ? -1 : number)) {
            return fail("the nodes of a level are not linked in order");
        }
        lastAtLevel_[level] = number;
        nextOfLast_[level] = node.next();
        if (node.isLeaf()) {
            return visitLeaf(node, number, depth);
        }
        for (int i = 0; i < count; ++i) {
            // The first child keeps the parent's low bound and the last child the parent's high
            // bound, so a parent's last key does not bound its last child.
            if (!visit(node.value(i), depth + 1, i > 0 ? node.key(i - 1) : low,
                    i + 1 < count ? node.key(i) : high)) {
                return false;
            }
        }
        return true;
    }

    bool visitLeaf(const NodeView& node, std::int32_t number, int depth)
    {
        // The first leaf met fixes the depth every later leaf must share.
        if (leafDepth_ == -1) {
            leafDepth_ = depth;
            firstLeafMet_ = number;
        } else if (depth != leafDepth_) {
            return fail("leaves at different depths");
        }
        for (int i = 0; i < node.count(); ++i) {
            const std::int32_t record = node.value(i);
            if (!live_.holds(record)) {
                return fail("an entry names a record that is not live");
            }
            char& seen = seen_[static_cast<std::size_t>(record)];
            if (seen != 0) {
                return fail("a record indexed twice");
            }
            // keys_.of(record) gives the key the record itself holds; the entry must match it byte
            // for byte over the key size.
            if (std::memcmp(node.key(i), keys_.of(record), size_) != 0) {
                return fail("an entry's key is not its record's");
            }
            seen = 1;
            ++entries_;
        }
        return true;
    }

    const FileBytes& file_;
    const LiveRecords& live_;
    const IndexKeys& keys_;
    std::vector<char>& used_;
    std::size_t size_;
    int capacity_;
    // seen_ is per tree and sized to the data records, so one record may appear once in each
    // index.
    std::vector<char> seen_;
    std::int64_t entries_ = 0;
    int leafDepth_ = -1;
    std::int32_t firstLeafMet_ = -1;
    // The last node met on each level and the next node it names.
    std::array<std::int32_t, IIndexFile::maxDepth> lastAtLevel_ {};
    std::array<std::int32_t, IIndexFile::maxDepth> nextOfLast_ {};
    const char* fault_ = nullptr;
};

// Follows a free chain from `head`, marking each record it passes in
// `passed`: each must be a deleted record not marked before, and the chain
// must end in the complement of the number of records.
const char* chainFault(
    const FileBytes& file, std::int32_t head, std::vector<char>& passed, std::int64_t& length)
{
    length = 0;
    std::int32_t at = head;
    // A link below zero ends the chain; the loop leaves `at` holding that link for the test at the
    // end.
    for (; at >= 0; at = file.nextFree(at)) {
        if (at >= file.records()) {
            return "the free chain leaves the file";
        }
        // `passed` may already hold marks from elsewhere: indexFault passes the nodes its trees
        // used, so a node both in a tree and on the chain fails here, as does a chain that loops.
        if (passed[static_cast<std::size_t>(at)] != 0) {
            return "the free chain passes a node in use, or loops";
        }
        if (file.status(at) != RecordFields::deleted) {
            return "the free chain passes a live record";
        }
        passed[static_cast<std::size_t>(at)] = 1;
        ++length;
    }
    // e.g. a 10-record file whose chain ends in -11 passes; any other negative link fails.
    return endsAtTheEnd(at, file.records()) ? nullptr : "the free chain does not end at the end of the file";
}

// A node's head as a reader that trusts nothing may use it: a live node of a
// known kind with a count its record can hold.
bool usableNode(const FileBytes& file, std::int32_t number, int keySize)
{
    // Bounds and status are checked before NodeView reads the record.
    if (number < 0 || number >= file.records() || file.status(number) != RecordFields::live) {
        return false;
    }
    const NodeView node(file, number, keySize);
    // Unlike TreeCheck, a count equal to the capacity is accepted here.
    return (node.kind() == Node::leaf || node.kind() == Node::internal) && node.count() >= 0
        && node.count() <= nodeCapacity(keySize);
}

using Entries = std::vector<std::pair<std::int32_t, const unsigned char*>>;

// Writes node `number` of a new index file image with entries [from, to).
void writeNode(std::vector<unsigned char>& image, int keySize, std::int32_t number, std::int16_t kind,
    std::int32_t previous, std::int32_t next, const Entries& entries, std::size_t from, std::size_t to)
{
    // A node's record lies after the file header at its number times the index record size; the
    // image must already be large enough.
    unsigned char* record = image.data() + RecordFileHeader::size
        + static_cast<std::size_t>(number) * static_cast<std::size_t>(nodeRecordSize);
    lebytes::put(record, RecordFields::status, RecordFields::live);
    unsigned char* data = record + RecordFields::data;
    lebytes::put(data, Node::previousNode, previous);
    lebytes::put(data, Node::nextNode, next);
    lebytes::put(data, Node::count, static_cast<std::int16_t>(to - from));
    lebytes::put(data, Node::kind, kind);
    // Each rebuilt node starts its write count at 1.
    lebytes::put(data, Node::writeCount, 1);
    unsigned char* entry = data + Node::entries;
    for (std::size_t i = from; i < to; ++i, entry += keySize + Node::key) {
        lebytes::put(entry, Node::value, entries[i].first);
        std::memcpy(entry + Node::key, entries[i].second, static_cast<std::size_t>(keySize));
    }
}

struct TreePlace {
    std::int32_t root = 0;
    std::int32_t firstLeaf = 0;
};

// Lays one index out level by level from node `next` on: each level's nodes
// share its entries evenly, at most `fill` each, and each gives the level
// above one entry with its last key. Counts the nodes first (image == nullptr).
TreePlace layOut(const IndexContent& index, std::int32_t& next, std::vector<unsigned char>* image)
{
    const int keySize = index.keys->keySize;
    // Nodes are filled to three quarters of capacity, never less than one entry: a capacity of 20
    // gives 15.
    const std::size_t fill = static_cast<std::size_t>(std::max(1, nodeCapacity(keySize) * 3 / 4));
    Entries level;
    level.reserve(index.order.size());
    for (std::int32_t record : index.order) {
        level.emplace_back(record, index.keys->of(record));
    }
    TreePlace place;
    std::int16_t kind = Node::leaf;
    for (;;) {
        // At least one node, so an empty index becomes a single empty leaf root. E.g. 40 entries
        // with fill 15 make 3 nodes.
        const std::size_t nodes = std::max<std::size_t>(1, (level.size() + fill - 1) / fill);
        const std::int32_t first = next;
        // `next` carries on from the nodes of earlier indexes; a counting pass uses only this
        // advance.
        next += static_cast<std::int32_t>(nodes);
        if (kind == Node::leaf) {
            place.firstLeaf = first;
        }
        Entries above;
        std::size_t from = 0;
        for (std::size_t j = 0; j < nodes; ++j) {
            // The first size % nodes nodes take one extra entry: 40 entries over 3 nodes give 14,
            // 13 and 13.
            const std::size_t to = from + level.size() / nodes + (j < level.size() % nodes ? 1 : 0);
            const std::int32_t number = first + static_cast<std::int32_t>(j);
            if (image != nullptr) {
                writeNode(*image, keySize, number, kind, j > 0 ? number - 1 : -1,
                    j + 1 < nodes ? number + 1 : -1, level, from, to);
            }
            // Only an empty node gives nothing to the level above, and that happens only for an
            // empty index.
            if (to > from) {
                above.emplace_back(number, level[to - 1].second);
            }
            from = to;
        }
        // A level of one node is the root, whatever its kind.
        if (nodes == 1) {
            place.root = first;
            return place;
        }
        level = std::move(above);
        kind = Node::internal;
    }
}

} // namespace

int nodeCapacity(int keySize)
{
    // Entries that fit in the node data after the node head; each entry takes the value field plus
    // the key.
    return (IIndexNode::nodeDataSize - IIndexNode::nodeHeadSize) / (keySize + Node::key);
}

FileBytes::FileBytes(const unsigned char* bytes, std::size_t size, int recordSize)
    : bytes_(bytes)
    , size_(size)
    , recordSize_(recordSize)
    , records_(size > RecordFileHeader::size && recordSize > 0
              ? static_cast<std::int64_t>(size - RecordFileHeader::size) / recordSize
              : 0)
{
}

bool FileBytes::hasHeader() const
{
    // The header is usable only when every byte up to the subclass area is there; the header
    // getters below read without checking.
    return holds(0, RecordFileHeader::subclassArea);
}

std::int16_t FileBytes::storedRecordSize() const
{
    return lebytes::get(bytes_, RecordFileHeader::recordSize);
}

std::int32_t FileBytes::freeHead() const
{
    return lebytes::get(bytes_, RecordFileHeader::freeHead);
}

const unsigned char* FileBytes::record(std::int64_t n) const
{
    // No bounds check: callers keep n below records().
    return bytes_ + RecordFileHeader::size
        + static_cast<std::size_t>(n) * static_cast<std::size_t>(recordSize_);
}

std::int16_t FileBytes::status(std::int64_t n) const
{
    return lebytes::get(record(n), RecordFields::status);
}

std::int32_t FileBytes::nextFree(std::int64_t n) const
{
    return lebytes::get(record(n), RecordFields::nextFree);
}

LiveRecords liveRecords(const FileBytes& data)
{
    LiveRecords live;
    // One flag per data record, with the count of live records kept alongside.
    live.live.assign(static_cast<std::size_t>(data.records()), 0);
    for (std::int64_t n = 0; n < data.records(); ++n) {
        if (data.status(n) == RecordFields::live) {
            live.live[static_cast<std::size_t>(n)] = 1;
            ++live.count;
        }
    }
    return live;
}

const char* dataFault(const FileBytes& data)
{
    if (!data.hasHeader()) {
        return "the data file's header is cut short";
    }
    std::vector<char> passed(static_cast<std::size_t>(data.records()), 0);
    std::int64_t length = 0;
    // `length` counts the chain's records, each a deleted record met once.
    if (const char* fault = chainFault(data, data.freeHead(), passed, length)) {
        return fault;
    }
    std::int64_t notLive = 0;
    for (std::int64_t n = 0; n < data.records(); ++n) {
        notLive += data.status(n) != RecordFields::live ? 1 : 0;
    }
    // Since each chain record is deleted and counted once, equal counts mean no non-live record is
    // off the chain; a record with any other status is counted here but can never be on the chain.
    return length == notLive ? nullptr : "a record is neither live nor on the free chain";
}

const char* indexFault(const FileBytes& index, const LiveRecords& live, const std::vector<IndexKeys>& keys)
{
    // An index header with a record size other than a node's is treated as no header at all.
    if (!index.hasHeader() || index.storedRecordSize() != nodeRecordSize) {
        return "the index file's header is cut short";
    }
    // One marking vector for all trees and then the free chain, so each node belongs to exactly
    // one of them.
    std::vector<char> used(static_cast<std::size_t>(index.records()), 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int number = static_cast<int>(i);
        if (!descriptorThere(index, number)) {
            return "an index descriptor is missing";
        }
        TreeCheck tree(index, live, keys[i], used);
        if (const char* fault = tree.run(descriptorField(index, number, Descriptor::rootNode),
                descriptorField(index, number, Descriptor::firstLeaf))) {
            return fault;
        }
    }
    std::int64_t freed = 0;
    if (const char* fault = chainFault(index, index.freeHead(), used, freed)) {
        return fault;
    }
    // Any node left unmarked is neither in a tree nor free.
    if (std::count(used.begin(), used.end(), 0) != 0) {
        return "a node is in no tree and not on the free chain";
    }
    return nullptr;
}

namespace {

// Calls visit(index number, record, key) for every leaf entry of each index,
// read without trusting the tree: every usable node reachable from the root
// or along the leaf chain is read once.
template <typename Visit>
void forEachEntry(const FileBytes& index, const std::vector<IndexKeys>& keys, Visit&& visit)
{
    // Without a header nothing is visited; a missing descriptor skips only its index.
    if (!index.hasHeader()) {
        return;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int number = static_cast<int>(i);
        if (!descriptorThere(index, number)) {
            continue;
        }
        const int keySize = keys[i].keySize;
        // `read` is per index; take refuses unusable nodes and nodes already read, so loops and
        // shared nodes cannot make the walk repeat.
        std::vector<char> read(static_cast<std::size_t>(index.records()), 0);
        auto take = [&](std::int32_t node) {
            if (!usableNode(index, node, keySize) || read[static_cast<std::size_t>(node)] != 0) {
                return false;
            }
            read[static_cast<std::size_t>(node)] = 1;
            return true;
        };
        auto harvest = [&](const NodeView& node) {
            for (int e = 0; e < node.count(); ++e) {
                visit(i, node.value(e), node.key(e));
            }
        };
        // Down from the root, then along the leaf chain from the first leaf.
        std::vector<std::pair<std::int32_t, int>> pending {
            { descriptorField(index, number, Descriptor::rootNode), 0 }
        };
        while (!pending.empty()) {
            const auto [at, depth] = pending.back();
            pending.pop_back();
            if (!take(at)) {
                continue;
            }
            const NodeView node(index, at, keySize);
            if (node.isLeaf()) {
                harvest(node);
            } else if (depth + 1 < IIndexFile::maxDepth) {
                for (int e = 0; e < node.count(); ++e) {
                    pending.emplace_back(node.value(e), depth + 1);
                }
            }
        }
        // The leaf chain can reach leaves the tree walk missed; it stops at an unusable or already
        // read node or at the first node that is not a leaf.
        for (std::int32_t at = descriptorField(index, number, Descriptor::firstLeaf); take(at);) {
            const NodeView node(index, at, keySize);
            if (!node.isLeaf()) {
                break;
            }
            harvest(node);
            at = node.next();
        }
    }
}

} // namespace

std::vector<std::vector<char>> indexedRecords(
    const FileBytes& index, const LiveRecords& live, const std::vector<IndexKeys>& keys)
{
    // named[i][record] becomes 1 when index i has an entry naming a live record with that record's
    // own key.
    std::vector<std::vector<char>> named(keys.size(), std::vector<char>(live.live.size(), 0));
    forEachEntry(index, keys, [&](std::size_t i, std::int32_t record, const unsigned char* key) {
        if (live.holds(record)
            && std::memcmp(key, keys[i].of(record), static_cast<std::size_t>(keys[i].keySize)) == 0) {
            named[i][static_cast<std::size_t>(record)] = 1;
        }
    });
    return named;
}

std::vector<std::map<std::int32_t, std::string>> strayEntries(
    const FileBytes& index, const LiveRecords& live, const std::vector<IndexKeys>& keys)
{
    std::vector<std::map<std::int32_t, std::string>> stray(keys.size());
    forEachEntry(index, keys, [&](std::size_t i, std::int32_t record, const unsigned char* key) {
        // Only entries naming a record in range of no live record are kept; for a record named
        // twice, emplace keeps the first key met.
        if (record >= 0 && !live.holds(record)) {
            const auto* text = reinterpret_cast<const char*>(key);
            stray[i].emplace(
                record, std::string(text, strnlen(text, static_cast<std::size_t>(keys[i].keySize))));
        }
    });
    return stray;
}

std::vector<unsigned char> buildIndexFile(const std::vector<IndexContent>& indexes, const FileBytes& old)
{
    // The first pass only counts: `nodes` ends as the total of all indexes' nodes.
    std::int32_t nodes = 0;
    for (const IndexContent& index : indexes) {
        layOut(index, nodes, nullptr);
    }
    const bool oldHeader = old.hasHeader() && old.storedRecordSize() == nodeRecordSize;
    // The image keeps at least the old file's records, so a usable old index file never shrinks;
    // its extra records become free.
    const std::int64_t total = std::max<std::int64_t>(nodes, oldHeader ? old.records() : 0);
    std::vector<unsigned char> image(
        RecordFileHeader::size + static_cast<std::size_t>(total) * static_cast<std::size_t>(nodeRecordSize),
        0);

    std::int32_t next = 0;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const int number = static_cast<int>(i);
        const TreePlace place = layOut(indexes[i], next, &image);
        unsigned char* descriptor = image.data() + Descriptor::offsetOf(number);
        lebytes::put(descriptor, Descriptor::rootNode, place.root);
        lebytes::put(descriptor, Descriptor::firstLeaf, place.firstLeaf);
        std::int32_t splits = 0;
        std::int32_t removals = 0;
        if (oldHeader && descriptorThere(old, number)) {
            // Split and removal counts come from the old descriptor through lebytes::increment;
            // without a usable old header they start at zero.
            splits = lebytes::increment(descriptorField(old, number, Descriptor::splitCount));
            removals = lebytes::increment(descriptorField(old, number, Descriptor::removalCount));
        }
        lebytes::put(descriptor, Descriptor::splitCount, splits);
        lebytes::put(descriptor, Descriptor::removalCount, removals);
    }
    // The old nodes past the new trees join the free chain, lowest first.
    for (std::int64_t n = nodes; n < total; ++n) {
        unsigned char* record = image.data() + RecordFileHeader::size
            + static_cast<std::size_t>(n) * static_cast<std::size_t>(nodeRecordSize);
        lebytes::put(record, RecordFields::status, RecordFields::deleted);
        // Free records link to the next one up, and the last ends in ~total: nodes 5 and total 8
        // give 5, 6, 7, then -9.
        lebytes::put(record, RecordFields::nextFree,
            n + 1 < total ? static_cast<std::int32_t>(n + 1) : static_cast<std::int32_t>(~total));
    }
    lebytes::put(image.data(), RecordFileHeader::recordSize, static_cast<std::int16_t>(nodeRecordSize));
    // With no free record the head is ~nodes, which already names the end: 5 nodes and 5 records
    // give -6.
    lebytes::put(image.data(), RecordFileHeader::freeHead, nodes < total ? nodes : ~nodes);
    return image;
}

} // namespace filecheck
