// Reads that belong together: a page opened and walked from start to end.
//
// Opening a page reads both of each keyed file's files whole (the check of
// the opening) and then walks every record. Reading them through a shared
// mapping costs a page-table entry for every page of the files, and on some
// machines (page tables kept by a hypervisor) a first touch of a mapped page
// costs more than reading the whole file with one pread(2). So while a
// ReadScope lives in a thread, a keyed file opened in that thread takes one
// copy of each of its two files, read whole with pread under a shared lock of
// its data file, and every read of the scope comes from the copies; reads of
// other files in the scope go to the system and map nothing.
//
// The copies are the files as they were when the keyed file was opened: the
// scope reads like one transaction. A change of another process made after
// that is seen once the scope ends. The lock is held only while the copies
// are taken, so a change of another process never waits for a scope; the
// engine's changes hold an exclusive lock on the data file, so the copies
// never hold half of a change. While a change is under way the copies wait
// for it to end, as a change waits for another (two seconds at most); where
// the lock cannot be had in that time, or the file system keeps no locks,
// the keyed file reads its files as they are, as outside a scope.
//
// Any change or repair the thread starts in the scope ends every copy of it
// first: from then on the scope's reads see the files as they are, so that no
// change is ever made from a copy. A handle that is closed loses its copy.
// Scopes nest; the copies live until the outermost one ends. The memory of
// the copies is kept for the thread's next scope, up to keptBytes (fresh
// memory costs as much to touch as a fresh mapping).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ReadScope {
public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

    // True while a scope lives in this thread and its copies were not ended.
    static bool active();
    // Takes a copy of the whole file open as `handle`; false when none was
    // taken (no scope, the copies were ended, a file larger than maxCopyBytes,
    // or a read the system refused).
    static bool copy(int handle);
    // Copies `count` bytes at `offset` of the copy of `handle` into `buffer`:
    // the bytes copied (fewer at the copy's end), or -1 when `handle` has no
    // copy.
    static long read(int handle, std::int64_t offset, void* buffer, std::size_t count);
    // The size of the copy of `handle`, or -1 when it has none.
    static std::int64_t size(int handle);
    // The handle is closed (or was found reused): its copy is gone.
    static void forget(int handle);
    // Ends every copy of this thread's scopes; later reads of the scope go to
    // the files.
    static void endCopies();

    // A larger file is not copied.
    static constexpr std::size_t maxCopyBytes = std::size_t { 8 } << 20;
    // Memory of ended copies kept for the next scope of the thread.
    static constexpr std::size_t keptBytes = std::size_t { 8 } << 20;
};
