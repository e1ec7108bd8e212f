// A mixer knob's change to the bytes leaving the MIDI service, beside the
// General MIDI panel's controller path, measured in turns in the same run.
//
//   knob    from the knob's completed change ("ICircularSlider::value") to
//           the moment a probe instance linked from the loopback (the
//           program's hardware instance) has the Control Change;
//   panel   the same from the controller value's change ("IBaseSpinButton::
//           value", the panel's Control Change path).
//
// Both go through the send buffer and the send thread of the program's MIDI
// link. Medians and 99th percentiles in microseconds and the ratio of the
// medians (goal: at most 1.2). Five repetitions; read the median aggregate.
#include "benchframe.hpp"
#include "loopbackprobe.hpp"

#include "icontrols.hpp"
#include "icslider.hpp"
#include "imixer.hpp"
#include "itestdriver.hpp"
#include "realmidi.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t samples = 3000;

IMidiVelkora* mainFrame = nullptr;

// An application instance linked from the loopback: what the program sends
// to its hardware instance arrives here.
class Probe {
public:
    Probe()
        : loopback_(loopbackInstance())
    {
        MIDICreateInstance(kMidiApplicationClass, &self_, "Mixer Bench Probe", 0);
        MIDIAddLink(loopback_, self_, 0, 0);
    }
    ~Probe()
    {
        MIDIRemoveLink(loopback_, self_, 0, 0);
        MIDIDeleteInstance(self_, 0);
    }
    // Blocks until a message arrives; returns its status byte.
    std::uint8_t next()
    {
        MidiMessageRecord record = {};
        ULONG size = sizeof record;
        MIDIRetrieveMessages(self_, &record, &size, 0);
        return record.status;
    }

private:
    MINSTANCE loopback_ = 0;
    MINSTANCE self_ = 0;
};

void knobBesidePanel(benchmark::State& state)
{
    mainFrame->menuCommand(MI_MIXER);
    IMixer* mixer = nullptr;
    for (IFrameWindow* open : ITestDriver::frames())
        if (auto* found = dynamic_cast<IMixer*>(open))
            mixer = found;
    auto* knob = ITestDriver::findAs<ICircularSlider>(mixer, 15101);
    auto* spin = ITestDriver::findAs<INumericSpinButton>(mainFrame, 15028);
    Probe probe;
    std::vector<double> knobTimes(samples), panelTimes(samples);
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples; ++i) {
            const short value = static_cast<short>(i % 128);
            knob->setValue(value);
            auto start = Clock::now();
            knob->notifyObservers(ICircularSlider::valueId);
            probe.next();
            knobTimes[i] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();

            spin->setValue(value);
            start = Clock::now();
            spin->notifyObservers(IBaseSpinButton::valueId);
            probe.next();
            panelTimes[i] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        }
    }
    mixer->close();
    ITestDriver::processEvents();
    const double knobMedian = percentile(knobTimes, 50), panelMedian = percentile(panelTimes, 50);
    state.counters["knob_median_us"] = knobMedian;
    state.counters["knob_p99_us"] = percentile(knobTimes, 99);
    state.counters["panel_median_us"] = panelMedian;
    state.counters["panel_p99_us"] = percentile(panelTimes, 99);
    state.counters["median_ratio"] = knobMedian / panelMedian;
}

} // namespace

BENCHMARK(knobBesidePanel)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    mainFrame = benchMainFrame(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete mainFrame;
    return 0;
}
