/*
 * Lays out child windows as the panes of a QSplitter whose bars are painted in the canvas's
 * colours. ISplitWidget creates an ISplitBar for each handle, and each bar reads colour and
 * thickness back from the canvas when it paints, so setColor and setSplitBarThickness need only
 * resize the handles and repaint them. A child joins the splitter when its layout changes. After
 * each change of orientation, percentage or children, rebuild turns the stored percentages into
 * pane sizes and stretch factors.
 */
#include "icanvas.hpp"

#include <QPainter>
#include <QSplitter>
#include <algorithm>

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
        // The whole bar is filled with the edge colour first and the middle is painted over it,
        // which leaves an edge strip at each side.
        painter.fillRect(rect(), canvas_->color(ISplitCanvas::splitBarEdge).asQColor());
        const int edge = int(canvas_->splitBarThickness(ISplitCanvas::splitBarEdge));
        // In a horizontal splitter the bar stands upright, with its edges at left and right: a
        // width of 8 with edges of 2 leaves a middle 4 wide.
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
    // horizontalSplit stacks the panes top to bottom, which in Qt is a vertical splitter.
    if (auto* splitter = qobject_cast<QSplitter*>(handle()))
        splitter->setOrientation(orientation == horizontalSplit ? Qt::Vertical : Qt::Horizontal);
    rebuild();
    return *this;
}

ISplitCanvas& ISplitCanvas::setSplitWindowPercentage(IWindow* pane, unsigned long percentage)
{
    // Capped at 100; rebuild counts only the panes it finds in the splitter.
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
    // The handle holds the middle and both edges: a middle of 4 and edges of 1 give 6.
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
    // Adds only a child that is already parented to the splitter and not yet among its panes, so
    // repeated calls add it once.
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
    // Example: pane A at 50 and panes B and C without a percentage give given 50, without 2 and
    // rest 50, so B and C get 25 each.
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
        // The sizes are proportions that QSplitter fits to its real size; the minimum of 1 keeps a
        // pane with share 0 from vanishing.
        sizes.push_back(std::max(1, share * 100));
        splitter->setStretchFactor(i, std::max(1, share));
    }
    splitter->setSizes(sizes);
}
