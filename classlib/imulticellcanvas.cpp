/*
 * Lays out a canvas's child windows on a grid of numbered columns and rows, each child covering a
 * block of cells that addToCell records in cells_. Column widths and row heights are worked out
 * afresh on every call from the sizes and expandable flags set per line in columns_ and rows_,
 * each placed child's minimum size and the default cell size. computeGrid passes these to
 * sizeLines, then gives space beyond the lines' total to expandable lines through shareExtra.
 * calcMinimumSize and the size queries read its result, and placeChildren turns it into child
 * rectangles. Every change to cells or line settings calls childLayoutChanged.
 */
#include "icanvas.hpp"

#include "icanvaslayout.hpp"

#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

struct IMultiCellCanvas::Grid {
    std::vector<long> widths, heights; // index 0 is column/row 1
};

IMultiCellCanvas::IMultiCellCanvas(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : ICanvas(id, parent, owner, rect, style)
{
}

IMultiCellCanvas::~IMultiCellCanvas() = default;

IMultiCellCanvas& IMultiCellCanvas::addToCell(
    IWindow* window, unsigned long column, unsigned long row, unsigned long columnSpan, unsigned long rowSpan)
{
    // Cells are numbered from 1, so column or row 0 leaves the canvas unchanged, as a null window
    // does. Adding a window that already has a cell moves it, since the map keeps one cell per
    // window; a span of 0 counts as 1.
    if (!window || column == 0 || row == 0)
        return *this;
    cells_[window] = Cell { column, row, std::max(1ul, columnSpan), std::max(1ul, rowSpan) };
    // Only a child that placeChildren hid for having no cell carries hiddenByCanvas, so a child
    // hidden by other code stays hidden here.
    if (QWidget* w = window->handle(); w && w->property(hiddenByCanvas).toBool()) {
        w->setProperty(hiddenByCanvas, false);
        w->show();
    }
    childLayoutChanged(window);
    return *this;
}

IMultiCellCanvas& IMultiCellCanvas::removeFromCell(IWindow* window)
{
    // A window with no cell is left as it is; a removed window stays a child, and the next
    // placeChildren hides it.
    cells_.erase(window);
    childLayoutChanged(window);
    return *this;
}

void IMultiCellCanvas::childRemoved(IWindow* child)
{
    cells_.erase(child);
    childLayoutChanged(nullptr);
}

IMultiCellCanvas& IMultiCellCanvas::setColumnWidth(unsigned long column, long width, bool expandable)
{
    // A negative size is stored as 0. A set size is a floor, because sizeLines widens the line to
    // fit a wider single-cell child. Setting a column past the last occupied one adds columns up
    // to it.
    columns_[column] = Line { std::max(0l, width), expandable };
    childLayoutChanged(nullptr);
    return *this;
}

IMultiCellCanvas& IMultiCellCanvas::setRowHeight(unsigned long row, long height, bool expandable)
{
    rows_[row] = Line { std::max(0l, height), expandable };
    childLayoutChanged(nullptr);
    return *this;
}

long IMultiCellCanvas::columnWidth(unsigned long column) const
{
    // Gives the computed width for ISize() as the area, not the set one; column 0 or a column past
    // the grid gets the default cell width.
    Grid grid = computeGrid(ISize());
    return column >= 1 && column <= grid.widths.size() ? grid.widths[column - 1] : defaultCell().width();
}

long IMultiCellCanvas::rowHeight(unsigned long row) const
{
    Grid grid = computeGrid(ISize());
    return row >= 1 && row <= grid.heights.size() ? grid.heights[row - 1] : defaultCell().height();
}

bool IMultiCellCanvas::isColumnExpandable(unsigned long column) const
{
    // Only an explicit setting makes a line expandable.
    auto it = columns_.find(column);
    return it != columns_.end() && it->second.expandable;
}

bool IMultiCellCanvas::isRowExpandable(unsigned long row) const
{
    auto it = rows_.find(row);
    return it != rows_.end() && it->second.expandable;
}

IMultiCellCanvas::Cell IMultiCellCanvas::cellOf(const IWindow* window) const
{
    auto it = cells_.find(window);
    // A window with no cell gives a default-constructed Cell.
    return it == cells_.end() ? Cell {} : it->second;
}

namespace {
// One child's extent along one axis: its first line, how many lines it covers, and its minimum
// size on that axis.
struct Span {
    unsigned long first, count;
    long need;
};

// Size the lines of one axis: set sizes and single-cell children first,
// empty lines the default size; then children spanning several lines
// widen their lines (the expandable ones when there are any) until they fit.
std::vector<long> sizeLines(unsigned long count, const std::map<unsigned long, long>& set,
    const std::vector<bool>& expandable, std::vector<Span> spans, long defaultSize)
{
    // -1 marks a line with no size yet; set sizes for lines outside 1..count are ignored.
    std::vector<long> size(count, -1);
    for (auto& [line, value] : set)
        if (line >= 1 && line <= count)
            size[line - 1] = value;
    std::vector<bool> occupied(count, false);
    for (const Span& s : spans)
        for (unsigned long i = s.first; i < s.first + s.count && i <= count; ++i)
            occupied[i - 1] = true;
    // A single-cell child raises its line to its minimum but never lowers a set size.
    for (const Span& s : spans)
        if (s.count == 1)
            size[s.first - 1] = std::max(size[s.first - 1], s.need);
    // An unset line that a child covers starts at 0, so its children alone decide its size; an
    // empty line takes the default.
    for (unsigned long i = 0; i < count; ++i)
        if (size[i] < 0)
            size[i] = occupied[i] ? 0 : defaultSize;
    // Lines only spanned (never a single cell) start at the default size.
    for (unsigned long i = 0; i < count; ++i)
        if (occupied[i] && size[i] == 0 && set.find(i + 1) == set.end()) {
            bool single = std::any_of(
                spans.begin(), spans.end(), [&](const Span& s) { return s.count == 1 && s.first == i + 1; });
            if (!single)
                size[i] = defaultSize;
        }
    // Narrower spans are fitted first, so a wider span sees the lines already widened by the
    // narrower ones it covers; spans of equal count keep their order.
    std::stable_sort(
        spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.count < b.count; });
    for (const Span& s : spans) {
        if (s.count < 2)
            continue;
        long have = 0;
        std::vector<unsigned long> grow, all;
        for (unsigned long i = s.first; i < s.first + s.count; ++i) {
            have += size[i - 1];
            all.push_back(i - 1);
            if (expandable[i - 1])
                grow.push_back(i - 1);
        }
        if (have >= s.need)
            continue;
        const std::vector<unsigned long>& target = grow.empty() ? all : grow;
        // Worked: a deficit of 7 over 3 target lines gives each 2 and the first one 1 more, so 3,
        // 2, 2. With no expandable line in the span, all its lines share the deficit.
        long deficit = s.need - have;
        long each = deficit / long(target.size());
        long rest = deficit % long(target.size());
        for (unsigned long k = 0; k < target.size(); ++k)
            size[target[k]] += each + (long(k) < rest ? 1 : 0);
    }
    return size;
}

void shareExtra(std::vector<long>& size, const std::vector<bool>& expandable, long available)
{
    long total = std::accumulate(size.begin(), size.end(), 0l);
    // Worked: available 500, lines totalling 380, two expandable lines: each gets 60. An area no
    // larger than the total, or no expandable line, leaves the sizes as they are.
    long extra = available - total;
    std::vector<unsigned long> grow;
    for (unsigned long i = 0; i < size.size(); ++i)
        if (expandable[i])
            grow.push_back(i);
    if (extra <= 0 || grow.empty())
        return;
    long each = extra / long(grow.size());
    long rest = extra % long(grow.size());
    for (unsigned long k = 0; k < grow.size(); ++k)
        size[grow[k]] += each + (long(k) < rest ? 1 : 0);
}
} // namespace

IMultiCellCanvas::Grid IMultiCellCanvas::computeGrid(const ISize& area) const
{
    // columns_ is ordered, so rbegin is the highest set column; setting a width alone creates
    // columns up to it, even with no child in them.
    unsigned long columns = columns_.empty() ? 0 : columns_.rbegin()->first;
    unsigned long rows = rows_.empty() ? 0 : rows_.rbegin()->first;
    std::vector<Span> across, down;
    for (auto& [window, cell] : cells_) {
        // Only windows with a widget and still parented to this canvas take space; others keep
        // their cell.
        if (!window->handle() || window->parent() != this)
            continue;
        // The grid reaches the last line each child spans: column 2 with span 3 needs 4 columns.
        columns = std::max(columns, cell.column + cell.columnSpan - 1);
        rows = std::max(rows, cell.row + cell.rowSpan - 1);
        ISize min = window->minimumSize();
        across.push_back({ cell.column, cell.columnSpan, min.width() });
        down.push_back({ cell.row, cell.rowSpan, min.height() });
    }
    std::map<unsigned long, long> setColumns, setRows;
    std::vector<bool> growColumns(columns, false), growRows(rows, false);
    for (auto& [i, line] : columns_) {
        if (line.size >= 0)
            setColumns[i] = line.size;
        if (i >= 1 && i <= columns)
            growColumns[i - 1] = line.expandable;
    }
    for (auto& [i, line] : rows_) {
        if (line.size >= 0)
            setRows[i] = line.size;
        if (i >= 1 && i <= rows)
            growRows[i - 1] = line.expandable;
    }
    Grid grid;
    grid.widths = sizeLines(columns, setColumns, growColumns, across, defaultCell().width());
    grid.heights = sizeLines(rows, setRows, growRows, down, defaultCell().height());
    // Extra space is shared only after the minimum sizes are fixed, so expandable lines never fall
    // below them.
    shareExtra(grid.widths, growColumns, area.width());
    shareExtra(grid.heights, growRows, area.height());
    return grid;
}

ISize IMultiCellCanvas::calcMinimumSize() const
{
    Grid grid = computeGrid(ISize());
    return ISize(std::accumulate(grid.widths.begin(), grid.widths.end(), 0l),
        std::accumulate(grid.heights.begin(), grid.heights.end(), 0l));
}

void IMultiCellCanvas::placeChildren(const ISize& area)
{
    Grid grid = computeGrid(area);
    // x[i] is the left edge of column i+1, so a cell spanning columns c..l runs from x[c-1] to
    // x[l]. Widths 100, 100, 100 give x = 0, 100, 200, 300.
    std::vector<long> x(grid.widths.size() + 1, 0), y(grid.heights.size() + 1, 0);
    for (size_t i = 0; i < grid.widths.size(); ++i)
        x[i + 1] = x[i] + grid.widths[i];
    for (size_t i = 0; i < grid.heights.size(); ++i)
        y[i + 1] = y[i] + grid.heights[i];
    // A canvas given a minimum size below what its grid needs is laid out at
    // that size: its children end at its edge, so a group box spanning the
    // grid keeps its whole frame rather than losing the side beyond the edge.
    // The edge is never inside the minimum size (a canvas not laid out yet
    // has no size of its own to go by).
    const ISize minimum = minimumSize();
    const long edgeX = std::max(area.width(), minimum.width()),
               edgeY = std::max(area.height(), minimum.height());
    for (IWindow* child : children()) {
        QWidget* w = child->handle();
        // Children with no widget, or that are top-level windows, are not placed or hidden.
        if (!w || w->isWindow())
            continue;
        auto it = cells_.find(child);
        if (it == cells_.end()) {
            // A child in no cell is not shown.
            if (!w->isHidden()) {
                // The property marks this hide as the canvas's own, for addToCell to undo.
                w->setProperty(hiddenByCanvas, true);
                w->hide();
            }
            continue;
        }
        const Cell& c = it->second;
        unsigned long lastColumn = c.column + c.columnSpan - 1, lastRow = c.row + c.rowSpan - 1;
        // Worked: with x = 0, 100, 200, 300 and an edge of 250, a child in columns 2 and 3 ends at
        // min(300, max(250, 100)) = 250, width 150. A cell starting at or past the edge gets width
        // 0, never a negative one.
        const long right = std::min(x[lastColumn], std::max(edgeX, x[c.column - 1]));
        const long bottom = std::min(y[lastRow], std::max(edgeY, y[c.row - 1]));
        placeChild(child, x[c.column - 1], y[c.row - 1], right - x[c.column - 1], bottom - y[c.row - 1]);
    }
}
