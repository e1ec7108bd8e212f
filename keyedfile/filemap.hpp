// A shared read-only mapping of one open file: the engine's reads without a
// system call.
//
// Two programs on one page must see each other's changes at once, so the
// engine caches nothing between operations. A shared mapping keeps that for
// free: the kernel holds one page cache per file, and a write through
// pwrite(2) by any process (the engine still writes only that way) is in
// every shared mapping of the file the moment it returns. So every read of
// the engine copies from the mapping instead of asking the system, and the
// mapping is made anew, larger, when the file has grown past it.
//
// Another program may cut the file short while it is mapped. Touching a page
// that lies wholly past the new end raises SIGBUS; the engine installs, once,
// a handler that, for an address inside one of its mappings, puts a page of
// zeros in place of the page that is gone, marks that mapping and returns.
// The read that met it sees the mark, maps the file anew at its present size
// and reads again, so the cut is an end of file as pread would report it. A
// SIGBUS anywhere else goes to the handler that was there before (or ends the
// process, as it would have).
//
// A read never takes a byte from past the file's end. The size last seen is
// kept; after every copy the last byte of that size is touched: were the file
// cut below the start of that byte's page, the page would be gone and the
// touch would fault, so every page before the last one was whole during the
// copy. A read that reaches into the last page, or past the size last seen,
// asks the system for the size first, at most once per operation (a cut
// inside the last page only zeroes its tail, which no fault reveals).
#pragma once

#include <cstddef>
#include <cstdint>

class FileMap {
public:
    // One operation of the engine. A file's size asked for during it stays
    // known until it ends; operations nest, and the outermost one counts.
    // Outside any operation every read that needs the size asks for it.
    class Operation {
    public:
        Operation();
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
    };

    // What read answers when the bytes must come from the system instead:
    // the file cannot be mapped (or no longer), or a page of it failed to
    // read.
    static constexpr long notMapped = -2;

    FileMap() = default;
    ~FileMap();
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Maps the file open as `handle` (which stays the caller's); false when it
    // cannot be mapped. Releases any mapping of another handle first.
    bool attach(int handle);
    void release();
    // The handle mapped, or -1.
    int handle() const { return handle_; }

    // Copies `count` bytes at `offset` into `buffer`: the bytes copied, fewer
    // at the end of the file, or notMapped.
    long read(std::int64_t offset, void* buffer, std::size_t count);
    // The caller wrote `count` bytes at `offset` through the handle: the file
    // holds at least that much.
    void wrote(std::int64_t offset, std::size_t count);
    // The file's size: as last seen, or asked for now (`exact`), or -1 when
    // the system cannot tell.
    std::int64_t size(bool exact);

    // Mappings that can exist at once; more files are read through the system.
    static constexpr int maxMappings = 256;

private:
    bool refresh();
    bool mapLength(std::size_t length);
    void unmap();
    bool sizeKnownNow() const;
    std::int64_t lastPageStart() const;

    int handle_ = -1;
    // This map's entry among the ranges the SIGBUS handler knows, or -1.
    int range_ = -1;
    const unsigned char* base_ = nullptr;
    std::size_t length_ = 0;
    // The file's size as last seen, and the operation in which it was seen.
    std::int64_t known_ = 0;
    std::uint64_t knownIn_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};
