// The change lock of a keyed file: an advisory lock (flock) on its data file
// that changes and repairs hold while they write, so that no process repairs
// or copies files under another process's half-done change.
#pragma once

#include "readscope.hpp"

#include <sys/file.h>

enum class Locking { locked, notKept, timedOut };

Locking lockDataFile(int handle, int operation);

// Holds the files against changes by other processes while this object
// writes: an exclusive advisory lock on the data file, waited for up to the
// change-lock wait. Where the file system keeps no such locks, writing goes
// on without it, as the engine always could.
class ChangeLock {
public:
    explicit ChangeLock(int handle)
        : handle_(handle)
    {
        // A change is made from the files as they are, never from a copy.
        ReadScope::endCopies();
        const Locking locking = lockDataFile(handle, LOCK_EX);
        locked_ = locking == Locking::locked;
        held_ = locking != Locking::timedOut;
    }
    ~ChangeLock()
    {
        if (locked_) {
            ::flock(handle_, LOCK_UN);
        }
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    // False when another process kept the lock the whole time.
    bool held() const { return held_; }

private:
    int handle_;
    bool locked_ = false;
    bool held_ = true;
};
