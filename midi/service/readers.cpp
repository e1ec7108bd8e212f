/*
 * Keeps, per application instance, the records that reach it until every reading thread has taken
 * them, with each thread holding its own position in the queue. A thread-local registration
 * remembers, through weak pointers, the queues a thread read from, and when the thread ends it
 * takes each queue's shared lock and removes that thread as a reader, which lets trim drop what
 * only that thread held back.
 */
#include "readers.hpp"

#include <algorithm>
#include <vector>

namespace midiservice {

// Forgets a thread's reading positions when the thread ends, so that a
// finished viewer thread holds no messages back.
struct ReaderRegistration {
    std::vector<std::weak_ptr<ReaderQueue>> queues;

    void add(const std::shared_ptr<ReaderQueue>& queue)
    {
        // Expired entries are pruned on each add so a long-lived thread's list does not grow with
        // deleted queues.
        queues.erase(std::remove_if(queues.begin(), queues.end(), [](const auto& w) { return w.expired(); }),
            queues.end());
        queues.push_back(queue);
    }

    ~ReaderRegistration()
    {
        const auto self = std::this_thread::get_id();
        for (auto& weak : queues) {
            if (const std::shared_ptr<ReaderQueue> queue = weak.lock()) {
                const std::shared_ptr<std::mutex> lock = queue->lock_;
                std::lock_guard<std::mutex> guard(*lock);
                queue->forget(self);
            }
        }
    }
};

namespace {
thread_local ReaderRegistration threadReaders;
}

ReaderQueue::ReaderQueue(std::shared_ptr<std::mutex> lock)
    : lock_(std::move(lock))
{
}

void ReaderQueue::push(const MidiMessageRecord& record)
{
    // The cap holds even with readers: the oldest record goes and firstSeq_ advances, and lagging
    // cursors are later lifted to firstSeq_.
    if (queue_.size() >= kMidiQueueCapacity) {
        queue_.pop_front();
        ++firstSeq_;
    }
    queue_.push_back(record);
}

ReaderQueue::Reader& ReaderQueue::readerOfThisThread()
{
    const auto self = std::this_thread::get_id();
    auto found = readers_.find(self);
    if (found != readers_.end()) {
        return found->second;
    }
    // A new reader starts at the oldest record kept and registers once with this thread's
    // registration.
    Reader& reader = readers_[self];
    reader.cursor = firstSeq_;
    threadReaders.add(shared_from_this());
    return reader;
}

ULONG ReaderQueue::retrieve(std::unique_lock<std::mutex>& lock, MidiMessageRecord* buffer, ULONG* size)
{
    // Holds the queue while this thread waits: closing it wakes the waiter,
    // which must still find the queue there.
    const std::shared_ptr<ReaderQueue> self = shared_from_this();
    Reader& reader = readerOfThisThread();
    ++waiting_;
    arrived_.wait(lock, [&] { return closed_ || std::max(reader.cursor, firstSeq_) < nextSeq(); });
    --waiting_;
    if (closed_) {
        return kMidiErrInvalidInstance;
    }
    // A cursor behind firstSeq_ missed dropped records and resumes at the oldest kept. Example:
    // firstSeq_ 10, five records, cursor 8 and *size 48 give cursor 10, three records, cursor 13
    // and *size 48.
    reader.cursor = std::max(reader.cursor, firstSeq_);
    const std::uint64_t available = nextSeq() - reader.cursor;
    const ULONG n = static_cast<ULONG>(std::min<std::uint64_t>(*size / sizeof(MidiMessageRecord), available));
    auto from = queue_.begin() + static_cast<std::ptrdiff_t>(reader.cursor - firstSeq_);
    std::copy(from, from + n, buffer);
    reader.cursor += n;
    *size = n * static_cast<ULONG>(sizeof(MidiMessageRecord));
    trim();
    return 0;
}

void ReaderQueue::forget(std::thread::id thread)
{
    // Trims only when the thread really was a reader.
    if (readers_.erase(thread) != 0) {
        trim();
    }
}

void ReaderQueue::trim()
{
    // With no reader nothing is trimmed, so the queue keeps up to kMidiQueueCapacity records.
    if (readers_.empty()) {
        return;
    }
    std::uint64_t lowest = nextSeq();
    for (const auto& entry : readers_) {
        lowest = std::min(lowest, std::max(entry.second.cursor, firstSeq_));
    }
    while (firstSeq_ < lowest) {
        queue_.pop_front();
        ++firstSeq_;
    }
}

void ReaderQueue::flush()
{
    // firstSeq_ advances by the count dropped, so every cursor stays a valid sequence number and
    // is lifted on its next retrieve.
    firstSeq_ += queue_.size();
    queue_.clear();
}

void ReaderQueue::close()
{
    closed_ = true;
    arrived_.notify_all();
}

} // namespace midiservice
