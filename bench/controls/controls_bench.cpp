// What a SysEx control of the page costs.
//
//   latency  from a completed change of a knob (a click on its + or - button,
//            delivered as a real mouse event) to the moment the message's
//            last bytes leave the MIDI service at the loopback instrument
//            and reach a listening instance. Two knobs are measured in
//            turns, click by click, in the same run:
//              volume   the General MIDI panel's Master Volume knob (the peer);
//              control  a control of the page whose message is a Universal
//                       Master Volume message as well (F0 7F 7F 04 01 ## 00
//                       F7, eight bytes like the panel's), so that both take
//                       the same road after the knob;
//              xg       a control with a nine-byte message
//                       (F0 43 10 4C 00 00 7E ## F7), for comparison.
//            Medians and 99th percentiles in microseconds and the ratio of
//            the control's median to the volume knob's (goal: at most 1.2).
//   memory   the heap one control on the page canvas takes (its canvas,
//            title, knob and handlers), from 200 controls built and laid out;
//            beside it the peer: the same three toolkit widgets bare.
//
// The program runs in a temporary directory with a profile that names the
// loopback as the hardware; the sender threads run as in normal use.
#include "imidicontrol.hpp"
#include "imidivelkora.hpp"
#include "mainframe.hpp"

#include "icontrolfile.hpp"
#include "icslider.hpp"
#include "itestdriver.hpp"
#include "loopbackprobe.hpp"
#include "midiservice.hpp"
#include "realmidi.hpp"
#include "testprofile.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDial>
#include <QLabel>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t samples = 3000;

// An application instance linked from the loopback that stamps the arrival
// of each message's end (the record that carries F7).
class ArrivalProbe {
public:
    ArrivalProbe()
        : loopback_(loopbackInstance())
    {
        MIDICreateInstance(kMidiApplicationClass, &probe_, "Bench Probe", 0);
        MIDIAddLink(loopback_, probe_, 0, 0);
        thread_ = std::thread([this] { collect(); });
    }
    ~ArrivalProbe()
    {
        MIDIRemoveLink(loopback_, probe_, 0, 0);
        MIDIDeleteInstance(probe_, 0);
        thread_.join();
    }

    long arrived() const { return arrived_.load(std::memory_order_acquire); }
    Clock::time_point lastArrival() const { return Clock::time_point(Clock::duration(last_.load())); }

private:
    void collect()
    {
        for (;;) {
            MidiMessageRecord records[64] = {};
            ULONG size = sizeof records;
            if (MIDIRetrieveMessages(probe_, records, &size, 0) != 0)
                return;
            for (std::size_t i = 0; i < size / sizeof(MidiMessageRecord); ++i) {
                const MidiMessageRecord& r = records[i];
                if (r.status == 0xF7 || r.data1 == 0xF7 || r.data2 == 0xF7 || r.data3 == 0xF7) {
                    last_.store(Clock::now().time_since_epoch().count());
                    arrived_.fetch_add(1, std::memory_order_release);
                }
            }
        }
    }

    MINSTANCE loopback_ = 0;
    MINSTANCE probe_ = 0;
    std::thread thread_;
    std::atomic<long> arrived_ { 0 };
    std::atomic<Clock::rep> last_ { 0 };
};

// The program in a directory of its own, its profile naming the loopback.
struct Program {
    Program()
    {
        dir = std::filesystem::temp_directory_path() / ("kelvoran-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        {
            writeTestProfile({ .dataPath = (dir / "PAGES/").string(),
                .hardware = kMidiLoopbackInstanceName,
                .sendLevel = 31 });
        }
        frame = buildMainFrame();
        frame->show();
        page = ITestDriver::find(frame, ID_MAIN_FRAME + mainwindow::kPageCanvas);
        file = std::make_unique<IControlFile>("BENCH.BYT", "BENCH.BYI", 1);
        ITestDriver::processEvents(50);
    }
    ~Program()
    {
        controls.clear();
        file.reset();
        delete frame;
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }

    // A knob control of the page, stored as a page stores it.
    IMidiControl* knobControl(const char* number, std::vector<const char*> bytes)
    {
        file->clearFields();
        std::strcpy(file->controlNumber, number);
        std::strcpy(file->controlTitle, number);
        for (std::size_t n = 0; n < bytes.size(); ++n)
            std::strcpy(file->sysExPlace(static_cast<int>(n)), bytes[n]);
        file->isSlider = 'Y';
        file->is14Bit = 'N';
        file->range1 = 0;
        file->range2 = 127;
        file->add();
        file->clearFields();
        std::strcpy(file->controlNumber, number);
        file->perform(IKeyedFile::opFind, 0, 1);
        file->reread();
        const ControlValues record = ControlValues::of(*file);
        controls.emplace_back(new IMidiControl(
            ID_CONTROL, page, page, frame->realTimeMidi(), 0, file.get(), &record, numbering));
        ITestDriver::processEvents(20);
        return controls.back().get();
    }

    std::filesystem::path dir;
    IMidiVelkora* frame = nullptr;
    IWindow* page = nullptr;
    std::unique_ptr<IControlFile> file;
    ControlNumbering numbering; // outlives the controls
    std::vector<std::unique_ptr<IMidiControl>> controls;
};

double percentile(std::vector<double> v, std::size_t perCent)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * perCent / 100)];
}

void controlBesideMasterVolume(benchmark::State& state)
{
    Program program;
    ArrivalProbe probe;
    ITestDriver driver;
    auto* volume
        = ITestDriver::findAs<ICircularSlider>(program.frame, ID_MAIN_FRAME + mainwindow::kVolumeKnob);
    auto* control = ITestDriver::findAs<ICircularSlider>(
        program.knobControl("001", { "F0", "7F", "7F", "04", "01", "##", "00", "F7" }), ID_CONTROL_SLIDER);
    auto* xg = ITestDriver::findAs<ICircularSlider>(
        program.knobControl("002", { "F0", "43", "10", "4C", "00", "00", "7E", "##", "F7" }),
        ID_CONTROL_SLIDER);

    // One click of a knob's button, timed to the arrival of the message's end.
    long expected = 0;
    auto timedClick = [&](ICircularSlider* knob, bool up) {
        const Clock::time_point start = Clock::now();
        driver.clickKnobButton(knob, up);
        ++expected;
        while (probe.arrived() < expected)
            std::this_thread::yield();
        const double micros = std::chrono::duration<double, std::micro>(probe.lastArrival() - start).count();
        // Let the sender thread and the probe fall asleep again.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return micros;
    };

    std::vector<double> volumeTimes, controlTimes, xgTimes;
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples; ++i) {
            const bool up = i % 2 == 0; // 0, 1, 0, 1, ...: always a change
            volumeTimes.push_back(timedClick(volume, up));
            controlTimes.push_back(timedClick(control, up));
            xgTimes.push_back(timedClick(xg, up));
        }
    }
    state.counters["volume_median_us"] = percentile(volumeTimes, 50);
    state.counters["volume_p99_us"] = percentile(volumeTimes, 99);
    state.counters["control_median_us"] = percentile(controlTimes, 50);
    state.counters["control_p99_us"] = percentile(controlTimes, 99);
    state.counters["xg_median_us"] = percentile(xgTimes, 50);
    state.counters["median_ratio"] = percentile(controlTimes, 50) / percentile(volumeTimes, 50);
}

void memoryOfOneControl(benchmark::State& state)
{
    Program program;
    constexpr int count = 200;
    double perControl = 0;
    for (auto _ : state) {
        ITestDriver::processEvents(20);
        const std::size_t before = mallinfo2().uordblks;
        std::vector<std::unique_ptr<IMidiControl>> made;
        for (int i = 0; i < count; ++i)
            made.emplace_back(new IMidiControl(ID_CONTROL, program.page, program.page,
                program.frame->realTimeMidi(), 0, nullptr, nullptr, program.numbering));
        ITestDriver::processEvents(50);
        const std::size_t after = mallinfo2().uordblks;
        perControl = static_cast<double>(after - before) / count;
        made.clear();
        ITestDriver::processEvents(20);
    }
    state.counters["heap_bytes_per_control"] = perControl;

    // The peer: the same three toolkit widgets bare (a widget holding a
    // coloured label and a dial), laid out on the same page.
    const std::size_t before = mallinfo2().uordblks;
    std::vector<std::unique_ptr<QWidget>> bare;
    for (int i = 0; i < count; ++i) {
        auto widget = std::make_unique<QWidget>(program.page->handle());
        auto* label = new QLabel(QStringLiteral("New Control"), widget.get());
        label->setAutoFillBackground(true);
        label->setGeometry(0, 0, 118, 15);
        (new QDial(widget.get()))->setGeometry(10, 15, 90, 80);
        widget->setGeometry(0, 0, 118, 95);
        widget->show();
        bare.push_back(std::move(widget));
    }
    ITestDriver::processEvents(50);
    state.counters["peer_heap_bytes_per_widget_set"]
        = static_cast<double>(mallinfo2().uordblks - before) / count;
}

} // namespace

BENCHMARK(controlBesideMasterVolume)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(memoryOfOneControl)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
