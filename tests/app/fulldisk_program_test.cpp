// A full disk through the program: a page of 27 controls on a 200 KiB file
// system of its own, filled up to nothing or one free block before a control
// is added. The save cannot store the new control; the page stays open with
// it instead of closing over it, Exit asks before it quits, and once space is
// free the close stores every control. The copy of the program runs in a
// mount namespace of its own (pagecopy.cpp); the files are read back by the
// storage engine there.
#include "othercopy.hpp"

#include "knobpage.hpp"
#include "loopbackprobe.hpp"
#include "testprofile.hpp"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kStored = 27;

std::string knob(int n)
{
    return "Knob " + std::to_string(n);
}

std::vector<std::string> knobs(int from, int to)
{
    std::vector<std::string> titles;
    for (int n = from; n <= to; ++n)
        titles.push_back(knob(n));
    return titles;
}

class FullDiskProgramTest : public testing::TestWithParam<int> { };

TEST_P(FullDiskProgramTest, TheCloseKeepsThePageOpenUntilEveryControlIsStored)
{
    const std::string here = fs::current_path().string();
    writeTestProfile({ .dataPath = here + "/", .hardware = LoopbackProbe::loopbackName() });
    writeKnobPage(here + "/Big", "Big", knobs(1, kStored));
    fs::create_directory("small");
    const std::string small = here + "/small";

    OtherCopy copy(small);
    for (const char* extension : { ".PGE", ".PGI", ".BYT", ".BYI" })
        ASSERT_EQ(copy.ask("copy " + here + "/Big" + extension + " " + small + "/Big" + extension),
            (Answer { false, {}, {} }));
    const Answer opened = copy.ask("open " + small + "/Big.PGE");
    ASSERT_TRUE(opened.pageOpen) << testing::PrintToString(opened);
    ASSERT_EQ(opened.controls, knobs(1, kStored));
    ASSERT_EQ(copy.ask("fill " + small + " " + std::to_string(GetParam())), (Answer { true, {}, {} }));
    const Answer added = copy.ask("add " + knob(28));
    ASSERT_EQ(added.controls.size(), 28u) << testing::PrintToString(added);

    // The close cannot store the new control: the page stays open with it
    // (and with the stored controls whose update the full disk refused too;
    // their records are as they were).
    const Answer closed = copy.ask("close");
    EXPECT_TRUE(closed.pageOpen);
    ASSERT_EQ(closed.boxes.size(), 1u) << testing::PrintToString(closed);
    EXPECT_NE(closed.boxes[0].find("was not stored: the disk is full."), std::string::npos)
        << closed.boxes[0];
    EXPECT_NE(closed.boxes[0].find("free space on the disk and close the page again."), std::string::npos)
        << closed.boxes[0];
    ASSERT_FALSE(closed.controls.empty());
    EXPECT_EQ(closed.controls.back(), knob(28));

    // Exit asks; No keeps the page.
    copy.ask("answer no");
    const Answer stayed = copy.ask("exit");
    EXPECT_TRUE(stayed.pageOpen);
    ASSERT_EQ(stayed.boxes.size(), 1u) << testing::PrintToString(stayed);
    EXPECT_NE(stayed.boxes[0].find("Quit MIDI Velkora anyway?"), std::string::npos) << stayed.boxes[0];
    EXPECT_EQ(stayed.controls, closed.controls);

    // Space freed, the close stores it with the others.
    copy.ask("free " + small);
    EXPECT_EQ(copy.ask("close"), (Answer { false, {}, {} }));
    EXPECT_EQ(copy.ask("stored " + small + "/Big").boxes.size(), 28u);
    const Answer reopened = copy.ask("open " + small + "/Big.PGE");
    EXPECT_TRUE(reopened.pageOpen);
    EXPECT_TRUE(reopened.boxes.empty()) << testing::PrintToString(reopened);
    EXPECT_EQ(reopened.controls, knobs(1, 28));
}

INSTANTIATE_TEST_SUITE_P(FreeBlocks, FullDiskProgramTest, testing::Values(0, 1));

} // namespace
