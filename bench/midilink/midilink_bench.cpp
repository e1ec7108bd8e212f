// Hand-off latency of the MIDI link object, beside its floor.
//
//   handoff    time from the writer's lockSendBuffer to the moment the send
//              thread (time critical, level 31) calls the service's send;
//   pingpong   the peer: a raw mutex + condition-variable wake-up of a thread
//              at the same priority (the floor of any hand-off here);
//   writer     the time a window action spends in lockSendBuffer + sendMessages.
//
// Medians and 99th percentiles in nanoseconds, the ratio of the medians
// (goal: at most 2), and the heap allocations per message (a counting
// operator new; goal: 0). Five repetitions; read the median aggregate.
// The link object runs over the service with a send that only stamps the
// time, so that the figures are the hand-off's own.
#include "ithread.hpp"
#include "portservice.hpp"
#include "realmidi.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sched.h>
#include <vector>

namespace {

std::atomic<long> allocations { 0 };

using Clock = std::chrono::steady_clock;

constexpr std::size_t samples = 20000;

std::atomic<long long> startStamp { 0 };
std::atomic<long> delivered { 0 };
std::vector<long long>* latencies = nullptr;

long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The peer: one thread wakes another through a mutex and a condition variable.
struct PingPong {
    std::mutex lock;
    std::condition_variable changed;
    long posted = 0;
    bool stop = false;
    std::vector<long long> values = std::vector<long long>(samples);
    std::atomic<long> received { 0 };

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
            values[static_cast<std::size_t>(received.load(std::memory_order_relaxed))]
                = now() - startStamp.load(std::memory_order_acquire);
            received.fetch_add(1, std::memory_order_release);
        }
    }

    void post()
    {
        {
            std::lock_guard guard(lock);
            ++posted;
        }
        changed.notify_one();
    }
};

// Waits until `counter` reaches `count`, then a little longer, so that the
// receiving thread is back asleep when the next message starts: a window
// action finds the sender idle.
void settle(const std::atomic<long>& counter, long count)
{
    while (counter.load(std::memory_order_acquire) < count) { }
    const auto settled = Clock::now() + std::chrono::microseconds(30);
    while (Clock::now() < settled) { }
}

// The two are measured in turns, message by message, so that the load of
// the machine weighs on both alike.
// All threads of the run share two processors (they inherit the mask): the
// writer spins on one, and either receiver wakes on the other, so neither is
// favoured by where the scheduler happens to put it.
void shareTwoProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
        return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof two, &two);
}

// The service whose send of channel messages stamps the time it is reached.
class StampingService : public midiservice::PortService {
public:
    StampingService()
        : PortService(nullptr)
    {
    }
    ULONG sendMessages(MidiMessageRecord*, ULONG, ULONG) override
    {
        const long index = delivered.load(std::memory_order_relaxed);
        if (latencies && static_cast<std::size_t>(index) < latencies->size())
            (*latencies)[static_cast<std::size_t>(index)]
                = now() - startStamp.load(std::memory_order_acquire);
        delivered.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

void handOffBesidePingPong(benchmark::State& state)
{
    shareTwoProcessors();
    StampingService service;
    delivered = 0;
    PingPong peer;
    IThread peerThread;
    peerThread.setPriority(IApplication::timeCritical, 31);
    peerThread.start(new IThreadMemberFn<PingPong>(peer, &PingPong::receive));

    std::vector<long long> values(samples);
    std::vector<long long> writer(samples);
    latencies = &values;
    IRealTimeMidi midi(1, 2);
    midi.startSendThreads();
    long allocationsDuring = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples; ++i) {
            settle(peer.received, static_cast<long>(i));
            startStamp.store(now(), std::memory_order_release);
            peer.post();
            settle(peer.received, static_cast<long>(i) + 1);

            const long before = allocations.load();
            startStamp.store(now(), std::memory_order_release);
            MidiMessageRecord* record = midi.lockSendBuffer();
            record->source = 1;
            record->time = 0;
            record->status = 0x90;
            record->data1 = 60;
            record->data2 = 100;
            midi.sendMessages(1);
            writer[i] = now() - startStamp.load(std::memory_order_relaxed);
            settle(delivered, static_cast<long>(i) + 1);
            allocationsDuring += allocations.load() - before;
        }
    }
    {
        std::lock_guard guard(peer.lock);
        peer.stop = true;
    }
    peer.changed.notify_one();
    IThread::current().waitFor(peerThread);
    latencies = nullptr;

    auto percentile = [](std::vector<long long>& v, std::size_t perCent) {
        std::sort(v.begin(), v.end());
        return static_cast<double>(v[v.size() * perCent / 100]);
    };
    const double handOffMedian = percentile(values, 50);
    const double pingPongMedian = percentile(peer.values, 50);
    state.counters["handoff_median_ns"] = handOffMedian;
    state.counters["handoff_p99_ns"] = percentile(values, 99);
    state.counters["pingpong_median_ns"] = pingPongMedian;
    state.counters["pingpong_p99_ns"] = percentile(peer.values, 99);
    state.counters["median_ratio"] = handOffMedian / pingPongMedian;
    state.counters["writer_median_ns"] = percentile(writer, 50);
    state.counters["allocations_per_message"]
        = static_cast<double>(allocationsDuring) / static_cast<double>(samples);
}

} // namespace

BENCHMARK(handOffBesidePingPong)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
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
