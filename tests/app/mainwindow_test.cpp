// The main window as built: panel values, fonts by desktop and system
// version, the frame's place, the command dispatch and the fly-over help.
#include "framefixture.hpp"

#include "iflyover.hpp"

#include <thread>

namespace {

class MainWindowTest : public FrameTest { };

TEST_F(MainWindowTest, PanelStartsWithItsPresetsAndSendsNothing)
{
    writeProfile(LoopbackProbe::loopbackName());
    LoopbackProbe probe;
    ASSERT_NE(build(), nullptr);

    EXPECT_EQ(ITestDriver::textOf(frame), "MIDI Velkora");
    EXPECT_EQ(ITestDriver::valueOf(child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kProgramSpin)),
        0); // program
    EXPECT_EQ(ITestDriver::valueOf(child<ICheckBox>(ID_MAIN_FRAME + mainwindow::kGmSynthBox)), 1); // GM Synth
    EXPECT_EQ(ITestDriver::valueOf(child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kOctaveSpin)),
        1); // octave
    EXPECT_EQ(ITestDriver::valueOf(child<IComboBox>(ID_MAIN_FRAME + mainwindow::kControllerList)),
        0); // controller row
    // The list's value is the selected row's index, so the 0 above and itemText(0) together say
    // the list opens on Bank Select.
    EXPECT_EQ(child<IComboBox>(ID_MAIN_FRAME + mainwindow::kControllerList)->itemText(0), "Bank Select");
    EXPECT_EQ(child<IComboBox>(ID_MAIN_FRAME + mainwindow::kControllerList)->count(), 51u);
    EXPECT_EQ(
        ITestDriver::valueOf(child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kControllerValueSpin)),
        63); // controller value
    EXPECT_EQ(ITestDriver::valueOf(child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kChannelSpin)),
        1); // channel
    // Program 0 from the spin above gives this label: the label joins the program number and its
    // name with "=".
    EXPECT_EQ(ITestDriver::textOf(child<IStaticText>(ID_MAIN_FRAME + mainwindow::kGmLabel)),
        "0=Acoustic Grand Piano");

    // The loop runs with 300 passed before the probe is read, so a message queued during start-up
    // would have time to reach the loopback port; an empty list then shows the presets were set
    // without sending.
    ITestDriver::processEvents(300);
    EXPECT_TRUE(probe.received().empty());
}

TEST_F(MainWindowTest, ControlsSitInTheirCells)
{
    ASSERT_NE(build(), nullptr);
    // Pairs a child's id with the cell place it must hold on the frame's canvas, so one loop can
    // check every control.
    struct Placed {
        unsigned long id;
        ITestDriver::Place place;
    };
    for (const Placed& p : { Placed { ID_MAIN_FRAME + mainwindow::kVolumePanel, { 2, 2, 1, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kControllerPanel, { 4, 2, 1, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kNotePanel, { 6, 2, 1, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kProgramPanel, { 8, 2, 1, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kVolumeKnob, { 1, 3, 12, 2 } },
             Placed { ID_MAIN_FRAME + mainwindow::kResetButton, { 4, 5, 5, 2 } },
             Placed { ID_MAIN_FRAME + mainwindow::kControllerList, { 2, 3, 20, 7 } },
             Placed { ID_MAIN_FRAME + mainwindow::kControllerValueSpin, { 8, 7, 8, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kChannelSpin, { 12, 11, 7, 2 } },
             Placed { ID_MAIN_FRAME + mainwindow::kNoteC, { 2, 4, 1, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kNoteA, { 3, 6, 1, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kNoteB, { 5, 6, 1, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kAllSoundsOff, { 2, 7, 4, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kPlayNoteGroup, { 1, 1, 6, 8 } },
             Placed { ID_MAIN_FRAME + mainwindow::kProgramSpin, { 14, 3, 6, 2 } },
             Placed { ID_MAIN_FRAME + mainwindow::kGmLabel, { 2, 9, 18, 1 } },
             Placed { ID_MAIN_FRAME + mainwindow::kProgramChangeGroup, { 1, 1, 20, 10 } } }) {
        // The id is streamed with a failure so the misplaced control can be named among the
        // seventeen.
        EXPECT_EQ(ITestDriver::placeOf(ITestDriver::find(frame, p.id)), p.place) << p.id;
    }
    // Minimum sizes are checked apart from the places, since a cell place says nothing of the
    // smallest size the control asks for.
    EXPECT_EQ(child<IWindow>(ID_MAIN_FRAME + mainwindow::kNoteC)->minimumSize(), ISize(24, 24));
    EXPECT_EQ(child<IWindow>(ID_MAIN_FRAME + mainwindow::kVolumeKnob)->minimumSize(), ISize(91, 87));
}

// The frame's top edge lies 28 pixels below the top of the desktop, also on a
// desktop lower than the frame.
TEST_F(MainWindowTest, FrameHangsFromTheTopOfTheDesktop)
{
    // The spec's y counts from the desktop's bottom, with y plus the frame's 544 lying 28 under
    // the desktop's height: 600 - 544 - 28 = 28 here, and 480 - 544 - 28 = -92 below, so on the
    // lower desktop the frame reaches past the bottom while its top keeps its 28.
    overrideDesktopSize(800, 600);
    EXPECT_EQ(IMidiVelkora::defaultFramingSpec(), IRectangle(IPoint(30, 28), ISize(728, 544)));
    overrideDesktopSize(640, 480);
    EXPECT_EQ(IMidiVelkora::defaultFramingSpec(), IRectangle(IPoint(30, -92), ISize(728, 544)));

    // The desktop goes back to 800 by 600 before the build, so the built frame can be compared
    // with the spec worked out first.
    overrideDesktopSize(800, 600);
    ASSERT_NE(build(), nullptr);
    EXPECT_EQ(frame->rect(), IRectangle(IPoint(30, 28), ISize(728, 544)));
}

// Commands reach the frame's dispatcher by id: Exit closes the frame,
// Using Help asks the help window once, and ids that are no command (the gaps
// of the menu's range and ids beside it) do nothing.
TEST_F(MainWindowTest, CommandsReachOnlyTheirAction)
{
    ASSERT_NE(build(), nullptr);
    // Each id is posted and processed on its own, so a failure names the id that acted; after each
    // one no help is asked and the frame still stands.
    for (unsigned long id : { 15041ul, 15044ul, 15046ul, 15053ul, 15056ul, 15058ul, 32000ul }) {
        frame->postEvent(IEvent::command, IEventParameter1(id));
        ITestDriver::processEvents();
        EXPECT_TRUE(driver->helpRequests().empty()) << id;
        EXPECT_TRUE(frame->isValid()) << id;
    }
    // No box was shown for any of those ids either, since a box nobody scripted would have been
    // counted here.
    EXPECT_EQ(driver->unscriptedMessageBoxes(), 0u);

    // The same post path as the ids above, now with the Using Help id, so the difference in the
    // result comes from the dispatcher's choice alone.
    frame->postEvent(IEvent::command, IEventParameter1(MI_USING_HELP));
    ITestDriver::processEvents();
    ASSERT_EQ(driver->helpRequests().size(), 1u);
    EXPECT_EQ(driver->helpRequests()[0].type, IHelpWindow::usingHelp);
    EXPECT_EQ(driver->helpRequests()[0].title, "MIDI Velkora");
    EXPECT_EQ(driver->helpRequests()[0].libraries, "KELVORAN.HLP");
    EXPECT_EQ(driver->helpRequests()[0].helpTableId, HELPTABLE_MAIN);

    // Exit goes through the menu bar instead of a post, so the item's id must reach the same
    // dispatcher; the frame is gone only after the loop runs.
    driver->chooseMenuItem(frame->frameMenuBar(), MI_EXIT); // "E~xit"
    ITestDriver::processEvents();
    EXPECT_FALSE(frame->isValid());
}

TEST_F(MainWindowTest, HelpMenuSystemCommandsGoToTheHelpWindow)
{
    ASSERT_NE(build(), nullptr);
    // Both ids are chosen before one turn of the loop, and the help requests come back in the same
    // order as the choices.
    driver->chooseMenuItem(frame->frameMenuBar(), 32787);
    driver->chooseMenuItem(frame->frameMenuBar(), 32788);
    ITestDriver::processEvents();
    ASSERT_EQ(driver->helpRequests().size(), 2u);
    EXPECT_EQ(driver->helpRequests()[0].type, IHelpWindow::index);
    EXPECT_EQ(driver->helpRequests()[1].type, IHelpWindow::general);
}

TEST_F(MainWindowTest, NoteButtonShowsItsFlyOverAndLongTexts)
{
    ASSERT_NE(build(), nullptr);
    IFlyOverHelpHandler* help = frame->flyOverHelpHandler();
    ASSERT_NE(help, nullptr);
    IWindow* cSharp = child<IWindow>(ID_MAIN_FRAME + mainwindow::kNoteCSharp);
    EXPECT_EQ(help->flyOverText(cSharp), "Play the C# Key");
    EXPECT_EQ(help->longText(cSharp), "Press this to send a note on - C#");
    // A control without a fly-over text gives an empty string instead of failing.
    EXPECT_EQ(help->flyOverText(child<IWindow>(ID_MAIN_FRAME + mainwindow::kControllerValueSpin)),
        ""); // the value spin has none

    // A pointer over the note button writes its long text, not its fly-over text, into the info
    // area.
    help->mouseOver(cSharp, 100, 100);
    EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(frame, ID_MAIN_FRAME + mainwindow::kInfoArea)),
        "Press this to send a note on - C#");
    // Moving over another control replaces the info area's text with that control's long text.
    help->mouseOver(child<IWindow>(ID_MAIN_FRAME + mainwindow::kOpenPageButton), 100, 100);
    EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(frame, ID_MAIN_FRAME + mainwindow::kInfoArea)),
        "Open a new page");
}

} // namespace
