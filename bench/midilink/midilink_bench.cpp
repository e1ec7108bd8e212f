// Hand-off latency of the MIDI link object, beside its floor.
//
//   handOff    time from the writer's lockSendBuffer to the moment the send
//              thread (time critical, level 31) calls the service's send;
//   pingPong   the peer: a raw mutex + condition-variable wake-up of a thread
//              at the same priority (the floor of any hand-off here);
//   writer     the time a window action spends in lockSendBuffer + sendMessages.
//
// Each reports the median and the 99th percentile in nanoseconds and, for
// the hand-off, the heap allocations per message (a counting operator new).
// The link object is built over a stand-in service whose send only stamps the
// time, so that the figures are the hand-off's own.
#include "ithread.hpp"
#include "realmidi.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::atomic<long> allocations{0};

using Clock = std::chrono::steady_clock;

constexpr std::size_t samples = 20000;

std::atomic<long long> startStamp{0};
std::atomic<long> delivered{0};
std::vector<long long>* latencies = nullptr;

long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void report(benchmark::State& state, std::vector<long long>& values)
{
    std::sort(values.begin(), values.end());
    state.counters["median_ns"] = static_cast<double>(values[values.size() / 2]);
    state.counters["p99_ns"] = static_cast<double>(values[values.size() * 99 / 100]);
}

// Waits until the receiving thread has the message, then a little longer,
// so that it is back asleep when the next message starts: a window action
// finds the sender idle.
void waitDelivered(long count)
{
    while (delivered.load(std::memory_order_acquire) < count) {
    }
    const auto settled = Clock::now() + std::chrono::microseconds(30);
    while (Clock::now() < settled) {
    }
}

void handOff(benchmark::State& state)
{
    std::vector<long long> values(samples);
    std::vector<long long> writer(samples);
    latencies = &values;
    IRealTimeMidi midi(1, 2);
    midi.startSendThreads();
    long allocationsDuring = 0;
    for (auto _ : state) {
        delivered = 0;
        const long before = allocations.load();
        for (std::size_t i = 0; i < samples; ++i) {
            waitDelivered(static_cast<long>(i));
            startStamp.store(now(), std::memory_order_release);
            MidiMessageRecord* record = midi.lockSendBuffer();
            record->source = 1;
            record->time = 0;
            record->status = 0x90;
            record->data1 = 60;
            record->data2 = 100;
            midi.sendMessages(1);
            writer[i] = now() - startStamp.load(std::memory_order_relaxed);
        }
        waitDelivered(static_cast<long>(samples));
        allocationsDuring += allocations.load() - before;
    }
    report(state, values);
    std::sort(writer.begin(), writer.end());
    state.counters["writer_median_ns"] = static_cast<double>(writer[samples / 2]);
    state.counters["allocations_per_message"] =
        static_cast<double>(allocationsDuring) / static_cast<double>(samples * state.iterations());
    latencies = nullptr;
}

// The peer: one thread wakes another through a mutex and a condition variable.
struct PingPong {
    std::mutex lock;
    std::condition_variable changed;
    long posted = 0;
    bool stop = false;
    std::vector<long long> values = std::vector<long long>(samples);

    void receive()
    {
        long seen = 0;
        for (;;) {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return posted != seen || stop; });
            if (stop)
                return;
            seen = posted;
            guard.unlock();
            values[static_cast<std::size_t>(delivered.load(std::memory_order_relaxed))] =
                now() - startStamp.load(std::memory_order_acquire);
            delivered.fetch_add(1, std::memory_order_release);
        }
    }
};

void pingPong(benchmark::State& state)
{
    PingPong peer;
    IThread thread;
    thread.setPriority(IApplication::timeCritical, 31);
    thread.start(new IThreadMemberFn<PingPong>(peer, &PingPong::receive));
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples; ++i) {
            waitDelivered(static_cast<long>(i));
            startStamp.store(now(), std::memory_order_release);
            {
                std::lock_guard guard(peer.lock);
                ++peer.posted;
            }
            peer.changed.notify_one();
        }
        waitDelivered(static_cast<long>(samples));
        delivered = 0;
    }
    {
        std::lock_guard guard(peer.lock);
        peer.stop = true;
    }
    peer.changed.notify_one();
    IThread::current().waitFor(thread);
    report(state, peer.values);
}

} // namespace

BENCHMARK(pingPong)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(handOff)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();

// ---- counting allocator ----------------------------------------------------------

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// ---- stand-in service: the send stamps the latency -----------------------------

const char* midiServiceErrorText(ULONG) { return nullptr; }

ULONG MIDISendMessages(MidiMessageRecord*, ULONG, ULONG)
{
    const long index = delivered.load(std::memory_order_relaxed);
    if (latencies && static_cast<std::size_t>(index) < latencies->size())
        (*latencies)[static_cast<std::size_t>(index)] = now() - startStamp.load(std::memory_order_acquire);
    delivered.fetch_add(1, std::memory_order_release);
    return 0;
}

namespace {
ULONG timeWord = 0;
}

ULONG MIDISetup(MidiSetupRecord* setup, ULONG)
{
    *setup->currentTime = &timeWord;
    return 0;
}
ULONG MIDIQueryNumClasses(ULONG* count, ULONG) { return *count = 0; }
ULONG MIDIQueryNumInstances(ULONG* count, ULONG) { return *count = 0; }
ULONG MIDIQueryClassList(ULONG, MidiClassRecord*, ULONG) { return 0; }
ULONG MIDIQueryInstanceList(ULONG, MidiInstanceRecord*, ULONG) { return 0; }
ULONG MIDIQueryInstanceName(MINSTANCE, char*, ULONG) { return 0; }
ULONG MIDICreateInstance(ULONG, MINSTANCE*, const char*, ULONG) { return 0; }
ULONG MIDIDeleteInstance(MINSTANCE, ULONG) { return 0; }
ULONG MIDIEnableInstance(MINSTANCE, ULONG) { return 0; }
ULONG MIDIDisableInstance(MINSTANCE, ULONG) { return 0; }
ULONG MIDIAddLink(MINSTANCE, MINSTANCE, ULONG, ULONG) { return 0; }
ULONG MIDIRemoveLink(MINSTANCE, MINSTANCE, ULONG, ULONG) { return 0; }
ULONG MIDIQueryInstanceLinks(MINSTANCE, PMIDILINKINFO, ULONG, ULONG) { return 0; }
ULONG MIDITimer(ULONG, ULONG) { return 0; }
ULONG MIDISendSysexMessage(SysExRecord*, ULONG, ULONG) { return 0; }
ULONG MIDIRetrieveMessages(MINSTANCE, void*, ULONG*, ULONG) { return 0; }
ULONG MIDIQueryVersion(ULONG* version) { return *version = 0; }
ULONG MIDIQueryCurrentTime(ULONG*, ULONG) { return 0; }
ULONG MIDIQueryTimerRunning(ULONG*, ULONG) { return 0; }
ULONG MIDIFlushInstance(MINSTANCE, ULONG) { return 0; }
