// The one call through which the storage engine writes its files.
//
// Every byte the engine stores passes through writeToFile, one positioned
// write per call. The program links the plain definition (filewrite.cpp);
// the engine's own tests link a definition of theirs that counts the writes,
// so that a test can end a process right after any one of them.
#pragma once

#include <cstddef>
#include <cstdint>

// pwrite(2): bytes written, or -1 with errno set.
long writeToFile(int handle, const void* buffer, std::size_t count, std::int64_t offset);
