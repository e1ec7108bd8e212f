// The MIDI viewer under a sustained stream of messages through the MIDI
// service, beside a stream at the MIDI cable rate in the same run.
//
//   cable    1,042 messages a second (31,250 baud, three bytes each), the
//            most a MIDI cable carries: lines listed per second;
//   stream   as many messages as the viewer takes for 5 seconds, the sender
//            never more than 2,000 ahead of the receive thread (the service
//            keeps 4,096 for a reader that lags behind): lines listed per
//            second, against the cable rate (goal: at least 20 x). The list
//            starts over many times a second; lines that a start-over wipes
//            before the window's thread gets to them are never drawn;
//   burst    30,000 messages as fast as the viewer takes them, fewer than the
//            list holds, so that every line is drawn: lines drawn per second;
//   both     every message listed, in order (the count and the last lines
//            checked), and the window's thread's event-loop delay (a 5 ms
//            timer's lateness) at the 99th percentile (goal: under 20 ms).
//
// The viewer is shown (painted) with its list starting over every 32,767
// lines. With --memory-minutes=N the program instead streams for N minutes
// and prints the resident memory every 30 seconds.
#include "benchframe.hpp"

#include "icontrols.hpp"
#include "imidiviewer.hpp"
#include "itestdriver.hpp"
#include "realmidi.hpp"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double cableRate = 1042;
constexpr unsigned long ahead = 2000;
constexpr unsigned long capacity = IBaseListBox::maximumItems;

IMidiVelkora* mainFrame = nullptr;

// The line of message i of a stream, and the message itself.
MidiMessageRecord message(MINSTANCE source, unsigned long i)
{
    MidiMessageRecord record = {};
    record.source = source;
    record.status = static_cast<std::uint8_t>(0xC0 + i % 16);
    record.data1 = static_cast<std::uint8_t>(i / 16 % 128);
    return record;
}
std::string line(unsigned long i)
{
    return "Program Change To: " + std::to_string(i / 16 % 128) + "  Channel: " + std::to_string(i % 16 + 1);
}

// Lines listed so far by the receive thread: the list's rows, counted on
// across its start-overs (read often enough that no start-over is missed).
class ListedCounter {
public:
    explicit ListedCounter(const IBaseListBox& list)
        : list_(list)
    {
    }
    unsigned long operator()()
    {
        const unsigned long rows = list_.count();
        if (rows < last_)
            ++startOvers_;
        last_ = rows;
        return startOvers_ * capacity + rows;
    }

private:
    const IBaseListBox& list_;
    unsigned long last_ = 0, startOvers_ = 0;
};

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string text; std::getline(status, text);)
        if (text.rfind("VmRSS:", 0) == 0)
            return std::stol(text.substr(6));
    return -1;
}

// Event-loop delays in steps of 0.1 ms (up to 2 s): a fixed size, so that
// the long run's memory is the viewer's alone.
class Delays {
public:
    void add(double ms)
    {
        const auto bin = static_cast<std::size_t>(std::clamp(ms * 10, 0.0, double(bins_.size() - 1)));
        ++bins_[bin];
        ++count_;
    }
    // The delay that `perCent` per cent of the turns stay within.
    double percentile(double perCent) const
    {
        const auto wanted = static_cast<unsigned long>(std::ceil(count_ * perCent / 100));
        unsigned long seen = 0;
        for (std::size_t bin = 0; bin < bins_.size(); ++bin)
            if ((seen += bins_[bin]) >= wanted && seen > 0)
                return (bin + 1) / 10.0;
        return 0;
    }

private:
    std::array<unsigned long, 20000> bins_ {};
    unsigned long count_ = 0;
};

struct Result {
    unsigned long sent = 0;
    double seconds = 0;
    bool allListed = false;
    Delays loopDelays;
};

// Streams messages into the application instance (rate 0: as fast as the
// viewer takes them) until `total` are sent or `limit` has passed, and runs
// the window's message loop until the viewer shows every line.
Result stream(IMidiViewer* viewer, double rate, unsigned long total, Clock::duration limit,
    const std::function<void(unsigned long)>& progress = {})
{
    auto* list = ITestDriver::findAs<IListBox>(viewer, FID_CLIENT);
    const QAbstractItemModel* shown = static_cast<QListView*>(list->handle())->model();
    viewer->clearList();
    MINSTANCE source = 0;
    MIDICreateInstance(kMidiApplicationClass, &source, "Viewer Bench Source", 0);
    const MINSTANCE application = mainFrame->realTimeMidi()->applicationInstance();
    MIDIAddLink(source, application, 0, 0);

    Result result;
    std::atomic<bool> sending { true };
    std::atomic<unsigned long> sent { 0 };
    const auto start = Clock::now();
    std::thread sender([&] {
        ListedCounter listed(*list);
        MidiMessageRecord batch[10];
        unsigned long i = 0;
        while (i < total && Clock::now() - start < limit) {
            if (rate > 0) {
                std::this_thread::sleep_until(start + std::chrono::duration<double>(i / rate));
                batch[0] = message(source, i);
                MIDISendMessages(batch, 1, 0);
                sent = ++i;
                continue;
            }
            // Checked now and then only: the count shares the list's lock
            // with the receive thread and the window's thread.
            while (i - listed() > ahead)
                std::this_thread::sleep_for(100us);
            unsigned long n = 0;
            for (; n < 10 && i < total; ++n, ++i)
                batch[n] = message(source, i);
            MIDISendMessages(batch, static_cast<ULONG>(n), 0);
            sent = i;
            if (progress)
                progress(i);
        }
        sending = false;
    });

    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    auto last = Clock::now();
    const auto deadline = start + limit + 30s;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        result.loopDelays.add(
            std::max(0.0, std::chrono::duration<double, std::milli>(now - last).count() - 5));
        last = now;
        if (sending || now > deadline)
            return;
        const unsigned long n = sent;
        const unsigned long rows = n == 0 ? 0 : (n - 1) % capacity + 1;
        if ((list->count() == rows && static_cast<unsigned long>(shown->rowCount()) == rows)
            || now > deadline)
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sender.join();
    result.sent = sent;

    // Every line there, in order: the rows the list holds are the last ones sent.
    const unsigned long rows = result.sent == 0 ? 0 : (result.sent - 1) % capacity + 1;
    result.allListed = static_cast<unsigned long>(shown->rowCount()) == rows;
    for (unsigned long r = 0; result.allListed && r < rows; r += 97)
        result.allListed = list->itemText(r) == line(result.sent - rows + r);

    MIDIRemoveLink(source, application, 0, 0);
    MIDIDeleteInstance(source, 0);
    return result;
}

IMidiViewer* openViewer()
{
    mainFrame->menuCommand(MI_VIEWER);
    IMidiViewer* viewer = nullptr;
    for (IFrameWindow* open : ITestDriver::frames())
        if (auto* found = dynamic_cast<IMidiViewer*>(open))
            viewer = found;
    ITestDriver::processEvents(100);
    return viewer;
}

void viewerBesideTheCable(benchmark::State& state)
{
    IMidiViewer* viewer = openViewer();
    Result cable, flood, burst;
    for (auto _ : state) {
        cable = stream(viewer, cableRate, 5 * static_cast<unsigned long>(cableRate), 60s);
        flood = stream(viewer, 0, ~0ul, 5s);
        burst = stream(viewer, 0, 30000, 60s);
    }
    viewer->close();
    ITestDriver::processEvents();
    const double cableLines = cable.sent / cable.seconds, floodLines = flood.sent / flood.seconds;
    state.counters["cable_lines_per_s"] = cableLines;
    state.counters["cable_loop_p99_ms"] = cable.loopDelays.percentile(99);
    state.counters["stream_lines_per_s"] = floodLines;
    state.counters["stream_loop_p99_ms"] = flood.loopDelays.percentile(99);
    state.counters["stream_loop_max_ms"] = flood.loopDelays.percentile(100);
    state.counters["stream_over_cable_rate"] = floodLines / cableRate;
    state.counters["burst_lines_per_s"] = burst.sent / burst.seconds;
    state.counters["burst_loop_p99_ms"] = burst.loopDelays.percentile(99);
    state.counters["all_listed"] = cable.allListed && flood.allListed && burst.allListed ? 1 : 0;
}

// The long run: resident memory every 30 seconds while the list keeps
// starting over.
int memoryRun(int minutes)
{
    IMidiViewer* viewer = openViewer();
    const auto start = Clock::now();
    auto nextReport = start;
    unsigned long lastCount = 0;
    auto lastAt = start;
    std::printf("minute  resident_kb  lines_per_s\n");
    Result result = stream(viewer, 0, ~0ul, std::chrono::minutes(minutes), [&](unsigned long sent) {
        const auto now = Clock::now();
        if (now < nextReport)
            return;
        const double rate
            = (sent - lastCount) / std::max(1e-9, std::chrono::duration<double>(now - lastAt).count());
        std::printf("%6.1f  %11ld  %11.0f\n",
            std::chrono::duration<double, std::ratio<60>>(now - start).count(), residentKilobytes(),
            now == start ? 0.0 : rate);
        std::fflush(stdout);
        lastCount = sent;
        lastAt = now;
        nextReport += 30s;
    });
    std::printf("sent %lu in %.1f s, all listed %s, event-loop delay p99 %.1f ms, resident %ld kB\n",
        result.sent, result.seconds, result.allListed ? "yes" : "no", result.loopDelays.percentile(99),
        residentKilobytes());
    viewer->close();
    ITestDriver::processEvents();
    return result.allListed ? 0 : 1;
}

} // namespace

BENCHMARK(viewerBesideTheCable)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    int minutes = 0;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--memory-minutes=", 0) == 0)
            minutes = std::stoi(std::string(argv[i]).substr(17));
    mainFrame = benchMainFrame(argc, argv);
    int status = 0;
    if (minutes > 0) {
        status = memoryRun(minutes);
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    delete mainFrame;
    return status;
}
