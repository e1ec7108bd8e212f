// The new-page dialog on its own: what Ok and Cancel leave in the caller's
// buffers, the fields' limits and focus, its parts, fonts, frame and help.
#include "inewpage.hpp"
#include "resourcelibrary.hpp"

#include "icanvas.hpp"
#include "icontrols.hpp"
#include "itestdriver.hpp"
#include "winsys.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace newpage;

// Each test gets a fresh driver, so modal hooks, answers and recorded boxes from one test never
// reach the next, and the two caller buffers the dialog writes into on Ok.
class NewPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The desktop size is cleared on both sides of each test, so a size set for the framing
        // spec in one test never changes another's dialog.
        clearDesktopSizeOverride();
        driver = std::make_unique<ITestDriver>();
    }
    void TearDown() override
    {
        driver.reset();
        clearDesktopSizeOverride();
    }

    // Builds the dialog on the two buffers as the main window does, runs it
    // with act acting inside the run (a run act leaves open is cancelled),
    // deletes it; the run's result.
    unsigned long run(std::function<void(IFrameWindow&)> act)
    {
        // The dialog is made on the heap with the fixture's two buffers, which it writes on Ok,
        // and is deleted after the run, so every run starts from a new dialog.
        auto* dialog = new INewPage(ID_NEW_PAGE, IWindow::desktopWindow(), nullptr, fileName, pageTitle,
            INewPage::defaultFramingSpec(), INewPage::defaultStyle(), INewPage::defaultTitle().c_str());
        dialog->initializePart();
        // The hook runs act while the dialog is modal; if act left it open with no result, it is
        // dismissed with 0, so a test that clicks nothing still ends as a Cancel instead of
        // waiting.
        driver->onModal([act = std::move(act)](IFrameWindow& frame) {
            act(frame);
            if (frame.isModal() && frame.result() == 0)
                frame.dismiss(0);
        });
        // showModally returns when the hook's click or its fallback ends the run; the tests read 1
        // as Ok and 0 as Cancel.
        const unsigned long result = dialog->showModally();
        delete dialog;
        return result;
    }

    // A missing part is reported as a non-fatal failure with its offset, so one lookup that fails
    // still lets the other checks of the test run.
    static IWindow* part(IFrameWindow& dialog, unsigned long offset)
    {
        IWindow* window = ITestDriver::find(&dialog, ID_NEW_PAGE + offset);
        EXPECT_NE(window, nullptr) << offset;
        return window;
    }

    void type(IFrameWindow& dialog, unsigned long offset, const std::string& text)
    {
        driver->typeText(part(dialog, offset), text);
    }

    std::unique_ptr<ITestDriver> driver;
    // Both buffers are left as they are at the start of a test; each test fills them first, with
    // 'x' bytes or an old text, so what Ok writes can be told apart.
    char fileName[INewPage::bufferSize];
    char pageTitle[INewPage::bufferSize];
};

// Pairs what is typed into each field with what the buffer must hold after Ok.
struct Typed {
    const char* name;
    std::string fileName, pageTitle;
    // What the buffers hold after Ok: the fields keep at most 30 characters.
    std::string storedName, storedTitle;
};

class NewPageOkTest : public NewPageTest, public testing::WithParamInterface<Typed> { };

TEST_P(NewPageOkTest, OkCopiesBothFieldsWithTheirNul)
{
    const Typed& t = GetParam();
    // Filling with 'x' shows where Ok's writing stops: any byte Ok does not write stays 'x'.
    std::memset(fileName, 'x', sizeof fileName);
    std::memset(pageTitle, 'x', sizeof pageTitle);
    const unsigned long result = run([&](IFrameWindow& dialog) {
        type(dialog, kFileNameField, t.fileName);
        type(dialog, kPageTitleField, t.pageTitle);
        driver->click(part(dialog, kOkButton));
    });
    EXPECT_EQ(result, 1u);
    // Building a string from the buffer reads up to the first NUL, so this checks both the text
    // and that a NUL ends it.
    EXPECT_EQ(std::string(fileName), t.storedName);
    EXPECT_EQ(std::string(pageTitle), t.storedTitle);
    // The byte after the NUL is the caller's: Ok writes text and NUL only.
    EXPECT_EQ(fileName[t.storedName.size() + 1], 'x');
}

// The last case types 35 and 31 characters and expects 30 of each, so the field's limit cuts the
// text before it reaches the buffer.
INSTANTIATE_TEST_SUITE_P(Texts, NewPageOkTest,
    testing::Values(Typed { "BothEmpty", "", "", "", "" },
        Typed { "NameAndTitle", "Synth A", "My Synth", "Synth A", "My Synth" },
        Typed { "BlanksAndAnyCharacters", "  a/b..\\", " *?: ", "  a/b..\\", " *?: " },
        Typed { "ThirtyCharactersFillThirtyBytes", std::string(30, 'n'), std::string(30, 't'),
            std::string(30, 'n'), std::string(30, 't') },
        Typed { "TheFieldsTakeNoMoreThanThirty", std::string(35, 'n'), std::string(31, 't'),
            std::string(30, 'n'), std::string(30, 't') }),
    [](const testing::TestParamInfo<Typed>& info) { return info.param.name; });

// Each é is two UTF-8 bytes: 35 are typed, the field keeps 30 characters, and those arrive as the
// first 60 bytes, with no character split.
TEST_F(NewPageTest, ThirtyAccentedCharactersArriveWhole)
{
    std::string accented;
    for (int i = 0; i < 35; ++i)
        accented += "\xC3\xA9"; // é
    const unsigned long result = run([&](IFrameWindow& dialog) {
        type(dialog, kFileNameField, accented);
        driver->click(part(dialog, kOkButton));
    });
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(std::string(fileName), accented.substr(0, 60));
}

TEST_F(NewPageTest, CancelLeavesBothBuffersAsTheyWere)
{
    std::strcpy(fileName, "old name");
    std::strcpy(pageTitle, "old title");
    // The old buffer texts are not shown in the fields, and the texts typed before Cancel never
    // reach the buffers.
    const unsigned long result = run([&](IFrameWindow& dialog) {
        // Both fields start empty, whatever the buffers hold.
        EXPECT_EQ(ITestDriver::textOf(part(dialog, kFileNameField)), "");
        EXPECT_EQ(ITestDriver::textOf(part(dialog, kPageTitleField)), "");
        type(dialog, kFileNameField, "Synth B");
        type(dialog, kPageTitleField, "Other");
        driver->click(part(dialog, kCancelButton));
    });
    // Cancel's result is 0, the same value the hook's fallback dismiss gives.
    EXPECT_EQ(result, 0u);
    EXPECT_STREQ(fileName, "old name");
    EXPECT_STREQ(pageTitle, "old title");
}

TEST_F(NewPageTest, FileNameFieldHasTheFocusWhenTheDialogOpens)
{
    run([&](IFrameWindow& dialog) {
        // The loop runs before the check so the focus set on opening has been applied.
        ITestDriver::processEvents(20);
        EXPECT_TRUE(part(dialog, kFileNameField)->hasFocus());
        // Tab leads on to the title.
        driver->typeKey(part(dialog, kFileNameField), Qt::Key_Tab);
        EXPECT_TRUE(part(dialog, kPageTitleField)->hasFocus());
    });
}

TEST_F(NewPageTest, PartsSitInTheirCells)
{
    run([&](IFrameWindow& dialog) {
        struct Placed {
            unsigned long offset;
            ITestDriver::Place place;
            ISize minimum;
        };
        for (const Placed& p : { Placed { kPromptText, { 2, 2, 22, 1 }, ISize(264, 59) },
                 Placed { kButtonCanvas, { 24, 2, 5, 2 }, ISize(75, 67) },
                 Placed { kFileNameLabel, { 2, 4, 1, 2 }, ISize(68, 21) },
                 Placed { kFileNameField, { 4, 4, 19, 1 }, ISize(213, 21) },
                 Placed { kPageTitleLabel, { 2, 7, 1, 2 }, ISize(71, 21) },
                 Placed { kPageTitleField, { 4, 7, 21, 1 }, ISize(261, 21) } }) {
            IWindow* window = part(dialog, p.offset);
            EXPECT_EQ(ITestDriver::placeOf(window), p.place) << p.offset;
            EXPECT_EQ(window->minimumSize(), p.minimum) << p.offset;
        }
        // The client is cast to the multi-cell canvas to read its grid; column 29 and row 8 are
        // checked for a width and height of 10.
        auto* client = static_cast<IMultiCellCanvas*>(dialog.client());
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->columnWidth(29), 10);
        EXPECT_EQ(client->rowHeight(8), 10);

        // The Ok and Cancel buttons sit on a set canvas of their own, with vertical decks, inside
        // the dialog's grid cell.
        auto* buttons = static_cast<ISetCanvas*>(part(dialog, kButtonCanvas));
        EXPECT_EQ(buttons->deckOrientation(), ISetCanvas::verticalDecks);
        EXPECT_EQ(buttons->margin(), ISize(6, 2));
        EXPECT_EQ(buttons->pad(), ISize(6, 2));
        for (unsigned long offset : { kOkButton, kCancelButton }) {
            EXPECT_EQ(part(dialog, offset)->parent(), buttons) << offset;
            EXPECT_EQ(part(dialog, offset)->minimumSize(), ISize(63, 30)) << offset;
        }
        // Both buttons share one minimum size, so only their boxes' y values show which one stands
        // first.
        EXPECT_LT(
            ITestDriver::boxOf(part(dialog, kOkButton)).y, ITestDriver::boxOf(part(dialog, kCancelButton)).y)
            << "Ok stands above Cancel";

        // The limit of 30 is the one that cuts the typed texts in the Ok cases; both fields and
        // both buttons take tab focus.
        for (unsigned long offset : { kFileNameField, kPageTitleField }) {
            EXPECT_EQ(static_cast<IEntryField*>(part(dialog, offset))->limit(), 30u) << offset;
            EXPECT_TRUE(part(dialog, offset)->handle()->focusPolicy() & Qt::TabFocus) << offset;
        }
        for (unsigned long offset : { kOkButton, kCancelButton })
            EXPECT_TRUE(part(dialog, offset)->handle()->focusPolicy() & Qt::TabFocus) << offset;
        // The prompt takes no tab focus, which matches its style lacking tabStop below.
        EXPECT_FALSE(part(dialog, kPromptText)->handle()->focusPolicy() & Qt::TabFocus);
    });
}

TEST_F(NewPageTest, TextsColoursAndFrame)
{
    // The framing spec depends on the desktop size, so the size is set before the spec is read.
    overrideDesktopSize(1024, 768);
    EXPECT_EQ(INewPage::defaultTitle(), "New MIDIVelkora Page");
    EXPECT_EQ(INewPage::defaultFramingSpec(), IRectangle(IPoint(139, 491), ISize(407, 177)));
    const IFrameWindow::Style style = INewPage::defaultStyle();
    // The style is checked bit by bit: each listed bit must be on or off, and bits that are not
    // listed are not checked.
    for (IStyle kept : { IFrameWindow::titleBar, IFrameWindow::sizingBorder, IFrameWindow::windowList,
             IFrameWindow::appDBCSStatus, IFrameWindow::autoIcon, IFrameWindow::dialogBorder,
             IWindow::visible })
        EXPECT_TRUE(style.has(kept));
    for (IStyle removed : { IFrameWindow::systemMenu, IFrameWindow::menuBar, IFrameWindow::minimizeButton,
             IFrameWindow::maximizeButton, IFrameWindow::hideButton, IFrameWindow::horizontalScroll,
             IFrameWindow::shellPosition })
        EXPECT_FALSE(style.has(removed));

    run([&](IFrameWindow& dialog) {
        EXPECT_EQ(dialog.title(), "New MIDIVelkora Page");
        EXPECT_EQ(ITestDriver::textOf(part(dialog, kPromptText)),
            "Enter the name of the new MIDI SysEx page to be created.  The file name will be appended with "
            "the extension .PGE");
        auto* prompt = static_cast<IMultiLineEdit*>(part(dialog, kPromptText));
        EXPECT_TRUE(prompt->isReadOnly());
        EXPECT_TRUE(prompt->isWordWrap());
        for (IStyle off : { IMultiLineEdit::border, IMultiLineEdit::verticalScroll,
                 IMultiLineEdit::horizontalScroll, IControl::tabStop })
            EXPECT_FALSE(prompt->style().has(off));
        // The read-only prompt has no border or scroll bars and a cyan background, given as red 0,
        // green 255, blue 255.
        EXPECT_EQ(prompt->backgroundColor(), IColor(0, 255, 255));
        EXPECT_EQ(ITestDriver::textOf(part(dialog, kOkButton)), "Ok");
        EXPECT_EQ(ITestDriver::textOf(part(dialog, kCancelButton)), "Cancel");
        EXPECT_EQ(ITestDriver::textOf(part(dialog, kFileNameLabel)), "File Name");
        EXPECT_EQ(ITestDriver::textOf(part(dialog, kPageTitleLabel)), "Page Title");
    });
}

TEST(NewPageResourcesTest, HelpTableLeadsBothFieldsToPanel124)
{
    const ResourceLibrary& library = ResourceLibrary::program();
    // The program's help table must have exactly one row for the dialog's window id, and it leads
    // to the dialog's subtable and panel 124.
    const auto* table = library.helpTable(15068);
    ASSERT_NE(table, nullptr);
    int rows = 0;
    for (const ResourceHelpTableEntry& row : *table)
        if (row.windowId == ID_NEW_PAGE) {
            ++rows;
            EXPECT_EQ(row.subTableId, HELPSUBTABLE_NEW_PAGE);
            EXPECT_EQ(row.extendedHelpPanel, 124u);
        }
    EXPECT_EQ(rows, 1);
    const auto* sub = library.helpSubTable(HELPSUBTABLE_NEW_PAGE);
    ASSERT_NE(sub, nullptr);
    std::vector<std::pair<unsigned long, unsigned long>> rowsOfSub;
    // The subtable's rows are collected in order as child id and panel pairs, so the comparison
    // checks their order and their count as well as their values.
    for (const ResourceHelpSubTableEntry& row : *sub)
        rowsOfSub.emplace_back(row.childId, row.panel);
    EXPECT_EQ(
        rowsOfSub, (std::vector<std::pair<unsigned long, unsigned long>> { { 15217, 124 }, { 15218, 124 } }));
    // The dialog has no fly-over texts.
    for (unsigned long id = 15211; id <= 15218; ++id)
        EXPECT_EQ(library.string(id + 5000), nullptr) << id;
}

} // namespace
