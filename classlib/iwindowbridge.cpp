#include "iwindowbridge.hpp"

#include "iroutedwidget.hpp"
#include "iwindow.hpp"

#include <QEvent>
#include <QWidget>

IWindowBridge* IWindowBridge::shared()
{
    static IWindowBridge* bridge = new IWindowBridge;
    return bridge;
}

bool IWindowBridge::eventFilter(QObject* watched, QEvent* event)
{
    // Only widgets of windows carry this filter.
    if (!watched->isWidgetType())
        return false;
    IWindow* window = IWindow::windowWithHandle(static_cast<const QWidget*>(watched));
    return window && window->handleToolkitEvent(event);
}

void IWindowBridge::widgetGone(QObject* object)
{
    // The widget is half destroyed by now, so it is looked up by its address
    // alone.
    if (IWindow* window = IWindow::windowWithHandle(reinterpret_cast<const QWidget*>(object)))
        window->widgetDestroyed();
}

bool IRoutedWidget::routesItself(const QWidget* widget)
{
    return dynamic_cast<const IRoutedWidget*>(widget) != nullptr;
}

bool IRoutedWidget::routeToWindow(QWidget* widget, QEvent* event)
{
    IWindow* window = IWindow::windowWithHandle(widget);
    return window && window->handleToolkitEvent(event);
}

void IRoutedWidget::widgetGoing(QWidget* widget)
{
    IWindowBridge::shared()->widgetGone(widget);
}
