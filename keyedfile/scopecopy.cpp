#include "changelock.hpp"
#include "ikeyedfile.hpp"
#include "readscope.hpp"

// In a read scope, both files are read from now on from copies taken now,
// under a shared lock of the data file, so that no change of another process
// is half in them. While another process's change holds the lock, the copies
// wait for it to end, up to the change-lock wait; past that (a change that
// never seems to end), or where the file system keeps no locks, the files
// are read as they are, as outside a scope: the check of the opening then
// waits for the change once more before it repairs anything, and refuses
// files it still finds half-changed.
void IKeyedFile::copyForScope()
{
    if (!ReadScope::active() || lockDataFile(handle, LOCK_SH) != Locking::locked) {
        return;
    }
    if (ReadScope::copy(handle) && !ReadScope::copy(indexes[0]->fileHandle())) {
        ReadScope::forget(handle);
    }
    ::flock(handle, LOCK_UN);
}
