// The General MIDI panel's messages as they leave the program: each case
// acts on the panel as a user does and reads what reached the loopback.
#include "framefixture.hpp"

#include <functional>

namespace {

// Holds the three bytes of a message without its time stamp, so messages can be compared with the
// defaulted ==.
struct Bytes {
    std::uint8_t status, data1, data2;
    bool operator==(const Bytes&) const = default;
};

// Prints as three hex bytes, for example "9F 39 40", so that failing comparisons show readable
// values.
std::ostream& operator<<(std::ostream& out, const Bytes& b)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", b.status, b.data1, b.data2);
    return out << text;
}

class PanelTest : public FrameTest {
protected:
    // The profile naming the loopback is written and the probe made before build(), so the frame
    // is built with both in place. Any error opening MIDI stops the test.
    void SetUp() override
    {
        FrameTest::SetUp();
        writeProfile(LoopbackProbe::loopbackName());
        probe = std::make_unique<LoopbackProbe>();
        ASSERT_NE(build(), nullptr);
        ASSERT_FALSE(frame->hasMidiError());
    }

    void TearDown() override
    {
        probe.reset();
        FrameTest::TearDown();
    }

    INumericSpinButton* spin(unsigned long id) const { return child<INumericSpinButton>(id); }
    // Both helpers set the spin directly, with no typed entry.
    void setChannel(long channel) { spin(ID_MAIN_FRAME + mainwindow::kChannelSpin)->setValue(channel); }
    void setOctave(long octave) { spin(ID_MAIN_FRAME + mainwindow::kOctaveSpin)->setValue(octave); }

    std::unique_ptr<LoopbackProbe> probe;
};

// Notes: the note-on at once, the note-off (velocity 0) one second later.
TEST_F(PanelTest, NoteButtonsSendNoteOnThenNoteOffASecondLater)
{
    struct Note {
        long channel, octave;
        unsigned long button;
        Bytes on;
    };
    // The status byte is 0x90 plus the channel minus 1, so channel 16 gives 0x9F. The note number
    // is octave × 12 plus the note's place: octave 1 "C" is 12, and octave 8 "B" is 8 × 12 + 11 =
    // 107.
    const Note notes[] = {
        { 16, 4, ID_MAIN_FRAME + mainwindow::kNoteA, { 0x9F, 0x39, 0x40 } }, // "A": 4 x 12 + 9 = 57
        { 1, 1, ID_MAIN_FRAME + mainwindow::kNoteC, { 0x90, 12, 0x40 } }, // "C", the lowest note
        { 1, 8, ID_MAIN_FRAME + mainwindow::kNoteB, { 0x90, 107, 0x40 } }, // "B", the highest note
    };
    for (const Note& note : notes) {
        setChannel(note.channel);
        setOctave(note.octave);
        driver->click(child<IPushButton>(note.button));
    }
    // The three note-ons arrive at once and the note-offs a second later. That is why the note-off
    // for note i is at i + 3.
    std::vector<MidiMessageRecord> got = probe->waitFor(6);
    ASSERT_EQ(got.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        const MidiMessageRecord& on = got[i];
        const MidiMessageRecord& off = got[i + 3];
        EXPECT_EQ((Bytes { on.status, on.data1, on.data2 }), notes[i].on);
        // The note-off repeats the status byte and note number and sets the velocity to 0.
        EXPECT_EQ((Bytes { off.status, off.data1, off.data2 }),
            (Bytes { notes[i].on.status, notes[i].on.data1, 0 }));
        // Stamped current time + 1000: held by the service until then.
        EXPECT_GE(off.time - on.time, 900u);
        // The gap is held between 900 and 1500 ms, around the 1000 ms stamp.
        EXPECT_LE(off.time - on.time, 1500u);
    }
}

struct PanelCase {
    const char* name;
    std::function<void(PanelTest&, ITestDriver&)> act;
    std::vector<Bytes> expected;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const PanelCase& c, std::ostream* out)
{
    *out << c.name;
}

class PanelMessagesTest : public PanelTest, public testing::WithParamInterface<PanelCase> { };

TEST_P(PanelMessagesTest, SendsExactlyTheseBytes)
{
    const PanelCase& c = GetParam();
    c.act(*this, *driver);
    // The test asks for one message more than expected, within 400 ms, so a surplus message shows
    // up in the comparison. A case that expects nothing waits for one and must get none.
    std::vector<MidiMessageRecord> got
        = probe->waitFor(c.expected.size() + 1, std::chrono::milliseconds(400));
    std::vector<Bytes> bytes;
    for (const MidiMessageRecord& m : got)
        bytes.push_back({ m.status, m.data1, m.data2 });
    EXPECT_EQ(bytes, c.expected);
}

// Picks a controller row as the user does, then enters a value in the value spin.
void sendControllerRow(PanelTest& test, ITestDriver& driver, unsigned long row, long value)
{
    driver.selectRow(
        ITestDriver::findAs<IComboBox>(test.frameWindow(), ID_MAIN_FRAME + mainwindow::kControllerList), row);
    auto* valueSpin = ITestDriver::findAs<INumericSpinButton>(
        test.frameWindow(), ID_MAIN_FRAME + mainwindow::kControllerValueSpin);
    // The spin is first set to a value other than the target, so typing the target is always a
    // change, even for 0.
    valueSpin->setValue(value == 0 ? 1 : 0);
    driver.typeValue(valueSpin, value);
}

// With the channel left at 1, controller messages start with 0xB0. Each case is named after its
// name field. The rows map as shown: 46 sends controller 0x7B, 43 sends 0x78, 39 sends 98, 40
// sends 99, and 6 sends 7.
INSTANTIATE_TEST_SUITE_P(Panel, PanelMessagesTest,
    testing::Values(
        PanelCase { "AllNotesOffSendsTheSpinValue",
            [](PanelTest& t, ITestDriver& d) { sendControllerRow(t, d, 46, 63); }, { { 0xB0, 0x7B, 0x3F } } },
        PanelCase { "AllSoundOffAlwaysSendsZero",
            [](PanelTest& t, ITestDriver& d) { sendControllerRow(t, d, 43, 100); },
            { { 0xB0, 0x78, 0x00 } } },
        PanelCase { "NonRegisteredFine", [](PanelTest& t, ITestDriver& d) { sendControllerRow(t, d, 39, 5); },
            { { 0xB0, 98, 5 } } },
        PanelCase { "NonRegisteredCoarse",
            [](PanelTest& t, ITestDriver& d) { sendControllerRow(t, d, 40, 6); }, { { 0xB0, 99, 6 } } },
        PanelCase { "ChoosingARowAloneSendsNothing",
            [](PanelTest& t, ITestDriver& d) {
                // Only a row is chosen and no value is entered, so nothing may arrive within the
                // wait.
                d.selectRow(ITestDriver::findAs<IComboBox>(
                                t.frameWindow(), ID_MAIN_FRAME + mainwindow::kControllerList),
                    12);
            },
            {} },
        PanelCase { "ControllerOnChannel16",
            [](PanelTest& t, ITestDriver& d) {
                ITestDriver::findAs<INumericSpinButton>(
                    t.frameWindow(), ID_MAIN_FRAME + mainwindow::kChannelSpin)
                    ->setValue(16);
                // Channel 16 turns the controller status into 0xBF.
                sendControllerRow(t, d, 6, 127);
            },
            { { 0xBF, 7, 127 } } },
        PanelCase { "AllSoundsOffButton",
            [](PanelTest& t, ITestDriver& d) {
                ITestDriver::findAs<INumericSpinButton>(
                    t.frameWindow(), ID_MAIN_FRAME + mainwindow::kChannelSpin)
                    ->setValue(3);
                // On channel 3 the button sends controller 120 with value 0 as 0xB2.
                d.click(ITestDriver::findAs<IPushButton>(
                    t.frameWindow(), ID_MAIN_FRAME + mainwindow::kAllSoundsOff));
            },
            { { 0xB2, 120, 0 } } },
        PanelCase { "ResetIgnoresTheChannel",
            [](PanelTest& t, ITestDriver& d) {
                ITestDriver::findAs<INumericSpinButton>(
                    t.frameWindow(), ID_MAIN_FRAME + mainwindow::kChannelSpin)
                    ->setValue(9);
                // Although the channel is set to 9, the reset goes out as 0xFF with two zero
                // bytes.
                d.click(ITestDriver::findAs<IPushButton>(
                    t.frameWindow(), ID_MAIN_FRAME + mainwindow::kResetButton));
            },
            { { 0xFF, 0, 0 } } },
        PanelCase { "ProgramChangeOnChannel2",
            [](PanelTest& t, ITestDriver& d) {
                ITestDriver::findAs<INumericSpinButton>(
                    t.frameWindow(), ID_MAIN_FRAME + mainwindow::kChannelSpin)
                    ->setValue(2);
                // A program change on channel 2 is 0xC1. Its second data byte reads 0.
                d.typeValue(ITestDriver::findAs<INumericSpinButton>(
                                t.frameWindow(), ID_MAIN_FRAME + mainwindow::kProgramSpin),
                    127);
            },
            { { 0xC1, 127, 0 } } }),
    [](const testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// The label follows the program while "GM Synth" is selected and is empty
// while it is not; the message is the same either way.
TEST_F(PanelTest, ProgramLabelFollowsTheGMSynthBox)
{
    auto* program = spin(ID_MAIN_FRAME + mainwindow::kProgramSpin);
    auto* label = child<IStaticText>(ID_MAIN_FRAME + mainwindow::kGmLabel);
    auto* gmSynth = child<ICheckBox>(ID_MAIN_FRAME + mainwindow::kGmSynthBox);

    // With "GM Synth" at its starting state, typing 127 names the program in the label.
    driver->typeValue(program, 127);
    EXPECT_EQ(ITestDriver::textOf(label), "127=Gunshot");

    // The click clears the box (value 0), but the label changes only when the program next
    // changes.
    driver->click(gmSynth);
    ASSERT_EQ(ITestDriver::valueOf(gmSynth), 0);
    EXPECT_EQ(ITestDriver::textOf(label), "127=Gunshot"); // takes effect at the next change
    // The spin is moved off 127 with setValue so that typing 127 again is a change. setValue sends
    // no message of its own, so only the two typed entries arrive.
    program->setValue(126);
    driver->typeValue(program, 127);
    EXPECT_EQ(ITestDriver::textOf(label), "");

    // Both typed entries send program 127 on channel 1, whether the box is set or not.
    std::vector<MidiMessageRecord> got = probe->waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    for (const MidiMessageRecord& m : got) {
        EXPECT_EQ(m.status, 0xC0);
        EXPECT_EQ(m.data1, 127);
    }
}

// Master Volume spans the whole 14-bit range: the knob's v is sent as
// v x 129, so both value bytes carry v and the top of the knob is full volume.
TEST_F(PanelTest, VolumeKnobSendsUniversalMasterVolume)
{
    auto* knob = child<ICircularSlider>(ID_MAIN_FRAME + mainwindow::kVolumeKnob);
    struct Volume {
        short knob;
        std::uint8_t fine, coarse; // the value bytes, least significant first
    };
    const Volume volumes[] = {
        { 127, 0x7F, 0x7F }, // 16383, full volume
        { 0, 0x00, 0x00 }, { 1, 0x01, 0x01 }, // 129
        { 64, 0x40, 0x40 }, // 8256
        { 100, 0x64, 0x64 }, // 12900
    };
    for (const Volume& v : volumes) {
        // The probe is cleared so that each knob position is read on its own.
        probe->clear();
        driver->turnKnob(knob, v.knob);
        ASSERT_EQ(ITestDriver::valueOf(knob), v.knob);
        std::vector<MidiMessageRecord> got = probe->waitFor(2);
        // This is a universal real-time message for Master Volume: F0 7F, device 7F, sub-IDs 04
        // 01, then the low and high value bytes, then F7.
        const std::vector<std::uint8_t> expected = { 0xF0, 0x7F, 0x7F, 0x04, 0x01, v.fine, v.coarse, 0xF7 };
        EXPECT_EQ(sysExBytes(got), expected) << "volume " << v.knob;
    }
}

} // namespace
