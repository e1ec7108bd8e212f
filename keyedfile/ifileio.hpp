// File access layer of the storage engine.
//
// IFileIO reads and writes byte ranges of an open file at absolute offsets.
// Every transfer positions itself, so no operation depends on the current
// file position. Files are opened without any sharing restriction: another
// process may read and write the same files at the same time, and the index
// layer notices its changes through counters.
//
// Reads copy from a shared mapping of the file (filemap.hpp), which shows
// every write of every process at once without a system call; where a file
// cannot be mapped they go to the system (pread). Writes always go to the
// system, one positioned write per call (filewrite.hpp).
//
// The lock operations take no operating-system lock. They only keep note of
// what the caller considers held (one byte range, the header, the whole file);
// they never wait and never fail.
#pragma once

#include "filemap.hpp"

#include <cstddef>
#include <cstdint>

class IFileIO {
public:
    // The engine reports its error texts through this one function. The
    // program's shows and stores nothing (engineerror.cpp); the engine's tests
    // link one of their own that keeps the texts.
    static void reportEngineError(const char* text);
    // Called between two attempts of a transfer that the system refused for
    // the moment. It waits for nothing.
    static void retryDelay();

    // Opens with the given open(2) flags and permission; handle or -1.
    int open(const char* name, int flags, int permission);
    // Bytes transferred, or -1.
    long readAt(int handle, std::int64_t offset, void* buffer, std::size_t count);
    long writeAt(int handle, std::int64_t offset, const void* buffer, std::size_t count);
    std::int64_t seek(int handle, std::int64_t offset);
    int close(int handle);
    // The file open as `handle` is no longer read through this object (the
    // handle was borrowed and is given back); it stays open.
    void forget(int handle);
    // The size of the file open as `handle`: as last seen by this object's
    // reads and writes, or asked for now (`exact`); -1 when it cannot be told.
    std::int64_t fileSize(int handle, bool exact);

    void lockFile(int handle);
    void lockRange(int handle, std::int64_t start, std::int64_t length);
    void lockHeader(int handle);
    void unlockHeader(int handle);
    void unlockRange(int handle);

    std::int32_t heldStart() const { return heldStart_; }
    std::int32_t heldLength() const { return heldLength_; }
    bool headerHeld() const { return headerHeld_; }
    bool fileHeld() const { return fileHeld_; }

    // True once a read or write was refused by the system (after the
    // retries) or a write was cut short, until cleared: the caller can tell
    // an i/o failure from a file that is merely short or damaged.
    bool transferFailed() const { return transferFailed_; }
    void clearTransferFailure() { transferFailed_ = false; }
    // The system's error number of the last transfer that failed (for a
    // write cut short, why the rest was refused: ENOSPC for a full disk,
    // EFBIG at a file size limit), 0 before any; never cleared.
    int transferError() const { return transferError_; }
    // Writes that failed or were cut short so far; never cleared, so that a
    // caller can tell whether any write of a longer change failed.
    unsigned long writeFailures() const { return writeFailures_; }

    // Bound on the attempts of an open or a transfer that the system refuses
    // for the moment (interrupted call, resource busy or access refused).
    static constexpr int maxAttempts = 8;

private:
    template <typename Transfer> long transferAt(int handle, std::int64_t offset, Transfer transfer);
    FileMap& mapOf(int handle);

    FileMap map_;
    std::int32_t heldStart_ = 0;
    std::int32_t heldLength_ = 0;
    bool headerHeld_ = false;
    bool fileHeld_ = false;
    bool transferFailed_ = false;
    int transferError_ = 0;
    unsigned long writeFailures_ = 0;
};
