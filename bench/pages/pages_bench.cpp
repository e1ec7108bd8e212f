// What opening and saving a page of 999 controls costs in the main window.
//
//   open         the real main window (offscreen) opens the page: the file
//                dialog answered, the page file and control file opened, the
//                panel restored, every control built and laid out on the page
//                canvas (goal: at most 1 s, and at most 3 times peer_widgets
//                of the same run);
//   save         the tool bar's save of that page: the panel's record and
//                every control's record updated, the controls deleted
//                (goal: at most 1 s);
//   open_files   the keyed-file part of open alone: both files opened and the
//                999 records walked in number order, as opening does;
//   save_files   the keyed-file part of save alone: the page record and the
//                999 control records found, read again and updated, as the
//                controls do;
//   peer_widgets the same three toolkit widgets per control (a widget with a
//                coloured label and a dial) made bare, 999 times, shown and
//                laid out on the same page: what the toolkit alone costs;
//   memory       heap and resident memory an opened page takes per control,
//                measured first, before the other runs have grown the heap;
//                beside it the heap of one bare widget set (peer_widgets)
//                (goal: the heap per control at most twice a bare set's).
//
// The header names the machine: its processor, the cores it has and those
// the run may use, whether a hypervisor runs it, and its load; read every
// figure against it, and the ratios to the peer of the same run above all.
//
// The window part of open and save is the whole less its keyed-file part.
// The program runs in a temporary directory with a profile that names the
// loopback as the hardware.
#include "imidicontrol.hpp"
#include "imidivelkora.hpp"
#include "mainframe.hpp"

#include "icontrolfile.hpp"
#include "ifiledlg.hpp"
#include "ipagefile.hpp"
#include "itestdriver.hpp"
#include "midiservice.hpp"
#include "testprofile.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDial>
#include <QGridLayout>
#include <QLabel>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kControls = 999;

// The resident set of the process in bytes.
long residentBytes()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The program in a directory of its own with a page of 999 controls, two
// knobs to each button, in its data directory.
struct Program {
    Program()
    {
        dir = std::filesystem::temp_directory_path() / ("kelvoran-pages-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "PAGES");
        std::filesystem::current_path(dir);
        {
            writeTestProfile({ .dataPath = (dir / "PAGES/").string(),
                .hardware = kMidiLoopbackInstanceName,
                .sendLevel = 31 });
        }
        writePage();
        frame = buildMainFrame();
        frame->show();
        setFileDialogAnswerHook(
            [this](IWindow*, const IFileDialog::Settings&) { return std::optional<IString>(path(".PGE")); });
        ITestDriver::processEvents(50);
    }
    ~Program()
    {
        setFileDialogAnswerHook(nullptr);
        delete frame;
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }

    std::string path(const char* extension) const { return (dir / "PAGES" / "Big").string() + extension; }

    void writePage()
    {
        IPageFile page(path(".PGE").c_str(), path(".PGI").c_str(), 1);
        page.clearFields();
        std::strcpy(page.pageTitle, "A page of 999 controls");
        page.octave = 2;
        page.controllerRow = 7;
        page.controllerValue = 64;
        page.add();
        IControlFile controls(path(".BYT").c_str(), path(".BYI").c_str(), 1);
        for (int n = 1; n <= kControls; ++n) {
            controls.clearFields();
            char number[16];
            std::snprintf(number, sizeof number, "%.03d", n);
            std::memcpy(controls.controlNumber, number, 3);
            std::snprintf(controls.controlTitle, sizeof controls.controlTitle, "Control %d", n);
            const char* bytes[] = { "F0", "43", "10", "4C", "00", "00", "7E", "##", "F7" };
            for (int b = 0; b < 9; ++b)
                std::strcpy(controls.sysExPlace(b), bytes[b]);
            controls.is14Bit = 'N';
            controls.isSlider = n % 3 == 0 ? 'N' : 'Y';
            controls.range2 = 127;
            controls.sliderValue = n % 128;
            controls.add();
        }
    }

    // Opens the page as the user does and lets the page canvas lay it out.
    void open()
    {
        frame->loadPage();
        ITestDriver::processEvents();
    }
    void save()
    {
        frame->savePage();
        ITestDriver::processEvents();
    }

    std::filesystem::path dir;
    IMidiVelkora* frame = nullptr;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void openPageOf999Controls(benchmark::State& state)
{
    Program program;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        program.open();
        state.SetIterationTime(millisecondsSince(start) / 1000);
        if (program.frame->pageControls().size() != kControls)
            state.SkipWithError("the page did not open whole");
        program.frame->closePage();
        ITestDriver::processEvents();
    }
}

void savePageOf999Controls(benchmark::State& state)
{
    Program program;
    for (auto _ : state) {
        program.open();
        const Clock::time_point start = Clock::now();
        program.save();
        state.SetIterationTime(millisecondsSince(start) / 1000);
        program.frame->closePage();
        ITestDriver::processEvents();
    }
}

void openFilesOf999Controls(benchmark::State& state)
{
    Program program;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        IPageFile page(program.path(".PGE").c_str(), program.path(".PGI").c_str(), 1);
        page.perform(IKeyedFile::opFirst, 0, 1);
        IControlFile controls(program.path(".BYT").c_str(), program.path(".BYI").c_str(), 1);
        controls.clearFields();
        int walked = 0;
        for (controls.perform(IKeyedFile::opFirst, 0, 1); controls.lastResult == 0;
             controls.perform(IKeyedFile::opNext, 0, 1))
            ++walked;
        state.SetIterationTime(millisecondsSince(start) / 1000);
        if (walked != kControls)
            state.SkipWithError("the walk did not reach every record");
    }
}

void saveFilesOf999Controls(benchmark::State& state)
{
    Program program;
    IPageFile page(program.path(".PGE").c_str(), program.path(".PGI").c_str(), 1);
    IControlFile controls(program.path(".BYT").c_str(), program.path(".BYI").c_str(), 1);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        page.perform(IKeyedFile::opFirst, 0, 1);
        page.reread();
        page.update();
        for (int n = 1; n <= kControls; ++n) {
            char number[16];
            std::snprintf(number, sizeof number, "%.03d", n);
            controls.clearFields();
            std::memcpy(controls.controlNumber, number, 3);
            controls.perform(IKeyedFile::opFind, 0, 1);
            if (controls.reread() != 0 || controls.update() != 0)
                state.SkipWithError("a record was not updated");
        }
        state.SetIterationTime(millisecondsSince(start) / 1000);
    }
}

void peerWidgetsOf999Controls(benchmark::State& state)
{
    Program program;
    QWidget* pageCanvas = ITestDriver::find(program.frame, ID_MAIN_FRAME + mainwindow::kPageCanvas)->handle();
    for (auto _ : state) {
        const std::size_t heapBefore = mallinfo2().uordblks;
        const Clock::time_point start = Clock::now();
        auto* bare = new QWidget(pageCanvas);
        auto* grid = new QGridLayout(bare);
        for (int i = 0; i < kControls; ++i) {
            auto* widget = new QWidget(bare);
            auto* label = new QLabel(QStringLiteral("Control"), widget);
            label->setAutoFillBackground(true);
            label->setGeometry(0, 0, 118, 15);
            (new QDial(widget))->setGeometry(10, 15, 90, 80);
            widget->setMinimumSize(118, 95);
            grid->addWidget(widget, i % 3, i / 3);
        }
        bare->show();
        ITestDriver::processEvents();
        state.SetIterationTime(millisecondsSince(start) / 1000);
        state.counters["heap_bytes_per_widget_set"]
            = static_cast<double>(mallinfo2().uordblks - heapBefore) / kControls;
        delete bare;
        ITestDriver::processEvents();
    }
}

void memoryPerControl(benchmark::State& state)
{
    Program program;
    for (auto _ : state) {
        ITestDriver::processEvents(20);
        const std::size_t heapBefore = mallinfo2().uordblks;
        const long residentBefore = residentBytes();
        program.open();
        ITestDriver::processEvents(50);
        state.counters["heap_bytes_per_control"]
            = static_cast<double>(mallinfo2().uordblks - heapBefore) / kControls;
        state.counters["resident_bytes_per_control"]
            = static_cast<double>(residentBytes() - residentBefore) / kControls;
        program.frame->closePage();
        ITestDriver::processEvents(20);
    }
}

} // namespace

// Memory first, while the process's heap has not yet grown for the others.
BENCHMARK(memoryPerControl)->Iterations(1)->UseRealTime();
BENCHMARK(openPageOf999Controls)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(openFilesOf999Controls)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(savePageOf999Controls)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(saveFilesOf999Controls)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(peerWidgetsOf999Controls)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

namespace {

// The kind of machine the figures come from, for the report's header: the
// processor, how many cores it has and how many this process may run on (a
// pinned run sees fewer), whether it runs under a hypervisor, and its load.
void describeMachine()
{
    std::string model = "unknown";
    bool hypervisor = false;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon + 2 > line.size())
            continue;
        if (line.rfind("model name", 0) == 0 && model == "unknown")
            model = line.substr(colon + 2);
        if (line.rfind("flags", 0) == 0 && line.find(" hypervisor") != std::string::npos)
            hypervisor = true;
    }
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int usableCores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : -1;
    double load[1] = { -1 };
    getloadavg(load, 1);
    char loadText[32];
    std::snprintf(loadText, sizeof loadText, "%.1f", load[0]);
    benchmark::AddCustomContext("machine_cpu", model);
    benchmark::AddCustomContext("machine_cores_online", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    benchmark::AddCustomContext("machine_cores_usable", std::to_string(usableCores));
    benchmark::AddCustomContext("machine_hypervisor", hypervisor ? "yes" : "no");
    benchmark::AddCustomContext("machine_load_1min", loadText);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    describeMachine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
