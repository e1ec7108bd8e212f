// File access layer of the storage engine.
//
// IFileIO reads and writes byte ranges of an open file at absolute offsets.
// Every transfer positions itself (pread/pwrite), so no operation depends on
// the current file position. Files are opened without any sharing
// restriction: another process may read and write the same files at the same
// time, and the index layer notices its changes through counters.
//
// The lock operations take no operating-system lock. They only keep note of
// what the caller considers held (one byte range, the header, the whole file);
// they never wait and never fail.
#pragma once

#include <cstddef>
#include <cstdint>

class IFileIO {
public:
    using EngineErrorHook = void (*)(const char* text);

    // The engine reports its error texts through this one hook. It shows and
    // stores nothing unless a hook is installed (the tests install one).
    static void reportEngineError(const char* text);
    static void setEngineErrorHook(EngineErrorHook hook);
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

    // Bound on the attempts of an open or a transfer that the system refuses
    // for the moment (interrupted call, resource busy or access refused).
    static constexpr int maxAttempts = 8;

private:
    template <typename Transfer> long transferAt(int handle, std::int64_t offset, Transfer transfer);

    std::int32_t heldStart_ = 0;
    std::int32_t heldLength_ = 0;
    bool headerHeld_ = false;
    bool fileHeld_ = false;
    bool transferFailed_ = false;
};
