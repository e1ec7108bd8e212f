// Pictures of the page with a knob control and a button control side by
// side, and of the control editor showing a failed check's message, on
// desktops of 1024 x 768 and 800 x 600, saved under the build tree for people
// to look at, and checked for what a person sees: every part whole, nothing
// overlapping, and the controls' and the editor's texts.
#include "desktopshot.hpp"
#include "framefixture.hpp"
#include "shownwhole.hpp"

#include "imidicontrol.hpp"
#include "imidiobjectsettings.hpp"

#include "icontrolfile.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstring>

namespace {

class ControlsScreenshotTest : public FrameTest, public testing::WithParamInterface<std::pair<int, int>> {
protected:
    // Controls stored in a control file of the test's own, built on the page
    // after the start-up control; the page shows two of them to a row.
    void addStoredControls()
    {
        struct Stored {
            const char* number;
            const char* title;
            char isSlider;
            std::int32_t range1, range2, value;
        };
        file = std::make_unique<IControlFile>("SHOT.BYT", "SHOT.BYI", 1);
        for (const Stored& s : { Stored { "002", "Chorus On/Off", 'N', 0, 64, 0 },
                 Stored { "003", "Filter Cutoff", 'Y', 0, 127, 90 },
                 Stored { "004", "Reverb", 'N', 0, 127, 0 } }) {
            file->clearFields();
            std::strcpy(file->controlNumber, s.number);
            std::strcpy(file->controlTitle, s.title);
            const char* bytes[] = { "F0", "43", "10", "4C", "02", "01", "42", "##", "F7" };
            for (int n = 0; n < 9; ++n)
                std::strcpy(file->sysExPlace(n), bytes[n]);
            file->is14Bit = 'N';
            file->isSlider = s.isSlider;
            file->range1 = s.range1;
            file->range2 = s.range2;
            file->sliderValue = s.value;
            ASSERT_EQ(file->add(), 0);
        }
        IWindow* page = child<IWindow>(ID_MAIN_FRAME + mainwindow::kPageCanvas);
        file->clearFields();
        for (file->perform(IKeyedFile::opFirst, 0, 1); file->lastResult == 0;
             file->perform(IKeyedFile::opNext, 0, 1)) {
            const ControlValues record = ControlValues::of(*file);
            stored.emplace_back(new IMidiControl(
                ID_CONTROL, page, page, frame->realTimeMidi(), 0, file.get(), &record, numbering));
        }
    }

    void TearDown() override
    {
        stored.clear();
        FrameTest::TearDown();
    }

    // The main window shown on a desktop of the test's size; the size.
    std::string showOnDesktop()
    {
        const auto [width, height] = GetParam();
        overrideDesktopSize(width, height);
        writeProfile(LoopbackProbe::loopbackName());
        frame = buildMainFrame();
        if (frame)
            frame->show();
        return std::to_string(width) + "x" + std::to_string(height);
    }

    std::unique_ptr<IControlFile> file;
    ControlNumbering numbering; // outlives the controls
    std::vector<std::unique_ptr<IMidiControl>> stored;
};

TEST_P(ControlsScreenshotTest, PageWithKnobAndButtonControls)
{
    const std::string size = showOnDesktop();
    ASSERT_NE(frame, nullptr);
    addStoredControls();
    ITestDriver::processEvents(100);
    EXPECT_TRUE(ITestDriver::grab(frame, picture("page-controls-" + size + ".png")));
    expectShownWhole(frame, { "Chorus On/Off", "Filter Cutoff", "Reverb", "Transmit" });
}

TEST_P(ControlsScreenshotTest, EditorWithAFailedCheck)
{
    const std::string size = showOnDesktop();
    ASSERT_NE(frame, nullptr);
    ITestDriver::processEvents(50);

    bool saved = false;
    driver->onModal([&](IFrameWindow& editor) {
        driver->typeText(
            ITestDriver::find(&editor, ID_CONTROL_EDITOR + controleditor::kTitleField), "Cutoff");
        driver->typeText(
            ITestDriver::find(&editor, ID_CONTROL_EDITOR + controleditor::kFirstByteField), "f0");
        ITestDriver::processEvents(50);
        EXPECT_TRUE(ITestDriver::grab(&editor, picture("editor-" + size + ".png")));
        expectShownWhole(&editor, { "Cutoff", "F0", "Save", "Cancel" });
        // The real message box this time: grabbed with the editor, then closed.
        setMessageBoxAnswerHook(nullptr);
        QTimer::singleShot(100, [&] {
            const auto [width, height] = GetParam();
            saved = grabDesktop(picture("editor-failed-check-" + size + ".png"), width, height);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        driver->click(ITestDriver::find(&editor, ID_CONTROL_EDITOR + controleditor::kSaveButton));
        editor.dismiss(0);
    });
    driver->doubleClick(ITestDriver::find(frame, ID_CONTROL_TITLE));
    EXPECT_TRUE(saved);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ControlsScreenshotTest,
    testing::Values(std::make_pair(1024, 768), std::make_pair(800, 600)),
    [](const testing::TestParamInfo<std::pair<int, int>>& info) {
        return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
    });

} // namespace
