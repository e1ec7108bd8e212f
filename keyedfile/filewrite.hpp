// The one call through which the storage engine writes its files, and how
// long its changes wait for another process's lock.
//
// Every byte the engine stores passes through writeToFile, one positioned
// write per call. The program links the plain definitions (filewrite.cpp);
// the engine's own tests link definitions of theirs that count the writes,
// so that a test can end a process right after any one of them, and that
// let a test shorten the wait.
#pragma once

#include <cstddef>
#include <cstdint>

// pwrite(2): bytes written, or -1 with errno set.
long writeToFile(int handle, const void* buffer, std::size_t count, std::int64_t offset);

// Milliseconds a change or a repair waits for another process to let go of
// the files before it gives up: two seconds in the program.
long changeLockWaitMs();
