// The control object: what each press or turn sends, rebuilding through the
// editor, numbering, saving, deleting and the removal request to the main
// window, and a failing send on the direct path.
#include "controlfixture.hpp"
#include "pagecontrols.hpp"

#include "icontrols.hpp"
#include "icslider.hpp"
#include "iexception.hpp"

#include <QApplication>
#include <QMenu>

#include <random>

namespace {

// The three user actions a case can replay: a press of the Transmit button, or a click on the
// knob's plus or minus arrow.
enum class Act { press, plus, minus };

// One transmit case: a stored record, the actions replayed on the control built from it, and the
// places each resulting send must carry, in order.
struct TransmitCase {
    const char* name;
    StoredControl stored;
    std::vector<Act> acts;
    // Each entry becomes a full 22-byte record through record(); places left out stay zero.
    std::vector<Bytes> sent; // the ten byte places of each record
};

// Runs TransmitTest once for each TransmitCase listed in INSTANTIATE_TEST_SUITE_P; every run gets
// a fresh fixture, so the record is always number 001.
class TransmitTest : public ControlTest, public testing::WithParamInterface<TransmitCase> { };

TEST_P(TransmitTest, EachPressOrTurnSendsTheWholeRecord)
{
    const TransmitCase& c = GetParam();
    // The control is built from the record the control file is left on, so its fields and value
    // come from c.stored.
    IMidiControl* control = addStored(c.stored);
    EXPECT_TRUE(sentRecords().empty()) << "building a control sends nothing";

    for (Act act : c.acts) {
        if (act == Act::press) {
            driver->click(part<IPushButton>(control, ID_CONTROL_TRANSMIT));
            // Without this turn of the event loop the button's command would still be queued and
            // the expected send would not be there yet.
            ITestDriver::processEvents(); // the button's command is posted
        } else {
            // A knob click is not posted: the send is already made when clickKnobButton returns.
            driver->clickKnobButton(part<ICircularSlider>(control, ID_CONTROL_SLIDER), act == Act::plus);
        }
    }

    std::vector<Bytes> expected;
    for (const Bytes& places : c.sent)
        expected.push_back(record(places));
    // Comparing whole vectors checks the count of sends, their order and every byte at once.
    EXPECT_EQ(sentRecords(), expected) << "22 bytes each: the head and all ten places";

    // Sending leaves the fields as they were typed: the stored record shows them.
    ASSERT_EQ(control->save(), 0);
    // Repositioning rereads the record from the file, so the checks below see what was written and
    // not fields save may have left in memory.
    ASSERT_TRUE(position(c.stored.number));
    // The places must read back exactly as typed, for example "##" and "", and not as the bytes
    // that went out.
    for (std::size_t n = 0; n < c.stored.bytes.size(); ++n)
        EXPECT_STREQ(controlFile().sysExPlace(static_cast<int>(n)), c.stored.bytes[n]) << "place " << n + 1;
}

// Builds a knob record; number and title keep the StoredControl defaults "001" and "".
StoredControl knob(std::vector<const char*> bytes, std::int32_t low, std::int32_t high, std::int32_t value,
    char is14Bit = 'N')
{
    StoredControl s;
    s.bytes = std::move(bytes);
    s.isSlider = 'Y';
    s.is14Bit = is14Bit;
    s.range1 = low;
    s.range2 = high;
    s.sliderValue = value;
    return s;
}

// A button record is a knob record with isSlider 'N' and sliderValue 0; off goes to range1 and on
// goes to range2.
StoredControl button(std::vector<const char*> bytes, std::int32_t off, std::int32_t on, char is14Bit = 'N')
{
    StoredControl s = knob(std::move(bytes), off, on, 0, is14Bit);
    s.isSlider = 'N';
    return s;
}

// Worked cases: 63 plus one is 64, sent as 0x40. 8191 plus one is 8192, split as @H 0x40 and @L
// 0x00. A 14-bit button's first press sends range2 300, whose low seven bits are 0x2C. A "##" is
// held to 0..0x7F, so 200 gives 0x7F and -5 gives 0x00. On a 7-bit knob, @H and @L send 0x00. In
// the 14-bit case, 300 gives @H 0x02, @L 0x2C and "##" 0x7F. Only two-character uppercase hex
// fields are sent as bytes: "7", "zz", "f7", "0G" and "#" send zero.
INSTANTIATE_TEST_SUITE_P(Controls, TransmitTest,
    testing::Values(TransmitCase { "KnobPutsItsValueForHashes",
                        knob({ "F0", "43", "10", "4C", "00", "00", "7E", "##", "F7", "" }, 0, 127, 63),
                        { Act::plus, Act::minus, Act::plus },
                        { { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x40, 0xF7, 0x00 },
                            { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x3F, 0xF7, 0x00 },
                            { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x40, 0xF7, 0x00 } } },
        TransmitCase { "FourteenBitKnobSplitsItsValue",
            knob({ "F0", "41", "@H", "@L", "F7" }, 0, 16383, 8191, 'Y'), { Act::plus },
            { { 0xF0, 0x41, 0x40, 0x00, 0xF7 } } },
        TransmitCase { "FourteenBitButtonSendsRangeTwoFirst", button({ "F0", "41", "@L", "F7" }, 0, 300, 'Y'),
            { Act::press, Act::press }, { { 0xF0, 0x41, 0x2C, 0xF7 }, { 0xF0, 0x41, 0x00, 0xF7 } } },
        TransmitCase { "ButtonAlternatesOnAndOffValues", button({ "F0", "7D", "##", "F7" }, 10, 20),
            { Act::press, Act::press, Act::press },
            { { 0xF0, 0x7D, 0x14, 0xF7 }, { 0xF0, 0x7D, 0x0A, 0xF7 }, { 0xF0, 0x7D, 0x14, 0xF7 } } },
        TransmitCase { "HashesHoldTheValueToSevenBits", button({ "F0", "7D", "##", "F7" }, -5, 200),
            { Act::press, Act::press }, { { 0xF0, 0x7D, 0x7F, 0xF7 }, { 0xF0, 0x7D, 0x00, 0xF7 } } },
        TransmitCase { "KnobAboveSevenBitsSendsTheTopValue", knob({ "F0", "7D", "##", "F7" }, 0, 300, 199),
            { Act::plus }, { { 0xF0, 0x7D, 0x7F, 0xF7 } } },
        TransmitCase { "AtPlaceholdersOnlyForFourteenBit",
            knob({ "F0", "7D", "@H", "@L", "F7" }, 0, 16383, 299), { Act::plus },
            { { 0xF0, 0x7D, 0x00, 0x00, 0xF7 } } },
        TransmitCase { "AllPlaceholdersOfAFourteenBitControl",
            knob({ "F0", "@H", "@L", "##", "F7" }, 0, 16383, 299, 'Y'), { Act::plus },
            { { 0xF0, 0x02, 0x2C, 0x7F, 0xF7 } } },
        TransmitCase { "FieldsThatAreNoByteSendZero",
            button({ "F0", "", "7", "zz", "f7", "0G", "#", "F7", "FF", "80" }, 0, 1), { Act::press },
            { { 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7, 0xFF, 0x80 } } }),
    [](const testing::TestParamInfo<TransmitCase>& info) { return info.param.name; });

// With no file the control gets the next count number, the default title, a 0..127 knob and no
// Transmit button, and save has nothing to write.
TEST_F(ControlTest, ControlWithoutFileIsAKnobNamedNewControl)
{
    IMidiControl* control = add(nullptr);
    EXPECT_STREQ(control->numberText(), "001");
    EXPECT_EQ(control->file(), nullptr);
    EXPECT_EQ(ITestDriver::textOf(part<IStaticText>(control, ID_CONTROL_TITLE)), "New Control");
    auto* knob = part<ICircularSlider>(control, ID_CONTROL_SLIDER);
    EXPECT_EQ(knob->armRange(), IRange(0, 127));
    EXPECT_EQ(ITestDriver::find(control, ID_CONTROL_TRANSMIT), nullptr);
    EXPECT_EQ(control->save(), 0) << "nothing to store without a file";
    EXPECT_GE(control->minimumSize().width(), 118);
    EXPECT_GE(control->minimumSize().height(), 88);
}

TEST_F(ControlTest, PartsSitInTheirCellsWithTheirLooks)
{
    // The desktop size is overridden before the controls are built, since the Transmit font is
    // chosen from the desktop width.
    overrideDesktopSize(1024, 768);
    IMidiControl* knobControl = add(nullptr);
    IMidiControl* buttonControl = addStored(button({ "F0", "F7" }, 0, 1));
    const IWindow* title = part<IWindow>(knobControl, ID_CONTROL_TITLE);
    const IWindow* knob = part<IWindow>(knobControl, ID_CONTROL_SLIDER);
    const IWindow* transmit = part<IWindow>(buttonControl, ID_CONTROL_TRANSMIT);
    struct Placed {
        const IWindow* window;
        ITestDriver::Place place;
    };
    // Each control lays out its parts in the cells of a grid; the title, the knob and the Transmit
    // button each have a fixed cell.
    for (const Placed& p : { Placed { title, { 1, 1, 12, 1 } }, Placed { knob, { 2, 2, 9, 8 } },
             Placed { transmit, { 3, 5, 8, 2 } } }) {
        EXPECT_EQ(ITestDriver::placeOf(p.window), p.place) << p.window->id();
    }
    EXPECT_EQ(title->minimumSize(), ISize(114, 15));
    EXPECT_EQ(title->font(), IFont("WarpSans", 9));
    EXPECT_EQ(title->foregroundColor(), IColor(0, 146, 0));
    EXPECT_EQ(title->backgroundColor(), IColor(0, 0, 0));
    EXPECT_EQ(knob->font(), IFont("Helv", 6));
    const IStyle knobStyle = static_cast<const ICircularSlider*>(knob)->style();
    // The knob must have these four styles set and must not have full360 or noButtons; without its
    // arrow buttons clickKnobButton could not act.
    EXPECT_TRUE(knobStyle.has(ICircularSlider::noText) && knobStyle.has(ICircularSlider::pointSelect)
        && knobStyle.has(ICircularSlider::circularThumb) && knobStyle.has(IControl::tabStop)
        && !knobStyle.has(ICircularSlider::full360) && !knobStyle.has(ICircularSlider::noButtons));
    EXPECT_EQ(ITestDriver::textOf(transmit), "Transmit");
    EXPECT_EQ(transmit->minimumSize(), ISize(68, 23));
    EXPECT_EQ(transmit->foregroundColor(), IColor(255, 255, 0));
    EXPECT_EQ(transmit->backgroundColor(), IColor(128, 0, 0));
    // With the desktop 1024 pixels wide, over 800, the button takes the 8-point font.
    EXPECT_EQ(transmit->font(), IFont("Helv", 8)) << "a desktop wider than 800 pixels";
}

TEST_F(ControlTest, ControlFromARecordShowsItsTitleAndKnob)
{
    StoredControl stored = knob({ "F0", "F7" }, 10, 90, 42);
    stored.number = "007";
    stored.title = "Cutoff";
    IMidiControl* control = addStored(stored);
    EXPECT_STREQ(control->numberText(), "007");
    // number() is the number text read as an integer: "007" gives 7.
    EXPECT_EQ(control->number(), 7u);
    EXPECT_EQ(ITestDriver::textOf(part<IStaticText>(control, ID_CONTROL_TITLE)), "Cutoff");
    auto* knob = part<ICircularSlider>(control, ID_CONTROL_SLIDER);
    EXPECT_EQ(knob->armRange(), IRange(10, 90));
    EXPECT_EQ(knob->value(), 42);

    // A record just added for a new control: all zero but its number.
    controlFile().clearFields();
    std::strcpy(controlFile().controlNumber, "008");
    ASSERT_EQ(controlFile().add(), 0);
    ASSERT_TRUE(position("008"));
    IMidiControl* fresh = add(&controlFile());
    EXPECT_EQ(ITestDriver::textOf(part<IStaticText>(fresh, ID_CONTROL_TITLE)), "");
    // isSlider is a zero byte rather than 'Y', so the control is built as a button, not a knob.
    EXPECT_NE(ITestDriver::find(fresh, ID_CONTROL_TRANSMIT), nullptr) << "a zero flag byte is no 'Y'";
    EXPECT_EQ(ITestDriver::find(fresh, ID_CONTROL_SLIDER), nullptr);
}

TEST_F(ControlTest, KnobRangeEndsWhereTheKnobsValuesEnd)
{
    // The stored range 0..99999 runs past the 14-bit values, so the knob must stop at 32767.
    IMidiControl* control = addStored(knob({ "F0", "@H", "@L", "F7" }, 0, 99999, 32766, 'Y'));
    auto* knob = part<ICircularSlider>(control, ID_CONTROL_SLIDER);
    EXPECT_EQ(knob->armRange(), IRange(0, 32767));
    // 32766 plus one reaches 32767, and both placeholders go out as 0x7F.
    driver->clickKnobButton(knob, true);
    EXPECT_EQ(sentRecords(), std::vector<Bytes> { record({ 0xF0, 0x7F, 0x7F, 0xF7 }) });
    // setRange returns 0 on a knob and resets its arm range; on a button it returns -1, since
    // there is no knob to set.
    EXPECT_EQ(control->setRange(5, 9), 0);
    EXPECT_EQ(knob->armRange(), IRange(5, 9));

    // The button needs number 002 and its own title so its record can sit beside record 001.
    IMidiControl* buttonControl = addStored([] {
        StoredControl s = button({ "F0", "F7" }, 0, 1);
        s.number = "002";
        s.title = "b";
        return s;
    }());
    EXPECT_EQ(buttonControl->setRange(1, 2), -1);
}

TEST_F(ControlTest, DraggedKnobSendsOnlyWhenReleased)
{
    IMidiControl* control = addStored(knob({ "F0", "##", "F7" }, 0, 127, 10));
    auto* knob = part<ICircularSlider>(control, ID_CONTROL_SLIDER);
    // Dragging through 30, 60 and 90 moves the value but must send nothing until the knob is
    // released.
    driver->dragKnob(knob, { 30, 60, 90 });
    EXPECT_TRUE(sentRecords().empty()) << "the values passed through send nothing";
    driver->releaseKnob(knob);
    // The value where the drag ends can vary a little, so the expected byte is taken from the knob
    // itself, within 2 of 90.
    const auto released = static_cast<unsigned char>(knob->value());
    EXPECT_NEAR(released, 90, 2);
    EXPECT_EQ(sentRecords(), std::vector<Bytes> { record({ 0xF0, released, 0xF7 }) });
}

// ---- rebuilding through the editor

TEST_F(ControlTest, SavingAButtonAsAButtonKeepsOneButtonInStateZero)
{
    IMidiControl* control = addStored(button({ "F0", "7D", "##", "F7" }, 1, 2));
    // The first press sends range2 (2) and moves the button to its second state.
    driver->click(part<IPushButton>(control, ID_CONTROL_TRANSMIT));
    ITestDriver::processEvents();
    edit(control, [this](IFrameWindow& editor) {
        fillAndSave(editor, true, { "F0", "7D", "##", "F7" }, "1", "2");
    });

    // Counting by id shows that the rebuild replaced the old button and did not add a second one.
    std::size_t buttons = 0;
    for (IWindow* child : control->children())
        buttons += child->id() == ID_CONTROL_TRANSMIT;
    EXPECT_EQ(buttons, 1u);
    driver->click(part<IPushButton>(control, ID_CONTROL_TRANSMIT));
    ITestDriver::processEvents();
    // A button that kept its old state would have sent range1 (1) here; two 0x02 sends show it
    // started again in state 0.
    EXPECT_EQ(sentRecords(),
        (std::vector<Bytes> { record({ 0xF0, 0x7D, 0x02, 0xF7 }), record({ 0xF0, 0x7D, 0x02, 0xF7 }) }))
        << "the rebuilt button starts again in state 0";
}

TEST_F(ControlTest, SavingAnotherTypeReplacesThePart)
{
    // This control has no file, so the editor's save only rebuilds the control in memory.
    IMidiControl* control = add(nullptr);
    edit(control, [this](IFrameWindow& editor) {
        fillAndSave(editor, true, { "F0", "##", "F7" }, "3", "4");
    });
    EXPECT_EQ(ITestDriver::find(control, ID_CONTROL_SLIDER), nullptr);
    ASSERT_NE(ITestDriver::find(control, ID_CONTROL_TRANSMIT), nullptr);
    // The title shows "" because fillAndSave leaves the title field as the editor opened it.
    EXPECT_EQ(ITestDriver::textOf(part<IStaticText>(control, ID_CONTROL_TITLE)), "");

    edit(control, [this](IFrameWindow& editor) {
        fillAndSave(editor, false, { "F0", "##", "F7" }, "20", "30");
    });
    EXPECT_EQ(ITestDriver::find(control, ID_CONTROL_TRANSMIT), nullptr);
    auto* knob = part<ICircularSlider>(control, ID_CONTROL_SLIDER);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->armRange(), IRange(20, 30));
    driver->clickKnobButton(knob, true);
    // The rebuilt knob starts at range1 (20), so one plus click sends 21.
    EXPECT_EQ(sentRecords(), std::vector<Bytes> { record({ 0xF0, 21, 0xF7 }) });
}

TEST_F(ControlTest, CancelChangesNothingAndTheEditorIsGone)
{
    StoredControl stored = knob({ "F0", "11", "##", "F7" }, 0, 50, 9);
    stored.title = "Kept";
    IMidiControl* control = addStored(stored);
    edit(control, [this](IFrameWindow& editor) {
        // Every field and the type radio are changed before Cancel, so any of them leaking through
        // would show below.
        driver->typeText(editorPart(editor, controleditor::kTitleField), "xyz");
        driver->click(editorPart(editor, controleditor::kButtonRadio));
        static_cast<IEntryField*>(byteField(editor, 2))->setText("22");
        driver->click(editorPart(editor, controleditor::kCancelButton));
    });
    // The editor runs modally exactly once, and after Cancel no frame with the editor's id may be
    // left.
    EXPECT_EQ(driver->modalRuns(), 1u);
    for (IFrameWindow* f : ITestDriver::frames())
        EXPECT_NE(f->id(), ID_CONTROL_EDITOR) << "the editor was deleted";
    EXPECT_EQ(ITestDriver::textOf(part<IStaticText>(control, ID_CONTROL_TITLE)), "Kept");
    auto* knob = part<ICircularSlider>(control, ID_CONTROL_SLIDER);
    EXPECT_EQ(knob->armRange(), IRange(0, 50));
    driver->clickKnobButton(knob, true);
    // The knob still starts from its stored value 9: one plus sends 10, with the stored place "11"
    // as 0x11.
    EXPECT_EQ(sentRecords(), std::vector<Bytes> { record({ 0xF0, 0x11, 10, 0xF7 }) });
}

TEST_F(ControlTest, NewControlWithTheOpenEditorFlagEditsAtOnce)
{
    // The handler must be set before add(), since a nonzero openEditor runs the editor inside the
    // constructor.
    driver->onModal([this](IFrameWindow& editor) {
        EXPECT_EQ(editor.id(), ID_CONTROL_EDITOR);
        editorPart(editor, controleditor::kTitleField)->setText("Pan");
        fillAndSave(editor, false, { "F0", "##", "F7" }, "0", "127");
    });
    // The second argument is the open-editor flag; add() returns only after the editor's run has
    // ended.
    IMidiControl* control = add(nullptr, 1);
    EXPECT_EQ(driver->modalRuns(), 1u);
    EXPECT_EQ(ITestDriver::textOf(part<IStaticText>(control, ID_CONTROL_TITLE)), "Pan");
}

TEST_F(ControlTest, NewRecordGivesAButtonControlWhoseEditorOpensAtOnce)
{
    controlFile().clearFields();
    std::strcpy(controlFile().controlNumber, "004");
    ASSERT_EQ(controlFile().add(), 0);
    ASSERT_TRUE(position("004"));
    driver->onModal([this](IFrameWindow& editor) {
        EXPECT_EQ(ITestDriver::textOf(editorPart(editor, controleditor::kTitleField)), "");
        EXPECT_EQ(ITestDriver::valueOf(editorPart(editor, controleditor::kButtonRadio)), 1);
        EXPECT_EQ(ITestDriver::textOf(editorPart(editor, controleditor::kRange2Field)), "0");
        driver->click(editorPart(editor, controleditor::kCancelButton));
    });
    // Cancel in an editor opened from the constructor still leaves a complete control built from
    // the record.
    IMidiControl* control = add(&controlFile(), 1);
    EXPECT_EQ(driver->modalRuns(), 1u);
    EXPECT_STREQ(control->numberText(), "004");
    EXPECT_NE(ITestDriver::find(control, ID_CONTROL_TRANSMIT), nullptr);
    EXPECT_EQ(ITestDriver::textOf(part<IStaticText>(control, ID_CONTROL_TITLE)), "");
}

// ---- numbers

TEST_F(ControlTest, ControlsWithoutFileAreNumberedByTheCountOfControls)
{
    // Without a file a control's number is the count of controls plus one, in three digits.
    EXPECT_STREQ(add(nullptr)->numberText(), "001");
    IMidiControl* second = add(nullptr);
    EXPECT_STREQ(second->numberText(), "002");
    EXPECT_STREQ(add(nullptr)->numberText(), "003");
    EXPECT_EQ(numbering.count(), 3);
    // Removing a control lowers the count, so the next number can repeat one still in use: 003 is
    // given again here.
    remove(second);
    EXPECT_EQ(numbering.count(), 2);
    EXPECT_STREQ(add(nullptr)->numberText(), "003") << "the count, not the highest number";
}

TEST_F(ControlTest, NoControlWithoutFileBeyondNineHundredNinetyNine)
{
    // Entering the numbering directly raises the count without building any windows.
    for (int i = 0; i < 998; ++i) // as if 998 controls existed
        numbering.enter();
    IMidiControl* last = add(nullptr);
    EXPECT_STREQ(last->numberText(), "999");
    // The refusal comes as an IException thrown from the constructor, and it must leave no window
    // or count behind.
    try {
        add(nullptr);
        ADD_FAILURE() << "a thousandth control was made";
    } catch (const IException& refused) {
        EXPECT_STREQ(refused.text(), "No further control can be made: there are 999 controls already.");
    }
    EXPECT_EQ(numbering.count(), 999);
    // Only the control numbered 999 is on the page; a half-built second control would also be a
    // child.
    EXPECT_EQ(page->children().size(), 1u) << "nothing of the refused control is left";
    // Both the control and the 998 entries must be undone, or TearDown finds a count left behind.
    remove(last);
    for (int i = 0; i < 998; ++i)
        numbering.leave();
}

// ---- saving

TEST_F(ControlTest, SaveAddsOrUpdatesTheControlsRecord)
{
    IMidiControl* control = addStored(knob({ "F0", "##", "F7" }, 0, 100, 30));
    // One plus click takes the value from 30 to 31; save must store that current value.
    driver->clickKnobButton(part<ICircularSlider>(control, ID_CONTROL_SLIDER), true);
    edit(control, [this](IFrameWindow& editor) {
        editorPart(editor, controleditor::kTitleField)->setText("Depth");
        driver->click(editorPart(editor, controleditor::kBit14Box));
        // Checking the 14-bit box lets the @ placeholders through, and the lowercase "@h" is
        // stored as "@H".
        fillAndSave(editor, false, { "F0", "@h", "@L", "F7" }, "5", "100");
    });
    ASSERT_EQ(control->save(), 0) << "found and updated";
    ASSERT_TRUE(position("001"));
    const IControlFile& f = controlFile();
    EXPECT_STREQ(f.controlTitle, "Depth");
    // Fields past the fourth were set to "" by fillAndSave and are stored empty.
    const char* places[] = { "F0", "@H", "@L", "F7", "", "", "", "", "", "" };
    for (int n = 0; n < 10; ++n)
        EXPECT_STREQ(f.sysExPlace(n), places[n]) << n;
    EXPECT_EQ(f.is14Bit, 'Y');
    EXPECT_EQ(f.isSlider, 'Y');
    EXPECT_EQ(f.range1, 5);
    EXPECT_EQ(f.range2, 100);
    EXPECT_EQ(f.sliderValue, 31);
    // Bytes 30 to 59 of sysExBytes must remain zero after the update.
    EXPECT_TRUE(std::all_of(f.sysExBytes + 30, f.sysExBytes + 60, [](char b) { return b == 0; }));

    // Its record gone, the control is added anew; a button stores N and 0.
    control->deleteRecord();
    ASSERT_FALSE(position("001"));
    edit(control, [this](IFrameWindow& editor) {
        // This click clears the box checked in the first edit.
        driver->click(editorPart(editor, controleditor::kBit14Box));
        fillAndSave(editor, true, { "F0", "F7" }, "1", "2");
    });
    ASSERT_EQ(control->save(), 0);
    ASSERT_TRUE(position("001"));
    // A button stores isSlider 'N', is14Bit 'N' and sliderValue 0, whatever it held as a knob.
    EXPECT_EQ(controlFile().isSlider, 'N');
    EXPECT_EQ(controlFile().is14Bit, 'N');
    EXPECT_EQ(controlFile().sliderValue, 0);
}

TEST_F(ControlTest, SaveOfATitleAnotherControlHasIsRefused)
{
    StoredControl first = button({ "F0", "F7" }, 0, 1);
    first.title = "Same";
    addStored(first);
    StoredControl second = first;
    second.number = "002";
    second.title = "Other";
    IMidiControl* control = addStored(second);
    edit(control, [this](IFrameWindow& editor) {
        editorPart(editor, controleditor::kTitleField)->setText("Same");
        fillAndSave(editor, true, { "F0", "F7" }, "0", "1");
    });
    // Save returns -1 when another record already has the title, and it writes nothing.
    EXPECT_EQ(control->save(), -1);
    ASSERT_TRUE(position("002"));
    EXPECT_STREQ(controlFile().controlTitle, "Other") << "the stored record stays as it was";
}

// ---- deleting

// Chooses "~Delete Control" from the control's pop-up menu.
void chooseDelete(ITestDriver& driver, IMidiControl* control)
{
    // The pop-up must hold exactly Edit Settings and Delete Control, in that order.
    driver.contextMenu(control, IPoint(3, 3));
    auto* menu = ITestDriver::findAs<IPopUpMenu>(control, ID_CONTROL_POPUP);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->itemIds(), (std::vector<unsigned long> { CMD_EDIT_SETTINGS, CMD_DELETE_CONTROL }));
    EXPECT_EQ(menu->itemText(CMD_EDIT_SETTINGS), "~Edit Settings");
    EXPECT_EQ(menu->itemText(CMD_DELETE_CONTROL), "~Delete Control");
    // The count of message boxes is taken before the choice, so the loop below can see the
    // confirmation arrive.
    const std::size_t boxes = driver.messageBoxes().size();
    ASSERT_TRUE(driver.choosePopUpItem(CMD_DELETE_CONTROL));
    // The menu hands its item on from the event loop, which on a busy
    // machine takes a while: wait for the question, then for what it posts.
    for (int turn = 0; turn < 100 && driver.messageBoxes().size() == boxes; ++turn)
        ITestDriver::processEvents(20);
    ITestDriver::processEvents(50);
}

// Deleting a stored control takes four steps: a beep, a confirmation box, removal of its record,
// and a command posted to the main window.
TEST_F(ControlTest, DeletingAStoredControlRemovesItsRecordAndAsksToBeRemoved)
{
    StoredControl stored = button({ "F0", "F7" }, 0, 1);
    stored.number = "007";
    IMidiControl* control = addStored(stored);
    driver->answerMessageBox(IMessageBox::ok);
    chooseDelete(*driver, control);

    EXPECT_EQ(ITestDriver::beeps(), (std::vector<ITestDriver::Beep> { { 650, 400 } }));
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const IMessageBox::Record& box = driver->messageBoxes()[0];
    EXPECT_EQ(box.owner, control);
    EXPECT_EQ(box.title, "Midi Control");
    // The confirmation text is compared character for character, spacing and tab included.
    EXPECT_EQ(box.text,
        "Are you sure you want to delete this              \t    control? \n      Deletion is permanent!!");
    EXPECT_EQ(box.buttons, (std::vector<IMessageBox::Response> { IMessageBox::ok, IMessageBox::cancel }));
    EXPECT_EQ(box.defaultButton, IMessageBox::ok);
    EXPECT_TRUE(box.style.has(IMessageBox::applicationModal) && box.style.has(IMessageBox::noIcon));

    EXPECT_FALSE(position("007")) << "the record is gone";
    // The command carries the control's number in its high 16 bits and CMD_REMOVE_CONTROL in its
    // low bits: 7 gives 7 << 16 | CMD_REMOVE_CONTROL.
    EXPECT_EQ(removals.commands, std::vector<unsigned long> { 7ul << 16 | CMD_REMOVE_CONTROL });
    EXPECT_TRUE(control->hasAskedForRemoval());
    // The control only asks; deleting it is left to whoever handles the command, so it must still
    // be on the page.
    EXPECT_NE(ITestDriver::find(page, ID_CONTROL), nullptr) << "the control does not delete itself";
}

TEST_F(ControlTest, DeletingAControlWithoutFileTouchesNoFile)
{
    // Record 001 belongs to another control; it must still be there after control 002 is deleted.
    addStored(button({ "F0", "F7" }, 0, 1)); // record 001 of another control
    IMidiControl* control = add(nullptr); // number 002
    driver->answerMessageBox(IMessageBox::ok);
    chooseDelete(*driver, control);
    EXPECT_TRUE(position("001"));
    // The request carries the count-based number 2 even though no record is involved.
    EXPECT_EQ(removals.commands, std::vector<unsigned long> { 2ul << 16 | CMD_REMOVE_CONTROL });
}

TEST_F(ControlTest, CancelledDeletionBeepsAndDoesNothingElse)
{
    IMidiControl* control = addStored(button({ "F0", "F7" }, 0, 1));
    driver->answerMessageBox(IMessageBox::cancel);
    chooseDelete(*driver, control);
    // The beep comes before the question, so it is heard even when the answer is Cancel.
    EXPECT_EQ(ITestDriver::beeps(), (std::vector<ITestDriver::Beep> { { 650, 400 } }));
    EXPECT_TRUE(position("001"));
    EXPECT_TRUE(removals.commands.empty());
    EXPECT_FALSE(control->hasAskedForRemoval());
}

TEST_F(ControlTest, RemovalMeansTheControlThatAsked)
{
    IMidiControl* a = add(nullptr); // 001
    IMidiControl* b = add(nullptr); // 002
    remove(a);
    // Removing a frees a number, so c gets 002 again and shares it with b.
    IMidiControl* c = add(nullptr); // 002 again
    std::vector<IMidiControl*> list = { b, c };
    // toRemove looks up by number; when two controls share it, the one that asked for removal
    // wins, and otherwise the first in the list.
    EXPECT_EQ(IMidiControl::toRemove(list, 2), b) << "nobody asked: the first of the number";
    EXPECT_EQ(IMidiControl::toRemove(list, 5), nullptr);
    driver->answerMessageBox(IMessageBox::ok);
    chooseDelete(*driver, c);
    EXPECT_EQ(IMidiControl::toRemove(list, 2), c);
}

TEST_F(ControlTest, PopUpEditItemAndDoubleClickOpenTheEditor)
{
    IMidiControl* control = add(nullptr);
    // The editor is dismissed with 0 as soon as it runs; only the count of runs matters here.
    driver->onModal([](IFrameWindow& editor) { editor.dismiss(0); });
    driver->contextMenu(control);
    ASSERT_TRUE(driver->choosePopUpItem(CMD_EDIT_SETTINGS));
    // The menu item is handed on through the event loop, so the editor opens only after this turn.
    ITestDriver::processEvents(20);
    EXPECT_EQ(driver->modalRuns(), 1u);

    // A double click on the knob reaches the knob, not the editor.
    driver->doubleClick(part<IWindow>(control, ID_CONTROL_SLIDER));
    EXPECT_EQ(driver->modalRuns(), 1u);
    driver->onModal([](IFrameWindow& editor) {
        // 15066 is the view port that owns the page canvas 15060 in the fixture.
        EXPECT_EQ(editor.owner()->id(), 15066ul) << "owned by the page canvas's owner";
        editor.dismiss(0);
    });
    driver->doubleClick(part<IWindow>(control, ID_CONTROL_TITLE));
    EXPECT_EQ(driver->modalRuns(), 2u);
}

// ---- a failing send

TEST_F(ControlTest, FailedSendOnTheDirectPathIsShownOnceAndTheControlGoesOn)
{
    IMidiControl* control = addStored(knob({ "F0", "##", "F7" }, 0, 127, 10));
    // Only the first of the next sends fails, with code 7002; later sends go through.
    service->fail("MIDISendSysexMessage", 7002, 1);
    auto* knob = part<ICircularSlider>(control, ID_CONTROL_SLIDER);
    driver->clickKnobButton(knob, true);
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    // The shown text must begin with the name of the failing call.
    EXPECT_EQ(driver->messageBoxes()[0].text.rfind("MIDISendSysexMessage", 0), 0u)
        << driver->messageBoxes()[0].text;
    // A failed send reaches the service's log as nothing.
    EXPECT_TRUE(sentRecords().empty());

    // The value still moved on the failed click (11), so this click sends 12, and no second box
    // appears.
    driver->clickKnobButton(knob, true);
    EXPECT_EQ(driver->messageBoxes().size(), 1u);
    EXPECT_EQ(sentRecords(), std::vector<Bytes> { record({ 0xF0, 12, 0xF7 }) });
}

// ---- the page's list of controls

// A save keeps the unstored controls on the page and deletes the others:
// seeded random choices of places, against a plain list of the same
// controls. A control kept by mistake would be saved twice; one dropped by
// mistake would be lost unsaved.
TEST_F(ControlTest, PageListKeepsExactlyTheControlsAtTheGivenPlacesInOrder)
{
    // The fixed seed makes every round repeat the same choices on each run.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        PageControls list;
        std::vector<IMidiControl*> model;
        // A count of 0 is possible, so an empty list and an empty keepOnly are covered too.
        const int count = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < count; ++i)
            model.push_back(list.add(std::make_unique<IMidiControl>(
                ID_CONTROL, page, page, midi.get(), 0, nullptr, nullptr, numbering)));
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < model.size(); ++i)
            if (std::bernoulli_distribution(0.4)(random))
                places.push_back(i);

        std::vector<IMidiControl*> kept;
        for (std::size_t i : places)
            kept.push_back(model[i]);
        list.keepOnly(places);
        // The kept controls must remain in their first order, and no others may be left.
        EXPECT_EQ(std::vector<IMidiControl*>(list.begin(), list.end()), kept) << "round " << round;
        EXPECT_EQ(numbering.count(), static_cast<std::int32_t>(kept.size())) << "the others were deleted";

        if (!kept.empty()) {
            // The middle of the kept ones is removed, so removal from inside the list is checked.
            IMidiControl* gone = kept[kept.size() / 2];
            EXPECT_TRUE(list.remove(gone));
            std::erase(kept, gone);
            // A second remove of the same pointer finds nothing and returns false.
            EXPECT_FALSE(list.remove(gone)) << "a control is removed once";
            EXPECT_EQ(std::vector<IMidiControl*>(list.begin(), list.end()), kept);
        }
        // clear deletes the remaining controls, bringing the numbering back to zero before the
        // next round's list is built.
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(numbering.count(), 0);
    }
}

} // namespace
