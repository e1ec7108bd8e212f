// Pictures of the new-page dialog as the user fills it in, and of the main
// window with an opened page of twelve controls, on desktops of 1024 x 768
// and 800 x 600, saved under the build tree for people to look at, and
// checked for what a person sees: every part whole, nothing overlapping, and
// the texts typed or stored.
#include "desktopshot.hpp"
#include "pagefixture.hpp"
#include "shownwhole.hpp"

namespace {

// A fixture run once per desktop size given as a width and height pair. size() turns the pair into
// a name such as "1024x768" for the picture files. startOnDesktop() sets that desktop size before
// it starts the program.
class PagesScreenshotTest : public PageTest, public testing::WithParamInterface<std::pair<int, int>> {
protected:
    std::string size() const
    {
        return std::to_string(GetParam().first) + "x" + std::to_string(GetParam().second);
    }
    // The desktop size has to be overridden before start(), so that the program starts on a
    // desktop of that size. Null means the start failed, which the tests catch with ASSERT_TRUE.
    IMidiVelkora* startOnDesktop()
    {
        overrideDesktopSize(GetParam().first, GetParam().second);
        return start();
    }
};

TEST_P(PagesScreenshotTest, NewPageDialog)
{
    ASSERT_TRUE(startOnDesktop());
    bool saved = false;
    // The handler runs while the dialog is modal. It must be set before command(MI_NEW_PAGE) below
    // opens the dialog, or nothing would fill the dialog in.
    driver->onModal([&](IFrameWindow& dialog) {
        driver->typeText(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kFileNameField), "Synth A");
        driver->typeText(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kPageTitleField), "Lead sounds");
        // Events are processed so the typed texts are painted before the grab and the whole-shown
        // check.
        ITestDriver::processEvents(50);
        EXPECT_TRUE(ITestDriver::grab(&dialog, picture("new-page-" + size() + ".png")));
        expectShownWhole(&dialog, { "File Name", "Page Title", "Synth A", "Lead sounds", "Ok", "Cancel" });
        // The grab's result is only checked after command() returns, because an ASSERT inside the
        // handler would end only the handler.
        saved = grabDesktop(
            picture("new-page-desktop-" + size() + ".png"), GetParam().first, GetParam().second);
        // Clicking Ok ends the modal dialog, so command() returns and the page should be open.
        driver->click(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kOkButton));
    });
    command(MI_NEW_PAGE);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(frame->isPageOpen());
}

TEST_P(PagesScreenshotTest, OpenedPageOfTwelveControls)
{
    {
        // Each block ends its file object before the program starts and reads the same files.
        IPageFile page(inData("Twelve.PGE").c_str(), inData("Twelve.PGI").c_str(), 1);
        page.clearFields();
        std::strcpy(page.pageTitle, "Twelve controls");
        page.octave = 3;
        page.controllerRow = 7;
        page.controllerValue = 100;
        ASSERT_EQ(page.add(), 0);
    }
    {
        IControlFile file(inData("Twelve.BYT").c_str(), inData("Twelve.BYI").c_str(), 1);
        const char* titles[] = { "Cutoff", "Resonance", "Chorus On/Off", "Attack", "Decay", "Sustain",
            "Release", "Reverb On/Off", "Fine Tune (14-bit)", "Portamento", "Delay On/Off",
            "A title of thirty characters." };
        for (int n = 0; n < 12; ++n) {
            file.clearFields();
            // "%.03d" gives three digits with leading zeros: 001 up to 012.
            std::snprintf(file.controlNumber, sizeof file.controlNumber, "%.03d", n + 1);
            std::strcpy(file.controlTitle, titles[n]);
            // Titles holding "On/Off" become buttons with value 0. The rest are knobs with value
            // 10 * n, so "Attack" at n = 3 starts at 30.
            const bool isButton = std::strstr(titles[n], "On/Off") != nullptr;
            const char* bytes[] = { "F0", "43", "10", "4C", "02", "01", "42", "##", "F7" };
            for (int b = 0; b < 9; ++b)
                std::strcpy(file.sysExPlace(b), bytes[b]);
            file.is14Bit = 'N';
            file.isSlider = isButton ? 'N' : 'Y';
            file.range2 = 127;
            file.sliderValue = isButton ? 0 : 10 * n;
            ASSERT_EQ(file.add(), 0);
        }
    }
    ASSERT_TRUE(startOnDesktop());
    openPage(inData("Twelve.PGE"));
    ASSERT_EQ(frame->pageControls().size(), 12u);
    ITestDriver::processEvents(100);
    EXPECT_TRUE(ITestDriver::grab(frame, picture("page-of-twelve-" + size() + ".png")));
    expectShownWhole(frame,
        { "MIDI Velkora - Twelve controls", "Cutoff", "Resonance", "Chorus On/Off", "Attack", "Decay",
            "Sustain", "Release", "Reverb On/Off", "Fine Tune (14-bit)", "Portamento", "Delay On/Off",
            "A title of thirty characters." });
}

// Each desktop size is named after its pair, so the runs are named
// "Desktops/PagesScreenshotTest.NewPageDialog/800x600" and so on.
INSTANTIATE_TEST_SUITE_P(Desktops, PagesScreenshotTest,
    testing::Values(std::make_pair(1024, 768), std::make_pair(800, 600)),
    [](const testing::TestParamInfo<std::pair<int, int>>& info) {
        return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
    });

} // namespace
