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
// Mappings are kept for the whole process, one per file (device and inode),
// and shared by every handle open on that file: the index file's further
// indexes read through the first index's mapping, and a page opened again
// finds its mappings still in place. On some machines (page tables kept by a
// hypervisor) touching a freshly mapped page costs tens of microseconds and
// unmapping touched pages more still, while a page already touched costs
// nothing; so a mapping is unmapped only when its file has outgrown it or was
// cut under it and no reader holds it any more, or when the table is full.
// A kept mapping also keeps its file's inode alive, so no other file can
// take its device and inode number while it is in the table. At most
// maxIdleMappings mappings no reader holds are kept, the least recently used
// ones go first.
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
// copy. A cut inside the last page only zeroes its tail, which no fault
// reveals, so a read that reaches into the last page needs more: when it ends
// at or before a byte that was not zero when last seen and still is not zero
// after the copy, the file still reaches past that byte (the kernel keeps the
// part of a page past the end zero). Otherwise the read asks the system for
// the size first, at most once per operation.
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
    // The caller wrote `count` bytes of `data` at `offset` through the
    // handle: the file holds at least that much.
    void wrote(std::int64_t offset, const void* data, std::size_t count);
    // The file's size: as last seen, or asked for now (`exact`), or -1 when
    // the system cannot tell.
    std::int64_t size(bool exact);

    // Mappings that can exist at once; more files are read through the system.
    static constexpr int maxMappings = 256;
    // Mappings kept while no reader holds them.
    static constexpr int maxIdleMappings = 32;

private:
    bool refresh();
    void dropMapping();
    void findNonZero();
    bool sizeKnownNow() const;
    std::int64_t lastPageStart() const;

    int handle_ = -1;
    // This map's entry in the table of mappings, or -1.
    int mapping_ = -1;
    const unsigned char* base_ = nullptr;
    std::size_t length_ = 0;
    // The file's size as last seen, and the operation in which it was seen.
    std::int64_t known_ = 0;
    std::uint64_t knownIn_ = 0;
    // The offset of a byte near the file's end that was not zero when last
    // seen, or -1.
    std::int64_t nonZero_ = -1;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};
