// Reader queues against a plain model, with seeded random pushes, reads,
// flushes and readers that come and go. Readers are told apart by thread, so
// each reader of the test is a thread of its own that reads when told to.
#include "readers.hpp"
#include "threadstate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using midiservice::ReaderQueue;

namespace {

// A thread that runs one task at a time for the test and waits for the next.
class ReaderThread {
public:
    ReaderThread()
        : thread_([this] { serve(); })
    {
    }
    ~ReaderThread()
    {
        run(nullptr);
        thread_.join();
    }

    // Runs `task` on the thread and waits until it is done; null ends the thread.
    void run(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        task_ = std::move(task);
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !pending_; });
    }

private:
    void serve()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return pending_; });
            std::function<void()> task = std::move(task_);
            if (task) {
                task();
            }
            pending_ = false;
            changed_.notify_all();
            if (!task) {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool pending_ = false;
    std::thread thread_;
};

// What each reader must get: every record pushed since it started, in order,
// once, except those that fell out of a full queue or were flushed. A new
// reader starts at the oldest record kept: the oldest that some reader has
// not taken (with no reader, the oldest kept when the last one left), or the
// oldest that neither fell out nor was flushed.
struct Model {
    std::uint64_t pushed = 0; // records 0 .. pushed - 1 were pushed
    std::uint64_t flushedTo = 0; // records below were flushed
    std::uint64_t taken = 0; // records below were taken by every reader
    std::vector<std::optional<std::uint64_t>> next; // per reader: the next record it gets, once started

    std::uint64_t lost() const
    {
        const std::uint64_t full = pushed > kMidiQueueCapacity ? pushed - kMidiQueueCapacity : 0;
        return std::max(full, flushedTo);
    }
    std::uint64_t firstFor(std::size_t reader) const
    {
        return std::max(next[reader].value_or(std::max(taken, lost())), lost());
    }
    // Records every started reader is past are dropped (with none, nothing is).
    void dropTaken()
    {
        std::optional<std::uint64_t> lowest;
        for (const auto& position : next) {
            if (position) {
                lowest = std::min(lowest.value_or(*position), *position);
            }
        }
        if (lowest) {
            taken = std::max(taken, *lowest);
        }
    }
};

TEST(ReaderQueues, EveryReaderGetsWhatTheModelSays)
{
    constexpr std::size_t kReaders = 3;
    for (unsigned seed : { 1u, 2u, 3u, 4u }) {
        std::mt19937 random(seed);
        auto lock = std::make_shared<std::mutex>();
        auto queue = std::make_shared<ReaderQueue>(lock);
        std::vector<std::unique_ptr<ReaderThread>> threads(kReaders);
        Model model;
        model.next.resize(kReaders);

        // Takes up to `wanted` records as reader r; gives their numbers.
        auto take = [&](std::size_t r, ULONG wanted) {
            std::vector<MidiMessageRecord> buffer(wanted);
            ULONG size = wanted * static_cast<ULONG>(sizeof(MidiMessageRecord));
            ULONG code = 0;
            threads[r]->run([&] {
                std::unique_lock<std::mutex> guard(*lock);
                code = queue->retrieve(guard, buffer.data(), &size);
            });
            EXPECT_EQ(code, kMidiOk);
            std::vector<std::uint64_t> numbers;
            for (ULONG i = 0; i < size / sizeof(MidiMessageRecord); ++i) {
                numbers.push_back(buffer[i].time);
            }
            return numbers;
        };

        for (int step = 0; step < 1500; ++step) {
            const std::size_t r = random() % kReaders;
            const unsigned action = random() % 100;
            if (action < 40) {
                const int n = static_cast<int>(random() % 700);
                std::lock_guard<std::mutex> guard(*lock);
                for (int i = 0; i < n; ++i) {
                    MidiMessageRecord record {};
                    record.source = 1;
                    record.time = static_cast<ULONG>(model.pushed++);
                    queue->push(record);
                }
            } else if (action < 92) {
                const std::uint64_t first = model.firstFor(r);
                if (first >= model.pushed) {
                    continue; // nothing for it: a retrieve would wait
                }
                if (!threads[r]) {
                    threads[r] = std::make_unique<ReaderThread>();
                }
                const ULONG wanted = 1 + static_cast<ULONG>(random() % 300);
                const std::vector<std::uint64_t> got = take(r, wanted);
                const std::uint64_t count = std::min<std::uint64_t>(wanted, model.pushed - first);
                ASSERT_EQ(got.size(), count) << "seed " << seed << " step " << step;
                for (std::uint64_t i = 0; i < count; ++i) {
                    ASSERT_EQ(got[i], first + i) << "seed " << seed << " step " << step;
                }
                model.next[r] = first + count;
                model.dropTaken();
            } else if (action < 95) {
                std::lock_guard<std::mutex> guard(*lock);
                queue->flush();
                model.flushedTo = model.pushed;
            } else if (threads[r]) {
                threads[r].reset(); // the thread ends: it reads no more
                model.next[r].reset();
                model.dropTaken();
            }
        }
    }
}

// A closed queue ends a waiting retrieve and every later one.
TEST(ReaderQueues, ClosingEndsWaiters)
{
    auto lock = std::make_shared<std::mutex>();
    auto queue = std::make_shared<ReaderQueue>(lock);
    ULONG code = 0;
    std::atomic<pid_t> tid { 0 };
    std::thread waiter([&] {
        MidiMessageRecord buffer[2];
        ULONG size = sizeof buffer;
        std::unique_lock<std::mutex> guard(*lock);
        tid = currentThreadId();
        code = queue->retrieve(guard, buffer, &size);
    });
    // The close must end a retrieve that is already waiting.
    EXPECT_TRUE(eventuallyAsleep(tid));
    {
        std::lock_guard<std::mutex> guard(*lock);
        queue->close();
    }
    waiter.join();
    EXPECT_EQ(code, kMidiErrInvalidInstance);
    MidiMessageRecord buffer[2];
    ULONG size = sizeof buffer;
    std::unique_lock<std::mutex> guard(*lock);
    EXPECT_EQ(queue->retrieve(guard, buffer, &size), kMidiErrInvalidInstance);
}

} // namespace
