// The product information window: the versions the MIDI link reports, read
// afresh each time the window is built; a failing version query builds no
// window; fonts by the desktop's width; layout and the Ok button.
#include "settingsfixture.hpp"

#include <QWidget>

namespace {

// Adds a product information window built over the fixture's link. TearDown deletes it before the
// base fixture's own teardown runs.
class ProductInfoTest : public SettingsTest {
protected:
    void TearDown() override
    {
        delete info;
        info = nullptr;
        SettingsTest::TearDown();
    }

    // Deleting the previous window first keeps one window at a time and makes each call build a
    // new one, which is what makes the versions be queried again.
    IProductInfo* openInfo()
    {
        delete info;
        info = new IProductInfo(&link(), 15000, IWindow::desktopWindow(), nullptr,
            IProductInfo::defaultFramingSpec(), IProductInfo::defaultStyle(),
            IProductInfo::defaultTitle().c_str());
        info->initializePart();
        return info;
    }

    IString textOf(unsigned long offset) const { return ITestDriver::textOf(child<IWindow>(info, offset)); }

    // Counts the recorded calls named MIDIQueryVersion; each comparison adds 1 on a match and 0
    // otherwise.
    long versionQueries() const
    {
        long n = 0;
        for (const std::string& name : service->callNames())
            n += name == "MIDIQueryVersion";
        return n;
    }

    IProductInfo* info = nullptr;
};

// A version half: major bits 0-1, minor 2-5, revision 6-9, stage 10-11, build 12-15.
constexpr ULONG half(ULONG major, ULONG minor, ULONG revision, ULONG stage, ULONG build)
{
    // Example: half(1, 2, 0, 1, 3) = 1 + (2<<2 = 8) + 0 + (1<<10 = 1024) + (3<<12 = 12288) =
    // 13321. Nothing is masked, so each value must fit its bits.
    return major | minor << 2 | revision << 6 | stage << 10 | build << 12;
}

TEST_F(ProductInfoTest, ShowsTheVersionsAndReadsThemAfreshEachTime)
{
    // The low half feeds the Dll line and the high half feeds the MIDI.SYS line. Stage 1 shows as
    // Beta and stage 3 as GA.
    service->setVersionWord(half(2, 1, 4, 3, 1) << 16 | half(1, 2, 0, 1, 3));
    openInfo();
    EXPECT_EQ(ITestDriver::textOf(info), "Product Information");
    EXPECT_EQ(textOf(1), "Midi Velkora 1.31");
    EXPECT_EQ(textOf(10), "Dll Version: 1.2.0 Beta 3");
    EXPECT_EQ(textOf(11), "MIDI.SYS Version: 2.1.4 GA 1");
    // Two queries per build, one for each line.
    EXPECT_EQ(versionQueries(), 2);

    service->setVersionWord(0);
    openInfo();
    EXPECT_EQ(textOf(10), "Dll Version: 0.0.0 Develop 0");
    EXPECT_EQ(textOf(11), "MIDI.SYS Version: 0.0.0 Develop 0");
    // The second build queries twice more, so no earlier answer is reused.
    EXPECT_EQ(versionQueries(), 4);
}

// The query fails: the link's exception leaves the constructor, no window is
// left behind and nothing is shown.
TEST_F(ProductInfoTest, AFailingVersionQueryBuildsNoWindow)
{
    // The scripted service answers this call with the given code.
    service->fail("MIDIQueryVersion", 7003);
    const std::size_t framesBefore = ITestDriver::frames().size();
    // Since info was null before the call, it stays null after the throw, and TearDown deletes
    // nothing.
    EXPECT_THROW(openInfo(), IAccessError);
    ITestDriver::processEvents();
    EXPECT_EQ(ITestDriver::frames().size(), framesBefore);
    // The window itself reports nothing; only the exception tells the caller.
    EXPECT_TRUE(driver->messageBoxes().empty());
}

TEST_F(ProductInfoTest, LayoutAndOk)
{
    EXPECT_EQ(IProductInfo::defaultFramingSpec(), IRectangle(IPoint(77, 266), ISize(566, 385)));
    const IFrameWindow::Style style = IProductInfo::defaultStyle();
    EXPECT_TRUE(style.has(IFrameWindow::titleBar));
    EXPECT_TRUE(style.has(IFrameWindow::sizingBorder));
    EXPECT_TRUE(style.has(IFrameWindow::dialogBorder));
    for (const IFrameWindow::Style& removed : { IFrameWindow::minimizeButton, IFrameWindow::maximizeButton,
             IFrameWindow::systemMenu, IFrameWindow::windowList })
        EXPECT_FALSE(style.has(removed));

    openInfo();
    struct Placed {
        unsigned long offset;
        ITestDriver::Place place;
        ISize minimum;
    };
    // For each child offset: its expected place in the window and the least size it must ask for.
    // The sizes are checked with >=, so a child may ask for more.
    const Placed placed[] = { { 1, { 2, 2, 2, 4 }, ISize(214, 31) }, { 2, { 5, 2, 12, 27 }, ISize(300, 300) },
        { 3, { 5, 30, 12, 2 }, ISize(300, 24) }, { 9, { 2, 21, 2, 10 }, ISize(220, 85) } };
    for (const Placed& p : placed) {
        IWindow* window = child<IWindow>(info, p.offset);
        EXPECT_EQ(ITestDriver::placeOf(window), p.place) << p.offset;
        EXPECT_GE(window->minimumSize().width(), p.minimum.width()) << p.offset;
        EXPECT_GE(window->minimumSize().height(), p.minimum.height()) << p.offset;
    }
    EXPECT_TRUE(child<IBitmapControl>(info, 2)->hasBitmap());
    EXPECT_EQ(child<IBitmapControl>(info, 2)->bitmapId(), 550u);
    EXPECT_EQ(textOf(3), "Ok");
    EXPECT_EQ(textOf(9), "Real Time MIDI Information");
    // The canvas stacks its decks vertically and is the parent of both version lines.
    EXPECT_EQ(child<ISetCanvas>(info, 9)->deckOrientation(), ISetCanvas::verticalDecks);
    for (unsigned long offset : { 10ul, 11ul }) {
        auto* line = child<IStaticText>(info, offset);
        EXPECT_EQ(line->foregroundColor(), IColor(255, 0, 0));
        EXPECT_EQ(line->alignment(), IStaticText::centerLeft);
        EXPECT_EQ(line->parent(), child<IWindow>(info, 9));
    }
    EXPECT_EQ(child<IStaticText>(info, 1)->alignment(), IStaticText::centerCenter);

    // This window's Ok button is offset 3, i.e. 15003; clicking it ends the modal run with 0.
    driver->onModal([&](IFrameWindow& modal) { driver->click(ITestDriver::find(&modal, 15003)); });
    EXPECT_EQ(info->showModally(), 0u);
    EXPECT_EQ(driver->modalRuns(), 1u);
}

// On every desktop each text has the room it needs and the picture shows whole.
TEST_F(ProductInfoTest, NothingIsCutOnANarrowDesktop)
{
    // The window is rebuilt for each width, so its fonts are chosen for the desktop size in force
    // at construction.
    for (long width : { 800, 1024 }) {
        overrideDesktopSize(width, 768);
        openInfo();
        info->show();
        ITestDriver::processEvents();
        for (unsigned long offset : { 1ul, 10ul, 11ul }) {
            auto* text = child<IWindow>(info, offset);
            const ITestDriver::Box box = ITestDriver::boxOf(text);
            // sizeHint is the width the underlying widget wants; a box at least that wide shows
            // the text uncut.
            const long wanted = text->handle()->sizeHint().width();
            EXPECT_GE(box.width, wanted) << offset << " at " << width;
        }
        const ITestDriver::Box picture = ITestDriver::boxOf(child<IWindow>(info, 2));
        // The picture must get at least its 300 by 300 on both desktops.
        EXPECT_GE(picture.width, 300);
        EXPECT_GE(picture.height, 300);
    }
}

} // namespace
