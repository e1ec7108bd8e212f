// Two copies of the program on one data directory: a page is open in one copy
// at a time. The other copy is a process of its own (pagecopy.cpp) on this
// test's profile and data directory, driven as a user does.
#include "othercopy.hpp"
#include "pagefixture.hpp"

#include <functional>
#include <map>
#include <ostream>

using namespace mainwindow;

namespace {

const char* const kOpenElsewhere = "is open in another copy of MIDI Velkora, so ";

class TwoCopiesTest : public PageTest {
protected:
    // Page TWO with three controls, closed.
    void makePageTwo()
    {
        newPage("TWO", "Page two");
        for (const char* title : { "One", "Two", "Three" })
            addControl(knob(title));
        command(MI_CLOSE);
        newBoxes();
    }
    std::map<std::string, std::string> pageTwoFiles() const
    {
        std::map<std::string, std::string> files;
        for (const char* extension : { ".PGE", ".PGI", ".BYT", ".BYI" })
            files[extension] = bytesOf(inData(std::string("TWO") + extension));
        return files;
    }
    std::string openElsewhere(const std::string& outcome) const
    {
        return "The page \"TWO\" (" + inData("TWO.PGE") + ") " + kOpenElsewhere + outcome;
    }
};

TEST_F(TwoCopiesTest, APageOpenInOneCopyIsRefusedByTheOtherAndNoControlIsLost)
{
    ASSERT_TRUE(start());
    makePageTwo();
    OtherCopy other;
    EXPECT_EQ(other.ask("open " + inData("TWO.PGE")), (Answer { true, {}, {} }));
    other.ask("add From A1");
    other.ask("add From A2");
    EXPECT_EQ(other.ask("save"), (Answer { true, {}, {} })) << "the page stays open";
    const std::map<std::string, std::string> before = pageTwoFiles();

    // Neither opening the page nor making a new page of its name gets past
    // the other copy's hold, and neither touches its files.
    struct Try {
        const char* name;
        std::function<void()> act;
        const char* outcome;
    };
    const Try tries[] = {
        { "open", [&] { openPage(inData("TWO.PGE")); }, "it was not opened here." },
        { "new page",
            [&] {
                driver->answerMessageBox(IMessageBox::yes);
                newPage("TWO", "Overwritten");
            },
            "no new page of that name was made: its files are as they were." },
    };
    for (const Try& attempt : tries) {
        SCOPED_TRACE(attempt.name);
        attempt.act();
        const std::vector<std::string> boxes = newBoxes();
        EXPECT_EQ(boxes.size(), 1u);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].rfind(openElsewhere(attempt.outcome), 0), 0u) << boxes[0];
        }
        EXPECT_FALSE(frame->isPageOpen());
        EXPECT_EQ(frame->title(), "MIDI Velkora");
        EXPECT_TRUE(pageTwoFiles() == before) << "the files of the page changed";
    }
    EXPECT_TRUE(ITestDriver::beeps().empty()) << "asked whether to overwrite a page open elsewhere";

    // Another page of the same directory is free.
    newPage("ONE", "Page one");
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_TRUE(newBoxes().empty());
    command(MI_CLOSE);

    // Once the other copy has closed the page, this one opens it with what
    // the other made, adds to it, and now holds it in its turn.
    EXPECT_EQ(other.ask("close"), (Answer { false, {}, {} }));
    openPage(inData("TWO.PGE"));
    EXPECT_EQ(titles(), (std::vector<std::string> { "One", "Two", "Three", "From A1", "From A2" }));
    addControl(knob("From B1"));
    addControl(knob("From B2"));
    toolButton(kClosePageButton);
    EXPECT_TRUE(newBoxes().empty());
    const Answer refused = other.ask("open " + inData("TWO.PGE"));
    EXPECT_FALSE(refused.pageOpen);
    ASSERT_EQ(refused.boxes.size(), 1u);
    EXPECT_EQ(refused.boxes[0].rfind(openElsewhere("it was not opened here."), 0), 0u) << refused.boxes[0];
    command(MI_CLOSE);

    openPage(inData("TWO.PGE"));
    EXPECT_EQ(numbers(), (std::vector<std::string> { "001", "002", "003", "004", "005", "006", "007" }));
    EXPECT_EQ(titles(),
        (std::vector<std::string> { "One", "Two", "Three", "From A1", "From A2", "From B1", "From B2" }));
}

// However the copy that holds a page ends, the page is free afterwards.
struct Ending {
    const char* name;
    std::function<void(OtherCopy&)> end;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class HoldEndsTest : public TwoCopiesTest, public testing::WithParamInterface<Ending> { };

TEST_P(HoldEndsTest, ThePageOpensOnceTheCopyHoldingItHasEnded)
{
    ASSERT_TRUE(start());
    makePageTwo();
    OtherCopy other;
    ASSERT_EQ(other.ask("open " + inData("TWO.PGE")), (Answer { true, {}, {} }));
    GetParam().end(other);

    openPage(inData("TWO.PGE"));
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_TRUE(newBoxes().empty());
    EXPECT_EQ(titles(), (std::vector<std::string> { "One", "Two", "Three" }));
}

INSTANTIATE_TEST_SUITE_P(Copy, HoldEndsTest,
    testing::Values(Ending { "EndsWithThePageOpen", [](OtherCopy& copy) { copy.end(); } },
        Ending { "IsKilled", [](OtherCopy& copy) { copy.kill(); } }),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

} // namespace
