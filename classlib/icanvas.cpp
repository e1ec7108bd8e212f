#include "icanvas.hpp"

#include "icanvaslayout.hpp"
#include "icombobox.hpp"
#include "iroutedwidget.hpp"

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>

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
