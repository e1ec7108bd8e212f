// Widgets of the class library's own kinds that hand their toolkit events to
// their window object themselves and tell it when they go.
//
// A window whose widget is one of these needs no event filter on the widget
// and no connection to its destroyed signal; on a page of many controls
// those two cost a window more heap than a bare label's own data. The window
// sees each event exactly where a filter on the widget would: once, on its
// way into this widget, before the widget handles it, and a window that
// takes the event keeps it from the widget.
#pragma once

#include <QEvent>

class QWidget;

class IRoutedWidget {
public:
    // True for a widget that routes its events itself (it needs no filter).
    static bool routesItself(const QWidget* widget);

protected:
    IRoutedWidget() = default;
    ~IRoutedWidget() = default;
    // Offers the event to the widget's window; true when the window took it.
    static bool routeToWindow(QWidget* widget, QEvent* event);
    // The widget is being destroyed: its window forgets it (and deletes
    // itself when it was made to), before the widget's children go.
    static void widgetGoing(QWidget* widget);
};

template <class Widget> class IRouted : public Widget, public IRoutedWidget {
public:
    using Widget::Widget;
    ~IRouted() override { widgetGoing(this); }

protected:
    bool event(QEvent* event) override { return routeToWindow(this, event) || Widget::event(event); }
};
