// A page kept and opened again: a knob, a button and a 14-bit knob set up in
// the editor and played, the panel set, the page closed; opened again, every
// control sends what it sent before, the panel is as it was left, and a
// second save writes the same bytes as the first.
#include "pagefixture.hpp"

#include "icslider.hpp"

#include <algorithm>
#include <iterator>

namespace {

using namespace mainwindow;
using Bytes = std::vector<std::uint8_t>;

class RoundTripTest : public PageTest {
protected:
    // The last SysEx message the control sent, once all it sent arrived: a
    // marker handed to the program's SysEx sender after the control's
    // messages arrives after them (one message spans several records).
    Bytes lastMessage(LoopbackProbe& probe)
    {
        // A button posts its command: the event loop must run for it to send.
        for (int turn = 0; turn < 200 && probe.count() == 0; ++turn)
            ITestDriver::processEvents(50);
        ITestDriver::processEvents();
        static constexpr std::uint8_t marker[] = { 0xF0, 0x7D, 0x7F, 0xF7 };
        IRealTimeMidi* midi = frame->realTimeMidi();
        SysExRecord* record = midi->lockSysExBuffer();
        *record = SysExRecord { midi->applicationInstance(), 0, 0, {} };
        std::copy(std::begin(marker), std::end(marker), record->bytes);
        midi->sendSysExMessage(kMidiSysExHeadSize + sizeof marker);

        // The bytes that arrived, up to the marker.
        auto bytesBeforeMarker = [&](Bytes& before) {
            before.clear();
            for (const MidiMessageRecord& r : probe.received())
                for (std::uint8_t b : { r.status, r.data1, r.data2, r.data3 })
                    before.push_back(b);
            const auto at = std::search(before.begin(), before.end(), std::begin(marker), std::end(marker));
            const bool arrived = at != before.end();
            before.erase(at, before.end());
            return arrived;
        };
        Bytes all;
        for (int turn = 0; turn < 400 && !bytesBeforeMarker(all); ++turn)
            ITestDriver::processEvents(50);
        EXPECT_TRUE(bytesBeforeMarker(all)) << "the marker sent after the control's messages did not arrive";
        Bytes last;
        for (std::uint8_t b : all) {
            if (b == 0xF0)
                last.clear();
            last.push_back(b);
        }
        const auto end = std::find(last.begin(), last.end(), 0xF7);
        return Bytes(last.begin(), end == last.end() ? end : end + 1);
    }

    // What the control sends when the user plays it: a knob turned to value,
    // a button pressed.
    Bytes play(LoopbackProbe& probe, IMidiControl* control, short value)
    {
        probe.clear();
        if (auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER))
            driver->turnKnob(knob, value);
        else
            driver->click(ITestDriver::find(control, ID_CONTROL_TRANSMIT));
        return lastMessage(probe);
    }
    // What a knob sends at the value it stands at: one step up and back.
    Bytes replay(LoopbackProbe& probe, IMidiControl* control)
    {
        probe.clear();
        auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER);
        driver->clickKnobButton(knob, true);
        driver->clickKnobButton(knob, false);
        return lastMessage(probe);
    }
};

TEST_F(RoundTripTest, EveryControlSendsAsBeforeAndTheRecordsMatchByteForByte)
{
    LoopbackProbe probe;
    ASSERT_TRUE(start());
    newPage("Synth A", "Round trip");
    addControl(knob("Cutoff", { "f0", "43", "10", "4c", "00", "00", "7e", "##", "f7" }));
    addControl(button("Chorus", { "f0", "41", "10", "##", "f7" }, "0", "64"));
    addControl({ "Fine tune", false, true, { "f0", "41", "@h", "@l", "f7" }, "0", "16383" });
    ASSERT_EQ(frame->pageControls().size(), 3u);

    std::vector<Bytes> before;
    const short values[] = { 100, 0, 8192 };
    for (std::size_t i = 0; i < 3; ++i)
        before.push_back(play(probe, frame->pageControls()[i], values[i]));
    std::vector<long> knobValues;
    for (IMidiControl* control : frame->pageControls())
        if (auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER))
            knobValues.push_back(knob->value());
    EXPECT_EQ(before[1], (Bytes { 0xF0, 0x41, 0x10, 64, 0xF7 })) << "the first press sends the on value";

    driver->spin(child<INumericSpinButton>(ID_MAIN_FRAME + kOctaveSpin), 3);
    driver->selectRow(child<IComboBox>(ID_MAIN_FRAME + kControllerList), 10);
    driver->typeValue(child<INumericSpinButton>(ID_MAIN_FRAME + kControllerValueSpin), 20);
    driver->turnKnob(child<ICircularSlider>(ID_MAIN_FRAME + kVolumeKnob), 90);
    const long volume = child<ICircularSlider>(ID_MAIN_FRAME + kVolumeKnob)->value();

    command(MI_CLOSE);
    EXPECT_TRUE(newBoxes().empty());
    const std::string controlsSaved = bytesOf(inData("Synth A.BYT"));
    const std::string pageSaved = bytesOf(inData("Synth A.PGE"));

    {
        IPageFile page(inData("Synth A.PGE").c_str(), inData("Synth A.PGI").c_str(), 1);
        ASSERT_EQ(page.perform(IKeyedFile::opFirst, 0, 1), 0);
        EXPECT_STREQ(page.pageTitle, "Round trip");
        EXPECT_EQ(page.octave, 4);
        EXPECT_EQ(page.volume, volume);
        EXPECT_EQ(page.controllerRow, 10);
        EXPECT_EQ(page.controllerValue, 20);
    }

    openPage(inData("Synth A.PGE"));
    ASSERT_EQ(titles(), (std::vector<std::string> { "Cutoff", "Chorus", "Fine tune" }));
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kOctaveSpin)), 4);
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kControllerList)), 10);
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kControllerValueSpin)), 20);
    std::vector<long> reopenedValues;
    for (IMidiControl* control : frame->pageControls())
        if (auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER))
            reopenedValues.push_back(knob->value());
    EXPECT_EQ(reopenedValues, knobValues);

    // The knobs at the values they were saved with and the button's first
    // press after the page was built send the same messages as before.
    EXPECT_EQ(replay(probe, frame->pageControls()[0]), before[0]);
    EXPECT_EQ(play(probe, frame->pageControls()[1], 0), before[1]);
    EXPECT_EQ(replay(probe, frame->pageControls()[2]), before[2]);

    // Played the same way, the page stores the same records.
    command(MI_CLOSE);
    EXPECT_EQ(bytesOf(inData("Synth A.BYT")), controlsSaved);
    EXPECT_EQ(bytesOf(inData("Synth A.PGE")), pageSaved);
}

} // namespace
