// The storage engine's writes in this test program: counted, a process can
// be made to end right after any one of them, as a killed program would, and
// the disk can be made full.
//
// The engine writes through writeToFile (keyedfile/filewrite.hpp); this test
// program links the definition in killseam.cpp instead of the program's.
#pragma once

#include <cerrno>

namespace killseam {

// Writes of the engine made by this process so far.
long writes();
// From now on, end this process with SIGKILL right after the k-th write
// (counting from the next write as 1); 0 never ends it.
void killAfter(long k);
// From now on the files may grow by `bytes` in all (-1: without a bound): a
// write that would make its file grow past what is left fails with ENOSPC and
// writes nothing, as on a full disk; writes within a file's present size
// always succeed.
void setFreeSpace(long bytes);
// From now on every write from the k-th on (counting from the next write as
// 1) fails with `error` and writes nothing, as on a disk that is full
// (ENOSPC) or a file at its size limit (EFBIG): every write, or with
// `growingOnly` only those that would make their file grow, as a real full
// disk does; 0 lets writes through again.
void failWritesFrom(long k, int error = ENOSPC, bool growingOnly = false);
// From now on a change waits `ms` milliseconds for another process's lock
// (the program waits 2,000); the wait before.
long setChangeLockWait(long ms);

} // namespace killseam
