// Nothing the user made is lost, and nothing the user did not make appears,
// by every way in and out of a page: a cancelled new control, a control being
// made when the program was killed, a close or an exit that cannot store the
// page whole, the window closed from its title bar, the data folder removed or
// renamed under an open page, and a new or opened page that cannot be had
// while another one is open. The files are read back by the storage engine.
#include "knobpage.hpp"
#include "pagefixture.hpp"

#include "iprofile.hpp"

#include <QWidget>

namespace {

namespace fs = std::filesystem;
using namespace mainwindow;

// What the control file holds, as "number title" in number order.
std::vector<std::string> storedControls(const std::string& base)
{
    std::vector<std::string> out;
    IControlFile file((base + ".BYT").c_str(), (base + ".BYI").c_str(), 1);
    file.clearFields();
    for (file.perform(IKeyedFile::opFirst, 0, 1); file.lastResult == 0;
         file.perform(IKeyedFile::opNext, 0, 1))
        out.push_back(fieldText(file.controlNumber) + " " + fieldText(file.controlTitle));
    return out;
}

void cancelEditor(ITestDriver& driver)
{
    driver.onModal([](IFrameWindow& editor) { editor.dismiss(0); });
}

class KeepingTest : public PageTest {
protected:
    // The window closed as the window system closes it: a close request
    // that the frame may refuse.
    void closeFromTitleBar()
    {
        frame->handle()->close();
        ITestDriver::processEvents(50);
    }
    // Runs until the frame, marked to delete itself, is gone; true when it
    // went, and the test then no longer holds it.
    bool closedItself(IFrameWindow* window)
    {
        for (int turn = 0; turn < 50; ++turn) {
            const std::vector<IFrameWindow*> open = ITestDriver::frames();
            if (std::find(open.begin(), open.end(), window) == open.end()) {
                frame = nullptr;
                return true;
            }
            ITestDriver::processEvents(20);
        }
        return false;
    }
    // Page "Synth A" with two controls of one title, the second of which
    // cannot be stored, in a frame that deletes itself when it closes; the
    // messages so far read. None when the program did not start.
    IMidiVelkora* startWithAnUnstorableControl()
    {
        if (!start())
            return nullptr;
        newPage("Synth A", "A");
        addControl(knob("Cutoff"));
        addControl(knob("Cutoff"));
        frame->setAutoDeleteObject();
        newBoxes();
        return frame;
    }
};

TEST_F(KeepingTest, ACancelledNewControlLeavesNothing)
{
    const std::string base = inData("Real");
    writeKnobPage(base, "Real page", { "Real" });
    ASSERT_TRUE(start());
    openPage(base + ".PGE");
    ASSERT_EQ(titles(), std::vector<std::string> { "Real" });

    // Cancelled from the menu and from the tool bar, twice each.
    for (int round = 0; round < 2; ++round) {
        cancelEditor(*driver);
        command(MI_NEW_CONTROL);
        cancelEditor(*driver);
        toolButton(kNewControlButton);
    }
    EXPECT_EQ(titles(), std::vector<std::string> { "Real" });
    EXPECT_EQ(storedControls(base), std::vector<std::string> { "001 Real" });
    newBoxes();
    command(MI_CLOSE);
    EXPECT_TRUE(newBoxes().empty());
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_EQ(storedControls(base), std::vector<std::string> { "001 Real" });

    // The numbers the cancelled controls had are free again.
    openPage(base + ".PGE");
    addControl(knob("Next"));
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002" }));

    // Without a page, a cancelled control does not show either.
    command(MI_CLOSE);
    const std::size_t loose = frame->pageControls().size();
    cancelEditor(*driver);
    command(MI_NEW_CONTROL);
    EXPECT_EQ(frame->pageControls().size(), loose);
}

TEST_F(KeepingTest, AControlBeingMadeWhenTheProgramEndedIsNotShown)
{
    const std::string base = inData("Real");
    writeKnobPage(base, "Real page", { "Real" });
    ASSERT_TRUE(start());
    openPage(base + ".PGE");
    addControl(knob("Made"));
    // The files as a kill leaves them now: the new control's number is
    // claimed, its record empty.
    for (const char* extension : { ".PGE", ".PGI", ".BYT", ".BYI" })
        fs::copy_file(base + extension, inData("Killed") + extension);
    ASSERT_EQ(storedControls(inData("Killed")), (std::vector<std::string> { "001 Real", "002 " }));

    newBoxes();
    openPage(inData("Killed.PGE"));
    ASSERT_TRUE(frame->isPageOpen());
    EXPECT_EQ(titles(), std::vector<std::string> { "Real" });
    const std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0], "Control 002 was being made when the program ended, before it was saved: it was not kept.");
    EXPECT_EQ(storedControls(inData("Killed")), std::vector<std::string> { "001 Real" });
    // Its number is free again.
    addControl(knob("Again"));
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002" }));
    command(MI_CLOSE);
    EXPECT_EQ(storedControls(inData("Killed")), (std::vector<std::string> { "001 Real", "002 Again" }));
    // The page that was open when the copy was taken kept its new control.
    EXPECT_EQ(storedControls(base), (std::vector<std::string> { "001 Real", "002 Made" }));
}

// Two controls of one title: the second cannot be stored.
TEST_F(KeepingTest, ExitAsksBeforeItQuitsWithControlsUnstored)
{
    IMidiVelkora* window = startWithAnUnstorableControl();
    ASSERT_NE(window, nullptr);

    driver->answerMessageBox(IMessageBox::no);
    command(MI_EXIT);
    std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Control 002 \"Cutoff\" was not stored"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Quit MIDI Velkora anyway? What was not stored is then lost."), std::string::npos)
        << boxes[0];
    EXPECT_EQ(driver->messageBoxes().back().defaultButton, IMessageBox::no);
    ASSERT_FALSE(closedItself(window)) << "the window closed although the user said No";
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(numbers(), std::vector<std::string> { "002" });

    driver->answerMessageBox(IMessageBox::yes);
    command(MI_EXIT);
    EXPECT_TRUE(closedItself(window));
    EXPECT_EQ(storedControls(inData("Synth A")), std::vector<std::string> { "001 Cutoff" });
}

TEST_F(KeepingTest, ClosingTheWindowFromItsTitleBarStoresThePage)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("Cutoff"));
    addControl(button("Chorus"));
    frame->setAutoDeleteObject();
    IMidiVelkora* window = frame;
    closeFromTitleBar();
    ASSERT_TRUE(closedItself(window));
    EXPECT_EQ(storedControls(inData("Synth A")), (std::vector<std::string> { "001 Cutoff", "002 Chorus" }));
}

TEST_F(KeepingTest, ClosingTheWindowAsksWhenThePageCannotBeStoredWhole)
{
    IMidiVelkora* window = startWithAnUnstorableControl();
    ASSERT_NE(window, nullptr);
    driver->answerMessageBox(IMessageBox::no);
    closeFromTitleBar();
    ASSERT_FALSE(closedItself(window)) << "the window closed although the user said No";
    EXPECT_EQ(newBoxes().size(), 1u);
    EXPECT_TRUE(frame->isShowing());
    ASSERT_EQ(numbers(), std::vector<std::string> { "002" });

    // Mended, the close goes through without a question.
    editControl(*driver, frame->pageControls()[0], knob("Resonance"));
    closeFromTitleBar();
    ASSERT_TRUE(closedItself(window));
    EXPECT_TRUE(newBoxes().empty());
    EXPECT_EQ(
        storedControls(inData("Synth A")), (std::vector<std::string> { "001 Cutoff", "002 Resonance" }));
}

struct GoneFolder {
    const char* name;
    bool renamed; // else removed
};

class GoneFolderTest : public KeepingTest, public testing::WithParamInterface<GoneFolder> { };

TEST_P(GoneFolderTest, ThePageIsWrittenThereAgainAtTheClose)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("Cutoff"));
    toolButton(kClosePageButton);
    addControl(button("Chorus"));
    const std::string folder = dataDir.substr(0, dataDir.size() - 1);
    if (GetParam().renamed)
        fs::rename(folder, folder + "-old");
    else
        fs::remove_all(folder);
    newBoxes();

    command(MI_CLOSE);
    const std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
        "The files of the page \"Synth A\" were no longer in \"" + folder
            + "\" (the folder was removed or renamed): the page was written there again.");
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_EQ(storedControls(inData("Synth A")), (std::vector<std::string> { "001 Cutoff", "002 Chorus" }));
    openPage(inData("Synth A.PGE"));
    EXPECT_EQ(titles(), (std::vector<std::string> { "Cutoff", "Chorus" }));
    EXPECT_EQ(frame->title(), "MIDI Velkora - A");
}

INSTANTIATE_TEST_SUITE_P(Ways, GoneFolderTest,
    testing::Values(GoneFolder { "Removed", false }, GoneFolder { "Renamed", true }),
    [](const testing::TestParamInfo<GoneFolder>& info) { return info.param.name; });

TEST_F(KeepingTest, OtherFilesWhereThePageWasAreNotOverwritten)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("Cutoff"));
    const std::string folder = dataDir.substr(0, dataDir.size() - 1);
    fs::rename(folder, folder + "-old");
    fs::create_directory(folder);
    writeKnobPage(inData("Synth A"), "Another", { "Theirs" });
    newBoxes();

    command(MI_CLOSE);
    const std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("other files stand in their place there. Nothing was stored."), std::string::npos)
        << boxes[0];
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(titles(), std::vector<std::string> { "Cutoff" });
    EXPECT_EQ(storedControls(inData("Synth A")), std::vector<std::string> { "001 Theirs" });
}

// A new page or a page to open that cannot be had leaves the open page open,
// with its controls, unsaved changes included.
TEST_F(KeepingTest, APageThatCannotBeHadLeavesTheOpenOneAsItIs)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("Cutoff"));
    newBoxes();

    std::ofstream("plain-file") << "x";
    for (const std::string& dataPath :
        { fs::current_path().string() + "/GONE/", fs::current_path().string() + "/plain-file/" }) {
        SCOPED_TRACE(dataPath);
        writeProfile(LoopbackProbe::loopbackName(), 3, 15, dataPath);
        newPage("Synth B", "B");
        const std::vector<std::string> boxes = newBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("\"" + dataPath + "\""), std::string::npos) << boxes[0];
        EXPECT_TRUE(frame->isPageOpen());
        EXPECT_EQ(titles(), std::vector<std::string> { "Cutoff" });
    }

    openPage(inData("Missing.PGE"));
    EXPECT_EQ(newBoxes(),
        std::vector<std::string> {
            "The page file \"" + inData("Missing.PGE") + "\" does not exist, so it was not opened." });
    EXPECT_FALSE(fs::exists(inData("Missing.PGE")));
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(titles(), std::vector<std::string> { "Cutoff" });
    command(MI_CLOSE);
    EXPECT_EQ(storedControls(inData("Synth A")), std::vector<std::string> { "001 Cutoff" });
}

} // namespace
