// A user changes the instrument from the settings notebook: with a JACK
// server (dummy driver) and FluidSynth on its JACK MIDI input, the program
// starts on the built-in loopback, the user picks FluidSynth's port on
// "Connections" and applies, the program starts again, and a note button now
// sounds in FluidSynth. jack_rec records what FluidSynth plays.
#include "framefixture.hpp"
#include "peers.hpp"

#include "isettings.hpp"
#include "settingspages.hpp"

#include <cstring>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The name of the first hardware instance whose name starts with prefix.
std::string instanceNamed(const std::string& prefix)
{
    for (const MidiInstanceRecord& row : hardwareInstances())
        if (std::strncmp(row.name, prefix.c_str(), prefix.size()) == 0)
            return std::string(row.name, 32);
    return {};
}

class SettingsWithAnInstrumentTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        for (const char* tool : { "jackd", "fluidsynth", "jack_rec", "timeout" })
            if (!toolInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        if (access(kSoundFont, R_OK) != 0)
            GTEST_SKIP() << "no TimGM6mb soundfont";

        std::string server;
        jackd = startJackServer(server);
        ASSERT_TRUE(jackd) << "no JACK server could be started";
        ASSERT_TRUE(eventually([] {
            midiservice_testing::resetService();
            return !instanceNamed(kMidiVirtualInstanceName).empty();
        })) << "the JACK server did not come up";

        fluidsynth = std::make_unique<Peer>(
            std::vector<std::string> { "fluidsynth", "-a", "jack", "-m", "jack", "-i", "-s", "-g", "1.0", "-r",
                "48000", "-o", "midi.jack.id=kvsynth", "-o", "audio.jack.id=kvsynth", "-o",
                "audio.jack.autoconnect=0", "-o", "shell.port=" + std::to_string(40000 + getpid() % 20000),
                kSoundFont },
            "fluidsynth.log");
        // FluidSynth is ready once its MIDI port stays listed over a few scans.
        int seen = 0;
        ASSERT_TRUE(eventually(
            [&] {
                midiservice_testing::resetService();
                seen = instanceNamed("kvsynth:").empty() ? 0 : seen + 1;
                return seen >= 4;
            },
            20s))
            << "FluidSynth's MIDI port did not appear:\n"
            << commandOutput("cat fluidsynth.log");
    }

    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        midiservice_testing::resetService(); // our JACK clients go before the server
        fluidsynth.reset();
        jackd.reset();
        FrameTest::TearDown();
    }

    // Plays middle C from the panel while jack_rec records FluidSynth; the
    // recording's peak.
    int playMiddleC(const std::string& wav)
    {
        Peer recorder({ "jack_rec", "-f", wav, "-d", "3", "-b", "16", "kvsynth:left", "kvsynth:right" },
            wav + ".log");
        std::this_thread::sleep_for(300ms); // the recorder connects to FluidSynth's outputs
        child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kOctaveSpin)->setValue(5);
        driver->click(child<IPushButton>(ID_MAIN_FRAME + mainwindow::kNoteC));
        EXPECT_TRUE(recorder.waitFor(10s)) << "jack_rec did not finish";
        return peakOf(wav);
    }

    std::unique_ptr<Peer> jackd;
    std::unique_ptr<Peer> fluidsynth;
};

TEST_F(SettingsWithAnInstrumentTest, PickingFluidSynthOnConnectionsPlaysItAfterARestart)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    ASSERT_FALSE(frame->hasMidiError());
    const int before = playMiddleC("before.wav");
    EXPECT_LT(before, 300) << "FluidSynth played before it was chosen (peak " << before << ")";

    std::string chosen;
    driver->onModal([&](IFrameWindow& settings) {
        auto* notebook = ITestDriver::findAs<INotebook>(&settings, ID_SETTINGS_NOTEBOOK);
        ASSERT_NE(notebook, nullptr);
        driver->selectTab(notebook, 2);
        auto* list
            = ITestDriver::findAs<IListBox>(notebook->pageWindow(2), ID_MAIN_FRAME + IPageThree::instanceListId);
        const unsigned long row = list->locateText("kvsynth:", true, IBaseListBox::prefix);
        ASSERT_NE(row, IBaseListBox::notFound);
        chosen = list->itemText(row);
        driver->selectRow(list, row);
        driver->click(ITestDriver::find(&settings, ID_MAIN_FRAME + 2)); // "Apply"
    });
    frame->show();
    ITestDriver::processEvents();
    driver->chooseMenuItem(frame->frameMenuBar(), MI_SETTINGS);
    ITestDriver::processEvents();
    ASSERT_EQ(driver->modalRuns(), 1u);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(IProfile("KELVORAN.INI").elementWithKey("Hardware Instance", "Connections"), chosen);

    // The program starts again: a new main window, a new MIDI link, the ports
    // listed anew.
    delete frame;
    frame = nullptr;
    midiservice_testing::resetService();
    ASSERT_NE(build(), nullptr);
    ASSERT_FALSE(frame->hasMidiError()) << "the chosen port was not opened:\n" << commandOutput("cat fluidsynth.log");
    const int after = playMiddleC("after.wav");
    EXPECT_GT(after, 300) << "the recording is silent (peak " << after << ")";
}

} // namespace
