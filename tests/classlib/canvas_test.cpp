// Canvases place their children: multi-cell grids by cell, span, minimum
// size and expandable lines; set canvases by decks; view ports scroll.
#include "classlibfixture.hpp"

#include <QImage>
#include <QSplitter>

namespace {

class CanvasTest : public ClassLibTest { };

TEST_F(CanvasTest, MultiCellPlacesByCellAndSpanAndHonoursMinimumSizes)
{
    // The grid is the frame's client, as in every test here.
    auto* grid = new IMultiCellCanvas(FID_CLIENT, frame, frame);
    IStaticText label(1, grid, grid);
    IPushButton wide(2, grid, grid);
    IPushButton small(3, grid, grid);
    // A child of the grid that is never given a cell; it is checked below to stay hidden.
    IStaticText unplaced(4, grid, grid);
    label.setMinimumSize(ISize(40, 20));
    wide.setMinimumSize(ISize(65, 21));
    small.setMinimumSize(ISize(24, 24));
    // addToCell takes the column, then the row, then the column and row spans, all counted from 1,
    // as cellOf reads back below.
    grid->addToCell(&label, 2, 1); // column 2 takes 40
    grid->addToCell(&wide, 2, 3, 3, 1); // spans columns 2..4: 40 + 10 + 10 < 65
    grid->addToCell(&small, 5, 2);
    showWith(grid);

    // Boxes are compared as offsets from the grid, with y growing downward, so row 1 is at the
    // grid's top.
    ITestDriver::Box l = ITestDriver::boxOf(&label), w = ITestDriver::boxOf(&wide),
                     s = ITestDriver::boxOf(&small);
    ITestDriver::Box g = ITestDriver::boxOf(grid);
    // Column 1 and row 2 are empty: default cells of 10 x 10.
    EXPECT_EQ(l.x - g.x, 10);
    EXPECT_EQ(l.y - g.y, 0);
    EXPECT_GE(l.width, 40);
    EXPECT_GE(w.width, 65);
    EXPECT_GE(s.width, 24);
    EXPECT_GE(s.height, 24);
    EXPECT_EQ(w.y - g.y, 20 + 24); // row 1 holds the label, row 2 the small button
    // Column 5 begins at the right end of the wide button's box, so columns 2 to 4 together are
    // exactly as wide as that button.
    EXPECT_EQ(s.x, w.x + w.width); // column 5 starts where the span ends
    EXPECT_FALSE(unplaced.isVisible()) << "a child in no cell is not shown";
    IMultiCellCanvas::Cell cell = ITestDriver::cellOf(&wide);
    EXPECT_EQ(cell.column, 2u);
    EXPECT_EQ(cell.row, 3u);
    EXPECT_EQ(cell.columnSpan, 3u);
    EXPECT_EQ(cell.rowSpan, 1u);
    // The frame lets go of its client before the grid is deleted; the fixture deletes the frame
    // itself in TearDown.
    frame->setClient(nullptr);
    delete grid;
}

TEST_F(CanvasTest, MultiCellForgetsAChildThatIsDeleted)
{
    auto* grid = new IMultiCellCanvas(FID_CLIENT, frame, frame);
    auto* big = new IPushButton(1, grid, grid);
    big->setMinimumSize(ISize(200, 100));
    grid->addToCell(big, 1, 1);
    showWith(grid);
    // With a single cell holding the button, the grid's minimum size is exactly the button's, with
    // no margin added.
    EXPECT_EQ(grid->calcMinimumSize(), ISize(200, 100));
    delete big;
    // Deleting the child shrinks the minimum to nothing, so the grid no longer counts it, and the
    // layout that follows has to run without it.
    EXPECT_EQ(grid->calcMinimumSize(), ISize(0, 0));
    grid->layout();
    frame->setClient(nullptr);
    delete grid;
}

TEST_F(CanvasTest, MultiCellGivesSpareSpaceToExpandableLinesOnly)
{
    auto* grid = new IMultiCellCanvas(FID_CLIENT, frame, frame);
    IPushButton a(1, grid, grid), b(2, grid, grid);
    a.setMinimumSize(ISize(50, 20));
    b.setMinimumSize(ISize(50, 20));
    grid->addToCell(&a, 2, 2);
    grid->addToCell(&b, 4, 2);
    grid->setColumnWidth(1, 0, true);
    grid->setColumnWidth(3, 0, true);
    grid->setColumnWidth(5, 10, false);
    grid->setRowHeight(1, 0, true);
    grid->setRowHeight(3, 0, true);
    // Minimum across: 0 + 50 + 0 + 50 + 10 = 110; down: 0 + 20 + 0 = 20. The expandable lines add
    // nothing until there is spare space.
    EXPECT_EQ(grid->calcMinimumSize(), ISize(50 + 50 + 10, 20));
    showWith(grid);
    // The widget is resized directly, to 100 pixels more than the minimum in each direction.
    grid->handle()->resize(210, 120);
    ITestDriver::Box ba = ITestDriver::boxOf(&a), bb = ITestDriver::boxOf(&b), g = ITestDriver::boxOf(grid);
    // 100 spare pixels across: 50 to column 1, 50 to column 3; none to 5.
    EXPECT_EQ(ba.x - g.x, 50);
    EXPECT_EQ(ba.width, 50);
    EXPECT_EQ(bb.x - g.x, 50 + 50 + 50);
    EXPECT_EQ(bb.width, 50);
    // The same happens down the grid: 120 - 20 = 100 spare, 50 to row 1 and 50 to row 3, so row 2
    // starts at 50 and keeps its 20.
    EXPECT_EQ(ba.y - g.y, 50);
    EXPECT_EQ(ba.height, 20);
    EXPECT_TRUE(grid->isColumnExpandable(3));
    EXPECT_FALSE(grid->isColumnExpandable(5));
    frame->setClient(nullptr);
    delete grid;
}

// A panel given a minimum size below what its grid needs keeps that size in
// its own grid; what it holds ends at its edge, so a group box spanning the
// whole grid keeps its frame on every side.
TEST_F(CanvasTest, ChildCanvasNarrowerThanItsGridEndsItsChildrenAtItsEdge)
{
    auto* outer = new IMultiCellCanvas(FID_CLIENT, frame, frame);
    auto* panel = new IMultiCellCanvas(10, outer, outer);
    // The panel's own minimum width, 115, is one pixel less than the 116 its grid asks for.
    panel->setMinimumSize(ISize(115, 150));
    IGroupBox group(11, panel, panel);
    IPushButton a(12, panel, panel), b(13, panel, panel);
    a.setMinimumSize(ISize(48, 24));
    b.setMinimumSize(ISize(48, 24));
    // The group box spans columns 1 to 4 and rows 1 to 3; the two buttons sit in columns 2 and 3
    // of row 2, between the empty columns 1 and 4.
    panel->addToCell(&group, 1, 1, 4, 3); // 10 + 48 + 48 + 10 = 116 across
    panel->addToCell(&a, 2, 2);
    panel->addToCell(&b, 3, 2);
    outer->addToCell(panel, 1, 1);
    IPushButton next(14, outer, outer);
    outer->addToCell(&next, 2, 1);
    showWith(outer);

    ITestDriver::Box p = ITestDriver::boxOf(panel), g = ITestDriver::boxOf(&group),
                     n = ITestDriver::boxOf(&next);
    EXPECT_EQ(p.width, 115) << "the set minimum size holds in the outer grid";
    // The outer grid's column 2 starts at the panel's set width, not at the 116 its own grid would
    // need.
    EXPECT_EQ(n.x, p.x + 115);
    EXPECT_EQ(g.x, p.x);
    EXPECT_EQ(g.width, 115) << "the group box ends at its panel's right edge";
    EXPECT_EQ(ITestDriver::boxOf(&b).width, 48);
    frame->setClient(nullptr);
    // The panel is deleted before the outer grid that holds it.
    delete panel;
    delete outer;
}

TEST_F(CanvasTest, SetCanvasFillsItsDecksInCreationOrder)
{
    auto* set = new ISetCanvas(FID_CLIENT, frame, frame);
    // The setters return the canvas, so they chain: margins of 6 across and 9 down, and pads of 4
    // and 3 between the children.
    set->setDeckCount(2).setMargin(ISize(6, 9)).setPad(ISize(4, 3));
    std::vector<std::unique_ptr<IEntryField>> fields;
    for (unsigned long i = 0; i < 10; ++i) {
        // The fields are placed in the order they are created; nothing but their parent ties them
        // to the set.
        fields.push_back(std::make_unique<IEntryField>(100 + i, set, set));
        fields.back()->setMinimumSize(ISize(39, 21));
    }
    showWith(set);
    // Two rows of five: fields 1 to 5 above, 6 to 10 below.
    for (unsigned long i = 0; i < 10; ++i) {
        ITestDriver::Box b = ITestDriver::boxOf(fields[i].get()), s = ITestDriver::boxOf(set);
        // For example, the seventh field (i = 6) stands at x 6 + 1 * 43 = 49 and y 9 + 1 * 24 =
        // 33.
        EXPECT_EQ(b.x - s.x, 6 + long(i % 5) * (39 + 4)) << i;
        EXPECT_EQ(b.y - s.y, 9 + long(i / 5) * (21 + 3)) << i;
        EXPECT_EQ(b.width, 39);
    }
    // Across: five fields with four pads between them and a margin on each side, 6 + 195 + 16 + 6
    // = 223. Down: two rows with one pad, 9 + 42 + 3 + 9 = 63.
    EXPECT_EQ(set->calcMinimumSize(), ISize(6 + 5 * 39 + 4 * 4 + 6, 9 + 2 * 21 + 3 + 9));
    frame->setClient(nullptr);
    delete set;
}

// A canvas off the screen places its children once, when it is shown; one on
// the screen places them at once. Either way they stand where the decks put
// them, with no event processed after the filling.
TEST_F(CanvasTest, SetCanvasPlacesChildrenHoweverItWasFilled)
{
    // The canvas is filled in one of three ways: before the frame is first shown, while the canvas
    // is on the screen, or while it is hidden, in which case it is shown again afterwards.
    enum class Filled { beforeWindowShown, whileShown, whileHidden };
    for (Filled when : { Filled::beforeWindowShown, Filled::whileShown, Filled::whileHidden }) {
        // When an expectation fails, the trace names the case by its number in the enum, 0 to 2.
        SCOPED_TRACE(static_cast<int>(when));
        auto* set = new ISetCanvas(FID_CLIENT, frame, frame);
        set->setDeckCount(3).setMargin(ISize(5, 5)).setPad(ISize(2, 2));
        if (when != Filled::beforeWindowShown)
            showWith(set);
        if (when == Filled::whileHidden)
            set->hide();
        std::vector<std::unique_ptr<IPushButton>> buttons;
        for (unsigned long i = 0; i < 7; ++i) {
            // Each button is one pixel wider than the one before, 30 to 36, so a wrong order shows
            // up in the x positions.
            buttons.push_back(std::make_unique<IPushButton>(100 + i, set, set));
            buttons.back()->setMinimumSize(ISize(30 + long(i), 20));
        }
        if (when == Filled::beforeWindowShown)
            showWith(set);
        if (when == Filled::whileHidden)
            set->show();
        // Seven children in three decks: three, three and one.
        const ITestDriver::Box s = ITestDriver::boxOf(set);
        // x runs along a deck: it restarts at the margin every three buttons and grows by each
        // button's width plus the pad of 2. Button i = 4 stands at 5 + 33 + 2 = 40 across and 5 +
        // 22 = 27 down.
        long x = 5;
        for (unsigned long i = 0; i < 7; ++i) {
            if (i % 3 == 0)
                x = 5;
            const ITestDriver::Box b = ITestDriver::boxOf(buttons[i].get());
            EXPECT_EQ(b.x - s.x, x) << i;
            EXPECT_EQ(b.y - s.y, 5 + long(i / 3) * (20 + 2)) << i;
            EXPECT_EQ(b.width, 30 + long(i)) << i;
            x += 30 + long(i) + 2;
        }
        // The buttons are deleted before their canvas, and each pass builds a new canvas as the
        // frame's client.
        buttons.clear();
        frame->setClient(nullptr);
        delete set;
    }
}

TEST_F(CanvasTest, VerticalExpandedSetCanvasStacksAndCentres)
{
    auto* set = new ISetCanvas(FID_CLIENT, frame, frame);
    // Decks are stacked vertically, packed expanded and centred; the pad's height of 28 becomes
    // the gap between the two buttons.
    set->setDeckOrientation(ISetCanvas::verticalDecks)
        .setPackType(ISetCanvas::packExpanded)
        .setAlignment(ISetCanvas::centerCenter)
        .setPad(ISize(6, 28))
        .setMargin(ISize(6, 6));
    IPushButton save(1, set, set), cancel(2, set, set);
    save.setMinimumSize(ISize(70, 30));
    cancel.setMinimumSize(ISize(70, 30));
    showWith(set);
    ITestDriver::Box a = ITestDriver::boxOf(&save), b = ITestDriver::boxOf(&cancel);
    // Both buttons are in one deck, so they share the same left edge.
    EXPECT_EQ(a.x, b.x);
    EXPECT_LT(a.y, b.y) << "Save stands above Cancel";
    EXPECT_EQ(b.y - (a.y + a.height), 28);
    frame->setClient(nullptr);
    delete set;
}

TEST_F(CanvasTest, SetCanvasCaptionIsItsText)
{
    auto* set = new ISetCanvas(FID_CLIENT, frame, frame);
    set->setText("Control Type");
    IRadioButton one(1, set, set), two(2, set, set);
    showWith(set);
    EXPECT_EQ(set->text(), "Control Type");
    // The caption's band lies above the first child.
    EXPECT_GT(ITestDriver::boxOf(&one).y - ITestDriver::boxOf(set).y, set->margin().height());
    frame->setClient(nullptr);
    delete set;
}

TEST_F(CanvasTest, CanvasPlacesChildrenFromItsLowerLeft)
{
    auto* canvas = new ICanvas(FID_CLIENT, frame, frame);
    // The button's rectangle counts from the canvas's lower left: 23 across and 1 up, sized 100 by
    // 27.
    IPushButton button(1, canvas, canvas, IRectangle(IPoint(23, 1), ISize(100, 27)));
    showWith(canvas);
    canvas->handle()->resize(400, 300);
    ITestDriver::Box b = ITestDriver::boxOf(&button), c = ITestDriver::boxOf(canvas);
    EXPECT_EQ(b.x - c.x, 23);
    // In the top-down boxes, after the resize to 300 high, the button's top lies 300 - 1 - 27 =
    // 272 below the canvas's top.
    EXPECT_EQ(b.y - c.y, 300 - 1 - 27);
    frame->setClient(nullptr);
    delete canvas;
}

TEST_F(CanvasTest, SplitCanvasSharesByPercentageAndViewPortScrolls)
{
    auto* split = new ISplitCanvas(FID_CLIENT, frame, frame);
    auto* upper = new IMultiCellCanvas(65, split, split);
    // Both scroll bars are always shown, whatever the size of the view window.
    auto* port = new IViewPort(66, split, split, IRectangle(),
        IViewPort::defaultStyle() | IViewPort::alwaysHorizontalScrollBar
            | IViewPort::alwaysVerticalScrollBar);
    auto* page = new ISetCanvas(60, port, port);
    split->setOrientation(ISplitCanvas::horizontalSplit);
    // The two shares add up to 100; the upper pane's height is checked to within 5 percent of 35.
    split->setSplitWindowPercentage(upper, 35);
    split->setSplitWindowPercentage(port, 65);
    split->setColor(ISplitCanvas::splitBarMiddle, IColor(IColor::darkGray));
    showWith(split);
    // The set canvas created as the port's child becomes the window that the port scrolls.
    EXPECT_EQ(port->viewWindow(), page);
    // darkGray reads back as 131, 131, 131, the same value the colour test in the controls tests
    // expects.
    EXPECT_EQ(split->color(ISplitCanvas::splitBarMiddle), IColor(131, 131, 131));
    double upperHeight = ITestDriver::boxOf(upper).height, lowerHeight = ITestDriver::boxOf(port).height;
    EXPECT_NEAR(upperHeight / (upperHeight + lowerHeight), 0.35, 0.05);
    EXPECT_LT(ITestDriver::boxOf(upper).y, ITestDriver::boxOf(port).y) << "the first pane lies above";
    // find locates the page by its id through two levels of children below the frame.
    EXPECT_EQ(ITestDriver::find(frame, 60), page);

    // The bar between the panes: one edge line on each side, the middle in
    // the colour set.
    auto* splitter = qobject_cast<QSplitter*>(split->handle());
    ASSERT_NE(splitter, nullptr);
    const QImage bar = splitter->handle(1)->grab().toImage();
    // The bar is 5 pixels high: a middle of 3 rows between two 1-pixel edges, so row 0 is an edge
    // and row 2 is the middle.
    ASSERT_EQ(bar.height(), 3 + 2 * 1);
    EXPECT_EQ(bar.pixelColor(bar.width() / 2, 0), QColor(131, 131, 131)) << "edge";
    EXPECT_EQ(bar.pixelColor(bar.width() / 2, 2), QColor(131, 131, 131)) << "middle";
    // Only the middle takes the new colour; the edge stays dark gray, which is checked on the
    // bar's last row.
    split->setColor(ISplitCanvas::splitBarMiddle, IColor(IColor::yellow));
    const QImage yellow = splitter->handle(1)->grab().toImage();
    EXPECT_EQ(yellow.pixelColor(yellow.width() / 2, 2), QColor(255, 255, 0)) << "middle";
    EXPECT_EQ(yellow.pixelColor(yellow.width() / 2, yellow.height() - 1), QColor(131, 131, 131)) << "edge";
    frame->setClient(nullptr);
    // The children are deleted first, then their parents, with the split canvas last.
    delete page;
    delete port;
    delete upper;
    delete split;
}

} // namespace
