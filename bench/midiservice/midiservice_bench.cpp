// Figures of the MIDI service, measured in one run:
//   1. a raw condition-variable hand-off between two threads (the floor);
//   2. MIDISendMessages on one thread to MIDIRetrieveMessages on another,
//      through the loopback (goal: median within 3x of 1);
//   3. lateness of held messages, actual minus requested time, as the
//      receiving thread sees it (goal: 99th percentile under 1 ms), beside the
//      lateness of a bare timed sleep on this machine (its floor);
//   4. messages per second through the loopback (goal: at least 100 times the
//      1042 three-byte messages per second of a MIDI cable).
#include "midiservice.hpp"
#include "portservice.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/prctl.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 20000;

struct Summary {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Summary summarize(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    Summary s;
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    s.max = v.back();
    return s;
}

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// One-way hand-off through a mutex and condition variable. The way back is a
// spinning atomic so that only the measured direction sleeps.
Summary conditionVariableHandOff()
{
    std::mutex mutex;
    std::condition_variable cv;
    std::uint64_t posted = 0;
    Clock::time_point sentAt;
    std::atomic<std::uint64_t> seen { 0 };
    std::vector<double> samples;
    samples.reserve(kRounds);
    std::thread receiver([&] {
        for (std::uint64_t i = 1; i <= kRounds; ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return posted >= i; });
            samples.push_back(micros(Clock::now() - sentAt));
            lock.unlock();
            seen.store(i, std::memory_order_release);
        }
    });
    for (std::uint64_t i = 1; i <= kRounds; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sentAt = Clock::now();
            posted = i;
        }
        cv.notify_one();
        while (seen.load(std::memory_order_acquire) < i) { }
    }
    receiver.join();
    return summarize(samples);
}

// A service of its own for each measurement, as the program makes it, with
// an application instance sending into the loopback and a probe linked from it.
struct Wiring {
    std::unique_ptr<midiservice::PortService> service;
    MINSTANCE app = 0;
    MINSTANCE probe = 0;
};

Wiring wireLoopback()
{
    Wiring w;
    w.service = std::make_unique<midiservice::PortService>(midiservice::makeRtMidiBackend());
    ULONG count = 0;
    MIDIQueryNumInstances(&count, 0);
    std::vector<MidiInstanceRecord> rows(count);
    MIDIQueryInstanceList(count, rows.data(), 0);
    const MINSTANCE loopback = rows.back().instance; // the loopback is listed last
    MIDICreateInstance(kMidiApplicationClass, &w.app, "bench app", 0);
    MIDICreateInstance(kMidiApplicationClass, &w.probe, "bench probe", 0);
    MIDIEnableInstance(loopback, kMidiEnableSend | kMidiEnableReceive);
    MIDIAddLink(w.app, loopback, 0, 0);
    MIDIAddLink(loopback, w.probe, 0, 0);
    return w;
}

MidiMessageRecord note(MINSTANCE source, ULONG time, std::uint8_t n)
{
    MidiMessageRecord r {};
    r.source = source;
    r.time = time;
    r.status = 0x90;
    r.data1 = n & 0x7F;
    r.data2 = 100;
    return r;
}

Summary serviceHandOff()
{
    const Wiring w = wireLoopback();
    std::atomic<std::uint64_t> seen { 0 };
    std::atomic<std::int64_t> sentAt { 0 };
    std::vector<double> samples;
    samples.reserve(kRounds);
    std::thread receiver([&] {
        MidiMessageRecord buffer[10];
        for (std::uint64_t i = 1; i <= kRounds; ++i) {
            ULONG size = sizeof buffer;
            MIDIRetrieveMessages(w.probe, buffer, &size, 0);
            const auto now = Clock::now().time_since_epoch().count();
            samples.push_back(micros(Clock::duration(now - sentAt.load(std::memory_order_acquire))));
            seen.store(i, std::memory_order_release);
        }
    });
    for (std::uint64_t i = 1; i <= kRounds; ++i) {
        MidiMessageRecord r = note(w.app, 0, static_cast<std::uint8_t>(i));
        sentAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        MIDISendMessages(&r, 1, 0);
        while (seen.load(std::memory_order_acquire) < i) { }
    }
    receiver.join();
    return summarize(samples);
}

// A thread sleeping to millisecond ticks: how late the machine's own timer
// wakes a thread, the floor under any scheduled send.
Summary timedSleep(int ticks)
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<double> samples;
    samples.reserve(ticks);
    auto tick = Clock::now();
    for (int i = 0; i < ticks; ++i) {
        tick += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(tick);
        samples.push_back(micros(Clock::now() - tick));
    }
    return summarize(samples);
}

// Held messages spread over about two seconds, three per millisecond.
// `stamped` receives the lateness in whole milliseconds of the MIDI time the
// service stamped on each message as it left: the clock thread's own view.
Summary lateness(int messages, Summary& stamped)
{
    const Wiring w = wireLoopback();
    MIDITimer(kMidiTimerStart, 0);
    const auto origin = w.service->timerOrigin();
    ULONG now = 0;
    MIDIQueryCurrentTime(&now, 0);
    std::vector<double> samples;
    std::vector<double> stamps;
    samples.reserve(messages);
    stamps.reserve(messages);
    std::thread receiver([&] {
        MidiMessageRecord buffer[64];
        while (static_cast<int>(samples.size()) < messages) {
            ULONG size = sizeof buffer;
            MIDIRetrieveMessages(w.probe, buffer, &size, 0);
            const auto arrived = Clock::now();
            for (ULONG i = 0; i < size / sizeof(MidiMessageRecord); ++i) {
                // The requested time travels in the data bytes (in 1/3 ms steps).
                const int step = buffer[i].data1 | (buffer[i].data2 << 7);
                const ULONG requested = now + 20 + static_cast<ULONG>(step / 3);
                samples.push_back(micros(arrived - (origin + std::chrono::milliseconds(requested))));
                stamps.push_back(static_cast<double>(buffer[i].time) - requested);
            }
        }
    });
    for (int i = 0; i < messages; i += 256) {
        MidiMessageRecord batch[256];
        const int n = std::min(256, messages - i);
        for (int k = 0; k < n; ++k) {
            const int step = i + k;
            batch[k] = note(w.app, now + 20 + static_cast<ULONG>(step / 3), 0);
            batch[k].data1 = step & 0x7F;
            batch[k].data2 = (step >> 7) & 0x7F;
        }
        MIDISendMessages(batch, static_cast<ULONG>(n), 0);
    }
    receiver.join();
    MIDITimer(kMidiTimerStop, 0);
    stamped = summarize(stamps);
    return summarize(samples);
}

// One message per call, as the program sends; the sender keeps fewer than a
// queue's worth in flight so that nothing is dropped.
double throughput(std::uint64_t messages)
{
    const Wiring w = wireLoopback();
    std::atomic<std::uint64_t> received { 0 };
    const auto start = Clock::now();
    std::thread receiver([&] {
        MidiMessageRecord buffer[256];
        while (received.load(std::memory_order_relaxed) < messages) {
            ULONG size = sizeof buffer;
            MIDIRetrieveMessages(w.probe, buffer, &size, 0);
            received.fetch_add(size / sizeof(MidiMessageRecord), std::memory_order_release);
        }
    });
    for (std::uint64_t i = 0; i < messages; ++i) {
        while (i - received.load(std::memory_order_acquire) >= kMidiQueueCapacity / 2) {
            std::this_thread::yield();
        }
        MidiMessageRecord r = note(w.app, 0, static_cast<std::uint8_t>(i));
        MIDISendMessages(&r, 1, 0);
    }
    receiver.join();
    return static_cast<double>(messages) / std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    setenv("JACK_DEFAULT_SERVER", "kelvoran-bench-no-server", 0);
    const Summary floor = conditionVariableHandOff();
    const Summary service = serviceHandOff();
    const Summary sleepFloor = timedSleep(2000);
    Summary stamped;
    const Summary late = lateness(6000, stamped);
    const double rate = throughput(1000000);
    const double cable = 1042.0;

    std::printf("1 condition-variable hand-off    median %8.1f us  p99 %8.1f us\n", floor.median, floor.p99);
    std::printf(
        "2 send -> retrieve via loopback  median %8.1f us  p99 %8.1f us  median ratio %.2fx (goal <= 3x)\n",
        service.median, service.p99, service.median / floor.median);
    std::printf("3 timed sleep lateness (floor)   median %8.1f us  p99 %8.1f us  max %8.1f us\n",
        sleepFloor.median, sleepFloor.p99, sleepFloor.max);
    std::printf(
        "  held message lateness          median %8.1f us  p99 %8.1f us  max %8.1f us (goal p99 < 1000 us)\n",
        late.median, late.p99, late.max);
    std::printf("  the same, stamped when it left  median %6.0f ms  p99 %6.0f ms  max %6.0f ms\n",
        stamped.median, stamped.p99, stamped.max);
    std::printf("4 loopback throughput            %10.0f messages/s = %.0fx a MIDI cable (goal >= 100x)\n",
        rate, rate / cable);
    const bool ok = service.median <= 3 * floor.median && late.p99 < 1000 && rate >= 100 * cable;
    std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
