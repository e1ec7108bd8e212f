// The settings notebook and the product information window opened from the
// main window's menu, over the real MIDI service with its loopback as the
// instrument: what Apply changes in the running program, what waits for the
// next start, and what the user sees when a window cannot be built.
#include "framefixture.hpp"

#include "iproductinfo.hpp"
#include "isettings.hpp"
#include "scriptedservice.hpp"
#include "settingspages.hpp"

#include <filesystem>
#include <fstream>

namespace {

class SettingsFromTheMenuTest : public FrameTest {
protected:
    // The user chooses a menu item of the main window, shown on the desktop.
    void choose(unsigned long item)
    {
        frame->show();
        ITestDriver::processEvents();
        driver->chooseMenuItem(frame->frameMenuBar(), item);
        ITestDriver::processEvents();
    }

    static IWindow* page(IFrameWindow& settings, unsigned long index)
    {
        return ITestDriver::findAs<INotebook>(&settings, ID_SETTINGS_NOTEBOOK)->pageWindow(index);
    }

    static std::string stored(const char* key, const char* application)
    {
        return IProfile("KELVORAN.INI").elementWithKey(key, application);
    }
};

TEST_F(SettingsFromTheMenuTest, ApplyReachesTheRunningProgram)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    ASSERT_EQ(frame->realTimeMidi()->sendThreadClass(), 3u);
    bool wasSettings = false;
    driver->onModal([&](IFrameWindow& modal) {
        wasSettings = dynamic_cast<ISettings*>(&modal) != nullptr;
        EXPECT_EQ(modal.owner(), frame);
        auto* notebook = ITestDriver::findAs<INotebook>(&modal, ID_SETTINGS_NOTEBOOK);
        driver->selectTab(notebook, 1);
        driver->click(ITestDriver::find(page(modal, 1), 15000 + PageOne::sendRegularRadioId));
        driver->typeValue(
            ITestDriver::findAs<INumericSpinButton>(page(modal, 1), 15000 + PageOne::sendLevelSpinId), 20);
        driver->click(ITestDriver::find(&modal, 15002));
    });
    choose(MI_SETTINGS);
    EXPECT_EQ(driver->modalRuns(), 1u);
    EXPECT_TRUE(wasSettings);
    EXPECT_EQ(frame->realTimeMidi()->sendThreadClass(), 2u);
    EXPECT_EQ(frame->realTimeMidi()->sendThreadLevel(), 20u);
    EXPECT_EQ(stored("Send Thread Class", "Send Thread Parameters"), "2");
    EXPECT_EQ(stored("Hardware Instance", "Connections"), "MIDI Velkora Loopback");
    ITestDriver::processEvents();
    EXPECT_EQ(ITestDriver::frames().size(), 1u); // the settings window is gone
}

// A profile that lost keys while the program ran: the user is told which,
// the notebook opens with their defaults, and Apply stores good values.
TEST_F(SettingsFromTheMenuTest, AMissingKeyIsNamedAndApplyStoresItsDefault)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    const std::string pages = std::filesystem::current_path().string() + "/PAGES/";
    std::filesystem::create_directories(pages);
    {
        std::ofstream file("KELVORAN.INI");
        file << "[Path]\nData Path=" << pages << "\n[Connections]\nHardware Instance=MIDI Velkora Loopback\n";
    }
    long shownLevel = -1;
    driver->onModal([&](IFrameWindow& modal) {
        shownLevel = ITestDriver::findAs<INumericSpinButton>(page(modal, 1), 15000 + PageOne::sendLevelSpinId)
                         ->value();
        driver->click(ITestDriver::find(&modal, 15002));
    });
    choose(MI_SETTINGS);
    EXPECT_EQ(driver->modalRuns(), 1u);
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const IMessageBox::Record& box = driver->messageBoxes()[0];
    EXPECT_EQ(box.owner, frame);
    EXPECT_EQ(box.title, "Settings");
    for (const char* key : { "\"Send Thread Class\"", "\"Send Thread Level\"", "\"Receive Thread Class\"",
             "\"Receive Thread Level\"" })
        EXPECT_NE(box.text.find(key), std::string::npos) << box.text;
    EXPECT_EQ(shownLevel, 15);
    IProfile profile("KELVORAN.INI");
    EXPECT_EQ(profile.integerWithKey("Send Thread Level", "Send Thread Parameters"), 15);
    EXPECT_EQ(profile.integerWithKey("Send Thread Class", "Send Thread Parameters"), 3);
    EXPECT_EQ(profile.integerWithKey("Receive Thread Class", "Receive Thread Parameters"), 2);
    EXPECT_TRUE(frame->isValid());
}

// The hardware instance chosen on "Connections" is written at once but opened
// only when the program starts again.
TEST_F(SettingsFromTheMenuTest, AChangedInstanceTakesEffectAtTheNextStart)
{
    writeProfile("Unplugged Synth");
    driver->onModal([](IFrameWindow& error) { error.dismiss(0); }); // 7008 at start-up
    ASSERT_NE(build(), nullptr);
    ASSERT_TRUE(frame->hasMidiError());

    driver->onModal([&](IFrameWindow& modal) {
        auto* notebook = ITestDriver::findAs<INotebook>(&modal, ID_SETTINGS_NOTEBOOK);
        driver->selectTab(notebook, 2);
        auto* list = ITestDriver::findAs<IListBox>(page(modal, 2), 15000 + IPageThree::instanceListId);
        EXPECT_EQ(list->selection(), IBaseListBox::notFound); // the unplugged synth is not listed
        const unsigned long loopback = list->locateText("MIDI Velkora Loopback");
        ASSERT_NE(loopback, IBaseListBox::notFound);
        driver->selectRow(list, loopback);
        driver->click(ITestDriver::find(&modal, 15002));
    });
    choose(MI_SETTINGS);
    EXPECT_EQ(stored("Hardware Instance", "Connections"), "MIDI Velkora Loopback");
    EXPECT_TRUE(frame->hasMidiError()); // not before the next start

    delete frame;
    frame = nullptr;
    restartMidiService();
    LoopbackProbe probe;
    const unsigned long runsBefore = driver->modalRuns();
    ASSERT_NE(build(), nullptr);
    EXPECT_EQ(driver->modalRuns(), runsBefore); // no error window this time
    EXPECT_FALSE(frame->hasMidiError());
    driver->click(child<IPushButton>(ID_MAIN_FRAME + mainwindow::kNoteC));
    const std::vector<MidiMessageRecord> got = probe.waitFor(1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].status, 0x90);
}

TEST_F(SettingsFromTheMenuTest, ProductInformationShowsTheServicesVersions)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    char library[64] = {};
    char driverVersion[64] = {};
    frame->realTimeMidi()->version(library, 0);
    frame->realTimeMidi()->version(driverVersion, 1);
    std::vector<std::string> lines;
    driver->onModal([&](IFrameWindow& modal) {
        EXPECT_NE(dynamic_cast<IProductInfo*>(&modal), nullptr);
        EXPECT_EQ(ITestDriver::textOf(&modal), "Product Information");
        for (unsigned long id : { 15001ul, 15010ul, 15011ul })
            lines.push_back(ITestDriver::textOf(ITestDriver::find(&modal, id)));
        driver->click(ITestDriver::find(&modal, 15003));
    });
    choose(MI_PRODUCT_INFO);
    EXPECT_EQ(driver->modalRuns(), 1u);
    EXPECT_EQ(lines,
        (std::vector<std::string> { "Midi Velkora 1.31", std::string("Dll Version: ") + library,
            std::string("MIDI.SYS Version: ") + driverVersion }));

    // The service cannot tell its version: nothing opens, and the menu's
    // connection tells the user why, once, in a box of the main window.
    ScriptedService failing(midiService.get());
    failing.fail("MIDIQueryVersion", 7003, 1);
    choose(MI_PRODUCT_INFO);
    EXPECT_EQ(driver->modalRuns(), 1u);
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    EXPECT_EQ(driver->messageBoxes()[0].owner, frame);
    EXPECT_EQ(driver->messageBoxes()[0].title, frame->title());
    EXPECT_EQ(driver->messageBoxes()[0].text.rfind("MIDIQueryVersion", 0), 0u)
        << driver->messageBoxes()[0].text;
    EXPECT_EQ(ITestDriver::frames().size(), 1u);
    EXPECT_TRUE(frame->isValid());
}

} // namespace
