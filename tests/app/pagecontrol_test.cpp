// The control on the main window's page: the one placed at start-up, edited
// and turned by the user with the bytes arriving at the loopback, removed by
// the main window after the user deleted it, and a failing direct send.
#include "editcontrol.hpp"
#include "framefixture.hpp"

namespace {

class PageControlTest : public FrameTest {
protected:
    // Records a non-fatal failure unless the page holds exactly one control, and returns null only
    // when it holds none, so each test can still check the pointer itself.
    IMidiControl* startUpControl()
    {
        EXPECT_EQ(frame->pageControls().size(), 1u);
        return frame->pageControls().empty() ? nullptr : frame->pageControls().front();
    }
};

TEST_F(PageControlTest, StartUpPlacesOneKnobControlWithoutFileOnTheEmptyPage)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    IMidiControl* control = startUpControl();
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->numberText(), "001");
    EXPECT_EQ(control->file(), nullptr);
    // The parent is looked up by its id, the main window's id plus the page canvas offset; the
    // owner must be that same window.
    EXPECT_EQ(control->parent(), child<IWindow>(ID_MAIN_FRAME + mainwindow::kPageCanvas));
    EXPECT_EQ(control->owner(), control->parent());
    EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(control, ID_CONTROL_TITLE)), "New Control");
    auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->armRange(), IRange(0, 127));
    // The numbering is held by a shared pointer that outlives the frame, so its count can still be
    // read after the delete below; it must fall from 1 to 0.
    const std::shared_ptr<const ControlNumbering> numbering = frame->controlNumbering();
    EXPECT_EQ(numbering->count(), 1);
    delete frame;
    frame = nullptr;
    EXPECT_EQ(numbering->count(), 0) << "the main window deletes its controls";
}

TEST_F(PageControlTest, EditedStartUpControlSendsItsMessageWhenTurned)
{
    writeProfile(LoopbackProbe::loopbackName());
    LoopbackProbe probe;
    ASSERT_NE(build(), nullptr);
    frame->show();
    IMidiControl* control = startUpControl();
    // A knob titled Cutoff with range 0 to 127; the "##" placeholder in byte 8 carries the knob's
    // value.
    editControl(*driver, control,
        { "Cutoff", false, false, { "f0", "43", "10", "4c", "00", "00", "7e", "##", "f7" }, "0", "127" });
    EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(control, ID_CONTROL_TITLE)), "Cutoff");

    auto* knob = ITestDriver::findAs<ICircularSlider>(control, ID_CONTROL_SLIDER);
    driver->turnKnob(knob, 100);
    // The dial is turned by a click, so the value actually reached is read back and used in the
    // expected message rather than assuming exactly 100.
    const auto value = static_cast<std::uint8_t>(knob->value()); // where the click landed on the dial
    EXPECT_NEAR(value, 100, 2);
    // Records are awaited as the byte count rounded up to fours, as the last test here does: (9 +
    // 3) / 4 = 3 for this nine-byte message.
    EXPECT_EQ(sysExBytes(probe.waitFor(3)),
        (std::vector<std::uint8_t> { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, value, 0xF7 }));

    // Into a 14-bit button: each press sends the other value.
    probe.clear();
    // A button with the 14-bit box set and range 0 to 300; "@h" and "@l" take the high and low
    // seven bits of the value sent.
    editControl(*driver, control, { "Chorus", true, true, { "f0", "41", "@h", "@l", "f7" }, "0", "300" });
    for (int press = 0; press < 2; ++press) {
        driver->click(ITestDriver::find(control, ID_CONTROL_TRANSMIT));
        ITestDriver::processEvents();
    }
    const std::vector<MidiMessageRecord> got = probe.waitFor(4);
    ASSERT_EQ(got.size(), 4u);
    // The first press sends the on value 300 = 2 * 128 + 44, so @h is 0x02 and @l is 0x2C; the
    // second press sends the off value 0, giving two zero bytes.
    EXPECT_EQ(sysExBytes({ got[0], got[1] }), (std::vector<std::uint8_t> { 0xF0, 0x41, 0x02, 0x2C, 0xF7 }));
    EXPECT_EQ(sysExBytes({ got[2], got[3] }), (std::vector<std::uint8_t> { 0xF0, 0x41, 0x00, 0x00, 0xF7 }));
}

TEST_F(PageControlTest, DeletedControlIsRemovedByTheMainWindow)
{
    writeProfile(LoopbackProbe::loopbackName());
    ASSERT_NE(build(), nullptr);
    frame->show();
    IMidiControl* control = startUpControl();
    // The delete asks one question, answered Ok in advance; the check at the end expects exactly
    // that one box.
    driver->answerMessageBox(IMessageBox::ok);
    driver->contextMenu(control, IPoint(2, 2));
    ASSERT_TRUE(driver->choosePopUpItem(CMD_DELETE_CONTROL));
    // The removal is posted: it comes once the event loop has run.
    for (int turn = 0; turn < 100 && !frame->pageControls().empty(); ++turn)
        ITestDriver::processEvents(20);
    EXPECT_TRUE(frame->pageControls().empty());
    EXPECT_EQ(ITestDriver::find(frame, ID_CONTROL), nullptr);
    EXPECT_EQ(frame->controlNumbering()->count(), 0);
    EXPECT_EQ(driver->messageBoxes().size(), 1u);
}

TEST_F(PageControlTest, SendFailingOnTheDirectPathIsShownAndTheProgramGoesOn)
{
    // A port name that matches no device makes start-up record a MIDI error, and sends take the
    // direct path that fails.
    writeProfile("No Such Port"); // start-up stops at the hardware: no sender threads
    ASSERT_NE(build(), nullptr);
    ASSERT_TRUE(frame->hasMidiError());
    frame->show();
    auto* knob = ITestDriver::findAs<ICircularSlider>(startUpControl(), ID_CONTROL_SLIDER);
    const std::size_t before = driver->messageBoxes().size();
    driver->turnKnob(knob, 20);
    ASSERT_EQ(driver->messageBoxes().size(), before + 1);
    // rfind with position 0 only matches at the start, so this checks that the box text begins
    // with the failing call's name.
    EXPECT_EQ(driver->messageBoxes().back().text.rfind("MIDISendSysexMessage", 0), 0u)
        << driver->messageBoxes().back().text;
    driver->turnKnob(knob, 40);
    EXPECT_EQ(driver->messageBoxes().size(), before + 2) << "each failed send is shown once";
    EXPECT_NEAR(knob->value(), 40, 2) << "the knob still turns";
}

// What the user types into the editor of the start-up control: Save refuses a
// byte that could not leave as typed, naming the field and putting the focus
// on it; a message it takes arrives at the loopback as typed when the
// control's button is pressed (the on value 100, or 300 for 14 bits).
struct TypedCase {
    const char* name;
    bool fourteenBit;
    // Fields beyond the typed ones are left as the editor shows them.
    std::vector<std::string> typed; // into byte fields 1, 2, ...
    // Also the expected message box text when Save refuses.
    const char* message; // none: Save takes it
    // One-based, so the focus check subtracts 1 from the field offset.
    int field; // the byte field named, 1 to 10
    // Expected on the loopback when Save takes the message; empty for refused cases.
    std::vector<std::uint8_t> sent;
};

class TypedMessageTest : public PageControlTest, public testing::WithParamInterface<TypedCase> { };

TEST_P(TypedMessageTest, IsRefusedWithItsFieldNamedOrSentAsTyped)
{
    const TypedCase& c = GetParam();
    writeProfile(LoopbackProbe::loopbackName());
    LoopbackProbe probe;
    ASSERT_NE(build(), nullptr);
    frame->show();
    IMidiControl* control = startUpControl();
    ASSERT_NE(control, nullptr);

    using namespace controleditor;
    unsigned long saved = 0;
    bool focused = false;
    // The handler runs inside the editor's modal loop. On a refusal it must press Cancel itself,
    // or the editor would stay open.
    driver->onModal([&](IFrameWindow& editor) {
        const auto part
            = [&](unsigned long offset) { return ITestDriver::find(&editor, ID_CONTROL_EDITOR + offset); };
        driver->typeText(part(kTitleField), "Typed");
        if (c.fourteenBit)
            driver->click(part(kBit14Box));
        driver->click(part(kButtonRadio));
        for (std::size_t n = 0; n < c.typed.size(); ++n)
            driver->typeText(part(kFirstByteField + n), c.typed[n]);
        // The range-2 field is emptied before typing, so its old text plays no part in the value.
        part(kRange2Field)->setText("");
        driver->typeText(part(kRange2Field), c.fourteenBit ? "300" : "100");
        driver->click(part(kSaveButton));
        // Read while the editor is still up: 0 when Save was refused, 1 when it took the settings.
        saved = editor.result();
        if (c.message) {
            focused = part(kFirstByteField + static_cast<unsigned long>(c.field) - 1)->hasFocus();
            driver->click(part(kCancelButton));
        }
    });
    // Double-clicking the title opens the editor, which runs the handler set above.
    driver->doubleClick(ITestDriver::find(control, ID_CONTROL_TITLE));

    if (c.message) {
        EXPECT_EQ(saved, 0u) << "the editor stays open";
        ASSERT_EQ(driver->messageBoxes().size(), 1u);
        EXPECT_EQ(driver->messageBoxes()[0].text, c.message);
        EXPECT_EQ(driver->messageBoxes()[0].title, "Settings");
        EXPECT_TRUE(focused) << "focus on byte field " << c.field;
        EXPECT_EQ(ITestDriver::textOf(ITestDriver::find(control, ID_CONTROL_TITLE)), "New Control");
        // The button radio was clicked in the editor, so a transmit button here would mean the
        // refused settings were applied.
        EXPECT_EQ(ITestDriver::find(control, ID_CONTROL_TRANSMIT), nullptr) << "the control is unchanged";
        return;
    }
    ASSERT_EQ(saved, 1u) << (driver->messageBoxes().empty() ? "" : driver->messageBoxes()[0].text);
    driver->click(ITestDriver::find(control, ID_CONTROL_TRANSMIT));
    ITestDriver::processEvents();
    // For example, AllTenPlaces sends ten bytes, so (10 + 3) / 4 = 3 records are awaited;
    // OnlyF0AndF7 needs one.
    EXPECT_EQ(sysExBytes(probe.waitFor((c.sent.size() + 3) / 4)), c.sent);
}

// The text expected for BytesAfterTheClosingF7, where byte 3 is already F7.
const char* const kAfterF7
    = "Byte 4 \"##\" comes after the F7 that ends the message in byte 3, so it would not be sent.";

// Each case is named by its name field. In the accepted cases "##" becomes 0x64, the on value 100,
// and FourteenBitValue splits 300 into 0x02 and 0x2C.
INSTANTIATE_TEST_SUITE_P(Bytes, TypedMessageTest,
    testing::Values(
        // The letters are upper-cased as they are typed, and a field keeps two.
        TypedCase { "LettersThatAreNoHexDigits", false, { "F0", "zz", "G1", "xyz123", "#", "F7" },
            "Byte 2 \"ZZ\" is not two hexadecimal digits or a placeholder.", 2, {} },
        TypedCase { "OneDigit", false, { "F0", "7", "F7" },
            "Byte 2 \"7\" is not two hexadecimal digits or a placeholder.", 2, {} },
        TypedCase { "AHashAlone", false, { "F0", "43", "#", "F7" },
            "Byte 3 \"#\" is not two hexadecimal digits or a placeholder.", 3, {} },
        TypedCase { "BytesAfterTheClosingF7", false, { "F0", "##", "F7", "##", "##", "FF", "80", "F7" },
            kAfterF7, 4, {} },
        TypedCase { "DataByteOf80", false, { "F0", "43", "80", "F7" },
            "Byte 3 \"80\" is 80 or more: a byte between F0 and F7 must be 00 to 7F.", 3, {} },
        TypedCase { "ASecondF0", false, { "F0", "F0", "7F", "F7" },
            "Byte 2 \"F0\" is 80 or more: a byte between F0 and F7 must be 00 to 7F.", 2, {} },
        TypedCase { "AGapBetweenF0AndF7", false, { "F0", "43", "", "10", "F7" },
            "Byte 3 is empty: each byte between F0 and F7 must be two hexadecimal digits or a placeholder.",
            3, {} },
        TypedCase { "FourteenBitPlaceholderOfAnotherLetter", true, { "F0", "@H", "@X", "F7" },
            "Byte 3 \"@X\" is not two hexadecimal digits or a placeholder.", 3, {} },
        TypedCase {
            "ValueInTheMiddle", false, { "f0", "7d", "##", "f7" }, nullptr, 0, { 0xF0, 0x7D, 0x64, 0xF7 } },
        TypedCase { "AllTenPlaces", false, { "F0", "41", "10", "42", "12", "40", "00", "7F", "##", "F7" },
            nullptr, 0, { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x64, 0xF7 } },
        TypedCase { "FourteenBitValue", true, { "F0", "41", "@H", "@L", "F7" }, nullptr, 0,
            { 0xF0, 0x41, 0x02, 0x2C, 0xF7 } },
        TypedCase { "OnlyF0AndF7", false, { "F0", "F7" }, nullptr, 0, { 0xF0, 0xF7 } }),
    [](const testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

} // namespace
