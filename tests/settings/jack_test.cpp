// A user changes the instrument from the settings notebook: with a JACK
// server (dummy driver) and FluidSynth on its JACK MIDI input, the program
// starts on the built-in loopback, the user picks FluidSynth's port on
// "Connections" and applies, the program starts again, and a note button now
// sounds in FluidSynth. jack_rec records what FluidSynth plays.
#include "instrumentfixture.hpp"

#include "isettings.hpp"
#include "settingspages.hpp"

namespace {

class SettingsWithAnInstrumentTest : public InstrumentFrameTest {
protected:
    // Plays middle C from the panel while FluidSynth is recorded; the peak.
    int playMiddleC(const std::string& wav)
    {
        return instrument->recordWhile(wav, [&] {
            child<INumericSpinButton>(ID_MAIN_FRAME + mainwindow::kOctaveSpin)->setValue(5);
            driver->click(child<IPushButton>(ID_MAIN_FRAME + mainwindow::kNoteC));
        });
    }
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
        auto* list = ITestDriver::findAs<IListBox>(
            notebook->pageWindow(2), ID_MAIN_FRAME + IPageThree::instanceListId);
        const unsigned long row
            = list->locateText(std::string(JackInstrument::synthClient) + ":", true, IBaseListBox::prefix);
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
    restartMidiService();
    ASSERT_NE(build(), nullptr);
    ASSERT_FALSE(frame->hasMidiError()) << "the chosen port was not opened:\n"
                                        << commandOutput("cat fluidsynth.log");
    const int after = playMiddleC("after.wav");
    EXPECT_GT(after, 300) << "the recording is silent (peak " << after << ")";
}

} // namespace
