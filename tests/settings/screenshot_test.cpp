// Pictures of the settings notebook (each page) and of the product
// information window on 1024 x 768 and 800 x 600 desktops, saved under the
// build tree for people to look at, and checked for what a person sees:
// every part whole, nothing overlapping, and the texts of each page.
#include "settingsfixture.hpp"
#include "shownwhole.hpp"

namespace {

// Makes the screenshot folder when it is missing, then gives the file's path inside it.
std::string picture(const std::string& name)
{
    std::filesystem::create_directories(KELVORAN_SCREENSHOT_DIR);
    return std::string(KELVORAN_SCREENSHOT_DIR) + "/" + name;
}

class SettingsScreenshotTest : public SettingsTest, public testing::WithParamInterface<ISize> { };

TEST_P(SettingsScreenshotTest, EachNotebookPageAndTheProductInformation)
{
    const ISize desktop = GetParam();
    // The desktop size is set before the window opens, so that the window lays itself out for it;
    // the size text, such as "800x600", goes into each file name.
    overrideDesktopSize(desktop.width(), desktop.height());
    const std::string size = std::to_string(desktop.width()) + "x" + std::to_string(desktop.height());
    service->addInstance(101, "Synth Module:In 1");
    service->addInstance(102, "USB Keyboard MIDI 1");
    service->addInstance(103, "A port name of 32 characters ..");
    service->addInstance(104, "MIDI Velkora");
    service->addInstance(105, "MIDI Velkora Loopback");
    service->setVersionWord(0x34450C45);
    writeProfile("USB Keyboard MIDI 1");
    open();
    const struct {
        const char* name;
        std::vector<std::string> texts;
    } pages[] = {
        { "path", { "Settings", "Apply", "Cancel", "Help", "Path for data files" } },
        { "threads",
            { "Send Thread", "Receive Thread", "Thread Priority Class", "Thread Priority Level", "Idle Time",
                "Regular", "Time Critical" } },
        { "connections", { "Connection changes will not be active", "until the program is restarted" } },
    };
    // The bound 3 matches the entries of pages, whose order is the notebook's tab order, so page
    // serves as both the array index and the page index.
    for (unsigned long page = 0; page < 3; ++page) {
        SCOPED_TRACE(pages[page].name);
        notebook()->turnToPage(page);
        // Lets the turned page lay itself out and paint before the picture is taken.
        ITestDriver::processEvents(50);
        EXPECT_TRUE(ITestDriver::grab(
            settings, picture("settings-" + std::string(pages[page].name) + "-" + size + ".png")));
        expectShownWhole(settings, pages[page].texts);
    }

    // The product information window is built on the same link as the settings window, is owned by
    // the test and is deleted at the end.
    auto* info = new IProductInfo(&link(), 15000, IWindow::desktopWindow(), nullptr,
        IProductInfo::defaultFramingSpec(), IProductInfo::defaultStyle(),
        IProductInfo::defaultTitle().c_str());
    info->initializePart();
    info->show();
    ITestDriver::processEvents(50);
    EXPECT_TRUE(ITestDriver::grab(info, picture("product-information-" + size + ".png")));
    expectShownWhole(info,
        { "Product Information", "Midi Velkora 1.31", "Dll Version: 1.1.1 GA 0",
            "MIDI.SYS Version: 1.1.1 Beta 3" });
    delete info;
}

// Each case is named by its width, Width1024 and Width800, so any desktops added here must differ
// in width.
INSTANTIATE_TEST_SUITE_P(Desktops, SettingsScreenshotTest, testing::Values(ISize(1024, 768), ISize(800, 600)),
    [](const testing::TestParamInfo<ISize>& info) { return "Width" + std::to_string(info.param.width()); });

} // namespace
