/*
 * Attaches handlers to windows and routes events to each handler kind. Each dispatch checks the
 * event id, wraps or casts the event to its kind and calls the virtual callback, returning false
 * for any other id. Attaching keeps two lists in step: the handler's windows and each window's
 * handlers.
 */
#include "ievent.hpp"

#include "iwindow.hpp"

#include <QString>
#include <algorithm>

IHandler::~IHandler()
{
    // Each pass erases the last entry, so the loop ends once every window is detached.
    while (!windows_.empty())
        IHandler::stopHandlingEventsFor(windows_.back());
}

IHandler& IHandler::handleEventsFor(IWindow* window)
{
    // Null or an already handled window is ignored, so no window lists the same handler twice.
    if (!window || std::find(windows_.begin(), windows_.end(), window) != windows_.end())
        return *this;
    windows_.push_back(window);
    // Front insertion makes the most recently attached handler see the window's events first.
    window->handlers_.insert(window->handlers_.begin(), this);
    return *this;
}

IHandler& IHandler::stopHandlingEventsFor(IWindow* window)
{
    auto it = std::find(windows_.begin(), windows_.end(), window);
    if (it == windows_.end())
        return *this;
    windows_.erase(it);
    auto& list = window->handlers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    return *this;
}

bool ICommandHandler::dispatchHandlerEvent(IEvent& event)
{
    if (event.eventId() != IEvent::command)
        return false;
    ICommandEvent commandEvent(event);
    return command(commandEvent);
}

bool IMouseClickHandler::dispatchHandlerEvent(IEvent& event)
{
    if (event.eventId() != IEvent::mouseClick)
        return false;
    return mouseClicked(static_cast<IMouseClickEvent&>(event));
}

bool IPopUpMenuHandler::dispatchHandlerEvent(IEvent& event)
{
    if (event.eventId() != IEvent::contextMenu)
        return false;
    return makePopUpMenu(static_cast<IMenuEvent&>(event));
}

bool IKeyboardHandler::dispatchHandlerEvent(IEvent& event)
{
    if (event.eventId() != IEvent::character)
        return false;
    IKeyboardEvent key(event);
    return this->key(key);
}

bool ICircularSliderHandler::dispatchHandlerEvent(IEvent& event)
{
    if (event.eventId() != IEvent::control)
        return false;
    return sliderChanged(static_cast<IControlEvent&>(event));
}

IString IKeyboardEvent::mixedCharacter() const
{
    unsigned short c = character();
    if (!c)
        return IString();
    // Codes under 0x100 become one byte; larger ones go through QString, whose toStdString gives
    // UTF-8.
    if (c < 0x100)
        return IString(1, static_cast<char>(c));
    return QString(QChar(c)).toStdString();
}
