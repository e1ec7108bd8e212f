#include "icanvas.hpp"

#include "icontrols.hpp"
#include "iroutedwidget.hpp"

#include <QEvent>
#include <QGroupBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <numeric>

// The widget of a canvas: asks its canvas for its size wishes and for the
// placing of its children whenever the toolkit lays it out.
class ICanvasWidget : public IRouted<QWidget> {
public:
    ICanvasWidget(QWidget* parent, ICanvas* canvas)
        : IRouted<QWidget>(parent)
        , canvas_(canvas)
    {
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override
    {
        ISize size = canvas_->calcMinimumSize();
        return QSize(int(size.width()), int(size.height()));
    }

    // Set while the canvas is not on screen and its children changed: it
    // places them when it is shown, once, however many changed.
    bool layoutPending = false;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        canvas_->placeChildren(ISize(width(), height()));
    }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (layoutPending) {
            layoutPending = false;
            canvas_->placeChildren(ISize(width(), height()));
        }
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            canvas_->placeChildren(ISize(width(), height()));
            return true;
        }
        // Any other event: the window first, then the widget.
        return IRouted<QWidget>::event(event);
    }

private:
    ICanvas* canvas_;
};

namespace {
const char* const hiddenByCanvas = "kelvoranHiddenByCanvas";
}

// ---- canvas

ICanvas::ICanvas(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
{
    initialize(new ICanvasWidget(parentWidget(parent), this), style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

ICanvas::ICanvas(unsigned long id, IWindow* parent, IWindow* owner, QWidget* widget, const Style& style)
    : IControl(id, parent, owner)
{
    initialize(widget, style);
}

ICanvas::~ICanvas() = default;

ICanvas& ICanvas::layout()
{
    if (handle())
        placeChildren(ISize(handle()->width(), handle()->height()));
    return *this;
}

std::vector<IWindow*> ICanvas::layoutChildren() const
{
    std::vector<IWindow*> out;
    // Windows of their own (a pop-up menu owned by the canvas) are not laid out.
    for (IWindow* child : children())
        if (child->handle() && !child->handle()->isWindow()
            && (!child->handle()->isHidden() || child->handle()->property(hiddenByCanvas).toBool()))
            out.push_back(child);
    return out;
}

void ICanvas::placeChild(IWindow* child, long x, long y, long width, long height)
{
    // A drop-down list's cells include the rows it drops over: its field
    // takes only the top of them.
    if (auto* combo = dynamic_cast<IComboBox*>(child); combo && !combo->style().has(IComboBox::simpleType))
        height = std::min(height, combo->minimumSize().height());
    if (QWidget* w = child->handle())
        w->setGeometry(int(x), int(y), int(std::max(0l, width)), int(std::max(0l, height)));
}

ISize ICanvas::calcMinimumSize() const
{
    long w = 0, h = 0;
    for (IWindow* child : layoutChildren())
        if (const auto& r = child->requestedRect()) {
            w = std::max(w, r->right());
            h = std::max(h, r->top());
        }
    return ISize(w, h);
}

void ICanvas::placeChildren(const ISize& area)
{
    for (IWindow* child : layoutChildren())
        if (const auto& r = child->requestedRect())
            placeChild(child, r->left(), area.height() - r->top(), r->width(), r->height());
}

void ICanvas::childLayoutChanged(IWindow*)
{
    QWidget* w = handle();
    if (!w)
        return;
    w->updateGeometry();
    // A canvas not on screen (hidden, or in a window not shown yet) shows
    // nothing of its children: it places them once, when it is shown.
    // Placing them all again for each child added would make filling a
    // canvas of n children cost n * n placements.
    if (!w->isVisible()) {
        if (auto* canvasWidget = dynamic_cast<ICanvasWidget*>(w)) {
            canvasWidget->layoutPending = true;
            return;
        }
    }
    placeChildren(ISize(w->width(), w->height()));
}

// ---- multi-cell canvas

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
    if (!window || column == 0 || row == 0)
        return *this;
    cells_[window] = Cell { column, row, std::max(1ul, columnSpan), std::max(1ul, rowSpan) };
    if (QWidget* w = window->handle(); w && w->property(hiddenByCanvas).toBool()) {
        w->setProperty(hiddenByCanvas, false);
        w->show();
    }
    childLayoutChanged(window);
    return *this;
}

IMultiCellCanvas& IMultiCellCanvas::removeFromCell(IWindow* window)
{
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
    return it == cells_.end() ? Cell {} : it->second;
}

namespace {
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
    std::vector<long> size(count, -1);
    for (auto& [line, value] : set)
        if (line >= 1 && line <= count)
            size[line - 1] = value;
    std::vector<bool> occupied(count, false);
    for (const Span& s : spans)
        for (unsigned long i = s.first; i < s.first + s.count && i <= count; ++i)
            occupied[i - 1] = true;
    for (const Span& s : spans)
        if (s.count == 1)
            size[s.first - 1] = std::max(size[s.first - 1], s.need);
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
    unsigned long columns = columns_.empty() ? 0 : columns_.rbegin()->first;
    unsigned long rows = rows_.empty() ? 0 : rows_.rbegin()->first;
    std::vector<Span> across, down;
    for (auto& [window, cell] : cells_) {
        if (!window->handle() || window->parent() != this)
            continue;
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
        if (!w || w->isWindow())
            continue;
        auto it = cells_.find(child);
        if (it == cells_.end()) {
            // A child in no cell is not shown.
            if (!w->isHidden()) {
                w->setProperty(hiddenByCanvas, true);
                w->hide();
            }
            continue;
        }
        const Cell& c = it->second;
        unsigned long lastColumn = c.column + c.columnSpan - 1, lastRow = c.row + c.rowSpan - 1;
        const long right = std::min(x[lastColumn], std::max(edgeX, x[c.column - 1]));
        const long bottom = std::min(y[lastRow], std::max(edgeY, y[c.row - 1]));
        placeChild(child, x[c.column - 1], y[c.row - 1], right - x[c.column - 1], bottom - y[c.row - 1]);
    }
}

// ---- set canvas

struct ISetCanvas::Plan {
    std::vector<std::vector<IWindow*>> decks;
    std::vector<std::vector<ISize>> sizes;
    ISize common; // the largest child (even packing)
};

ISetCanvas::ISetCanvas(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : ICanvas(id, parent, owner, rect, style)
{
}

ISetCanvas::~ISetCanvas() = default;

ISetCanvas& ISetCanvas::setDeckOrientation(DeckOrientation orientation)
{
    orientation_ = orientation;
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setDeckCount(unsigned long count)
{
    decks_ = std::max(1ul, count);
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setPackType(PackType pack)
{
    pack_ = pack;
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setMargin(const ISize& margin)
{
    margin_ = margin;
    childLayoutChanged(nullptr);
    return *this;
}

ISetCanvas& ISetCanvas::setPad(const ISize& pad)
{
    pad_ = pad;
    childLayoutChanged(nullptr);
    return *this;
}

IWindow& ISetCanvas::setText(const IString& caption)
{
    caption_ = caption;
    auto* box = handle()
        ? handle()->findChild<QGroupBox*>(QStringLiteral("kelvoranCaption"), Qt::FindDirectChildrenOnly)
        : nullptr;
    if (!box && handle() && !caption.empty()) {
        box = new QGroupBox(handle());
        box->setObjectName(QStringLiteral("kelvoranCaption"));
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        box->lower();
    }
    if (box) {
        box->setTitle(QString::fromStdString(caption));
        box->setVisible(!caption.empty());
    }
    childLayoutChanged(nullptr);
    return *this;
}

IString ISetCanvas::text() const
{
    return caption_;
}

long ISetCanvas::captionHeight() const
{
    if (caption_.empty() || !handle())
        return 0;
    return handle()->fontMetrics().height();
}

ISetCanvas::Plan ISetCanvas::plan() const
{
    Plan plan;
    std::vector<IWindow*> kids = layoutChildren();
    unsigned long perDeck = kids.empty() ? 0 : (kids.size() + decks_ - 1) / decks_;
    for (unsigned long i = 0; i < kids.size(); ++i) {
        unsigned long deck = i / perDeck;
        if (plan.decks.size() <= deck) {
            plan.decks.emplace_back();
            plan.sizes.emplace_back();
        }
        ISize min = kids[i]->minimumSize();
        plan.decks[deck].push_back(kids[i]);
        plan.sizes[deck].push_back(min);
        plan.common
            = ISize(std::max(plan.common.width(), min.width()), std::max(plan.common.height(), min.height()));
    }
    if (pack_ == packEven)
        for (auto& deck : plan.sizes)
            for (ISize& size : deck)
                size = plan.common;
    return plan;
}

namespace {
// Along: the direction children follow inside a deck; across: the direction
// decks follow each other.
long along(const ISize& s, bool horizontal)
{
    return horizontal ? s.width() : s.height();
}
long across(const ISize& s, bool horizontal)
{
    return horizontal ? s.height() : s.width();
}
} // namespace

ISize ISetCanvas::calcMinimumSize() const
{
    Plan p = plan();
    bool h = orientation_ == horizontalDecks;
    long longest = 0, thickness = 0;
    for (size_t d = 0; d < p.decks.size(); ++d) {
        long length = 0, thick = 0;
        for (size_t i = 0; i < p.sizes[d].size(); ++i) {
            length += along(p.sizes[d][i], h) + (i ? along(pad_, h) : 0);
            thick = std::max(thick, across(p.sizes[d][i], h));
        }
        longest = std::max(longest, length);
        thickness += thick + (d ? across(pad_, h) : 0);
    }
    long w = (h ? longest : thickness) + 2 * margin_.width();
    long hgt = (h ? thickness : longest) + 2 * margin_.height() + captionHeight();
    return ISize(w, hgt);
}

void ISetCanvas::placeChildren(const ISize& area)
{
    if (QWidget* w = handle())
        if (auto* box
            = w->findChild<QGroupBox*>(QStringLiteral("kelvoranCaption"), Qt::FindDirectChildrenOnly))
            box->setGeometry(0, 0, int(area.width()), int(area.height()));
    Plan p = plan();
    if (p.decks.empty())
        return;
    bool h = orientation_ == horizontalDecks;
    long top = margin_.height() + captionHeight();
    ISize inner(area.width() - 2 * margin_.width(), area.height() - top - margin_.height());
    long innerAlong = along(inner, h), innerAcross = across(inner, h);

    std::vector<long> thick(p.decks.size(), 0);
    for (size_t d = 0; d < p.decks.size(); ++d)
        for (const ISize& s : p.sizes[d])
            thick[d] = std::max(thick[d], across(s, h));
    long totalAcross
        = std::accumulate(thick.begin(), thick.end(), 0l) + long(p.decks.size() - 1) * across(pad_, h);
    if (pack_ == packExpanded && totalAcross < innerAcross) {
        long extra = innerAcross - totalAcross;
        for (size_t d = 0; d < thick.size(); ++d)
            thick[d] += extra / long(thick.size()) + (long(d) < extra % long(thick.size()) ? 1 : 0);
        totalAcross = innerAcross;
    }
    // Alignment of the whole block: 0-8 as rows top/centre/bottom and
    // columns left/centre/right.
    int col = static_cast<int>(alignment_) % 3, row = static_cast<int>(alignment_) / 3;
    auto offset = [](long space, int where) { return where == 0 ? 0 : where == 1 ? space / 2 : space; };
    long acrossOffset = offset(std::max(0l, innerAcross - totalAcross), h ? row : col);
    long pos = acrossOffset;
    for (size_t d = 0; d < p.decks.size(); ++d) {
        std::vector<ISize> sizes = p.sizes[d];
        long length = 0;
        for (size_t i = 0; i < sizes.size(); ++i)
            length += along(sizes[i], h) + (i ? along(pad_, h) : 0);
        if (pack_ == packExpanded && length < innerAlong) {
            long extra = innerAlong - length;
            for (size_t i = 0; i < sizes.size(); ++i) {
                long add = extra / long(sizes.size()) + (long(i) < extra % long(sizes.size()) ? 1 : 0);
                sizes[i] = h ? ISize(sizes[i].width() + add, sizes[i].height())
                             : ISize(sizes[i].width(), sizes[i].height() + add);
            }
            length = innerAlong;
        }
        long at = offset(std::max(0l, innerAlong - length), h ? col : row);
        for (size_t i = 0; i < sizes.size(); ++i) {
            long childAcross = pack_ == packExpanded ? thick[d] : across(sizes[i], h);
            long inDeck = offset(thick[d] - childAcross, h ? row : col);
            long x = margin_.width() + (h ? at : pos + inDeck);
            long y = top + (h ? pos + inDeck : at);
            long width = h ? along(sizes[i], h) : childAcross;
            long height = h ? childAcross : along(sizes[i], h);
            placeChild(p.decks[d][i], x, y, width, height);
            at += along(sizes[i], h) + along(pad_, h);
        }
        pos += thick[d] + across(pad_, h);
    }
}

// ---- split canvas

// The split bar: edges and middle in the canvas's colours, painted here
// rather than by a style sheet, which would restyle every window in the
// panes (and drop the colours of some of them).
class ISplitBar : public QSplitterHandle {
public:
    ISplitBar(Qt::Orientation orientation, QSplitter* parent, const ISplitCanvas* canvas)
        : QSplitterHandle(orientation, parent)
        , canvas_(canvas)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), canvas_->color(ISplitCanvas::splitBarEdge).asQColor());
        const int edge = int(canvas_->splitBarThickness(ISplitCanvas::splitBarEdge));
        const QRect middle = orientation() == Qt::Horizontal ? rect().adjusted(edge, 0, -edge, 0)
                                                             : rect().adjusted(0, edge, 0, -edge);
        painter.fillRect(middle, canvas_->color(ISplitCanvas::splitBarMiddle).asQColor());
    }

private:
    const ISplitCanvas* canvas_;
};

class ISplitWidget : public QSplitter {
public:
    ISplitWidget(QWidget* parent, const ISplitCanvas* canvas)
        : QSplitter(Qt::Horizontal, parent)
        , canvas_(canvas)
    {
    }

protected:
    QSplitterHandle* createHandle() override { return new ISplitBar(orientation(), this, canvas_); }

private:
    const ISplitCanvas* canvas_;
};

ISplitCanvas::ISplitCanvas(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : ICanvas(id, parent, owner, new ISplitWidget(parentWidget(parent), this), style)
{
    auto* splitter = static_cast<QSplitter*>(handle());
    splitter->setChildrenCollapsible(false);
    setColor(splitBarMiddle, middle_);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

ISplitCanvas::~ISplitCanvas() = default;

ISplitCanvas& ISplitCanvas::setOrientation(Orientation orientation)
{
    orientation_ = orientation;
    if (auto* splitter = qobject_cast<QSplitter*>(handle()))
        splitter->setOrientation(orientation == horizontalSplit ? Qt::Vertical : Qt::Horizontal);
    rebuild();
    return *this;
}

ISplitCanvas& ISplitCanvas::setSplitWindowPercentage(IWindow* pane, unsigned long percentage)
{
    percentages_[pane] = std::min(100ul, percentage);
    rebuild();
    return *this;
}

unsigned long ISplitCanvas::splitWindowPercentage(IWindow* pane) const
{
    auto it = percentages_.find(pane);
    return it == percentages_.end() ? 0 : it->second;
}

ISplitCanvas& ISplitCanvas::setSplitBarThickness(SplitBarArea area, unsigned long thickness)
{
    (area == splitBarMiddle ? middleThickness_ : edgeThickness_) = thickness;
    if (auto* splitter = qobject_cast<QSplitter*>(handle()))
        splitter->setHandleWidth(int(middleThickness_ + 2 * edgeThickness_));
    return setColor(splitBarMiddle, middle_);
}

ISplitCanvas& ISplitCanvas::setColor(SplitBarArea area, const IColor& color)
{
    (area == splitBarMiddle ? middle_ : edge_) = color;
    if (auto* splitter = qobject_cast<QSplitter*>(handle())) {
        splitter->setHandleWidth(int(middleThickness_ + 2 * edgeThickness_));
        for (int i = 0; i < splitter->count(); ++i)
            splitter->handle(i)->update();
    }
    return *this;
}

IColor ISplitCanvas::color(SplitBarArea area) const
{
    return area == splitBarMiddle ? middle_ : edge_;
}

void ISplitCanvas::childLayoutChanged(IWindow* child)
{
    auto* splitter = qobject_cast<QSplitter*>(handle());
    if (splitter && child && child->handle() && splitter->indexOf(child->handle()) < 0
        && child->handle()->parentWidget() == splitter)
        splitter->addWidget(child->handle());
    rebuild();
}

void ISplitCanvas::childRemoved(IWindow* child)
{
    percentages_.erase(child);
}

void ISplitCanvas::rebuild()
{
    auto* splitter = qobject_cast<QSplitter*>(handle());
    if (!splitter || splitter->count() == 0)
        return;
    // Panes with a percentage get it; the others share what is left.
    unsigned long given = 0, without = 0;
    for (int i = 0; i < splitter->count(); ++i) {
        IWindow* pane = windowWithHandle(splitter->widget(i));
        auto it = pane ? percentages_.find(pane) : percentages_.end();
        if (it != percentages_.end())
            given += it->second;
        else
            ++without;
    }
    unsigned long rest = given >= 100 ? 0 : 100 - given;
    QList<int> sizes;
    for (int i = 0; i < splitter->count(); ++i) {
        IWindow* pane = windowWithHandle(splitter->widget(i));
        auto it = pane ? percentages_.find(pane) : percentages_.end();
        int share = it != percentages_.end() ? int(it->second) : int(without ? rest / without : 0);
        sizes.push_back(std::max(1, share * 100));
        splitter->setStretchFactor(i, std::max(1, share));
    }
    splitter->setSizes(sizes);
}

// ---- view port

IViewPort::IViewPort(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : ICanvas(id, parent, owner, new QScrollArea(parentWidget(parent)), style)
    , style_(style)
{
    auto* area = static_cast<QScrollArea*>(handle());
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(
        style.has(alwaysHorizontalScrollBar) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(
        style.has(alwaysVerticalScrollBar) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    if (style.has(noViewWindowFill))
        area->viewport()->setAutoFillBackground(false);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

IViewPort::~IViewPort()
{
    // The view window belongs to its creator: take it back from the scroll
    // area so deleting the view port leaves it to its owner.
    if (auto* area = qobject_cast<QScrollArea*>(handle()); area && area->widget())
        area->takeWidget()->setParent(nullptr);
}

QWidget* IViewPort::childArea() const
{
    auto* area = qobject_cast<QScrollArea*>(handle());
    return area ? area->viewport() : nullptr;
}

IWindow* IViewPort::viewWindow() const
{
    auto* area = qobject_cast<QScrollArea*>(handle());
    return area && area->widget() ? windowWithHandle(area->widget()) : nullptr;
}

void IViewPort::childLayoutChanged(IWindow* child)
{
    auto* area = qobject_cast<QScrollArea*>(handle());
    if (!area || !child || !child->handle())
        return;
    if (!area->widget() && child->handle()->parentWidget() == area->viewport())
        area->setWidget(child->handle());
    if (area->widget() == child->handle())
        area->widget()->updateGeometry();
}
