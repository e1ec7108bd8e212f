// What the check of a keyed file's two files reads and works out, and where
// that memory comes from: shared by the opening's check and repair, and by
// the repair of files a failed change left half-changed.
#pragma once

#include "filecheck.hpp"
#include "ikeyedfile.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// Both files' bytes and what the check makes of them.
struct IKeyedFile::FileState {
    filecheck::Bytes data;
    filecheck::Bytes index;
    filecheck::LiveRecords live;
    std::vector<filecheck::IndexKeys> keys;
    const char* dataFault = nullptr;
    const char* indexFault = nullptr;
    // Records whose status is live but whose data the subclass refuses.
    std::vector<std::int32_t> refused;

    filecheck::FileBytes dataBytes(int recordSize) const { return { data.data(), data.size(), recordSize }; }
    filecheck::FileBytes indexBytes() const
    {
        return { index.data(), index.size(), IIndexNode::nodeDataSize + RecordFields::data };
    }
    bool sound() const { return dataFault == nullptr && indexFault == nullptr; }
    const char* fault() const { return dataFault != nullptr ? dataFault : indexFault; }
    std::size_t memory() const
    {
        std::size_t bytes = data.capacity() + index.capacity() + live.live.capacity();
        for (const filecheck::IndexKeys& k : keys) {
            bytes += k.bytes.capacity();
        }
        return bytes;
    }
};

// The FileState of one check. Opening page after page reuses the memory of
// the last check in this thread instead of asking the system for it anew
// (which costs more than the check itself); more than keptMemory bytes are
// given back. A check that starts while another runs in this thread (a
// subclass hook opening another keyed file) gets a state of its own.
class IKeyedFile::StateLease {
public:
    StateLease()
    {
        if (!busy()) {
            busy() = true;
            state_ = &kept();
        }
    }
    ~StateLease()
    {
        if (state_ == &kept()) {
            if (kept().memory() > keptMemory) {
                kept() = FileState {};
            }
            busy() = false;
        }
    }
    StateLease(const StateLease&) = delete;
    StateLease& operator=(const StateLease&) = delete;

    FileState& operator*() { return *state_; }

private:
    static constexpr std::size_t keptMemory = std::size_t { 4 } << 20;
    static FileState& kept()
    {
        thread_local FileState state;
        return state;
    }
    static bool& busy()
    {
        thread_local bool inUse = false;
        return inUse;
    }

    FileState own_;
    FileState* state_ = &own_;
};
