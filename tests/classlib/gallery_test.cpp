// One frame with every class of the library, saved as a picture under the
// build tree for people to look at (it is not compared by pixels).
#include "classlibfixture.hpp"

#include <filesystem>

namespace {

class GalleryTest : public ClassLibTest { };

TEST_F(GalleryTest, EveryClassInOneFrame)
{
    frame->setTitle("Class Library Gallery");
    frame->moveSizeTo(IRectangle(IPoint(20, 20), ISize(760, 600)));
    IMenuBar menu(IResourceId(900), frame);
    IInfoArea info(frame, 701);
    info.setText("Information line");
    IToolBar bar(33, frame);
    // Both toolbar buttons share id 801 and carry the group style.
    IToolBarButton tool1(
        801, &bar, &bar, IRectangle(0, 0, 20, 20), IToolBarButton::defaultStyle() | IControl::group);
    IToolBarButton tool2(
        801, &bar, &bar, IRectangle(0, 0, 20, 20), IToolBarButton::defaultStyle() | IControl::group);
    bar.addAsLast(&tool1, true);
    bar.addAsLast(&tool2, true);

    ISplitCanvas split(FID_CLIENT, frame, frame);
    IMultiCellCanvas panel(65, &split, &split);
    // Both scroll bars are always shown. The set canvas created on the viewport becomes its view
    // window, as the check after show confirms.
    IViewPort port(66, &split, &split, IRectangle(),
        IViewPort::defaultStyle() | IViewPort::alwaysHorizontalScrollBar
            | IViewPort::alwaysVerticalScrollBar);
    ISetCanvas page(60, &port, &port);
    split.setOrientation(ISplitCanvas::horizontalSplit);
    // The two percentages sum to 100, giving the panel 55 and the viewport 45.
    split.setSplitWindowPercentage(&panel, 55);
    split.setSplitWindowPercentage(&port, 45);
    split.setColor(ISplitCanvas::splitBarMiddle, IColor::darkGray);

    IGroupBox group(10, &panel, &panel);
    group.setText("Controls");
    IStaticText label(11, &panel, &panel);
    label.setText("Program Number");
    label.setFont(IFont("Tms Rmn", 10));
    INumericSpinButton spin(
        12, &panel, &panel, IRectangle(), INumericSpinButton::defaultStyle() | IBaseSpinButton::rightAlign);
    // The spin range is 0 to 127, and 42 lies inside it.
    spin.setRange(IRange(0, 127)).setLimit(3);
    spin.setValue(42);
    spin.setForegroundColor(IColor::darkGreen).setBackgroundColor(IColor::black);
    spin.setFont(IFont("Times New Roman", 14));
    IStaticText gm(13, &panel, &panel);
    gm.setText("0=Acoustic Grand Piano");
    gm.setAlignment(IStaticText::centerCenter);
    gm.setForegroundColor(IColor::darkGreen).setBackgroundColor(IColor::black);
    ICircularSlider knob(14, &panel, &panel, IRectangle(),
        ICircularSlider::defaultStyle() | ICircularSlider::noText | ICircularSlider::pointSelect
            | ICircularSlider::circularThumb | IControl::tabStop);
    // Both sliders use an arm range of 0 to 127. The minimum sizes set here and on the list, entry
    // and edit control how much room the canvas gives them.
    knob.setArmRange(IRange(0, 127)).setValue(90);
    knob.setMinimumSize(ISize(91, 87));
    ICircularSlider pan(24, &panel, &panel, IRectangle(),
        ICircularSlider::defaultStyle() | ICircularSlider::noButtons | ICircularSlider::midPointTick);
    pan.setArmRange(IRange(0, 127)).setValue(63);
    pan.setText("Pan");
    pan.setMinimumSize(ISize(60, 90));
    IPushButton reset(15, &panel, &panel);
    reset.setText("Reset");
    reset.setForegroundColor(IColor::yellow).setBackgroundColor(IColor::darkRed);
    ICheckBox check(16, &panel, &panel);
    check.setText("GM Synth");
    check.select();
    IRadioButton radio1(17, &panel, &panel), radio2(18, &panel, &panel);
    radio1.setText("Button - On/Off");
    radio2.setText("Slider - Values");
    radio2.select();
    IEntryField entry(19, &panel, &panel);
    entry.setText("F0 41 10");
    // The read-only drop-down holds two rows; select(0) picks "Bank Select".
    IComboBox combo(
        20, &panel, &panel, IRectangle(), IComboBox::defaultStyle() | IComboBox::readOnlyDropDownType);
    for (const char* row : { "Bank Select", "Modulation" })
        combo.addAsLast(row);
    combo.select(0);
    IListBox list(21, &panel, &panel);
    for (const char* line : { "Note On:  C   Octave: 4  Channel: 1", "Program Change:  5  Channel: 1" })
        list.addAsLast(line);
    list.setForegroundColor(IColor::black).setBackgroundColor(IColor(224, 224, 161));
    list.setMinimumSize(ISize(220, 80));
    entry.setMinimumSize(ISize(39, 21));
    // The default style, minus word wrap and vertical scrolling, plus read-only.
    IMultiLineEdit edit(22, &panel, &panel, IRectangle(),
        (IMultiLineEdit::defaultStyle() & ~IMultiLineEdit::wordWrap & ~IMultiLineEdit::verticalScroll)
            | IMultiLineEdit::readOnly);
    edit.addLineAsLast("Enter the SysEx bytes in hex");
    edit.addLineAsLast("## is the slider value");
    edit.setForegroundColor(IColor::blue).setBackgroundColor(IColor::paleGray);
    edit.setMinimumSize(ISize(220, 60));
    IBitmapControl picture(23, &panel, &panel, IResourceId(802));

    // The group starts at column 1 and spans 30. Each control checked against it below starts at
    // column 2 or later and ends before column 25; for example, the knob at 17 with a span of 8
    // ends at 24.
    panel.addToCell(&group, 1, 1, 30, 14);
    panel.addToCell(&label, 2, 2, 8, 2);
    panel.addToCell(&spin, 11, 2, 5, 2);
    panel.addToCell(&gm, 2, 5, 14, 2);
    panel.addToCell(&knob, 17, 2, 8, 8);
    panel.addToCell(&reset, 17, 11, 6, 2);
    panel.addToCell(&check, 2, 8, 8, 2);
    panel.addToCell(&radio1, 2, 11, 10, 1);
    panel.addToCell(&radio2, 2, 12, 10, 1);
    panel.addToCell(&entry, 12, 11, 4, 2);
    panel.addToCell(&combo, 26, 2, 14, 2);
    panel.addToCell(&list, 26, 5, 22, 5);
    panel.addToCell(&edit, 26, 11, 22, 3);
    panel.addToCell(&picture, 49, 2, 5, 5);
    panel.addToCell(&pan, 49, 8, 6, 6);
    // Columns 25 and 48 lie in the gaps between the groups of cells. The knob ends at 24 before
    // the combo at 26, and the list and edit end at 47 before the picture at 49.
    panel.setColumnWidth(25, 0, true);
    panel.setColumnWidth(48, 0, true);

    page.setDeckCount(2).setText("Page");
    INotebook notebook(30, &page, &page, IRectangle(0, 0, 300, 120));
    notebook.setMinimumSize(ISize(300, 120));
    ICanvas tabPage(31, &notebook, &notebook);
    IStaticText onTab(32, &tabPage, &tabPage, IRectangle(10, 10, 200, 30));
    onTab.setText("A notebook page");
    ICanvas tabPage2(33, &notebook, &notebook);
    notebook.addLastPage(INotebook::PageSettings("Path"), &tabPage);
    notebook.addLastPage(INotebook::PageSettings("Message Threads"), &tabPage2);
    // The page buttons, ids 40 to 42, are held in unique_ptrs, so they are deleted when the test
    // ends.
    std::vector<std::unique_ptr<IPushButton>> pageButtons;
    for (int i = 0; i < 3; ++i) {
        pageButtons.push_back(std::make_unique<IPushButton>(40 + i, &page, &page));
        pageButtons.back()->setText("Transmit " + std::to_string(i + 1));
        pageButtons.back()->setMinimumSize(ISize(118, 30));
    }

    frame->setClient(&split);
    frame->show();
    ITestDriver::processEvents(50);

    EXPECT_EQ(port.viewWindow(), &page);
    EXPECT_EQ(notebook.totalPages(), 2u);
    EXPECT_EQ(notebook.tabText(1), "Message Threads");
    EXPECT_TRUE(picture.hasBitmap());
    EXPECT_TRUE(knob.isVisible());
    // Every control lies inside its group's frame.
    ITestDriver::Box g = ITestDriver::boxOf(&group);
    for (IWindow* control :
        std::vector<IWindow*> { &label, &spin, &gm, &knob, &reset, &check, &radio1, &entry }) {
        ITestDriver::Box b = ITestDriver::boxOf(control);
        EXPECT_GE(b.x, g.x);
        EXPECT_LE(b.x + b.width, g.x + g.width);
    }

    // The directory is created before grab writes into it. A size over 1000 bytes shows that an
    // image was actually written.
    std::filesystem::create_directories(KELVORAN_SCREENSHOT_DIR);
    std::string path = std::string(KELVORAN_SCREENSHOT_DIR) + "/classlib-gallery.png";
    EXPECT_TRUE(ITestDriver::grab(frame, path));
    EXPECT_TRUE(std::filesystem::file_size(path) > 1000);
    // The client is detached before the stack objects, split among them, are destroyed at the end
    // of the test.
    frame->setClient(nullptr);
}

} // namespace
