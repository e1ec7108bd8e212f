// What the main window shows of the MIDI link's failures: a stored port that
// is not among the ports, a port system that cannot be used, messages the
// port refuses, and a failure while the link stops. The MIDI service runs
// over scripted ports, so that each failure can be made at will.
#include "framefixture.hpp"

#include "ierror.hpp"
#include "peers.hpp"
#include "scriptedports.hpp"
#include "scriptedservice.hpp"

#include <sstream>

namespace {

class MidiErrorsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        auto backend = std::make_unique<ScriptedPorts>();
        ports = backend.get();
        midiService.reset();
        midiService = std::make_unique<midiservice::PortService>(std::move(backend));
    }

    // The lines of the cause box of every error window the start-up opens.
    std::vector<std::vector<std::string>> causesOfErrorWindows()
    {
        std::vector<std::vector<std::string>> windows;
        driver->onModal([&windows](IFrameWindow& modal) {
            EXPECT_NE(dynamic_cast<IError*>(&modal), nullptr);
            std::istringstream text(
                ITestDriver::textOf(ITestDriver::find(&modal, ID_MAIN_FRAME + errorwindow::kCauseBox)));
            std::vector<std::string> lines;
            for (std::string line; std::getline(text, line);)
                lines.push_back(line);
            windows.push_back(lines);
            modal.dismiss(0);
        });
        EXPECT_NE(build(), nullptr);
        ITestDriver::processEvents(50);
        return windows;
    }

    IInfoArea* infoArea() const
    {
        return ITestDriver::findAs<IInfoArea>(frame, ID_MAIN_FRAME + mainwindow::kInfoArea);
    }

    // Plays a note; true once the information area shows `line`, within the limit.
    bool noteShows(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        driver->click(ITestDriver::findAs<IPushButton>(frame, ID_MAIN_FRAME + mainwindow::kNoteC));
        return eventually(
            [&] {
                ITestDriver::processEvents(10);
                return std::string(infoArea()->text()) == line;
            },
            limit);
    }

    ScriptedPorts* ports = nullptr;
};

// The 7008 window keeps its title and its own cause lines, and adds the name
// that was not found and the names there are.
TEST_F(MidiErrorsTest, AStoredPortThatIsNotThereIsNamedWithThePortsThereAre)
{
    ports->add("Synth A");
    ports->add("Synth B");
    // The longest name an instance can have.
    const std::string longest(32, 'x');
    const struct {
        std::string stored;
        std::string notFound;
    } cases[] = {
        { "No Such Port", "Not found: the MIDI port \"No Such Port\"." },
        { "synth a", "Not found: the MIDI port \"synth a\"." },
        { longest, "Not found: the MIDI port \"" + longest + "\"." },
    };
    for (const auto& c : cases) {
        writeProfile(c.stored);
        const auto windows = causesOfErrorWindows();
        ASSERT_EQ(windows.size(), 1u) << c.stored.substr(0, 20);
        const std::vector<std::string> expected = { " ", "Causes:  There are no RTMIDI drivers",
            "         installed. Check your settings", "         and read the INF file for",
            "         setting up your system ", "         correctly", " ", c.notFound,
            "The MIDI ports there are: \"Synth A\", \"Synth B\", \"MIDI Velkora Loopback\"." };
        EXPECT_EQ(windows[0], expected);
        EXPECT_TRUE(frame->hasMidiError());
        delete frame;
        frame = nullptr;
    }
}

// A port system that the service could not use is told at start-up in the
// error window, in its own words; MIDI goes on with the ports there are.
TEST_F(MidiErrorsTest, APortSystemThatCannotBeUsedIsToldAtStartUp)
{
    ports->add("Synth");
    ports->setProblems({ "The ALSA sequencer cannot be used: error creating ALSA sequencer client object." });
    writeProfile("Synth");
    const auto windows = causesOfErrorWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_GE(windows[0].size(), 2u);
    EXPECT_EQ(windows[0][1], "Causes:  There is a hardware conflict");
    EXPECT_EQ(
        windows[0].back(), "The ALSA sequencer cannot be used: error creating ALSA sequencer client object.");
    EXPECT_FALSE(frame->hasMidiError());
    EXPECT_NE(frame->realTimeMidi()->sendThreadClass(), 0u) << "the sender threads run";
}

// Messages the hardware port refuses are told in the information area once
// per run of refusals, in the port's words.
TEST_F(MidiErrorsTest, RefusedSendsAreToldOncePerRun)
{
    ScriptedPort& synth = ports->add("Synth");
    writeProfile("Synth");
    ASSERT_TRUE(causesOfErrorWindows().empty());
    const std::string told
        = std::string("Sending to the MIDI port \"Synth\" failed: ") + kScriptedSendFailure;

    synth.failSends(true);
    ASSERT_TRUE(noteShows(told));
    infoArea()->setText("");
    // Long enough for the note on and its note off a second later.
    EXPECT_FALSE(noteShows(told, std::chrono::milliseconds(1500)))
        << "a second refusal of the same run is not told again";
    synth.failSends(false);
    EXPECT_FALSE(noteShows(told, std::chrono::milliseconds(1500)));
    synth.failSends(true);
    EXPECT_TRUE(noteShows(told)) << "a refusal after a message that went out is told";
}

// A failure while the link stops is shown in a message box, as before the
// link had its error channel.
TEST_F(MidiErrorsTest, AFailureWhileTheLinkStopsIsShownInABox)
{
    ports->add("Synth");
    writeProfile("Synth");
    ScriptedService scripted(midiService.get());
    // The watch starts (its two calls work) and cannot be ended.
    scripted.fail("MIDIWatchPorts", kMidiErrInternal, -1, 2);
    ASSERT_TRUE(causesOfErrorWindows().empty());
    ASSERT_TRUE(driver->messageBoxes().empty());
    delete frame;
    frame = nullptr;
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    EXPECT_EQ(driver->messageBoxes()[0].text.rfind("MIDIWatchPorts: ", 0), 0u)
        << driver->messageBoxes()[0].text;
}

} // namespace
