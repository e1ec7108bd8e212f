/*
 * Builds a scrolling view port on a toolkit scroll area. The style picks the scroll-bar policies
 * and whether the viewport fills its background. The first child window whose widget is created
 * inside the scroll area's viewport becomes the scrolled view window, and later layout changes of
 * that child update its geometry. On deletion the view window is handed back, unparented, instead
 * of being deleted with the scroll area.
 */
#include "icanvas.hpp"

#include <QScrollArea>

IViewPort::IViewPort(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : ICanvas(id, parent, owner, new QScrollArea(parentWidget(parent)), style)
    , style_(style)
{
    // The handle is the scroll area passed to ICanvas just above, so the static cast holds;
    // widgetResizable lets the view window be stretched to fill the viewport when the viewport is
    // larger.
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
    // This is none when nothing is scrolled yet, or when the scrolled widget has no registered
    // window object.
    return area && area->widget() ? windowWithHandle(area->widget()) : nullptr;
}

void IViewPort::childLayoutChanged(IWindow* child)
{
    auto* area = qobject_cast<QScrollArea*>(handle());
    if (!area || !child || !child->handle())
        return;
    // A child becomes the view window only while none is set and its widget sits directly in the
    // viewport; any other child is ignored here.
    if (!area->widget() && child->handle()->parentWidget() == area->viewport())
        area->setWidget(child->handle());
    if (area->widget() == child->handle())
        area->widget()->updateGeometry();
}
