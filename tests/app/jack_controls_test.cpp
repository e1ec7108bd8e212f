// The program playing a real MIDI port: a JACK server with the dummy driver,
// the program's hardware instance on a JACK input port of the test, and the
// program built in-process and driven as a user would. A SysEx control: the
// start-up control edited into a knob and turned, then into a 14-bit button
// and pressed twice; the port receives each message whole, byte for byte.
// The server stopped and started again under the program: the user is told,
// and the program plays the port again once it is back.
#include "editcontrol.hpp"
#include "framefixture.hpp"
#include "jackportprobe.hpp"
#include "requirepeers.hpp"

namespace {

using namespace std::chrono_literals;
using Bytes = PortProbe::Bytes;

class ControlPortTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        REQUIRE_PEERS("jackd", "timeout");

        jackd = startJackForTheService([this] { restartMidiService(); }, server);
        ASSERT_TRUE(jackd) << "no JACK server came up";

        port = std::make_unique<PortProbe>("kvcontrolport");
        portName = steadyInstance("kvcontrolport:", [this] { restartMidiService(); });
        ASSERT_FALSE(portName.empty()) << "the test's port did not appear";
    }

    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        port.reset();
        midiService.reset(); // our JACK clients go before the server
        jackd.reset();
        FrameTest::TearDown();
    }

    std::unique_ptr<Peer> jackd;
    std::string server;
    std::unique_ptr<PortProbe> port;
    std::string portName;
};

TEST_F(ControlPortTest, KnobAndButtonSendTheirMessagesToThePort)
{
    writeProfile(portName);
    ASSERT_NE(build(), nullptr);
    ASSERT_FALSE(frame->hasMidiError()) << "the port went away";
    frame->show();
    ASSERT_EQ(frame->pageControls().size(), 1u);
    IMidiControl* control = frame->pageControls().front();

    editControl(*driver, control,
        { "Cutoff", false, false, { "f0", "43", "10", "4c", "00", "00", "7e", "##", "f7" }, "0", "127" });
    auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER);
    ASSERT_NE(knob, nullptr);
    driver->turnKnob(knob, 64);
    const auto value = static_cast<unsigned char>(knob->value());
    std::vector<PortProbe::Arrival> got = port->waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, (Bytes { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, value, 0xF7 }));

    editControl(*driver, control, { "Chorus", true, true, { "f0", "41", "@h", "@l", "f7" }, "0", "300" });
    for (int press = 0; press < 2; ++press) {
        driver->click(ITestDriver::find(control, ID_CONTROL_TRANSMIT));
        ITestDriver::processEvents();
    }
    got = port->waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].bytes, (Bytes { 0xF0, 0x41, 0x02, 0x2C, 0xF7 })) << "first press: the on value 300";
    EXPECT_EQ(got[2].bytes, (Bytes { 0xF0, 0x41, 0x00, 0x00, 0xF7 })) << "second press: the off value 0";
}

// The JACK server stops while the program plays to the port, and starts
// again. The information area says once that the port is gone; clicks
// meanwhile send nothing and break nothing; once the server and the port are
// back, the program plays the port again and says so.
TEST_F(ControlPortTest, APortWhoseServerStopsAndStartsAgainIsToldAndPlayedAgain)
{
    REQUIRE_PEERS("jack_midi_dump");
    writeProfile(portName);
    ASSERT_NE(build(), nullptr);
    ASSERT_FALSE(frame->hasMidiError()) << "the port went away";
    auto* reset = child<IPushButton>(ID_MAIN_FRAME + mainwindow::kResetButton);
    IWindow* info = child<IWindow>(ID_MAIN_FRAME + mainwindow::kInfoArea);
    const std::string name = portName.substr(0, portName.find_last_not_of(' ') + 1);
    auto infoSays = [&](const std::string& text) {
        return eventually([&] {
            ITestDriver::processEvents();
            return ITestDriver::textOf(info) == text;
        });
    };
    driver->click(reset);
    ASSERT_EQ(port->waitFor(1).size(), 1u);

    jackd.reset();
    // Every JACK client of the process must close before any client of the
    // new server opens (libjack keeps one link to a server per process): the
    // test's port goes now, the program's as it finds them lost.
    port.reset();
    const std::string gone
        = "The MIDI port \"" + name + "\" is gone: nothing is sent to it until it is back.";
    ASSERT_TRUE(infoSays(gone)) << "shown: " << ITestDriver::textOf(info);
    for (int click = 0; click < 3; ++click)
        driver->click(reset);
    ITestDriver::processEvents();
    EXPECT_EQ(driver->modalRuns(), 0u);
    EXPECT_TRUE(driver->messageBoxes().empty());

    jackd = std::make_unique<Peer>(jackServerCommand(server), "jackd-again.log");
    // A port of another program shows when the program is on the new server,
    // with every client of the old one closed: then the test's port may come.
    std::unique_ptr<Peer> marker;
    ASSERT_TRUE(eventually(
        [&] {
            if (!marker || marker->waitFor(0ms))
                marker = std::make_unique<Peer>(
                    std::vector<std::string> { "jack_midi_dump", "kvmarker" }, "marker.log");
            return !instanceNamed("kvmarker:").empty();
        },
        20s))
        << "the program did not come back to the server";
    port = std::make_unique<PortProbe>("kvcontrolport");
    ASSERT_TRUE(infoSays("The MIDI port \"" + name + "\" is back."))
        << "shown: " << ITestDriver::textOf(info);
    std::vector<PortProbe::Arrival> got;
    for (int click = 0; click < 3 && got.empty(); ++click) {
        driver->click(reset); // again if the new connection did not carry it yet
        got = port->waitFor(1);
    }
    ASSERT_FALSE(got.empty()) << "the program does not play the port again";
    EXPECT_EQ(got.front().bytes, (Bytes { 0xFF }));
    marker.reset();
}

} // namespace
