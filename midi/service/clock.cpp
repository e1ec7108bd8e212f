#include "clock.hpp"

#include <atomic>
#include <cstring>

#include <sys/prctl.h>

namespace midiservice {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kSpinBefore = std::chrono::microseconds(300);
} // namespace

MidiClock::MidiClock(std::mutex& lock, Due due)
    : lock_(lock)
    , due_(std::move(due))
{
}

MidiClock::~MidiClock()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MidiClock::start()
{
    if (running_) {
        return;
    }
    running_ = true;
    origin_ = Clock::now();
    storeTime(0);
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void MidiClock::stop()
{
    running_ = false;
    wake_.notify_all();
}

ULONG MidiClock::now() const
{
    return std::atomic_ref<const ULONG>(timeWord_).load(std::memory_order_relaxed);
}

void MidiClock::storeTime(ULONG ms)
{
    std::atomic_ref<ULONG>(timeWord_).store(ms, std::memory_order_relaxed);
}

void MidiClock::push(HeldMessage message)
{
    message.order = heldOrder_++;
    held_.push(std::move(message));
    wake_.notify_all();
}

void MidiClock::hold(ULONG time, MINSTANCE source, const std::uint8_t* record)
{
    HeldMessage h;
    h.time = time;
    h.source = source;
    std::memcpy(h.record, record, 4);
    push(std::move(h));
}

void MidiClock::hold(ULONG time, MINSTANCE source, const std::uint8_t* sysex, std::size_t length)
{
    HeldMessage h;
    h.time = time;
    h.source = source;
    h.sysex.assign(sysex, sysex + length);
    push(std::move(h));
}

void MidiClock::reset()
{
    held_ = {};
    running_ = false;
    storeTime(0);
    wake_.notify_all();
}

// The clock thread asks for the finest timer the system gives, because
// lateness is what it is judged by.
void MidiClock::run()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Deliveries deliveries;
    std::vector<HeldMessage> sent; // keeps the SysEx bytes alive until they are delivered
    std::unique_lock<std::mutex> lock(lock_);
    while (!ending_) {
        if (!running_) {
            wake_.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - origin_).count();
        storeTime(static_cast<ULONG>(elapsed));
        sent.clear();
        while (!held_.empty() && held_.top().time <= static_cast<std::uint64_t>(elapsed)) {
            sent.push_back(held_.top());
            held_.pop();
            due_(sent.back(), deliveries);
        }
        if (deliveries.any()) {
            lock.unlock();
            deliveries.finish();
            lock.lock();
            continue; // time has moved on while the lock was free
        }
        const auto nextTick = origin_ + std::chrono::milliseconds(elapsed + 1);
        if (held_.empty() || origin_ + std::chrono::milliseconds(held_.top().time) > nextTick) {
            wake_.wait_until(lock, nextTick);
            continue;
        }
        // A held message is due before the next tick: sleep until shortly
        // before it, then wait out the rest on the processor, because a
        // timed sleep may wake late by more than the timer's unit.
        const auto due = origin_ + std::chrono::milliseconds(held_.top().time);
        if (due - Clock::now() > kSpinBefore) {
            wake_.wait_until(lock, due - kSpinBefore);
            continue;
        }
        lock.unlock();
        while (Clock::now() < due) {
            std::this_thread::yield();
        }
        lock.lock();
    }
}

} // namespace midiservice
