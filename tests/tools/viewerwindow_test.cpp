// The viewer as the main window's menu opens it: its window, list, tool bar
// and fly-over texts, and its refusal after a failed MIDI start-up.
#include "toolsfixture.hpp"

#include "itoolbar.hpp"

namespace {

// Adds nothing to ToolsTest; it only names the window-layout tests.
class ViewerWindowTest : public ToolsTest { };

TEST_F(ViewerWindowTest, WindowLayout)
{
    // The desktop size is fixed because the expected origin (714, 212) depends on it through the
    // viewer's right-edge defaults.
    overrideDesktopSize(1024, 768);
    // A failed build stops the test here instead of opening a viewer on nothing.
    ASSERT_NO_FATAL_FAILURE(buildOnLoopback());
    IMidiViewer* viewer = openViewer();
    ASSERT_NE(viewer, nullptr);

    EXPECT_EQ(viewer->id(), 15250u);
    EXPECT_EQ(viewer->title(), "MIDI Viewer");
    EXPECT_EQ(viewer->owner(), frame);
    // The default framing spec and the opened rectangle must agree, so the viewer opens exactly at
    // its default.
    EXPECT_EQ(IMidiViewer::defaultFramingSpec(), IRectangle(IPoint(714, 212), ISize(312, 530)));
    EXPECT_EQ(viewer->rect(), IRectangle(IPoint(714, 212), ISize(312, 530)));
    for (IStyle kept : { IFrameWindow::titleBar, IFrameWindow::systemMenu, IFrameWindow::maximizeButton,
             IFrameWindow::sizingBorder, IWindow::visible })
        EXPECT_TRUE(viewer->style().has(kept));
    // These are the styles masked out in IMidiViewer::partDefaults.
    for (IStyle removed : { IFrameWindow::minimizeButton, IFrameWindow::hideButton,
             IFrameWindow::horizontalScroll, IFrameWindow::verticalScroll, IFrameWindow::windowList })
        EXPECT_FALSE(viewer->style().has(removed));
    EXPECT_EQ(viewer->borderWidth(), 2);
    EXPECT_TRUE(viewer->isAutoDeleteObject());

    IListBox* list = listOf(viewer);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(viewer->client(), list);
    EXPECT_EQ(list->count(), 0u);
    // The constructor picks Arial 8 vector-only unless the system version query reports minor 40.
    // This run expects the Arial branch.
    EXPECT_EQ(list->font().name(), "Arial");
    EXPECT_EQ(list->font().pointSize(), 8u);
    EXPECT_TRUE(list->font().isVectorOnly());
    EXPECT_EQ(list->foregroundColor(), IColor(0, 0, 0));
    EXPECT_EQ(list->backgroundColor(), IColor(224, 224, 161));
    // The list is built without horizontalScroll, which shows here as the list view's policy being
    // always off.
    EXPECT_EQ(static_cast<QListView*>(list->handle())->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    ASSERT_EQ(viewer->toolBars().size(), 1u);
    IToolBar* bar = viewer->toolBars()[0];
    EXPECT_EQ(bar->id(), 15251u);
    EXPECT_EQ(bar->location(), IToolBar::aboveClient);
    ASSERT_EQ(bar->items().size(), 3u);
    IFlyOverHelpHandler* help = flyOverHelpOf(viewer);
    ASSERT_NE(help, nullptr);
    // The fly-over text window keeps its fixed id whatever the part id is.
    EXPECT_EQ(help->flyTextControl()->id(), 15256u);
    EXPECT_EQ(help->initialDelayTime(), 1000u);
    EXPECT_EQ(help->delayTime(), 1000u);
    const char* flyOver[3] = { "Press this to start retrieving midi messages",
        "Press this to stop retrieving midi messages", "Press this to clear the list box" };
    // Button ids are the part id plus 2, 3 and 4. Only the start button carries IControl::group.
    for (unsigned long i = 0; i < 3; ++i) {
        auto* button = dynamic_cast<IToolBarButton*>(bar->items()[i]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->id(), 15252 + i);
        EXPECT_TRUE(button->hasBitmap()) << button->id();
        EXPECT_EQ(button->isGroupStart(), i == 0);
        EXPECT_EQ(help->flyOverText(button), flyOver[i]);
    }
    // The constructor sets 24 by 24 after each button, and the last setting is what remains.
    EXPECT_EQ(IToolBarButton::standardBitmapSize(), ISize(24, 24));
}

// After a MIDI start-up that failed the viewer is refused with a message box
// owned by the main window; the mixer still opens.
TEST_F(ToolsTest, ViewerRefusedAfterAFailedStartUp)
{
    // The profile names a port that start-up cannot open, so the frame records a MIDI error.
    writeProfile("No Such Port");
    // The error window is dismissed at once so that build() does not block on it.
    driver->onModal([](IFrameWindow& modal) { modal.dismiss(0); }); // the error window
    ASSERT_NE(build(), nullptr);
    ASSERT_TRUE(frame->hasMidiError());

    // The answer is queued before openViewer shows the box.
    driver->answerMessageBox(IMessageBox::ok);
    EXPECT_EQ(openViewer(), nullptr);
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const IMessageBox::Record& box = driver->messageBoxes()[0];
    EXPECT_EQ(box.owner, frame);
    EXPECT_EQ(box.text, "There was an error with RTMIDI\n  Cannot view incoming messages");
    EXPECT_EQ(box.buttons, std::vector<IMessageBox::Response> { IMessageBox::ok });
    EXPECT_TRUE(partsOf<IMidiViewer>().empty());

    // The refusal covers only the viewer.
    EXPECT_NE(openMixer(), nullptr);
}

} // namespace
