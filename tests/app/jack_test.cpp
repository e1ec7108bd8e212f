// The General MIDI panel playing a real instrument: a JACK server with the
// dummy driver, FluidSynth on its JACK MIDI input with the TimGM6mb
// soundfont, and the program built in-process and driven as a user would.
// An RtMidi input port of the test sees the bytes the program sends to
// FluidSynth's port; jack_rec records what FluidSynth plays.
#include "ierror.hpp"
#include "instrumentfixture.hpp"
#include "jackportprobe.hpp"
#include "requirepeers.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;

class InstrumentTest : public InstrumentFrameTest {
protected:
    void SetUp() override
    {
        InstrumentFrameTest::SetUp();
        if (!instrumentReady())
            return;
        synthName = instrument->synthInstance();
        probe = std::make_unique<PortProbe>("kvpanelprobe");
    }

    void endTestClients() override { probe.reset(); }

    // Builds the frame; an error window it shows is closed and its text kept
    // in errorShown, so that a failed start says which code it met.
    void buildAndKeepTheError()
    {
        driver->onModal([this](IFrameWindow& modal) {
            for (unsigned long box : { errorwindow::kTitleBox, errorwindow::kCauseBox })
                errorShown += ITestDriver::textOf(ITestDriver::find(&modal, ID_MAIN_FRAME + box)) + "\n";
            modal.dismiss(0);
        });
        ASSERT_NE(build(), nullptr);
    }

    std::unique_ptr<PortProbe> probe;
    std::string synthName;
    std::string errorShown;
};

TEST_F(InstrumentTest, NoteButtonPlaysFluidSynthAndTheKnobSetsMasterVolume)
{
    writeProfile(synthName);
    buildAndKeepTheError();
    ASSERT_FALSE(frame->hasMidiError()) << errorShown << "FluidSynth's port went away:\n"
                                        << commandOutput("cat fluidsynth.log");
    ASSERT_TRUE(JackInstrument::alsoFeed("kvpanelprobe:in")) << commandOutput("jack_lsp -c");

    JackInstrument::Recording recording("note.wav");
    ASSERT_TRUE(recording.started()) << recording.problem();

    child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kOctaveSpin)->setValue(5);
    driver->click(child<IPushButton>(ID_MAIN_FRAME + mainwindow::kNoteC)); // "C"
    std::vector<PortProbe::Arrival> got = probe->waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, (Bytes { 0x90, 60, 0x40 }));
    EXPECT_EQ(got[1].bytes, (Bytes { 0x90, 60, 0x00 }));
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(got[1].at - got[0].at);
    EXPECT_GE(held.count(), 900);
    EXPECT_LE(held.count(), 1500);

    child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kOctaveSpin)->setValue(1);
    driver->click(child<IPushButton>(ID_MAIN_FRAME + mainwindow::kNoteC));
    got = probe->waitFor(4);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[2].bytes, (Bytes { 0x90, 0x0C, 0x40 }));
    EXPECT_EQ(got[3].bytes, (Bytes { 0x90, 0x0C, 0x00 }));

    // Master Volume over the whole 14-bit range: the knob's v goes out as
    // v x 129, both value bytes v (127 is 16383, full volume).
    auto* knob = child<ICircularSlider>(ID_MAIN_FRAME + mainwindow::kVolumeKnob);
    std::size_t count = 4;
    for (unsigned char volume : { 100, 127, 0 }) {
        driver->turnKnob(knob, volume);
        got = probe->waitFor(++count);
        ASSERT_GE(got.size(), count);
        EXPECT_EQ(got[count - 1].bytes, (Bytes { 0xF0, 0x7F, 0x7F, 0x04, 0x01, volume, volume, 0xF7 }));
    }

    const int peak = recording.peak();
    ASSERT_GE(peak, 0) << recording.problem();
    EXPECT_GT(peak, 300) << "the recording is silent (peak " << peak << ")";
}

// A user writes FluidSynth's port name into the profile by hand, without the
// blanks that pad instance names to 32 characters: the program opens that
// port and plays it.
TEST_F(InstrumentTest, APortNameTypedByHandOpensThatPort)
{
    const std::string typed = synthName.substr(0, synthName.find_last_not_of(' ') + 1);
    ASSERT_LT(typed.size(), 32u);
    {
        std::ofstream profile("KELVORAN.INI");
        profile << "[Path]\nData Path=/tmp/PAGES/\n"
                << "[Send Thread Parameters]\nSend Thread Class=3\nSend Thread Level=15\n"
                << "[Receive Thread Parameters]\nReceive Thread Class=2\nReceive Thread Level=15\n"
                << "[Connections]\nHardware Instance=" << typed << "\n";
    }
    buildAndKeepTheError();
    EXPECT_EQ(driver->modalRuns(), 0u) << "no error window: " << errorShown;
    ASSERT_FALSE(frame->hasMidiError()) << errorShown;
    EXPECT_EQ(frame->realTimeMidi()->hardwareInstanceName(), synthName);
    ASSERT_TRUE(JackInstrument::alsoFeed("kvpanelprobe:in"))
        << "nothing of the program is connected to FluidSynth:\n"
        << commandOutput("jack_lsp -c");

    child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kOctaveSpin)->setValue(5);
    driver->click(child<IPushButton>(ID_MAIN_FRAME + mainwindow::kNoteC)); // "C"
    const std::vector<PortProbe::Arrival> got = probe->waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, (Bytes { 0x90, 60, 0x40 }));
    EXPECT_EQ(got[1].bytes, (Bytes { 0x90, 60, 0x00 }));
}

} // namespace
