// Shared by an index's search (indexsearch.cpp) and its removal of a key
// (indexchange.cpp).
#pragma once

#include <vector>

// A copy of the key at the cursor, kept while the node in memory changes.
struct KeyCopy {
    explicit KeyCopy(const unsigned char* key, int size)
        : bytes(key, key + size)
    {
    }
    const unsigned char* data() const { return bytes.data(); }
    std::vector<unsigned char> bytes;
};
