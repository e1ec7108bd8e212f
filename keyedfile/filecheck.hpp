// Whether the data file and the index file of a keyed file agree, worked out
// from their bytes alone; and the index file built anew from the live records.
//
// The data file's live records are the truth: the free chain and the indexes
// can be derived from them. Between two operations, sound files hold:
//
//   data file    a header of at least 6 bytes; a free chain that, from
//                freeHead, passes every record that is not live exactly once
//                and nothing else, and ends in the complement of the number of
//                records in the file (the next number never used).
//   each index   a descriptor in the header; a tree of live nodes, each met
//                once (in no other index either), with every leaf at the same
//                depth and at most 32 levels; each node holding fewer entries
//                than its capacity, in rising key order, within the range the
//                separators above it give it (indexchange.cpp proves that every
//                operation keeps this); no empty node but a root that is a
//                leaf; the nodes of each level linked left to right in tree
//                order, and the descriptor's first leaf the leftmost; leaf
//                entries that name every live record exactly once, each under
//                the key the record gives for that index.
//   index file   a free chain of freed nodes that holds every node no tree
//                uses, ending in the complement of the number of nodes.
//
// Anything else is what an operation cut short leaves behind (a process that
// ended between two of its writes), or damage. Each write of the engine is one
// positioned write, so a node or a record is never torn: the damage a killed
// process leaves lies between records and between the two files.
//
// The check reads nothing itself: it looks at the files' bytes as it is given
// them (read into memory, or mapped), so its cost is one pass over both files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace filecheck {

// Bytes that are written at once after they are allocated, so growing the
// buffer does not clear them first (a file read whole, a table of keys).
template <typename T> struct Uncleared : std::allocator<T> {
    template <typename U> struct rebind {
        using other = Uncleared<U>;
    };
    template <typename U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <typename U, typename... Args> void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};
using Bytes = std::vector<unsigned char, Uncleared<unsigned char>>;

// The bytes of one record file as they stand.
class FileBytes {
public:
    FileBytes(const unsigned char* bytes, std::size_t size, int recordSize);

    // The record size and the free chain's head are there.
    bool hasHeader() const;
    std::int16_t storedRecordSize() const;
    std::int32_t freeHead() const;
    // Whole records after the header.
    std::int64_t records() const { return records_; }
    // Record n from its status; n must be below records().
    const unsigned char* record(std::int64_t n) const;
    std::int16_t status(std::int64_t n) const;
    std::int32_t nextFree(std::int64_t n) const;
    // `length` bytes at `offset` are in the file.
    bool holds(std::size_t offset, std::size_t length) const { return offset + length <= size_; }
    const unsigned char* at(std::size_t offset) const { return bytes_ + offset; }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    int recordSize_;
    std::int64_t records_;
};

// The key each record of the data file gives one index (keySize bytes per
// record, in record order); only the keys of live records are looked at.
struct IndexKeys {
    int keySize = 0;
    Bytes bytes;

    const unsigned char* of(std::int64_t record) const
    {
        return bytes.data() + static_cast<std::size_t>(record) * static_cast<std::size_t>(keySize);
    }
    unsigned char* of(std::int64_t record)
    {
        return bytes.data() + static_cast<std::size_t>(record) * static_cast<std::size_t>(keySize);
    }
};

// Which records of the data file are live (status 0), by record number.
struct LiveRecords {
    std::vector<char> live;
    std::int64_t count = 0;

    bool holds(std::int64_t record) const
    {
        return record >= 0 && record < static_cast<std::int64_t>(live.size())
            && live[static_cast<std::size_t>(record)] != 0;
    }
};

LiveRecords liveRecords(const FileBytes& data);

// What the data file's header and free chain break first, in words; nullptr
// when they are sound.
const char* dataFault(const FileBytes& data);

// What the index file breaks first against the live records and their keys
// (one IndexKeys per index), in words; nullptr when it is sound.
const char* indexFault(const FileBytes& index, const LiveRecords& live, const std::vector<IndexKeys>& keys);

// For each index, the live records that an entry of the stored index names
// under the record's own key (1 by record number), read without trusting the
// tree: every node reachable from the root or along the leaf chain is read
// once. When two live records share a key, this tells which one the index
// named.
std::vector<std::vector<char>> indexedRecords(
    const FileBytes& index, const LiveRecords& live, const std::vector<IndexKeys>& keys);

// For each index, the entries that name a record the data file does not hold
// as a live record (one cut off or damaged), by record number, with the key
// as text up to its first zero byte; read without trusting the tree, as
// indexedRecords does.
std::vector<std::map<std::int32_t, std::string>> strayEntries(
    const FileBytes& index, const LiveRecords& live, const std::vector<IndexKeys>& keys);

// One index to build: the keys of the records, and the records to hold in
// rising key order (no key twice).
struct IndexContent {
    const IndexKeys* keys = nullptr;
    std::vector<std::int32_t> order;
};

// The whole index file for these indexes, in the engine's format: the header
// with one descriptor per index (its counters one above those of `old`, so
// that another process's cursor is found again by its key), each tree built
// bottom-up with nodes three quarters full, and every node of `old` beyond the
// new trees freed, so that the file keeps its length.
std::vector<unsigned char> buildIndexFile(const std::vector<IndexContent>& indexes, const FileBytes& old);

// Entries a node with keys of this size holds at most.
int nodeCapacity(int keySize);

} // namespace filecheck
