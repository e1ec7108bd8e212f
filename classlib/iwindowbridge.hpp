// Inside the class library: the bridge from toolkit events to windows.
#pragma once

#include <QObject>

class QEvent;

// The one event filter that routes toolkit events of a window's widget to
// its window object, for widgets that do not route them themselves. It is
// shared by all such widgets, so a window costs no filter object of its own.
class IWindowBridge : public QObject {
public:
    static IWindowBridge* shared();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A window's widget went: the window forgets it (and deletes itself
    // when it was made to).
    void widgetGone(QObject* object);
};
