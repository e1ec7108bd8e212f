// Inside the class library: toolkit events in the window system's terms and
// back (key codes, key messages, points, posted commands).
#pragma once

#include "ievent.hpp"

#include <QEvent>

class QKeyEvent;
class QPoint;
class QWidget;

namespace ieventtranslate {
// The posted form of a command event.
class CommandQEvent : public QEvent {
public:
    static QEvent::Type kind()
    {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    CommandQEvent(unsigned long p1, unsigned long p2)
        : QEvent(kind())
        , p1(p1)
        , p2(p2)
    {
    }
    unsigned long p1, p2;
};

// The window system's virtual key (or else the character) -> toolkit key.
int toolkitKeyOf(IKeyboardEvent::VirtualKey vk, unsigned short character);
// A toolkit key event as the window system's character message.
IKeyboardEvent keyboardEventOf(IWindow* window, const QKeyEvent* ke);
// A point of a widget (top-left origin) in the window's lower-left origin.
IPoint lowerLeftPoint(const QWidget* widget, const QPoint& p);
} // namespace ieventtranslate
