// The viewer and the mixer on real MIDI ports of a JACK server (dummy
// driver): the viewer lists what a port of the test sends into the program's
// hardware instance; the mixer's knobs reach an RtMidi input port of the test
// and make FluidSynth (TimGM6mb) quieter.
#include "toolsfixture.hpp"

#include "icslider.hpp"
#include "itoolbar.hpp"
#include "jackinstrument.hpp"
#include "jackportprobe.hpp"
#include "requirepeers.hpp"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

// The tools on a JACK server of the test's own or the shared instrument's,
// with ports of the test: every JACK client of the process goes before the
// server it is on.
class JackToolsTest : public ToolsTest {
protected:
    void TearDown() override
    {
        closeOwnedFrames();
        delete frame;
        frame = nullptr;
        feed.reset();
        probe.reset();
        midiService.reset();
        instrument.reset();
        jackd.reset();
        ToolsTest::TearDown();
    }

    std::unique_ptr<Peer> jackd;
    std::unique_ptr<JackInstrument> instrument;
    std::unique_ptr<RtMidiOut> feed;
    std::unique_ptr<PortProbe> probe;
};

// The viewer on a JACK server of the test's own, with a port of the test as
// the program's hardware instance.
class ViewerPortTest : public JackToolsTest {
protected:
    void SetUp() override
    {
        JackToolsTest::SetUp();
        REQUIRE_PEERS("jackd", "timeout");
        jackd = startJackForTheService([this] { restartMidiService(); });
        ASSERT_TRUE(jackd) << "no JACK server came up";
    }

    // The program built with the test's port "kvfeed:out" as its hardware
    // instance, and its viewer opened, once the program's input is connected:
    // Active Sense probes go out until one is listed. The probes sent
    // meanwhile are listed before a marker sent after them; the list is
    // cleared once the marker shows, so that no probe is left to come. Null
    // (the test failed) when any step did not come about.
    IMidiViewer* viewerOnTheFeed()
    {
        feed = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "kvfeed");
        feed->openVirtualPort("out");
        const std::string port = steadyInstance("kvfeed:", [this] { restartMidiService(); });
        if (port.empty()) {
            ADD_FAILURE() << "the test's port did not appear";
            return nullptr;
        }
        writeProfile(port);
        if (build() == nullptr || frame->hasMidiError()) {
            ADD_FAILURE() << "the program did not start on the test's port";
            return nullptr;
        }
        IMidiViewer* viewer = openViewer();
        if (viewer == nullptr) {
            ADD_FAILURE() << "no viewer opened";
            return nullptr;
        }
        if (!eventually([&] {
                send({ 0xFE });
                return !waitForLines(viewer, 1, 20ms).empty();
            })) {
            ADD_FAILURE() << "nothing the test's port sent was listed";
            return nullptr;
        }
        send({ 0xCF, 127 });
        if (!eventually([&] {
                const Lines shown = waitForLines(viewer, 1, 20ms);
                return !shown.empty() && shown.back() == marker;
            })) {
            ADD_FAILURE() << "the marker \"" << marker << "\" was not listed";
            return nullptr;
        }
        viewer->clearList();
        return viewer;
    }

    void send(const Bytes& message) { feed->sendMessage(&message); }

    // The line of the Program Change the tests send as a marker after what
    // they check.
    const std::string marker = "Program Change To: 127  Channel: 16";
};

// The mixer playing FluidSynth, with an RtMidi input port of the test that
// hears what the program sends to it.
class MixerInstrumentTest : public JackToolsTest {
protected:
    void SetUp() override
    {
        JackToolsTest::SetUp();
        REQUIRE_INSTRUMENT_PEERS();
        instrument = std::make_unique<JackInstrument>([this] { restartMidiService(); });
        ASSERT_TRUE(instrument->ready()) << instrument->problem();
    }

    // The loudest sample FluidSynth plays while the "C" note button of the
    // main window is pressed.
    int loudnessOfANote(const std::string& wav)
    {
        return instrument->recordWhile(
            wav, [&] { driver->click(ITestDriver::findAs<IPushButton>(frame, 15010)); });
    }
};

TEST_F(ViewerPortTest, ListsWhatTheInstrumentSends)
{
    IMidiViewer* viewer = viewerOnTheFeed();
    ASSERT_NE(viewer, nullptr);

    const std::vector<Bytes> played = { { 0x90, 60, 100 }, { 0xB0, 7, 100 }, { 0xC0, 19 }, { 0x80, 60, 0 },
        { 0xB0, 10, 20 }, { 0xFE }, { 0x99, 36, 100 }, { 0xB9, 123, 0 }, { 0xE0, 0, 64 }, { 0xD2, 77 } };
    for (const Bytes& message : played)
        send(message);
    const Lines listed = { "Note On:  C   Octave: 5  Channel: 1",
        "Controller - Volume(coarse)  Channel: 1  Value: 100", "Program Change To: 19  Channel: 1",
        "Note Off: C   Octave: 5  Channel: 1", "Controller - Pan(coarse)  Channel: 1  Value: 20",
        "Active Sense", "Note On:  C   Octave: 3  Channel: 10", "Controller - All Notes Off  Channel: 10",
        "Channel Pressure on Channel: 3 - Amount: 77" };
    EXPECT_EQ(waitForLines(viewer, listed.size()), listed);

    // Stop: what arrives is dropped; start: listing goes on.
    driver->click(ITestDriver::findAs<IToolBarButton>(viewer, 15253));
    const long sleeps = asleep(viewer);
    send({ 0xC0, 5 });
    ASSERT_TRUE(waitUntilAsleepAgain(viewer->receiveThreadId(), sleeps));
    driver->click(ITestDriver::findAs<IToolBarButton>(viewer, 15252));
    send({ 0xC0, 6 });
    Lines more = listed;
    more.push_back("Program Change To: 6  Channel: 1");
    EXPECT_EQ(waitForLines(viewer, more.size()), more);

    driver->click(ITestDriver::findAs<IToolBarButton>(viewer, 15254));
    EXPECT_TRUE(waitForLines(viewer, 0).empty());
    send({ 0xB0, 64, 127 });
    EXPECT_EQ(waitForLines(viewer, 1), (Lines { "Controller - Hold Pedal On/Off  Channel: 1  Value: 127" }));

    const unsigned long thread = viewer->receiveThreadId();
    closeWindow(viewer);
    EXPECT_FALSE(threadAlive(thread));
}

// Bytes as a JACK client hands them to the program's input port, one event
// per piece, and the lines the viewer shows for them. A SysEx is never
// listed; it ends at the next status byte, and real-time bytes are listed
// wherever they come. A message without its data bytes is not listed.
TEST_F(ViewerPortTest, ListsMessagesAsTheyCame)
{
    IMidiViewer* viewer = viewerOnTheFeed();
    ASSERT_NE(viewer, nullptr);

    const struct {
        const char* what;
        std::vector<Bytes> pieces;
        Lines lines;
    } cases[] = {
        { "a SysEx that never gets its F7",
            { { 0xF0, 0x43, 0x01 }, { 0xC5, 0x11 }, { 0xC6, 0x22 }, { 0x90, 0x3C, 0x40 }, { 0xF7 },
                { 0xC7, 0x33 } },
            { "Program Change To: 17  Channel: 6", "Program Change To: 34  Channel: 7",
                "Note On:  C   Octave: 5  Channel: 1", "Program Change To: 51  Channel: 8" } },
        { "real-time bytes as events of their own inside a SysEx",
            { { 0xF0, 0x43 }, { 0xF8 }, { 0x10, 0x20 }, { 0xFE }, { 0xF7 } }, { "Active Sense" } },
        { "a real-time byte inside a SysEx event", { { 0xF0, 0x43, 0xFE, 0x10, 0xF7 } }, { "Active Sense" } },
        { "messages cut short", { { 0x90 }, { 0x90, 0x3C }, { 0xB0, 0x07 }, { 0xC0 } }, {} },
        { "whole messages after cut ones", { { 0x90 }, { 0xB0, 0x07, 0x10 }, { 0xC0 }, { 0xC1, 0x02 } },
            { "Controller - Volume(coarse)  Channel: 1  Value: 16", "Program Change To: 2  Channel: 2" } },
    };
    for (const auto& c : cases) {
        viewer->clearList();
        ASSERT_TRUE(waitForLines(viewer, 0).empty());
        for (const Bytes& piece : c.pieces)
            send(piece);
        send({ 0xCF, 0x7F }); // a mark that the case's bytes have all come
        Lines expected = c.lines;
        expected.push_back(marker);
        EXPECT_EQ(waitForLines(viewer, expected.size()), expected) << c.what;
    }
}

TEST_F(MixerInstrumentTest, KnobsReachThePortAndQuietenFluidSynth)
{
    probe = std::make_unique<PortProbe>("kvmixerprobe");
    writeProfile(instrument->synthInstance());
    ASSERT_NE(build(), nullptr);
    ASSERT_FALSE(frame->hasMidiError()) << commandOutput("cat fluidsynth.log");
    ASSERT_TRUE(JackInstrument::alsoFeed("kvmixerprobe:in")) << commandOutput("jack_lsp -c");
    ITestDriver::findAs<INumericSpinButton>(frame, 15021)->setValue(5); // octave 5

    IMixer* mixer = openMixer();
    ASSERT_NE(mixer, nullptr);
    auto knob = [&](unsigned long id) { return ITestDriver::findAs<ICircularSlider>(mixer, id); };
    driver->turnKnob(knob(15104), 100); // volume, channel 6
    driver->turnKnob(knob(15124), 10); // pan, channel 16
    std::vector<PortProbe::Arrival> got = probe->waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, (Bytes { 0xB5, 7, static_cast<unsigned char>(knob(15104)->value()) }));
    EXPECT_EQ(got[1].bytes, (Bytes { 0xBF, 10, static_cast<unsigned char>(knob(15124)->value()) }));

    const int loud = loudnessOfANote("loud.wav");
    EXPECT_GT(loud, 300) << "FluidSynth played nothing";

    // Channel 1's volume knob down to 0.
    ICircularSlider* volume = knob(15101);
    driver->turnKnob(volume, 0);
    while (volume->value() > 0)
        driver->clickKnobButton(volume, false);
    const Bytes silent = { 0xB0, 7, 0 };
    EXPECT_TRUE(eventually([&] {
        got = probe->waitFor(0);
        return std::any_of(
            got.begin(), got.end(), [&](const PortProbe::Arrival& a) { return a.bytes == silent; });
    })) << "channel 1's volume 0 did not reach the port";

    const int quiet = loudnessOfANote("quiet.wav");
    RecordProperty("loudPeak", loud);
    RecordProperty("quietPeak", quiet);
    EXPECT_LT(quiet * 10, loud) << "loud " << loud << ", quiet " << quiet;
}

} // namespace
