// The control on the main window's page: the one placed at start-up, edited
// and turned by the user with the bytes arriving at the loopback, removed by
// the main window after the user deleted it, and a failing direct send.
#include "editcontrol.hpp"
#include "framefixture.hpp"

namespace {

class PageControlTest : public FrameTest {
protected:
    IMidiControl* startUpControl()
    {
        EXPECT_EQ(frame->pageControls().size(), 1u);
        return frame->pageControls().empty() ? nullptr : frame->pageControls().front();
    }
};

TEST_F(PageControlTest, StartUpPlacesOneKnobControlWithoutFileOnTheEmptyPage)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    IMidiControl* control = startUpControl();
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->numberText(), "001");
    EXPECT_EQ(control->file(), nullptr);
    EXPECT_EQ(control->parent(), child<IWindow>(ID_MAIN_FRAME + mainwindow::kPageCanvas));
    EXPECT_EQ(control->owner(), control->parent());
    EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(control, ID_CONTROL_TITLE)), "New Control");
    auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->armRange(), IRange(0, 127));
    const std::shared_ptr<const ControlNumbering> numbering = frame->controlNumbering();
    EXPECT_EQ(numbering->count(), 1);
    delete frame;
    frame = nullptr;
    EXPECT_EQ(numbering->count(), 0) << "the main window deletes its controls";
}

TEST_F(PageControlTest, EditedStartUpControlSendsItsMessageWhenTurned)
{
    writeProfile(LoopbackProbe::loopbackName());
    LoopbackProbe probe;
    ASSERT_NE(build(), nullptr);
    frame->show();
    IMidiControl* control = startUpControl();
    editControl(*driver, control,
        { "Cutoff", false, false, { "f0", "43", "10", "4c", "00", "00", "7e", "##", "f7" }, "0", "127" });
    EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(control, ID_CONTROL_TITLE)), "Cutoff");

    auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER);
    driver->turnKnob(knob, 100);
    const auto value = static_cast<std::uint8_t>(knob->value()); // where the click landed on the dial
    EXPECT_NEAR(value, 100, 2);
    EXPECT_EQ(sysExBytes(probe.waitFor(3)),
        (std::vector<std::uint8_t> { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, value, 0xF7 }));

    // Into a 14-bit button: each press sends the other value.
    probe.clear();
    editControl(*driver, control, { "Chorus", true, true, { "f0", "41", "@h", "@l", "f7" }, "0", "300" });
    for (int press = 0; press < 2; ++press) {
        driver->click(ITestDriver::find(control, ID_CONTROL_TRANSMIT));
        ITestDriver::processEvents();
    }
    const std::vector<MidiMessageRecord> got = probe.waitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(sysExBytes({ got[0], got[1] }), (std::vector<std::uint8_t> { 0xF0, 0x41, 0x02, 0x2C, 0xF7 }));
    EXPECT_EQ(sysExBytes({ got[2], got[3] }), (std::vector<std::uint8_t> { 0xF0, 0x41, 0x00, 0x00, 0xF7 }));
}

TEST_F(PageControlTest, DeletedControlIsRemovedByTheMainWindow)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    frame->show();
    IMidiControl* control = startUpControl();
    driver->answerMessageBox(IMessageBox::ok);
    driver->contextMenu(control, IPoint(2, 2));
    ASSERT_TRUE(driver->choosePopUpItem(CMD_DELETE_CONTROL));
    // The removal is posted: it comes once the event loop has run.
    for (int turn = 0; turn < 100 && !frame->pageControls().empty(); ++turn)
        ITestDriver::processEvents(20);
    EXPECT_TRUE(frame->pageControls().empty());
    EXPECT_EQ(ITestDriver::find(frame, ID_CONTROL), nullptr);
    EXPECT_EQ(frame->controlNumbering()->count(), 0);
    EXPECT_EQ(driver->messageBoxes().size(), 1u);
}

TEST_F(PageControlTest, SendFailingOnTheDirectPathIsShownAndTheProgramGoesOn)
{
    writeProfile("No Such Port"); // start-up stops at the hardware: no sender threads
    ASSERT_NE(build(), nullptr);
    ASSERT_TRUE(frame->hasMidiError());
    frame->show();
    auto* knob = ITestDriver::findAs<ICircularSlider>(startUpControl(), ID_CONTROL_SLIDER);
    const std::size_t before = driver->messageBoxes().size();
    driver->turnKnob(knob, 20);
    ASSERT_EQ(driver->messageBoxes().size(), before + 1);
    EXPECT_EQ(driver->messageBoxes().back().text.rfind("MIDISendSysexMessage", 0), 0u)
        << driver->messageBoxes().back().text;
    driver->turnKnob(knob, 40);
    EXPECT_EQ(driver->messageBoxes().size(), before + 2) << "each failed send is shown once";
    EXPECT_NEAR(knob->value(), 40, 2) << "the knob still turns";
}

} // namespace
