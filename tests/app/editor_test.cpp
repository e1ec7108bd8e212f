// The control editor on its own: its preset from the caller's six values,
// the type buttons' connections, the Save checks with their messages and
// focus, the write-back, Cancel, the key filters of its fields, its fonts,
// layout and frame.
#include "controlfixture.hpp"

#include "ikeyfilterfield.hpp"

#include "icontrols.hpp"
#include "ihelp.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace {

using namespace controleditor;

// The six values of a control as the editor sees them.
struct Values {
    // The array is 31 bytes: at most 30 title characters plus the terminator, which
    // SaveWritesTheValuesBackInTheirForm checks at title[30].
    char title[31] = {};
    // One string for each of the ten byte fields, in field order.
    IString strings[10];
    std::int32_t isButton = 0;
    std::int32_t is14Bit = 0;
    std::int32_t range1 = 0;
    // range2 starts at 127, so a default Values opens with "0" and "127" in the range fields, as
    // the first test expects.
    std::int32_t range2 = 127;

    bool operator==(const Values& other) const
    {
        // The title is compared with memcmp over all 31 bytes, so bytes after the terminator count
        // too. SaveCheckTest relies on this to prove that a refused Save wrote nothing back.
        return std::memcmp(title, other.title, sizeof title) == 0
            && std::equal(std::begin(strings), std::end(strings), std::begin(other.strings))
            && isButton == other.isButton && is14Bit == other.is14Bit && range1 == other.range1
            && range2 == other.range2;
    }
};

class EditorTest : public ControlTest {
protected:
    // Builds the editor on the values as a control does, runs it with act
    // acting inside the run, deletes it; the run's result.
    Values fresh;

    // The editor is given pointers into v and writes through them. After a run that returns 1, v
    // therefore holds the saved values.
    unsigned long run(Values& v, std::function<void(IFrameWindow&)> act)
    {
        // The editor is created on the heap and deleted before run returns. The pointers into v
        // stay valid for the editor's whole life.
        auto* editor = new IMidiObjectSettings(v.title, v.strings, &v.isButton, &v.is14Bit, &v.range1,
            &v.range2, ID_CONTROL_EDITOR, IWindow::desktopWindow(), viewPort,
            IMidiObjectSettings::defaultFramingSpec(), IMidiObjectSettings::defaultStyle(),
            IMidiObjectSettings::defaultTitle().c_str());
        // Initialised before showModally, so the parts that act looks up by id exist when the
        // modal run starts.
        editor->initializePart();
        driver->onModal([act = std::move(act)](IFrameWindow& frame) {
            act(frame);
            // If act leaves the editor open, for example after a refused Save that nothing
            // cancelled, the run is ended with result 0 so showModally returns. A window that is
            // already dismissed is left alone.
            if (frame.isModal() && frame.result() == 0)
                frame.dismiss(0);
        });
        // Blocks until the editor is dismissed. The tests expect 1 after a Save that passes and 0
        // after Cancel or after the cleanup above.
        const unsigned long result = editor->showModally();
        delete editor;
        return result;
    }

    // Finds the part by the editor's base id plus offset and casts it to an entry field, which
    // gives access to text() and limit().
    static IEntryField* field(IFrameWindow& editor, unsigned long offset)
    {
        return ITestDriver::findAs<IEntryField>(&editor, ID_CONTROL_EDITOR + offset);
    }
    // For the radio buttons and the check box, valueOf gives 1 when selected and 0 when not.
    static long selected(IFrameWindow& editor, unsigned long offset)
    {
        return ITestDriver::valueOf(editorPart(editor, offset));
    }
    static IString text(IFrameWindow& editor, unsigned long offset)
    {
        return ITestDriver::textOf(editorPart(editor, offset));
    }
    // Puts text into a field as a paste does: no key filter sees it.
    void paste(IWindow* window, const char* text)
    {
        // The text goes in through the clipboard and Ctrl+V instead of key presses. This lets
        // cases feed "-", blanks or lower-case bytes that the key filters would drop.
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        // The field is cleared first, so the pasted text replaces the old contents instead of
        // being added to them.
        static_cast<IEntryField*>(window)->setText("");
        driver->typeKey(window, Qt::Key_V, Qt::ControlModifier);
    }
};

TEST_F(EditorTest, NewControlOpensEmptyWithSliderSelectedAndAsksForSysExBytes)
{
    Values v;
    unsigned long focus = 0;
    const unsigned long result = run(v, [&](IFrameWindow& editor) {
        // Every byte field opens empty because a default Values leaves all ten strings empty.
        for (int n = 1; n <= kByteFields; ++n)
            EXPECT_EQ(ITestDriver::textOf(byteField(editor, n)), "") << n;
        EXPECT_EQ(text(editor, kTitleField), "");
        EXPECT_EQ(text(editor, kRange1Field), "0");
        EXPECT_EQ(text(editor, kRange2Field), "127");
        EXPECT_EQ(selected(editor, kSliderRadio), 1);
        EXPECT_EQ(selected(editor, kButtonRadio), 0);
        EXPECT_EQ(text(editor, kRangeText), "Range");
        EXPECT_TRUE(editorPart(editor, kBit14Box)->isEnabled());
        EXPECT_EQ(selected(editor, kBit14Box), 0);

        // Saving with no bytes fails the SysEx check. It shows one message box, puts the focus on
        // byte field 1 and leaves the window open, so the cleanup in run dismisses it with 0.
        driver->click(editorPart(editor, kSaveButton));
        // The focus is read inside the callback, while the editor is still open.
        if (byteField(editor, 1)->hasFocus())
            focus = kFirstByteField;
    });
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    EXPECT_EQ(driver->messageBoxes()[0].text, "You must enter SysEx Values");
    EXPECT_EQ(focus, kFirstByteField);
}

TEST_F(EditorTest, ButtonControlOpensWithButtonSelectedYetCaptionRangeAndBoxEnabled)
{
    Values v;
    std::strcpy(v.title, "Chorus");
    v.isButton = 1;
    v.is14Bit = 1;
    // The out-of-range values -5 and 300 are shown exactly as given; opening the editor does not
    // clamp them.
    v.range1 = -5;
    v.range2 = 300;
    v.strings[0] = "F0";
    v.strings[9] = "F7";
    run(v, [&](IFrameWindow& editor) {
        EXPECT_EQ(text(editor, kTitleField), "Chorus");
        EXPECT_EQ(ITestDriver::textOf(byteField(editor, 1)), "F0");
        EXPECT_EQ(ITestDriver::textOf(byteField(editor, 10)), "F7");
        EXPECT_EQ(text(editor, kRange1Field), "-5");
        EXPECT_EQ(text(editor, kRange2Field), "300");
        EXPECT_EQ(selected(editor, kButtonRadio), 1);
        EXPECT_EQ(selected(editor, kSliderRadio), 0);
        EXPECT_EQ(selected(editor, kBit14Box), 1);
        // On opening, the caption stays "Range" and the box stays enabled even though isButton is
        // set. Only a click on a type button changes them.
        EXPECT_EQ(text(editor, kRangeText), "Range");
        EXPECT_TRUE(editorPart(editor, kBit14Box)->isEnabled());

        // Clicking the type button that is already selected still runs its connections: the
        // caption changes and the box is disabled.
        driver->click(editorPart(editor, kButtonRadio));
        EXPECT_EQ(text(editor, kRangeText), "On/Off Values");
        EXPECT_FALSE(editorPart(editor, kBit14Box)->isEnabled());
        EXPECT_EQ(selected(editor, kBit14Box), 1) << "disabling keeps the selection";
        driver->click(editorPart(editor, kSliderRadio));
        EXPECT_EQ(text(editor, kRangeText), "Slider Range");
        EXPECT_TRUE(editorPart(editor, kBit14Box)->isEnabled());
        // Two clicks in a row on Button must leave the same state as one click.
        driver->click(editorPart(editor, kButtonRadio));
        driver->click(editorPart(editor, kButtonRadio));
        EXPECT_EQ(text(editor, kRangeText), "On/Off Values") << "each click runs both connections again";
        EXPECT_FALSE(editorPart(editor, kBit14Box)->isEnabled());
    });
}

struct CheckCase {
    const char* name;
    bool button;
    bool fourteenBit;
    const char* range1;
    const char* range2;
    std::vector<const char*> bytes; // pasted into byte fields 1, 2, ...
    const char* message; // none: every check passes
    // Ignored when message is null.
    unsigned long focus; // the field the focus goes to
};

class SaveCheckTest : public EditorTest, public testing::WithParamInterface<CheckCase> { };

TEST_P(SaveCheckTest, FirstFailingCheckShowsItsMessageAndMovesTheFocus)
{
    const CheckCase& c = GetParam();
    Values v;
    // A copy of the untouched values. After the Cancel it proves that a refused Save wrote nothing
    // into v.
    const Values before = v;
    bool focused = false;
    unsigned long firstResult = 0;
    const unsigned long result = run(v, [&](IFrameWindow& editor) {
        // The box starts cleared in a default Values, so a single click selects it.
        if (c.fourteenBit)
            driver->click(editorPart(editor, kBit14Box));
        driver->click(editorPart(editor, c.button ? kButtonRadio : kSliderRadio));
        // Pasting skips the key filters. This is how cases can give ranges like "   " or "00" and
        // lower-case bytes.
        paste(editorPart(editor, kRange1Field), c.range1);
        paste(editorPart(editor, kRange2Field), c.range2);
        for (std::size_t n = 0; n < c.bytes.size(); ++n)
            paste(byteField(editor, static_cast<int>(n) + 1), c.bytes[n]);
        driver->click(editorPart(editor, kSaveButton));
        // Read right after Save: 0 means a check failed and the window is still open.
        firstResult = editor.result();
        // Every message box must be owned by the editor, not by the desktop.
        for (const IMessageBox::Record& box : driver->messageBoxes())
            EXPECT_EQ(box.owner, &editor);
        if (c.message) {
            focused = editorPart(editor, c.focus)->hasFocus();
            // The test presses Cancel itself after a failed check, so the result of 0 comes from
            // Cancel and not from the cleanup in run.
            driver->click(editorPart(editor, kCancelButton)); // Cancel after a failed check
        }
    });

    if (!c.message) {
        EXPECT_EQ(result, 1u);
        // The streamed text is only evaluated when the check fails, and the check only fails when
        // there is at least one box, so [0] exists.
        EXPECT_TRUE(driver->messageBoxes().empty()) << driver->messageBoxes()[0].text;
        return;
    }
    EXPECT_EQ(firstResult, 0u) << "the window stays open";
    EXPECT_EQ(result, 0u) << "Cancel";
    EXPECT_TRUE(v == before) << "nothing is written back";
    // Exactly one box is expected, because Save stops at the first check that fails.
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const IMessageBox::Record& box = driver->messageBoxes()[0];
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.title, "Settings");
    EXPECT_EQ(box.buttons, std::vector<IMessageBox::Response> { IMessageBox::ok });
    EXPECT_TRUE(box.style.has(IMessageBox::noIcon));
    EXPECT_TRUE(focused) << "focus on " << c.focus;
}

// The messages the Save checks show. Each failing case expects exactly one of them.
const char* const kNoSpinRange = "You must enter a range for the spin button";
const char* const kNoBytes = "You must enter SysEx Values";
const char* const kNoF0 = "You must start SysEx command with F0";
const char* const kNoRanges = "You must enter ranges";
const char* const kRangeOrder = "Range 1 must be less than Range 2";
const char* const kNoF7 = "You must end a Sysex command with F7";
const char* const kNoAt = "You must enter @ values for 14-bit value command";
const char* const kStrayAt = "You cannot use @ values with non 14-bit command";

// Worked cases: with a slider, range 2 of "0", "00" or "0127" fails the spin-range check, while a
// button with the same ranges passes. Ranges of blanks count as empty, and either empty range
// moves the focus to range 1. "10" above "9" fails, while equal ranges pass. Pasted "f0" and "f7"
// fail because pasting skips upper-casing. A 14-bit box that was selected and then disabled by
// Button still demands @ values.
INSTANTIATE_TEST_SUITE_P(Checks, SaveCheckTest,
    testing::Values(CheckCase { "SliderRangeTwoZero", false, false, "0", "0", { "F0", "F7" }, kNoSpinRange,
                        kRange2Field },
        CheckCase {
            "SliderRangeTwoDoubleZero", false, false, "0", "00", { "F0", "F7" }, kNoSpinRange, kRange2Field },
        CheckCase { "SliderRangeTwoLeadingZero", false, false, "0", "0127", { "F0", "F7" }, kNoSpinRange,
            kRange2Field },
        CheckCase { "ButtonRangeTwoZeroPasses", true, false, "0", "0", { "F0", "F7" }, nullptr, 0 },
        CheckCase { "ButtonRangeTwoLeadingZeroPasses", true, false, "0", "0127", { "F0", "F7" }, nullptr, 0 },
        CheckCase { "NoFirstByte", false, false, "0", "127", {}, kNoBytes, kFirstByteField },
        CheckCase { "FirstByteTwoBlanks", false, false, "0", "127", { "  " }, kNoBytes, kFirstByteField },
        CheckCase { "PastedLowerCaseF0", false, false, "0", "127", { "f0", "F7" }, kNoF0, kFirstByteField },
        CheckCase { "FirstByteNotF0", false, false, "0", "127", { "F7" }, kNoF0, kFirstByteField },
        CheckCase { "RangeOneThreeBlanks", true, false, "   ", "1", { "F0", "F7" }, kNoRanges, kRange1Field },
        CheckCase {
            "RangeTwoThreeBlanks", false, false, "1", "   ", { "F0", "F7" }, kNoRanges, kRange1Field },
        CheckCase { "RangeOneEmpty", false, false, "", "127", { "F0", "F7" }, kNoRanges, kRange1Field },
        CheckCase { "RangeTwoEmpty", true, false, "1", "", { "F0", "F7" }, kNoRanges, kRange1Field },
        CheckCase {
            "RangeOneAboveRangeTwo", false, false, "10", "9", { "F0", "F7" }, kRangeOrder, kRange1Field },
        CheckCase { "EqualRangesPass", false, false, "9", "9", { "F0", "F7" }, nullptr, 0 },
        CheckCase { "NoF7", false, false, "0", "127", { "F0", "43", "##" }, kNoF7, kFirstByteField },
        CheckCase { "PastedLowerCaseF7", false, false, "0", "127", { "F0", "f7" }, kNoF7, kFirstByteField },
        CheckCase { "F7InTheTenthPlacePasses", false, false, "0", "127",
            { "F0", "41", "10", "42", "12", "40", "00", "7F", "00", "F7" }, nullptr, 0 },
        CheckCase {
            "FourteenBitWithoutAt", false, true, "0", "16383", { "F0", "##", "F7" }, kNoAt, kFirstByteField },
        CheckCase { "AtWithoutFourteenBit", false, false, "0", "127", { "F0", "@L", "F7" }, kStrayAt,
            kFirstByteField },
        // "@Z" counts as an @ value, then is no placeholder of its own.
        CheckCase { "OnlyTheAtCountsForFourteenBit", false, true, "0", "16383", { "F0", "@Z", "F7" },
            "Byte 2 \"@Z\" is not two hexadecimal digits or a placeholder.", kFirstByteField + 1 },
        CheckCase { "AnyTextBeginningWithAtIsStray", false, false, "0", "127", { "F0", "F7", "@" }, kStrayAt,
            kFirstByteField },
        CheckCase { "DisabledButSelectedBoxStillAsksForAt", true, true, "0", "1", { "F0", "F7" }, kNoAt,
            kFirstByteField }),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST_F(EditorTest, SaveWritesTheValuesBackInTheirForm)
{
    Values v;
    const std::string title30 = "A title of exactly thirty char";
    ASSERT_EQ(title30.size(), 30u);
    const unsigned long result = run(v, [&](IFrameWindow& editor) {
        // Typing 31 characters leaves 30, because the title field's limit drops the last one.
        driver->typeText(editorPart(editor, kTitleField), title30 + "s");
        EXPECT_EQ(text(editor, kTitleField), title30) << "no 31st character";
        driver->click(editorPart(editor, kBit14Box));
        driver->click(editorPart(editor, kButtonRadio));
        paste(byteField(editor, 1), "F0");
        // "4c" and "@h" are pasted in lower case but stored as "4C" and "@H", so the written-back
        // byte strings are upper case.
        paste(byteField(editor, 2), "4c");
        paste(byteField(editor, 3), "@h");
        paste(byteField(editor, 4), "F7");
        // The range texts "05" and "0127" are written back as the numbers 5 and 127.
        paste(editorPart(editor, kRange1Field), "05");
        paste(editorPart(editor, kRange2Field), "0127");
        driver->click(editorPart(editor, kSaveButton));
    });
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(std::string(v.title), title30);
    EXPECT_EQ(v.title[30], '\0');
    const char* strings[] = { "F0", "4C", "@H", "F7", "", "", "", "", "", "" };
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(v.strings[n], strings[n]) << n;
    EXPECT_EQ(v.isButton, 1);
    EXPECT_EQ(v.is14Bit, 1) << "the disabled box still counts";
    EXPECT_EQ(v.range1, 5);
    EXPECT_EQ(v.range2, 127);
}

TEST_F(EditorTest, SaveWithThreeBytesWritesThemAndSevenEmptyStrings)
{
    Values v;
    // All ten strings are preset to "99". Save must overwrite every one of them, clearing the
    // seven unused slots instead of leaving "99" behind.
    for (IString& s : v.strings)
        s = "99";
    const unsigned long result = run(v, [&](IFrameWindow& editor) {
        for (int n = 1; n <= kByteFields; ++n)
            paste(byteField(editor, n), n == 1 ? "F0" : n == 2 ? "43" : n == 3 ? "F7" : "");
        driver->click(editorPart(editor, kSaveButton));
    });
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(v.strings[0], "F0");
    EXPECT_EQ(v.strings[1], "43");
    EXPECT_EQ(v.strings[2], "F7");
    for (int n = 3; n < 10; ++n)
        EXPECT_EQ(v.strings[n], "") << n;
    EXPECT_EQ(v.isButton, 0);
    EXPECT_EQ(v.is14Bit, 0);
    EXPECT_EQ(v.range1, 0);
    EXPECT_EQ(v.range2, 127);
}

TEST_F(EditorTest, TitleOfWideCharactersIsCutWhereACharacterBegins)
{
    Values v;
    const std::string wide
        = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"; // 16 x "é", 32 bytes
    ASSERT_EQ(run(v,
                  [&](IFrameWindow& editor) {
                      paste(editorPart(editor, kTitleField), wide.c_str());
                      paste(byteField(editor, 1), "F0");
                      paste(byteField(editor, 2), "F7");
                      driver->click(editorPart(editor, kSaveButton));
                  }),
        1u);
    // The cut counts bytes against the 30-byte limit. Sixteen two-byte characters make 32 bytes,
    // and byte 30 falls exactly between the 15th and 16th character, so no character is split.
    EXPECT_EQ(std::string(v.title), wide.substr(0, 30)) << "15 whole characters in 30 bytes";
}

struct KeyCase {
    const char* name;
    unsigned long field;
    std::string typed;
    // Keys pressed after typed and before after, which lets cases check Backspace, cursor movement
    // and keys that must be ignored.
    std::vector<int> keys; // then these keys
    std::string after;
    const char* expected;
};

class KeyFilterTest : public EditorTest, public testing::WithParamInterface<KeyCase> { };

TEST_P(KeyFilterTest, TypedCharactersPassTheFieldsFilter)
{
    const KeyCase& c = GetParam();
    run(fresh, [&](IFrameWindow& editor) {
        IEntryField* f = field(editor, c.field);
        // Cleared first, so expected contains only what this case enters.
        f->setText("");
        driver->typeText(f, c.typed);
        for (int key : c.keys)
            driver->typeKey(f, key);
        driver->typeText(f, c.after);
        EXPECT_EQ(f->text(), c.expected);
    });
}

// Worked cases: "+7x", then Return and Escape, then "2" leaves "72", because the sign, the letter
// and both keys are dropped. "1234567" keeps "12345" under the range limit of five. In byte field
// 2, "ab", Backspace, "c" gives "AC". Two Left presses before "9" insert it at the start.
INSTANTIATE_TEST_SUITE_P(Fields, KeyFilterTest,
    testing::Values(KeyCase { "RangeKeepsDigitsOnly", kRange1Field, "a1 -", {}, "", "1" },
        KeyCase { "RangeDropsSignsLettersAndEnter", kRange2Field, "+7x", { Qt::Key_Return, Qt::Key_Escape },
            "2", "72" },
        KeyCase { "RangeBackspaceWorks", kRange1Field, "123", { Qt::Key_Backspace }, "", "12" },
        KeyCase { "RangeCursorKeysWork", kRange1Field, "12", { Qt::Key_Left, Qt::Key_Left }, "9", "912" },
        KeyCase { "RangeHoldsFiveDigits", kRange1Field, "1234567", {}, "", "12345" },
        KeyCase { "ByteUpperCasesLetters", kFirstByteField + 1, "f7", {}, "", "F7" },
        KeyCase { "ByteKeepsOtherCharacters", kFirstByteField + 1, "#@", {}, "", "#@" },
        KeyCase { "ByteKeepsAccentedLetters", kFirstByteField + 1, "\xC3\xA9", {}, "", "\xC3\xA9" },
        KeyCase { "ByteBackspaceWorks", kFirstByteField + 1, "ab", { Qt::Key_Backspace }, "c", "AC" },
        KeyCase { "TitleIsNotFiltered", kTitleField, "aB1", {}, "", "aB1" }),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST_F(EditorTest, PastedTextIsNotFiltered)
{
    run(fresh, [&](IFrameWindow& editor) {
        // Unlike typed text, the pasted "-4" keeps its sign and "f0" stays lower case.
        paste(editorPart(editor, kRange1Field), "-4");
        EXPECT_EQ(text(editor, kRange1Field), "-4");
        paste(byteField(editor, 1), "f0");
        EXPECT_EQ(ITestDriver::textOf(byteField(editor, 1)), "f0");
    });
}

TEST_F(EditorTest, PartsSitInTheirCellsAndCanvases)
{
    run(fresh, [&](IFrameWindow& editor) {
        struct Placed {
            unsigned long offset;
            ITestDriver::Place place;
            ISize minimum;
        };
        // Each part's place in the editor's cells and its minimum size, as placeOf and minimumSize
        // report them.
        for (const Placed& p : { Placed { kTitleText, { 2, 2, 1, 1 }, ISize(45, 20) },
                 Placed { kTitleField, { 4, 2, 18, 1 }, ISize(240, 21) },
                 Placed { kRangeText, { 9, 4, 12, 1 }, ISize(96, 17) },
                 Placed { kTypeGroup, { 2, 5, 3, 9 }, ISize(140, 90) },
                 Placed { kRangeCanvas, { 8, 6, 15, 3 }, ISize(145, 32) },
                 Placed { kBit14Box, { 10, 10, 11, 3 }, ISize(108, 24) },
                 Placed { kByteCanvas, { 2, 15, 11, 1 }, ISize(238, 70) },
                 Placed { kHelpText, { 2, 18, 12, 10 }, ISize(236, 86) },
                 Placed { kButtonCanvas, { 15, 18, 8, 10 }, ISize(81, 79) } }) {
            IWindow* window = editorPart(editor, p.offset);
            EXPECT_EQ(ITestDriver::placeOf(window), p.place) << p.offset;
            EXPECT_EQ(window->minimumSize(), p.minimum) << p.offset;
        }
        // The client is the multi-cell canvas. Its last column and row sizes are checked directly.
        auto* client = static_cast<IMultiCellCanvas*>(editor.client());
        EXPECT_EQ(client->columnWidth(23), 10);
        EXPECT_EQ(client->rowHeight(27), 10);

        struct Set {
            unsigned long offset;
            ISetCanvas::DeckOrientation orientation;
            unsigned long decks;
            ISetCanvas::PackType pack;
            ISetCanvas::Alignment alignment;
            ISize margin, pad;
        };
        // The deck layout of each set canvas: orientation, deck count, packing, alignment, margin
        // and pad.
        for (const Set& s : { Set { kTypeGroup, ISetCanvas::verticalDecks, 1, ISetCanvas::packTight,
                                  ISetCanvas::topLeft, ISize(6, 7), ISize(4, 2) },
                 Set { kByteCanvas, ISetCanvas::horizontalDecks, 2, ISetCanvas::packExpanded,
                     ISetCanvas::centerCenter, ISize(6, 9), ISetCanvas::defaultPad() },
                 Set { kButtonCanvas, ISetCanvas::verticalDecks, 1, ISetCanvas::packExpanded,
                     ISetCanvas::centerCenter, ISize(6, 6), ISize(6, 28) },
                 Set { kRangeCanvas, ISetCanvas::horizontalDecks, 1, ISetCanvas::packExpanded,
                     ISetCanvas::centerCenter, ISize(7, 6), ISize(12, 8) } }) {
            auto* canvas = ITestDriver::findAs<ISetCanvas>(&editor, ID_CONTROL_EDITOR + s.offset);
            ASSERT_NE(canvas, nullptr);
            EXPECT_EQ(canvas->deckOrientation(), s.orientation) << s.offset;
            EXPECT_EQ(canvas->deckCount(), s.decks) << s.offset;
            EXPECT_EQ(canvas->packType(), s.pack) << s.offset;
            EXPECT_EQ(canvas->alignment(), s.alignment) << s.offset;
            EXPECT_EQ(canvas->margin(), s.margin) << s.offset;
            EXPECT_EQ(canvas->pad(), s.pad) << s.offset;
        }
        EXPECT_EQ(text(editor, kTypeGroup), "Control Type");

        // In the set canvases the parts stand in the order they were made.
        const auto box = [&](unsigned long offset) { return ITestDriver::boxOf(editorPart(editor, offset)); };
        EXPECT_LT(box(kButtonRadio).y, box(kSliderRadio).y);
        EXPECT_LT(box(kRange1Field).x, box(kRange2Field).x);
        EXPECT_EQ(box(kRange1Field).y, box(kRange2Field).y);
        // The gap between Save and Cancel must be at least 28, which matches the button canvas pad
        // of 28 in the table above.
        EXPECT_GE(box(kCancelButton).y - box(kSaveButton).y - box(kSaveButton).height, 28);
        // Ten byte fields in two decks of five: byte n+6 has the same x as byte n+1 and a greater
        // y.
        for (unsigned long n = 0; n < 5; ++n) {
            EXPECT_EQ(box(kFirstByteField + n).y, box(kFirstByteField).y) << "upper row, byte " << n + 1;
            EXPECT_EQ(box(kFirstByteField + 5 + n).x, box(kFirstByteField + n).x) << "byte " << n + 6;
            EXPECT_GT(box(kFirstByteField + 5 + n).y, box(kFirstByteField + n).y);
        }
        for (int n = 1; n <= kByteFields; ++n) {
            EXPECT_EQ(byteField(editor, n)->minimumSize(), ISize(39, 21));
            // Each byte field accepts at most two characters, which is why the Save checks expect
            // two-character bytes.
            EXPECT_EQ(static_cast<IEntryField*>(byteField(editor, n))->limit(), 2u);
        }
        EXPECT_EQ(field(editor, kTitleField)->limit(), 30u);
        EXPECT_EQ(field(editor, kRange1Field)->limit(), 5u);

        // Every field, both type buttons, the box and both push buttons are tab stops; the help text is not.
        std::vector<unsigned long> stops = { kTitleField, kButtonRadio, kSliderRadio, kRange1Field,
            kRange2Field, kBit14Box, kSaveButton, kCancelButton };
        for (int n = 0; n < kByteFields; ++n)
            stops.push_back(kFirstByteField + static_cast<unsigned long>(n));
        for (unsigned long offset : stops)
            EXPECT_TRUE(editorPart(editor, offset)->handle()->focusPolicy() & Qt::TabFocus) << offset;
        EXPECT_FALSE(editorPart(editor, kHelpText)->handle()->focusPolicy() & Qt::TabFocus);
    });
}

TEST_F(EditorTest, TextsHelpAndFrame)
{
    // Fixes the desktop at 1024 by 768 before the default framing rectangle is read and compared.
    overrideDesktopSize(1024, 768);
    EXPECT_EQ(IMidiObjectSettings::defaultTitle(), "Settings");
    EXPECT_EQ(IMidiObjectSettings::defaultFramingSpec(), IRectangle(IPoint(99, 304), ISize(364, 420)));
    const IFrameWindow::Style style = IMidiObjectSettings::defaultStyle();
    EXPECT_TRUE(style.has(IFrameWindow::titleBar) && style.has(IFrameWindow::sizingBorder)
        && style.has(IFrameWindow::autoIcon) && style.has(IWindow::visible));
    // None of these frame styles may be set on the editor.
    for (IStyle removed :
        { IFrameWindow::systemMenu, IFrameWindow::minimizeButton, IFrameWindow::maximizeButton,
            IFrameWindow::windowList, IFrameWindow::menuBar, IFrameWindow::horizontalScroll })
        EXPECT_FALSE(style.has(removed));

    run(fresh, [&](IFrameWindow& editor) {
        EXPECT_EQ(editor.title(), "Settings");
        EXPECT_EQ(text(editor, kTitleText), "Title");
        EXPECT_EQ(
            static_cast<IStaticText*>(editorPart(editor, kTitleText))->alignment(), IStaticText::centerRight);
        EXPECT_EQ(static_cast<IStaticText*>(editorPart(editor, kRangeText))->alignment(),
            IStaticText::centerCenter);
        EXPECT_EQ(text(editor, kButtonRadio), "Button - On/Off");
        EXPECT_EQ(text(editor, kSliderRadio), "Slider - Values");
        EXPECT_EQ(text(editor, kBit14Box), "14 - Bit Value");
        EXPECT_EQ(text(editor, kSaveButton), "Save");
        EXPECT_EQ(text(editor, kCancelButton), "Cancel");
        // The help text keeps its own line breaks, which fits the check below that word wrap is
        // off.
        EXPECT_EQ(text(editor, kHelpText),
            "14-BIT VALUES: Enter @H and/or @L in\nthe two edit fields where the 14-bit\nvalues should be "
            "placed.\n"
            "Enter ## where slider value OR the\nbutton on/off value should be placed");
        auto* help = static_cast<IMultiLineEdit*>(editorPart(editor, kHelpText));
        EXPECT_TRUE(help->isReadOnly());
        EXPECT_FALSE(help->isWordWrap());
        EXPECT_EQ(help->foregroundColor(), IColor(0, 0, 255));
        EXPECT_EQ(help->backgroundColor(), IColor(204, 204, 204));
        EXPECT_EQ(static_cast<IInfoArea*>(editorPart(editor, kInfoArea))->defaultText(),
            "Enter the MIDI settings for this control");

        // The help window found for the editor must use help table 15068 from KELVORAN.HLP.
        IHelpWindow* helpWindow = IHelpWindow::helpWindowFor(&editor);
        ASSERT_NE(helpWindow, nullptr);
        EXPECT_EQ(helpWindow->helpTable(), 15068u);
        EXPECT_EQ(helpWindow->libraries(), "KELVORAN.HLP");
        EXPECT_EQ(helpWindow->title(), "MIDI Velkora");
    });
}

} // namespace
