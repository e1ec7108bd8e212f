// The MIDI clock and the messages held for a later time.
//
// While the timer runs, the clock thread keeps the current-time word (the
// milliseconds since the timer started) and hands each held message to the
// service when its time comes, in time order and, at one time, in the order
// they were held. The thread starts with the first start of the timer and
// ends with the clock.
#pragma once

#include "delivery.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace midiservice {

struct HeldMessage {
    ULONG time = 0;
    std::uint64_t order = 0;
    MINSTANCE source = 0;
    std::uint8_t record[4] = { 0, 0, 0, 0 };
    std::vector<std::uint8_t> sysex; // empty for a record
    bool operator>(const HeldMessage& other) const
    {
        return time != other.time ? time > other.time : order > other.order;
    }
};

class MidiClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Called on the clock thread, with the lock held, for each message whose
    // time has come; what it routes is delivered once the lock is free.
    using Due = std::function<void(const HeldMessage& message, Deliveries& deliveries)>;

    MidiClock(std::mutex& lock, Due due);
    // Ends the clock thread; the lock must be free.
    ~MidiClock();
    MidiClock(const MidiClock&) = delete;
    MidiClock& operator=(const MidiClock&) = delete;

    // The members below: the caller holds the lock, except for now().
    void start(); // from 0; does nothing while running
    void stop(); // held messages wait until the next start
    bool running() const { return running_; }
    TimePoint origin() const { return origin_; }
    ULONG* word() { return &timeWord_; }
    // The current-time word, readable without the lock.
    ULONG now() const;

    bool hasRoomFor(std::size_t count) const { return held_.size() + count <= kMidiHeldCapacity; }
    void hold(ULONG time, MINSTANCE source, const std::uint8_t* record);
    void hold(ULONG time, MINSTANCE source, const std::uint8_t* sysex, std::size_t length);
    // Stops the timer at 0 and drops every held message.
    void reset();

private:
    void push(HeldMessage message);
    void storeTime(ULONG ms);
    void run();

    std::mutex& lock_;
    Due due_;
    alignas(4) ULONG timeWord_ = 0;
    bool running_ = false;
    bool ending_ = false;
    TimePoint origin_ {};
    std::priority_queue<HeldMessage, std::vector<HeldMessage>, std::greater<>> held_;
    std::uint64_t heldOrder_ = 0;
    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace midiservice
