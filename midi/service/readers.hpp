// Reader queues: what reaches an application instance, kept until every
// thread that reads from the instance has taken it.
//
// Each thread that retrieves from an instance is a reader of its own with a
// reading position (a sequence number); records carry consecutive sequence
// numbers from `firstSeq` on. A record is dropped once every reader is past
// it; with no reader at all the queue keeps the newest kMidiQueueCapacity
// records. A thread's first retrieve starts at the oldest record kept. When a
// thread ends, it stops being a reader of every queue it read from.
#pragma once

#include "midiservice.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace midiservice {

class ReaderQueue : public std::enable_shared_from_this<ReaderQueue> {
public:
    // `lock` is the service's lock, which guards the queue; a thread that
    // ends takes it to stop reading, also after the service is gone.
    explicit ReaderQueue(std::shared_ptr<std::mutex> lock);

    // Every member below: the caller holds the lock.
    void push(const MidiMessageRecord& record);
    bool hasWaiters() const { return waiting_ > 0; }
    void wake() { arrived_.notify_all(); }
    // Waits, releasing the lock meanwhile, until this thread has something to
    // read, then fills whole records from the start of `buffer`, at most
    // *size / 16, and writes the bytes used to *size. kMidiErrInvalidInstance
    // when the queue is closed before or while it waits.
    ULONG retrieve(std::unique_lock<std::mutex>& lock, MidiMessageRecord* buffer, ULONG* size);
    // Drops what waits, for every reader.
    void flush();
    // The instance is deleted: every waiter returns, and so does every later retrieve.
    void close();

    bool canReceive = true; // false: what reaches the instance is dropped

private:
    friend struct ReaderRegistration;
    struct Reader {
        std::uint64_t cursor = 0; // sequence number of the next record to take
    };

    Reader& readerOfThisThread();
    void forget(std::thread::id thread);
    // Drops the records every reader has taken.
    void trim();
    std::uint64_t nextSeq() const { return firstSeq_ + queue_.size(); }

    std::shared_ptr<std::mutex> lock_;
    std::deque<MidiMessageRecord> queue_;
    std::uint64_t firstSeq_ = 0; // sequence number of queue_.front()
    std::map<std::thread::id, Reader> readers_;
    std::condition_variable arrived_;
    int waiting_ = 0;
    bool closed_ = false;
};

} // namespace midiservice
