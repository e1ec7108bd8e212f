// Page management in the main window, driven as a user does: new pages from
// the dialog, controls from the editor, opening from the file dialog, saving
// from the tool bar, closing and exiting from the menu; the files a page
// leaves in the data directory; names and directories that cannot hold a
// page; damaged pages; controls that cannot be stored.
#include "pagefixture.hpp"

#include "icslider.hpp"
#include "iprofile.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace mainwindow;

// The overwrite question is compared whole, including its leading and trailing spaces and its
// newline.
const char* const kQuestion = " This page already exists!! \n Do you want to overwrite?";

// Gives bare file names, not paths, sorted so comparisons do not depend on the order the directory
// gives them. The listing is not recursive: a subdirectory shows as one name, as "PAGES" does
// below.
std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A control file of the test's own with records of the given numbers and
// titles (knob controls, F0 7D ## F7).
void storeControls(const std::string& base, const std::vector<std::pair<std::string, std::string>>& records)
{
    // Each record is cleared and then filled in. Numbers are copied as they are, so callers pass
    // three-digit text such as "001". An ASSERT that fails here returns from this helper only, and
    // the calling test goes on.
    IControlFile file((base + ".BYT").c_str(), (base + ".BYI").c_str(), 1);
    for (const auto& [number, title] : records) {
        file.clearFields();
        std::strcpy(file.controlNumber, number.c_str());
        std::strcpy(file.controlTitle, title.c_str());
        const char* bytes[] = { "F0", "7D", "##", "F7" };
        for (int n = 0; n < 4; ++n)
            std::strcpy(file.sysExPlace(n), bytes[n]);
        file.is14Bit = 'N';
        file.isSlider = 'Y';
        file.range2 = 127;
        file.sliderValue = 5;
        ASSERT_EQ(file.add(), 0) << number;
    }
}

// By default a page is stored at octave 1, controller row 0 and controller value 63. Its volume is
// always 100, so a test can check that opening leaves the volume knob alone.
void storePage(const std::string& base, const std::string& title, std::int32_t octave = 1,
    std::int32_t row = 0, std::int32_t value = 63)
{
    IPageFile file((base + ".PGE").c_str(), (base + ".PGI").c_str(), 1);
    file.clearFields();
    std::strcpy(file.pageTitle, title.c_str());
    file.octave = octave;
    file.volume = 100;
    file.controllerRow = row;
    file.controllerValue = value;
    ASSERT_EQ(file.add(), 0);
}

TEST_F(PageTest, NewPageWritesItsFourFilesAndShowsItsTitle)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "My Synth");
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora - My Synth");
    EXPECT_EQ(filesIn(dataDir),
        (std::vector<std::string> { "Synth A.BYI", "Synth A.BYT", "Synth A.PGE", "Synth A.PGI" }));
    // The start-up control was on the window before the page existed, and the new page leaves it
    // out.
    EXPECT_TRUE(frame->pageControls().empty()) << "the start-up control belongs to no page";
    EXPECT_TRUE(newBoxes().empty());

    IPageFile page(inData("Synth A.PGE").c_str(), inData("Synth A.PGI").c_str(), 1);
    // perform(opFirst) gives 0 when a record is found. Tests below read a nonzero result as "no
    // record".
    ASSERT_EQ(page.perform(IKeyedFile::opFirst, 0, 1), 0);
    EXPECT_STREQ(page.pageTitle, "My Synth");
}

TEST_F(PageTest, NewPageReplacesAnOldControlFileWithoutAsking)
{
    // Only the .BYT and .BYI files exist here, so there is no page file or index to ask about.
    storeControls(inData("Synth A"), { { "001", "Old" } });
    ASSERT_TRUE(start());
    newPage("Synth A", "Fresh");
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_TRUE(newBoxes().empty()) << "no question for the control file alone";
    EXPECT_TRUE(ITestDriver::beeps().empty());
    IControlFile controls(inData("Synth A.BYT").c_str(), inData("Synth A.BYI").c_str(), 1);
    EXPECT_NE(controls.perform(IKeyedFile::opFirst, 0, 1), 0) << "the old control is gone";
}

// Says which of the two page files stay before the program starts. name becomes the test's name.
struct Existing {
    const char* name;
    bool pageFile, indexFile;
};

class ExistingPageTest : public PageTest, public testing::WithParamInterface<Existing> {
protected:
    // Both files are stored first and one may then be removed. start() comes last so the program
    // sees the files as the case leaves them.
    void SetUp() override
    {
        PageTest::SetUp();
        storePage(inData("Synth A"), "Old page");
        storeControls(inData("Synth A"), { { "001", "Old" } });
        if (!GetParam().pageFile)
            fs::remove(inData("Synth A.PGE"));
        if (!GetParam().indexFile)
            fs::remove(inData("Synth A.PGI"));
        ASSERT_TRUE(start());
    }
};

TEST_P(ExistingPageTest, YesOverwritesThePage)
{
    // The answer is set before newPage() because the question comes up during it.
    driver->answerMessageBox(IMessageBox::yes);
    newPage("Synth A", "New page");
    // One beep of {200, 200} comes before the question.
    EXPECT_EQ(ITestDriver::beeps(), (std::vector<ITestDriver::Beep> { { 200, 200 } }));
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const IMessageBox::Record& box = driver->messageBoxes()[0];
    EXPECT_EQ(box.text, kQuestion);
    EXPECT_EQ(box.buttons, (std::vector<IMessageBox::Response> { IMessageBox::yes, IMessageBox::no }));
    EXPECT_EQ(box.owner, frame);
    EXPECT_TRUE(frame->isPageOpen());
    IPageFile page(inData("Synth A.PGE").c_str(), inData("Synth A.PGI").c_str(), 1);
    ASSERT_EQ(page.perform(IKeyedFile::opFirst, 0, 1), 0);
    EXPECT_STREQ(page.pageTitle, "New page");
    // A second record would mean the new page was added beside the old one instead of replacing
    // it.
    EXPECT_NE(page.perform(IKeyedFile::opNext, 0, 1), 0) << "one page record";
}

TEST_P(ExistingPageTest, NoLeavesNoPageAndTheFilesAsTheyWere)
{
    // The contents of every file are kept in sorted name order. Equal lists afterwards show that
    // no file was rewritten, added or removed.
    std::vector<std::string> before;
    for (const std::string& name : filesIn(dataDir))
        before.push_back(bytesOf(inData(name)));
    driver->answerMessageBox(IMessageBox::no);
    newPage("Synth A", "New page");
    EXPECT_EQ(ITestDriver::beeps(), (std::vector<ITestDriver::Beep> { { 200, 200 } }));
    // Two boxes come up: the question, then the notice that creation was cancelled.
    EXPECT_EQ(newBoxes(), (std::vector<std::string> { kQuestion, "Creation of new page cancelled." }));
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora");
    EXPECT_TRUE(frame->pageControls().empty());
    std::vector<std::string> after;
    for (const std::string& name : filesIn(dataDir))
        after.push_back(bytesOf(inData(name)));
    EXPECT_EQ(after, before);

    // A control made now belongs to no page.
    addControl(knob("Loose"));
    ASSERT_EQ(frame->pageControls().size(), 1u);
    EXPECT_EQ(frame->pageControls()[0]->file(), nullptr);
}

// Either page file alone, or both, brings up the question.
INSTANTIATE_TEST_SUITE_P(Files, ExistingPageTest,
    testing::Values(Existing { "PageAndIndex", true, true }, Existing { "IndexAlone", false, true },
        Existing { "PageAlone", true, false }),
    [](const testing::TestParamInfo<Existing>& info) { return info.param.name; });

TEST_F(PageTest, CancelInTheDialogLeavesNoPage)
{
    ASSERT_TRUE(start());
    driver->onModal([&](IFrameWindow& dialog) {
        driver->typeText(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kFileNameField), "Synth A");
        driver->click(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kCancelButton));
    });
    // The tool bar's New Page button brings up the same dialog as MI_NEW_PAGE, so Cancel is
    // checked from there as well.
    toolButton(kNewPageButton);
    EXPECT_FALSE(frame->isPageOpen());
    // A file name was typed before Cancel, yet no file was made.
    EXPECT_TRUE(filesIn(dataDir).empty());
    EXPECT_TRUE(frame->pageControls().empty()) << "the controls of no page were dropped";
    EXPECT_TRUE(newBoxes().empty());
}

struct BadName {
    const char* name;
    std::string typed;
    const char* says;
};

class BadNameTest : public PageTest, public testing::WithParamInterface<BadName> { };

TEST_P(BadNameTest, IsRefusedWithAMessageAndNoPage)
{
    ASSERT_TRUE(start());
    const BadName& c = GetParam();
    driver->onModal([&](IFrameWindow& dialog) {
        // Set as a paste would: a NUL cannot be typed.
        ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kFileNameField)->setText(c.typed);
        driver->typeText(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kPageTitleField), "T");
        driver->click(ITestDriver::find(&dialog, ID_NEW_PAGE + newpage::kOkButton));
    });
    command(MI_NEW_PAGE);
    const std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Only a part of the box's text is matched, so the rest of the message may differ.
    EXPECT_NE(boxes[0].find(c.says), std::string::npos) << boxes[0];
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora");
    EXPECT_TRUE(filesIn(dataDir).empty());
    // The current directory holds only the profile and the data directory. "../escape" created
    // nothing above the data directory.
    EXPECT_EQ(filesIn(fs::current_path().string()), (std::vector<std::string> { "KELVORAN.INI", "PAGES" }));
}

// Names with a dot, a slash or a NUL are refused. The NUL case gives the string its length, 5, so
// the bytes after the NUL are kept: "ab\0cd" would otherwise stop at "ab".
INSTANTIATE_TEST_SUITE_P(Names, BadNameTest,
    testing::Values(BadName { "Empty", "", "Enter a file name" },
        BadName { "Dot", ".", "cannot be the file name" },
        BadName { "DotDot", "..", "cannot be the file name" },
        BadName { "Slash", "sub/page", "cannot hold \"/\"" },
        BadName { "UpAndOut", "../escape", "cannot hold \"/\"" },
        BadName { "Nul", std::string("ab\0cd", 5), "NUL" }),
    [](const testing::TestParamInfo<BadName>& info) { return info.param.name; });

struct BadDirectory {
    const char* name;
    std::string dataPath; // relative to the test's directory unless it starts with '/'
    const char* says;
};

class BadDirectoryTest : public PageTest, public testing::WithParamInterface<BadDirectory> { };

TEST_P(BadDirectoryTest, IsNamedToTheUserAndNoPageIsOpen)
{
    // The plain file is made for the AFile case. Every case makes it, and only that one uses it.
    std::ofstream("plain-file") << "x";
    const BadDirectory& c = GetParam();
    // A relative path such as "GONE/" becomes "<current directory>/GONE/". The box must quote
    // exactly this string.
    const std::string dataPath
        = c.dataPath[0] == '/' ? c.dataPath : fs::current_path().string() + "/" + c.dataPath;
    ASSERT_TRUE(start(dataPath));
    newPage("Synth A", "T");
    const std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"" + dataPath + "\""), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.says), std::string::npos) << boxes[0];
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora");
    // Nothing is left where the page would have gone.
    for (const char* ext : { ".PGE", ".PGI", ".BYT", ".BYI" })
        EXPECT_FALSE(fs::exists(dataPath + "Synth A" + ext)) << ext;
}

// The /proc cases rely on Linux: /proc/self/ cannot be written, and /proc/ refuses new files.
INSTANTIATE_TEST_SUITE_P(Directories, BadDirectoryTest,
    testing::Values(BadDirectory { "Missing", "GONE/", "does not exist" },
        BadDirectory { "AFile", "plain-file/", "is not a directory" },
        BadDirectory { "NotWritable", "/proc/self/", "cannot be written" },
        BadDirectory { "RefusesNewFiles", "/proc/", "could not be created" }),
    [](const testing::TestParamInfo<BadDirectory>& info) { return info.param.name; });

TEST_F(PageTest, DataPathWithoutItsSeparatorStillKeepsThePageInside)
{
    // Removing the trailing separator from dataDir tests that the page still lands inside the
    // directory, not beside it under a joined name.
    ASSERT_TRUE(start(dataDir.substr(0, dataDir.size() - 1)));
    newPage("Synth A", "T");
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_TRUE(fs::exists(inData("Synth A.PGE")));
}

TEST_F(PageTest, LongPathsAreUsedWholeOrRefusedByTheirLength)
{
    // A data path far beyond 136 characters holds pages as any other.
    const std::string deep
        = fs::current_path().string() + "/" + std::string(150, 'd') + "/" + std::string(150, 'e') + "/";
    fs::create_directories(deep);
    ASSERT_TRUE(start(deep));
    // A 30-character name and title are used, with the title shown whole in the window title.
    const std::string name(30, 'n');
    newPage(name, std::string(30, 't'));
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_TRUE(fs::exists(deep + name + ".PGE"));
    EXPECT_EQ(frame->title(), "MIDI Velkora - " + std::string(30, 't'));
    // The page is closed so the second part starts with no page open.
    command(MI_CLOSE);

    // One the system cannot take is refused before any file is made.
    std::string tooDeep = fs::current_path().string();
    const fs::path back = fs::current_path();
    // Each level is made and entered relative to the current directory, so every call's path stays
    // short. Building goes on until the full path passes 4100 characters, beyond Linux's PATH_MAX
    // of 4096. The starting directory is restored afterwards.
    while (tooDeep.size() < 4100) {
        fs::create_directory(std::string(200, 'x'));
        fs::current_path(std::string(200, 'x'));
        tooDeep += "/" + std::string(200, 'x');
    }
    fs::current_path(back);
    // The profile is changed while the program runs. The refusal shows that newPage() reads the
    // data path from it at that time.
    IProfile("KELVORAN.INI").addOrReplaceElementWithKey("Data Path", tooDeep + "/", "Path");
    newPage("Synth A", "T");
    const std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("too long"), std::string::npos) << boxes[0];
    EXPECT_FALSE(frame->isPageOpen());
}

TEST_F(PageTest, ATitleBeyondItsFieldIsCutAtAWholeCharacter)
{
    std::string euros;
    for (int i = 0; i < 30; ++i)
        euros += "\xE2\x82\xAC"; // 90 bytes for a field of 50 and its NUL
    ASSERT_TRUE(start());
    newPage("Euros", euros);
    // 16 whole characters fit: 48 bytes.
    EXPECT_EQ(frame->title(), "MIDI Velkora - " + euros.substr(0, 48));
    IPageFile page(inData("Euros.PGE").c_str(), inData("Euros.PGI").c_str(), 1);
    ASSERT_EQ(page.perform(IKeyedFile::opFirst, 0, 1), 0);
    EXPECT_EQ(fieldText(page.pageTitle), euros.substr(0, 48));
}

TEST_F(PageTest, MissingDataPathEntryIsNamed)
{
    ASSERT_TRUE(start());
    // The settings were edited by hand meanwhile.
    fs::remove("KELVORAN.INI");
    // The new profile holds only a Connections entry, so the "Data Path" key is missing
    // altogether.
    IProfile("KELVORAN.INI").addOrReplaceElementWithKey("Hardware Instance", "x", "Connections");
    newPage("Synth A", "T");
    const std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Data Path"), std::string::npos);
    EXPECT_FALSE(frame->isPageOpen());
}

TEST_F(PageTest, FirstRunMakesTheDataDirectoryAndAFirstPageGoesThere)
{
    fs::remove_all(dataDir);
    // build() without start() leaves no profile behind. The first run is expected to create
    // dataDir itself.
    ASSERT_TRUE(build()); // no profile yet: the first run
    frame->show();
    ASSERT_TRUE(fs::is_directory(dataDir));
    newPage("First", "First page");
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_TRUE(fs::exists(inData("First.PGE")));
}

TEST_F(PageTest, FirstRunLeavesAnExistingDataDirectoryAlone)
{
    // The data directory exists before the first run. The file checks that the run neither empties
    // the directory nor writes into it.
    std::ofstream(inData("keep.txt")) << "mine";
    ASSERT_TRUE(build());
    EXPECT_EQ(bytesOf(inData("keep.txt")), "mine");
    EXPECT_EQ(filesIn(dataDir), std::vector<std::string> { "keep.txt" });
}

TEST_F(PageTest, ControlsAreNumberedAfterTheHighestStoredOne)
{
    storePage(inData("Synth A"), "A");
    storeControls(inData("Synth A"), { { "001", "One" }, { "002", "Two" }, { "005", "Five" } });
    ASSERT_TRUE(start());
    openPage(inData("Synth A.PGE"));
    // The stored numbers have a gap: 003 and 004 are free.
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002", "005" }));
    // From the tool bar this time.
    driver->onModal([this](IFrameWindow& editor) { fillEditor(*driver, editor, knob("Six")); });
    toolButton(kNewControlButton);
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002", "005", "006" }));
    // The new control shares the page's file with the controls that were loaded.
    EXPECT_EQ(frame->pageControls().back()->file(), frame->pageControls().front()->file());
}

TEST_F(PageTest, ControlNumbersStayUniqueWhenTheNewRecordIsRefused)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    // Each new record has an empty title; the second is refused while the
    // first keeps it (the editor's title is stored only when the page is).
    for (const char* title : { "One", "Two", "Three" })
        addControl(knob(title));
    // The numbers stay distinct even though a record was refused while the controls were added.
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002", "003" }));
    toolButton(kClosePageButton);
    // No box comes up on the tool bar close, so all three controls were stored.
    EXPECT_TRUE(newBoxes().empty());
    command(MI_CLOSE);
    openPage(inData("Synth A.PGE"));
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002", "003" }));
    EXPECT_EQ(titles(), (std::vector<std::string> { "One", "Two", "Three" }));
}

TEST_F(PageTest, TheLastNumberTakenGivesTheLowestFreeOneAndAFullPageRefuses)
{
    std::vector<std::pair<std::string, std::string>> records;
    // Every number from 001 to 999 is stored except 500, giving 998 records.
    for (int n = 1; n <= 999; ++n)
        if (n != 500) {
            // Eight bytes hold "%.03d" up to "999" and its NUL.
            char number[8];
            std::snprintf(number, sizeof number, "%.03d", n);
            records.emplace_back(number, "C" + std::to_string(n));
        }
    storePage(inData("Full"), "Full");
    storeControls(inData("Full"), records);
    ASSERT_TRUE(start());
    openPage(inData("Full.PGE"));
    ASSERT_EQ(frame->pageControls().size(), 998u);
    // 999 is taken, so the lowest free number, 500, is given.
    addControl(knob("Free"));
    EXPECT_STREQ(frame->pageControls().back()->numberText(), "500");
    // With no number free the control is refused, the count stays at 999, and the one box names
    // 999.
    addControl(knob("None"));
    EXPECT_EQ(frame->pageControls().size(), 999u);
    const std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("999"), std::string::npos);
}

TEST_F(PageTest, OpeningRestoresThePanelButNotTheVolumeKnob)
{
    storePage(inData("Panel"), "Panel page", 5, 7, 99);
    ASSERT_TRUE(start());
    // The volume knob's value is kept to show that opening a page does not set it.
    auto* volume = child<ICircularSlider>(ID_MAIN_FRAME + kVolumeKnob);
    const long volumeBefore = volume->value();
    openPage(inData("Panel.PGE"));
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora - Panel page");
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kOctaveSpin)), 5);
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kControllerList)), 7);
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kControllerValueSpin)), 99);
    EXPECT_EQ(volume->value(), volumeBefore);
}

TEST_F(PageTest, PanelValuesOutsideTheirRangesAreBroughtIn)
{
    // The values are brought into range: octave 99 becomes 8, row 4000 becomes 50, and value -3
    // becomes 0, as checked below.
    storePage(inData("Odd"), "Odd", 99, 4000, -3);
    ASSERT_TRUE(start());
    openPage(inData("Odd.PGE"));
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kOctaveSpin)), 8);
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kControllerList)), 50);
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kControllerValueSpin)), 0);
}

struct Chosen {
    const char* name;
    // The name is relative to the data directory, and the test passes it through inData().
    std::string file; // in the data directory
    bool opens;
};

class ChosenFileTest : public PageTest, public testing::WithParamInterface<Chosen> { };

TEST_P(ChosenFileTest, OnlyANameWithUpperCasePgeOpens)
{
    const Chosen& c = GetParam();
    storePage(inData("Old"), "Old");
    storePage(inData("Synth"), "Synth");
    ASSERT_TRUE(start());
    // A page is open first, so a refused choice can be seen to leave it open.
    openPage(inData("Old.PGE"));
    ASSERT_TRUE(frame->isPageOpen());
    // A folder named "dir.PGE" and a lower-case copy "Synth.pge" are made beside the real page.
    fs::create_directories(inData("dir.PGE"));
    fs::copy_file(inData("Synth.PGE"), inData("Synth.pge"));
    fs::copy_file(inData("Synth.PGE"), inData("dir.PGE/Synth.dat"));
    // The boxes shown so far are set aside, so the checks below see only those from the choice.
    newBoxes();

    openPage(inData(c.file));
    if (c.opens) {
        EXPECT_TRUE(newBoxes().empty());
        EXPECT_EQ(frame->title(), "MIDI Velkora - Synth");
    } else {
        EXPECT_EQ(newBoxes(), std::vector<std::string> { "Invalid file type - Must be a .PGE file" });
        EXPECT_EQ(frame->title(), "MIDI Velkora - Old") << "the open page stays open";
        EXPECT_TRUE(frame->isPageOpen());
        // A refused folder must not get a "dir.PGI" index made beside it.
        EXPECT_FALSE(fs::exists(inData("dir.PGI"))) << "no index beside a folder of that name";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ChosenFileTest,
    testing::Values(Chosen { "UpperCase", "Synth.PGE", true }, Chosen { "LowerCase", "Synth.pge", false },
        Chosen { "OnlyAFolderIsNamedPge", "dir.PGE/Synth.dat", false }),
    [](const testing::TestParamInfo<Chosen>& info) { return info.param.name; });

TEST_F(PageTest, CancelInTheFileDialogChangesNothing)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("One"));
    // nullopt answers the file dialog as Cancel.
    driver->answerFileDialog(std::nullopt);
    toolButton(kOpenPageButton);
    ASSERT_EQ(driver->fileDialogs().size(), 1u);
    EXPECT_EQ(driver->fileDialogs()[0].title, "Open a SysEx Page");
    // The dialog offers "*.pge" as its first name.
    EXPECT_EQ(driver->fileDialogs()[0].initialFileName, "*.pge");
    EXPECT_EQ(driver->fileDialogs()[0].owner, frame);
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(titles(), std::vector<std::string> { "One" });
}

TEST_F(PageTest, OpeningAnotherPageSavesTheOpenOneFirst)
{
    storePage(inData("Other"), "Other");
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("Cutoff"));
    openPage(inData("Other.PGE"));
    EXPECT_EQ(frame->title(), "MIDI Velkora - Other");
    // The controls shown are the other page's: it has none.
    EXPECT_TRUE(frame->pageControls().empty());
    openPage(inData("Synth A.PGE"));
    // Cutoff is back, so opening "Other" first saved Synth A.
    EXPECT_EQ(titles(), std::vector<std::string> { "Cutoff" });
}

TEST_F(PageTest, ToolBarCloseSavesAndEmptiesThePageWhichStaysOpen)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("Cutoff"));
    child<INumericSpinButton>(ID_MAIN_FRAME + kOctaveSpin)->setValue(3);
    toolButton(kClosePageButton);
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora - A");
    // Controls that were stored leave the window, but the page stays open under its title.
    EXPECT_TRUE(frame->pageControls().empty());
    // The page's controls stay numbered after the stored one.
    addControl(knob("Resonance"));
    // Cutoff was stored as 001, so the next control is 002.
    EXPECT_EQ(numbers(), std::vector<std::string> { "002" });
    command(MI_CLOSE);
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora");
    openPage(inData("Synth A.PGE"));
    EXPECT_EQ(titles(), (std::vector<std::string> { "Cutoff", "Resonance" }));
    // The octave set before the tool bar close was stored with the page.
    EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(ID_MAIN_FRAME + kOctaveSpin)), 3);
}

TEST_F(PageTest, CloseWithoutAPageDropsTheLooseControls)
{
    ASSERT_TRUE(start());
    addControl(knob("Loose"));
    // The start-up control and "Loose" make two controls.
    EXPECT_EQ(frame->pageControls().size(), 2u);
    command(MI_CLOSE);
    EXPECT_TRUE(frame->pageControls().empty());
    EXPECT_EQ(frame->title(), "MIDI Velkora");
    EXPECT_TRUE(filesIn(dataDir).empty());
    // Dropping the loose controls also clears the numbering, and nothing is written to the data
    // directory.
    EXPECT_EQ(frame->controlNumbering()->count(), 0);
}

// A control the user makes while no page is open is never saved: the
// information line says so when it is made, and it is named when it goes, by
// every way out of the empty page. The untouched start-up control is no
// work of the user's and goes without a word; once set up, it is named too.
enum class WayOut { close, newPage, openPage, exit };

// Run once for each way of leaving the empty page.
class LooseControlTest : public PageTest, public testing::WithParamInterface<WayOut> { };

TEST_P(LooseControlTest, IsToldWhenMadeAndNamedWhenDropped)
{
    storePage(inData("Kept"), "Kept");
    ASSERT_TRUE(start());
    addControl(knob("Loose"));
    // "Loose" is 002 because the start-up control holds 001.
    EXPECT_EQ(ITestDriver::textOf(child<IWindow>(ID_MAIN_FRAME + kInfoArea)),
        "Control 002 belongs to no page and will not be saved: create or open a page to keep controls.");
    addControl(knob("Second"));
    // The boxes shown so far are set aside, so only the box about dropping the controls is
    // compared below.
    newBoxes();

    switch (GetParam()) {
    case WayOut::close:
        command(MI_CLOSE);
        break;
    case WayOut::newPage:
        newPage("Fresh", "Fresh");
        break;
    case WayOut::openPage:
        openPage(inData("Kept.PGE"));
        break;
    case WayOut::exit:
        // The window deletes itself on exit. frame is set to null so nothing touches it
        // afterwards.
        frame->setAutoDeleteObject();
        command(MI_EXIT);
        ITestDriver::processEvents(50);
        frame = nullptr; // it deleted itself
        break;
    }
    // Every way out gives the same single box, listing the user's controls by number and title.
    // The untouched start-up control is not in it.
    EXPECT_EQ(newBoxes(),
        std::vector<std::string> {
            "These controls belonged to no page and were dropped: only the controls of a "
            "page are saved.\nControl 002 \"Loose\"\nControl 003 \"Second\"" });
}

// The names are indexed by the enum's value, so they must stay in the order close, newPage,
// openPage, exit.
std::string wayOutName(const testing::TestParamInfo<WayOut>& info)
{
    const char* const names[] = { "Close", "NewPage", "OpenPage", "Exit" };
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(WaysOut, LooseControlTest,
    testing::Values(WayOut::close, WayOut::newPage, WayOut::openPage, WayOut::exit), wayOutName);

TEST_F(PageTest, TheStartUpControlIsNamedOnceTheUserSetItUp)
{
    ASSERT_TRUE(start());
    newBoxes();
    command(MI_CLOSE);
    EXPECT_TRUE(newBoxes().empty()) << "the untouched start-up control goes without a word";

    // The window is deleted and started again, so the second part begins with a fresh, untouched
    // start-up control.
    delete frame;
    frame = nullptr;
    ASSERT_TRUE(start());
    // Editing the start-up control makes it the user's work, so its drop is reported.
    editControl(*driver, frame->pageControls().front(), knob("Set Up"));
    newBoxes();
    command(MI_CLOSE);
    EXPECT_EQ(newBoxes(),
        std::vector<std::string> {
            "This control belonged to no page and was dropped: only the controls of a page "
            "are saved.\nControl 001 \"Set Up\"" });
}

TEST_F(PageTest, ExitSavesThePageBeforeTheWindowCloses)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("Cutoff"));
    frame->setAutoDeleteObject();
    command(MI_EXIT);
    ITestDriver::processEvents(50);
    frame = nullptr; // it deleted itself
    // The record read back shows the page was saved before the window went away.
    IControlFile controls(inData("Synth A.BYT").c_str(), inData("Synth A.BYI").c_str(), 1);
    ASSERT_EQ(controls.perform(IKeyedFile::opFirst, 0, 1), 0);
    EXPECT_STREQ(controls.controlTitle, "Cutoff");
}

TEST_F(PageTest, DeletingControlsRemovesExactlyThoseFromThePageAndTheFile)
{
    storePage(inData("Synth A"), "A");
    storeControls(inData("Synth A"), { { "001", "One" }, { "002", "Two" }, { "005", "Five" } });
    ASSERT_TRUE(start());
    openPage(inData("Synth A.PGE"));
    // The delete confirmation is answered OK before it comes up. The context menu opens at (2, 2)
    // inside the control. The count is taken before the item is chosen, so the loop waits up to
    // 100 turns of 20 ms for it to change.
    const auto remove = [&](std::size_t index) {
        driver->answerMessageBox(IMessageBox::ok);
        driver->contextMenu(frame->pageControls()[index], IPoint(2, 2));
        const std::size_t before = frame->pageControls().size();
        ASSERT_TRUE(driver->choosePopUpItem(CMD_DELETE_CONTROL));
        // The removal is posted: it comes once the event loop has run.
        for (int turn = 0; turn < 100 && frame->pageControls().size() == before; ++turn)
            ITestDriver::processEvents(20);
    };
    // Index 2 is control 005. After it goes, index 1 is control 002.
    remove(2);
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002" }));
    remove(1);
    EXPECT_EQ(numbers(), std::vector<std::string> { "001" });
    command(MI_CLOSE);
    openPage(inData("Synth A.PGE"));
    // The numbers after reopening show the records were removed from the file as well as from the
    // window.
    EXPECT_EQ(numbers(), std::vector<std::string> { "001" });
}

TEST_F(PageTest, ControlsThatCannotBeStoredAreNamedByNumberAndTitle)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("Cutoff"));
    // Both controls take the title "Cutoff". 001 is stored, and 002 is refused for the title it
    // shares.
    addControl(knob("Cutoff"));
    newBoxes();

    // Saved from the tool bar, the page stays open and keeps the control
    // that was not stored, for the user to mend.
    toolButton(kClosePageButton);
    std::vector<std::string> boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(
        boxes[0].find("Control 002 \"Cutoff\" was not stored: another control of the page has its title"),
        std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("and save again."), std::string::npos) << boxes[0];
    // 001 was stored, so the message names only 002.
    EXPECT_EQ(boxes[0].find("Control 001"), std::string::npos) << boxes[0];
    // Only 002 remains on the page, because stored controls leave it on the tool bar close.
    EXPECT_EQ(numbers(), std::vector<std::string> { "002" });

    // Closed, the page stays open with it, and says so.
    command(MI_CLOSE);
    boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Control 002 \"Cutoff\" was not stored"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("They stay on the page: give each control a title of its own and close the page "
                            "again."),
        std::string::npos)
        << boxes[0];
    // A refused control keeps MI_CLOSE from closing the page.
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora - A");
    ASSERT_EQ(numbers(), std::vector<std::string> { "002" });

    // Mended, it is stored and the page closes.
    editControl(*driver, frame->pageControls()[0], knob("Resonance"));
    command(MI_CLOSE);
    EXPECT_TRUE(newBoxes().empty());
    EXPECT_FALSE(frame->isPageOpen());
    openPage(inData("Synth A.PGE"));
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002" }));
    EXPECT_EQ(titles(), (std::vector<std::string> { "Cutoff", "Resonance" }));
}

TEST_F(PageTest, TitlesPassedOnAlongTheListAreAllStored)
{
    ASSERT_TRUE(start());
    newPage("Synth A", "A");
    addControl(knob("B"));
    addControl(knob("C"));
    toolButton(kClosePageButton);
    openPage(inData("Synth A.PGE"));
    // 001 takes the title 002 gives up: refused on the first pass, stored on the next.
    editControl(*driver, frame->pageControls()[0], knob("C"));
    editControl(*driver, frame->pageControls()[1], knob("D"));
    newBoxes();
    command(MI_CLOSE);
    // No box comes up: the second pass stored 001 once 002 had moved on to "D".
    EXPECT_TRUE(newBoxes().empty());
    openPage(inData("Synth A.PGE"));
    EXPECT_EQ(titles(), (std::vector<std::string> { "C", "D" }));
}

} // namespace
