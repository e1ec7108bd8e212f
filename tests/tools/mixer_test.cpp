// The mixer opened from the main window's menu: its 32 knobs and 16 labels,
// the Control Change each knob sends (read by a probe on the service's
// loopback), the grid when the frame grows, and the direct path without the
// send thread.
#include "toolsfixture.hpp"

#include "icslider.hpp"
#include "resourcelibrary.hpp"

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Id, channel and controller of every knob, in id order.
struct KnobCase {
    // Column and row are the knob's cell in the mixer's grid, as WindowLayout reads it; channel
    // runs from 1 to 16 and becomes the low nibble of the Control Change status, 0xB0 + channel -
    // 1.
    unsigned long id, channel, controller, column, row;
};
// Rows are in id order, which is not channel order: 15104 belongs to channel 6 at column 12, while
// 15107 belongs to channel 4 at column 8. Every column is 2 * ((channel - 1) % 8 + 1); for channel
// 11 that is 2 * 3 = 6. Volume knobs of channels 1-8 sit in row 5 and their pans in row 7; for
// channels 9-16 the rows are 12 and 14.
const KnobCase kKnobs[] = {
    { 15101, 1, 7, 2, 5 },
    { 15102, 2, 7, 4, 5 },
    { 15103, 3, 7, 6, 5 },
    { 15104, 6, 7, 12, 5 },
    { 15105, 7, 7, 14, 5 },
    { 15106, 8, 7, 16, 5 },
    { 15107, 4, 7, 8, 5 },
    { 15108, 5, 7, 10, 5 },
    { 15109, 9, 7, 2, 12 },
    { 15110, 10, 7, 4, 12 },
    { 15111, 11, 7, 6, 12 },
    { 15112, 12, 7, 8, 12 },
    { 15113, 13, 7, 10, 12 },
    { 15114, 14, 7, 12, 12 },
    { 15115, 15, 7, 14, 12 },
    { 15116, 16, 7, 16, 12 },
    { 15117, 9, 10, 2, 14 },
    { 15118, 10, 10, 4, 14 },
    { 15119, 11, 10, 6, 14 },
    { 15120, 12, 10, 8, 14 },
    { 15121, 13, 10, 10, 14 },
    { 15122, 14, 10, 12, 14 },
    { 15123, 15, 10, 14, 14 },
    { 15124, 16, 10, 16, 14 },
    { 15125, 1, 10, 2, 7 },
    { 15126, 2, 10, 4, 7 },
    { 15127, 3, 10, 6, 7 },
    { 15128, 4, 10, 8, 7 },
    { 15129, 5, 10, 10, 7 },
    { 15130, 6, 10, 12, 7 },
    { 15131, 7, 10, 14, 7 },
    { 15132, 8, 10, 16, 7 },
};

// The record's status and both data bytes as one vector, so that a whole Control Change can be
// compared with a Bytes literal; the record's source is left out of the comparison.
Bytes bytesOf(const MidiMessageRecord& record)
{
    return { record.status, record.data1, record.data2 };
}

class MixerTest : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        buildOnLoopback();
        // An ASSERT inside buildOnLoopback returns only from that helper, so SetUp checks for a
        // fatal failure itself and makes no probe when the main window did not come up.
        if (!HasFatalFailure())
            probe = std::make_unique<LoopbackProbe>();
    }
    // The tool windows are closed first, while the probe still exists. The probe is then released
    // before the base class tears down the main window.
    void TearDown() override
    {
        closeOwnedFrames();
        probe.reset();
        ToolsTest::TearDown();
    }

    // The lookup is made inside the given mixer, so with two mixers open each id resolves to that
    // window's own knob.
    static ICircularSlider* knob(IMixer* mixer, unsigned long id)
    {
        return ITestDriver::findAs<ICircularSlider>(mixer, id);
    }

    std::unique_ptr<LoopbackProbe> probe;
};

TEST_F(MixerTest, WindowLayout)
{
    // The desktop size is set before the mixer opens, as the rectangle checks below expect.
    overrideDesktopSize(1024, 768);
    IMixer* mixer = openMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->id(), 15100u);
    EXPECT_EQ(mixer->title(), "Mixer");
    EXPECT_EQ(mixer->owner(), frame);
    EXPECT_EQ(IMixer::defaultFramingSpec(), IRectangle(IPoint(24, 310), ISize(652, 403)));
    EXPECT_EQ(mixer->rect(), IMixer::defaultFramingSpec());
    for (IStyle kept : { IFrameWindow::titleBar, IFrameWindow::systemMenu, IFrameWindow::sizingBorder,
             IFrameWindow::autoIcon, IFrameWindow::noMoveWithOwner, IWindow::visible })
        EXPECT_TRUE(mixer->style().has(kept));
    for (IStyle removed : { IFrameWindow::dialogBorder, IFrameWindow::minimizeButton,
             IFrameWindow::maximizeButton, IFrameWindow::hideButton, IFrameWindow::horizontalScroll,
             IFrameWindow::menuBar, IFrameWindow::windowList })
        EXPECT_FALSE(mixer->style().has(removed));
    EXPECT_EQ(mixer->borderHeight(), 2);
    EXPECT_TRUE(mixer->isAutoDeleteObject());
    ASSERT_NE(mixer->client(), nullptr);
    EXPECT_EQ(mixer->client()->id(), FID_CLIENT);

    IFlyOverHelpHandler* help = flyOverHelpOf(mixer);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->flyTextControl()->id(), 11u);
    EXPECT_EQ(help->longStringTableOffset(), 10000);

    // The main window's help table leads the mixer to sub-table 15150 and
    // panel 141; the sub-table leads every knob to panel 141.
    const auto* table = IApplication::current().userResourceLibrary().helpTable(15068);
    ASSERT_NE(table, nullptr);
    // The mixer's row may stand anywhere in the main window's table; only its three values are
    // matched.
    EXPECT_TRUE(std::any_of(table->begin(), table->end(), [](const ResourceHelpTableEntry& row) {
        return row.windowId == 15100 && row.subTableId == 15150 && row.extendedHelpPanel == 141;
    }));
    const auto* subTable = IApplication::current().userResourceLibrary().helpSubTable(15150);
    ASSERT_NE(subTable, nullptr);
    // The sub-table has 32 rows, one for each knob; the channel labels have none.
    EXPECT_EQ(subTable->size(), 32u);
    for (const KnobCase& k : kKnobs) {
        ICircularSlider* slider = knob(mixer, k.id);
        ASSERT_NE(slider, nullptr) << k.id;
        const bool volume = k.controller == 7;
        EXPECT_EQ(ITestDriver::cellOf(slider).column, k.column) << k.id;
        EXPECT_EQ(ITestDriver::cellOf(slider).row, k.row) << k.id;
        // Every knob starts at 63, the middle of its 0..127 arm range.
        EXPECT_EQ(slider->value(), 63) << k.id;
        EXPECT_EQ(slider->armRange(), IRange(0, 127)) << k.id;
        // A volume knob is larger and has buttons, a number and ticks. A pan knob has none of
        // these, and its button point is (-1, -1).
        EXPECT_EQ(slider->minimumSize(), volume ? ISize(69, 72) : ISize(31, 60)) << k.id;
        EXPECT_EQ(slider->style().has(ICircularSlider::noButtons), !volume) << k.id;
        EXPECT_EQ(slider->style().has(ICircularSlider::noNumber), !volume) << k.id;
        EXPECT_EQ(slider->style().has(ICircularSlider::noTicks), !volume) << k.id;
        EXPECT_EQ(slider->buttonPoint(true) == IPoint(-1, -1), !volume) << k.id;
        for (IStyle on : { ICircularSlider::noText, ICircularSlider::pointSelect,
                 ICircularSlider::midPointTick, ICircularSlider::circularThumb, IControl::tabStop })
            EXPECT_TRUE(slider->style().has(on)) << k.id;
        EXPECT_EQ(slider->hasFont(), volume) << k.id;
        if (volume) {
            EXPECT_EQ(slider->font(), IFont("Arial", 6)) << k.id;
        }
        // For example, 15117 (channel 9, controller 10) gives "Pan for Channel 9".
        const std::string text
            = std::string(volume ? "Volume" : "Pan") + " for Channel " + std::to_string(k.channel);
        EXPECT_EQ(help->flyOverText(slider), text);
        // Long text exists for the volume knobs of channels 1-6 (15101-15104, 15107, 15108) and
        // for all eight pans of channels 1-8 (15125-15132). The volumes of channels 7 and 8 and
        // every knob of channels 9-16 expect an empty long text.
        const bool hasLong = (k.id <= 15104 || k.id == 15107 || k.id == 15108 || k.id >= 15125);
        EXPECT_EQ(help->longText(slider), hasLong ? text : "") << k.id;
        // Sub-table rows follow id order, so row = id - 15101; 15125 is row 24.
        EXPECT_EQ(subTable->at(k.id - 15101).childId, k.id);
        EXPECT_EQ(subTable->at(k.id - 15101).panel, 141u);
    }
    for (unsigned long id = 15133; id <= 15148; ++id) {
        auto* label = ITestDriver::findAs<IStaticText>(mixer, id);
        ASSERT_NE(label, nullptr) << id;
        // The first eight labels name channels 9-16 and the next eight name channels 1-8: 15133
        // gives 9, 15141 gives 1 and 15148 gives 8.
        const unsigned long channel = id <= 15140 ? id - 15133 + 9 : id - 15141 + 1;
        EXPECT_EQ(label->text(), "Channel " + std::to_string(channel));
        // A label uses the same column rule as the knobs; channel 12 lands in 2 * 4 = 8. Its row
        // is 9 for channels 9-16 and 2 for channels 1-8.
        EXPECT_EQ(ITestDriver::cellOf(label).column, 2 * ((channel - 1) % 8 + 1)) << id;
        EXPECT_EQ(ITestDriver::cellOf(label).row, channel > 8 ? 9u : 2u) << id;
        EXPECT_EQ(label->alignment(), IStaticText::centerCenter);
        EXPECT_EQ(label->foregroundColor(), IColor(0, 146, 0));
        EXPECT_EQ(label->backgroundColor(), IColor(0, 0, 0));
        EXPECT_EQ(label->minimumSize(), ISize(69, 16));
        EXPECT_EQ(help->flyOverText(label), "");
    }
}

// Opening sends nothing; every knob then sends exactly its own status and
// controller with its value, the ends of the range included.
TEST_F(MixerTest, EachKnobSendsItsOwnControlChange)
{
    IMixer* mixer = openMixer();
    ASSERT_NE(mixer, nullptr);
    // Each knob's value is the previous one plus 37, modulo 128: 42, 79, 116, then 153 - 128 = 25.
    // This spreads the 32 values over the range without repeating a pattern of channel order.
    unsigned long value = 5;
    for (const KnobCase& k : kKnobs) {
        // The probe is empty here on the first pass because opening the mixer sent nothing; on
        // later passes it is empty because of the clear at the end of the loop.
        ASSERT_EQ(probe->count(), 0u) << k.id;
        value = (value + 37) % 128;
        driver->turnKnob(knob(mixer, k.id), static_cast<short>(value));
        // The message is compared with the value the knob shows after the turn, not with the value
        // that was asked for.
        const short shown = knob(mixer, k.id)->value();
        std::vector<MidiMessageRecord> got = probe->waitFor(1);
        ASSERT_EQ(got.size(), 1u) << k.id;
        // For example, 15104 (channel 6, volume) must send 0xB5, 7, value.
        EXPECT_EQ(bytesOf(got[0]),
            (Bytes { std::uint8_t(0xB0 + k.channel - 1), std::uint8_t(k.controller), std::uint8_t(shown) }))
            << k.id;
        probe->clear();
    }
    // Knob 15110 is channel 10's volume, so it sends 0xB9. Here the requested end value itself is
    // compared, so turnKnob must reach 0 and 127 exactly.
    for (short end : { 0, 127 }) {
        driver->turnKnob(knob(mixer, 15110), end);
        std::vector<MidiMessageRecord> got = probe->waitFor(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(bytesOf(got[0]), (Bytes { 0xB9, 0x07, std::uint8_t(end) }));
        probe->clear();
    }
    // Knob 15116 is channel 16's volume and still holds the value the loop gave it; one click of
    // minus must send that value less one on status 0xBF.
    const short before = knob(mixer, 15116)->value();
    driver->clickKnobButton(knob(mixer, 15116), false); // the minus button
    EXPECT_EQ(bytesOf(probe->waitFor(1).at(0)), (Bytes { 0xBF, 0x07, std::uint8_t(before - 1) }));
}

// Dragging the arm sends nothing until it is let go; then one message with
// the value it was let go at.
TEST_F(MixerTest, DragSendsOnlyAtRelease)
{
    IMixer* mixer = openMixer();
    ASSERT_NE(mixer, nullptr);
    ICircularSlider* pan = knob(mixer, 15125);
    // Knob 15125 is channel 1's pan; the arm passes through three positions before it is let go.
    driver->dragKnob(pan, { 70, 90, 110 });
    driver->releaseKnob(pan);
    const short released = pan->value();
    // A released value other than the starting 63 shows that the drag really moved the knob.
    EXPECT_NE(released, 63);
    driver->turnKnob(knob(mixer, 15101), 20); // a later message, to see that nothing came before
    // Any message sent during the drag would come before the pan message and upset the count or
    // the first entry, so exactly two arrivals in this order prove the drag was silent until
    // release.
    std::vector<MidiMessageRecord> got = probe->waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(bytesOf(got[0]), (Bytes { 0xB0, 10, std::uint8_t(released) }));
    EXPECT_EQ(bytesOf(got[1]), (Bytes { 0xB0, 7, std::uint8_t(knob(mixer, 15101)->value()) }));
}

// Every choice of the command opens one more mixer; each keeps its own
// knobs, and closing one leaves the other working.
TEST_F(MixerTest, TwoMixersAreIndependent)
{
    IMixer* first = openMixer();
    // Each menu choice builds a new mixer, and choose returns the newest one, so the two pointers
    // must differ.
    IMixer* second = openMixer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    driver->turnKnob(knob(first, 15104), 100);
    EXPECT_EQ(
        bytesOf(probe->waitFor(1).at(0)), (Bytes { 0xB5, 7, std::uint8_t(knob(first, 15104)->value()) }));
    // Turning the first mixer's knob leaves every knob of the second one at its starting 63.
    for (const KnobCase& k : kKnobs)
        EXPECT_EQ(knob(second, k.id)->value(), 63) << k.id;

    closeWindow(first);
    // Only windows that are still valid are counted, so the closed mixer drops out and one
    // remains.
    ASSERT_EQ(partsOf<IMixer>().size(), 1u);
    // Cleared so that the count check below sees only what the second mixer sends.
    probe->clear();
    driver->turnKnob(knob(second, 15124), 0);
    // Knob 15124 is channel 16's pan: 0xBF, 10, 0.
    EXPECT_EQ(bytesOf(probe->waitFor(1).at(0)), (Bytes { 0xBF, 10, 0 }));
    EXPECT_EQ(probe->count(), 1u);
}

// A larger frame widens the eight knob columns and heightens the four knob
// rows; the gaps, column 17, row 15 and the label rows keep their sizes.
TEST_F(MixerTest, EnlargingTheFrameGrowsOnlyTheKnobCells)
{
    // The desktop is larger than the 1000 x 800 frame set below.
    overrideDesktopSize(1280, 1024);
    IMixer* mixer = openMixer();
    ASSERT_NE(mixer, nullptr);
    // Events are processed so the layout has settled before it is measured; the same is done after
    // the resize.
    ITestDriver::processEvents(50);
    struct Grid {
        long columnWidth, gap, rightMargin, volumeHeight, panHeight, labelHeight, bottomMargin;
    };
    // Width comes from channel 1's volume knob, the gap lies between channel 1's and channel 2's
    // volume knobs, and the right margin runs from channel 8's volume knob to the client's right
    // edge. Heights come from channel 8's pan and channel 1's label, and the bottom margin is
    // measured below channel 16's pan in the last row.
    auto measure = [&] {
        auto box = [&](unsigned long id) { return ITestDriver::boxOf(ITestDriver::find(mixer, id)); };
        const auto client = ITestDriver::boxOf(mixer->client());
        const auto vol1 = box(15101), vol2 = box(15102), vol8 = box(15106), pan8 = box(15132);
        const auto pan16 = box(15124), label1 = box(15141);
        return Grid { vol1.width, vol2.x - (vol1.x + vol1.width),
            client.x + client.width - (vol8.x + vol8.width), vol1.height, pan8.height, label1.height,
            client.y + client.height - (pan16.y + pan16.height) };
    };
    const Grid before = measure();
    const IRectangle larger(IPoint(24, 100), ISize(1000, 800));
    mixer->moveSizeTo(larger);
    ITestDriver::processEvents(50);
    const Grid after = measure();
    EXPECT_GT(after.columnWidth, before.columnWidth);
    EXPECT_GT(after.volumeHeight, before.volumeHeight);
    EXPECT_GT(after.panHeight, before.panHeight);
    // Gaps and margins stay 10 pixels while the knob cells grow.
    EXPECT_EQ(after.gap, 10);
    EXPECT_EQ(before.gap, 10);
    EXPECT_EQ(after.rightMargin, 10);
    EXPECT_EQ(after.bottomMargin, 10);
    EXPECT_EQ(after.labelHeight, before.labelHeight);
}

// Without running sender threads every change goes to the service at once,
// on the window's thread.
TEST_F(MixerTest, DirectPathWithoutTheSendThread)
{
    // A link object of its own, its instances named an hour away from the
    // main window's.
    struct LaterLink : IRealTimeMidi {
        // The hour wraps, so 23 becomes 0.
        std::tm timeOfDay() const override
        {
            std::tm at = IRealTimeMidi::timeOfDay();
            at.tm_hour = (at.tm_hour + 1) % 24;
            return at;
        }
    } link;
    // The test requires both calls to return 0 before it links its own application instance to the
    // loopback.
    ASSERT_EQ(link.findHardwareInstance(kMidiLoopbackInstanceName), 0);
    ASSERT_EQ(link.initializeApplicationInstance(), 0);
    link.linkInstances(link.applicationInstance(), link.hardwareInstance());
    // Built directly with this link, with the desktop as parent and no owner, instead of through
    // the main window's menu.
    auto* mixer = new IMixer(&link, ID_MIXER, IWindow::desktopWindow(), nullptr, IMixer::defaultFramingSpec(),
        IMixer::defaultStyle(), IMixer::defaultTitle().c_str());
    mixer->initializePart();
    mixer->show();
    EXPECT_EQ(link.sendThreadClass(), 0u); // no sender threads
    driver->turnKnob(knob(mixer, 15132), 127);
    std::vector<MidiMessageRecord> got = probe->waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    // Knob 15132 is channel 8's pan: 0xB7, 10, 127.
    EXPECT_EQ(bytesOf(got[0]), (Bytes { 0xB7, 10, 127 }));
    // The mixer is closed before the link's instances are unlinked; the link lives on the stack
    // and outlives the window.
    closeWindow(mixer);
    link.unlinkInstances(link.applicationInstance(), link.hardwareInstance());
}

// After a failed start-up the mixer still opens; its sends fail without a
// message and the next change is tried again.
TEST_F(ToolsTest, MixerAfterAFailedStartUpSendsSilently)
{
    // A port name that no instance matches, so start-up fails.
    writeProfile("No Such Port");
    // Each modal box is dismissed with result 0, so the failed start-up does not block build.
    driver->onModal([](IFrameWindow& modal) { modal.dismiss(0); });
    ASSERT_NE(build(), nullptr);
    ASSERT_TRUE(frame->hasMidiError());
    IMixer* mixer = openMixer();
    ASSERT_NE(mixer, nullptr);
    ICircularSlider* volume = ITestDriver::findAs<ICircularSlider>(mixer, 15101);
    // The knob goes from 63 to 10 and then to 100, so each turn must visibly move it even though
    // its send fails.
    for (short value : { 10, 100 }) {
        const short before = volume->value();
        driver->turnKnob(volume, value);
        EXPECT_NE(volume->value(), before);
    }
    EXPECT_TRUE(driver->messageBoxes().empty());
    EXPECT_EQ(driver->unscriptedMessageBoxes(), 0u);
}

} // namespace
