// A page is open in one copy of the program at a time.
//
// Two copies that both change one page would each number their new controls
// from the same highest number and overwrite each other's records when they
// save. So a copy that opens or creates a page first takes the page for
// itself, and a second copy that tries the same page is refused and told.
//
// The hold is an open-file-description lock (F_OFD_SETLK) on the folder that
// holds the page, not on the page's own files: the storage engine locks the
// data files while it writes, the index files can be missing and rebuilt, and
// a new page deletes and creates its files anew, none of which may disturb the
// hold. Each page owns one byte of the folder's lock range, at an offset made
// from the name of its N.PGE (a 62-bit hash). The kernel drops the hold when
// the copy closes the page or ends in any way, a crash included, and nothing
// is written to the folder, so nothing is left behind that could be taken for
// a hold.
//
// A folder can only carry read locks, which do not exclude each other, so the
// hold is made in two steps: put a read lock on the page's byte, then ask
// whether anybody else has a lock on that byte. Of two copies that try at the
// same instant each sees the other and both give up (the user tries again);
// two copies can never both keep the page.
#pragma once

#include <string>
#include <sys/types.h>

class PageLock {
public:
    enum class Result {
        held, // this object holds the page
        heldElsewhere, // another copy (or another window) has the page open
        unavailable, // the folder takes no locks (cannot be opened, or its file system keeps none)
    };

    PageLock() = default;
    ~PageLock();
    PageLock(PageLock&& other) noexcept;
    PageLock& operator=(PageLock&& other) noexcept;
    PageLock(const PageLock&) = delete;
    PageLock& operator=(const PageLock&) = delete;

    // Takes the page whose page file (N.PGE) is `pageFile`, in the folder
    // where the file really is (symbolic links followed); a page this
    // object held before is let go first. Where the folder takes no locks the
    // page is not held, and the caller goes on without the hold, as the
    // storage engine writes without its own lock on such a file system.
    Result take(const std::string& pageFile);
    // Lets the page go (nothing when none is held).
    void release();

private:
    // The byte of the folder's lock range that stands for the page file
    // named `fileName` (its name inside the folder).
    static off_t slotOf(const std::string& fileName);

    int folder_ = -1;
};
