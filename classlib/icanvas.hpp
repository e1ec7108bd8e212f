// Canvases: windows that place their children.
//
//   ICanvas           children at the positions they are given (origin at
//                     the canvas's lower left)
//   IMultiCellCanvas  a grid of cells counted from 1 at the top left; each
//                     child covers a cell and the cells its spans give
//   ISetCanvas        children in creation order, laid out in decks
//   ISplitCanvas      children as panes beside or above each other, split
//                     by percentages
//   IViewPort         one view window, scrolled
#pragma once

#include "iwindow.hpp"

#include <map>

class ICanvas : public IControl {
public:
    static constexpr Style classDefaultStyle = IWindow::visible | IWindow::clipChildren;
    static Style defaultStyle() { return classDefaultStyle; }

    ICanvas(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~ICanvas() override;

    // Place the children now (the toolkit also does it on every resize).
    virtual ICanvas& layout();
    // The smallest size that shows every child at its minimum size.
    virtual ISize calcMinimumSize() const;

protected:
    // A canvas part that makes its own kind of widget.
    ICanvas(unsigned long id, IWindow* parent, IWindow* owner, QWidget* widget, const Style& style);
    void childLayoutChanged(IWindow* child) override;
    // Place the children in a client area of the given size.
    virtual void placeChildren(const ISize& area);
    // The children taking part in the layout (shown ones, in creation order).
    std::vector<IWindow*> layoutChildren() const;
    // Put a child at a rectangle given top-left based (toolkit pixels).
    static void placeChild(IWindow* child, long x, long y, long width, long height);
    friend class ICanvasWidget;
};

class IMultiCellCanvas : public ICanvas {
public:
    IMultiCellCanvas(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IMultiCellCanvas() override;

    // The size of a cell that nothing sizes: 10 x 10 pixels.
    static ISize defaultCell() { return ISize(10, 10); }

    // Put a child in a cell (columns and rows from 1). A child in no cell is
    // not shown.
    IMultiCellCanvas& addToCell(IWindow* window, unsigned long column, unsigned long row,
        unsigned long columnSpan = 1, unsigned long rowSpan = 1);
    IMultiCellCanvas& removeFromCell(IWindow* window);
    // A column's width or a row's height at least; expandable ones share
    // the space the canvas has beyond its minimum size.
    IMultiCellCanvas& setColumnWidth(unsigned long column, long width, bool expandable = false);
    IMultiCellCanvas& setRowHeight(unsigned long row, long height, bool expandable = false);
    long columnWidth(unsigned long column) const;
    long rowHeight(unsigned long row) const;
    bool isColumnExpandable(unsigned long column) const;
    bool isRowExpandable(unsigned long row) const;

    struct Cell {
        unsigned long column = 0, row = 0, columnSpan = 0, rowSpan = 0;
    };
    // The cell of a child; a zero cell when it has none.
    Cell cellOf(const IWindow* window) const;

    ISize calcMinimumSize() const override;

protected:
    void placeChildren(const ISize& area) override;
    void childRemoved(IWindow* child) override;

private:
    struct Line {
        long size = -1; // -1: not set
        bool expandable = false;
    };
    struct Grid;
    Grid computeGrid(const ISize& area) const;
    std::map<const IWindow*, Cell> cells_;
    std::map<unsigned long, Line> columns_, rows_;
};

class ISetCanvas : public ICanvas {
public:
    enum DeckOrientation { horizontalDecks = 0, verticalDecks = 1 };
    enum PackType { packTight = 0, packEven = 1, packExpanded = 2 };
    // 0 to 8 in this order.
    enum Alignment {
        topLeft,
        topCenter,
        topRight,
        centerLeft,
        centerCenter,
        centerRight,
        bottomLeft,
        bottomCenter,
        bottomRight
    };

    ISetCanvas(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~ISetCanvas() override;

    // Horizontal decks are rows filled left to right; children go to the
    // decks in turn. Vertical decks are columns filled top to bottom.
    ISetCanvas& setDeckOrientation(DeckOrientation orientation);
    DeckOrientation deckOrientation() const { return orientation_; }
    ISetCanvas& setDeckCount(unsigned long count);
    unsigned long deckCount() const { return decks_; }
    ISetCanvas& setPackType(PackType pack);
    PackType packType() const { return pack_; }
    ISetCanvas& setAlignment(Alignment alignment);
    Alignment alignment() const { return alignment_; }
    // Space around all children (margin) and between them (pad).
    ISetCanvas& setMargin(const ISize& margin);
    ISize margin() const { return margin_; }
    ISetCanvas& setPad(const ISize& pad);
    ISize pad() const { return pad_; }
    static ISize defaultMargin() { return ISize(10, 10); }
    static ISize defaultPad() { return ISize(6, 6); }
    // A caption draws a group box around the children.
    IWindow& setText(const IString& caption) override;
    IString text() const override;

    ISize calcMinimumSize() const override;

protected:
    void placeChildren(const ISize& area) override;

private:
    struct Plan;
    Plan plan() const;
    long captionHeight() const;
    DeckOrientation orientation_ = horizontalDecks;
    unsigned long decks_ = 1;
    PackType pack_ = packTight;
    Alignment alignment_ = topLeft;
    ISize margin_ = defaultMargin();
    ISize pad_ = defaultPad();
    IString caption_;
};

class ISplitCanvas : public ICanvas {
public:
    // verticalSplit: panes side by side; horizontalSplit: panes stacked,
    // with a horizontal split bar between them.
    enum Orientation { verticalSplit, horizontalSplit };
    enum SplitBarArea { splitBarEdge, splitBarMiddle };

    ISplitCanvas(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~ISplitCanvas() override;

    ISplitCanvas& setOrientation(Orientation orientation);
    Orientation orientation() const { return orientation_; }
    // A pane's share of the canvas; panes without one share what is left.
    ISplitCanvas& setSplitWindowPercentage(IWindow* pane, unsigned long percentage);
    unsigned long splitWindowPercentage(IWindow* pane) const;
    ISplitCanvas& setSplitBarThickness(SplitBarArea area, unsigned long thickness);
    unsigned long splitBarThickness(SplitBarArea area) const
    {
        return area == splitBarMiddle ? middleThickness_ : edgeThickness_;
    }
    // The middle is pale gray and the edges dark gray until set.
    ISplitCanvas& setColor(SplitBarArea area, const IColor& color);
    IColor color(SplitBarArea area) const;

protected:
    void childLayoutChanged(IWindow* child) override;
    void childRemoved(IWindow* child) override;

private:
    void rebuild();
    Orientation orientation_ = verticalSplit;
    std::map<const IWindow*, unsigned long> percentages_;
    IColor middle_ = IColor(IColor::paleGray);
    IColor edge_ = IColor(IColor::darkGray);
    unsigned long middleThickness_ = 3, edgeThickness_ = 1;
};

// Scrolls its one child (the view window, the first child created in it).
class IViewPort : public ICanvas {
public:
    static constexpr Style alwaysHorizontalScrollBar = istyle::bit(16);
    static constexpr Style alwaysVerticalScrollBar = istyle::bit(17);
    static constexpr Style asNeededHorizontalScrollBar = istyle::bit(18);
    static constexpr Style asNeededVerticalScrollBar = istyle::bit(19);
    // The view port paints itself and its view window (no flicker fill).
    static constexpr Style noViewWindowFill = istyle::bit(20);
    static constexpr Style classDefaultStyle
        = IWindow::visible | asNeededHorizontalScrollBar | asNeededVerticalScrollBar;
    static Style defaultStyle() { return classDefaultStyle; }

    IViewPort(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IViewPort() override;

    IWindow* viewWindow() const;
    Style style() const { return style_; }
    // Children of the view port are created in its scrolled area.
    QWidget* childArea() const override;

protected:
    void childLayoutChanged(IWindow* child) override;

private:
    Style style_;
    mutable IWindow* view_ = nullptr;
};
