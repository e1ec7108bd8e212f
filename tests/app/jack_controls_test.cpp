// A SysEx control playing a real MIDI port: a JACK server with the dummy
// driver, the program's hardware instance on a JACK input port of the test,
// and the program built in-process and driven as a user would: the start-up
// control edited into a knob and turned, then into a 14-bit button and
// pressed twice. The port receives each message whole, byte for byte.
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

        jackd = startJackForTheService([this] { restartMidiService(); });
        ASSERT_TRUE(jackd) << "no JACK server came up";

        port = std::make_unique<PortProbe>("kvcontrolport");
        ASSERT_TRUE(eventually([&] {
            restartMidiService();
            portName = instanceNamed("kvcontrolport:");
            return !portName.empty();
        })) << "the test's port did not appear";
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

} // namespace
