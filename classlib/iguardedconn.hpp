// The connection of a window to one of its parts: it observes one source (a
// button, a knob, the frame's commands), acts only on the one notification it
// serves, and runs one action of its target window inside a guard. A failure
// inside the action (the class library's exception, or any other the action
// lets out: a file system error, a system error, memory running out) ends the
// action there; it is told once in an error box owned by the window
// (showActionFailure), and the window and its controls stay as they are.
#pragma once

#include "icontrols.hpp"
#include "iexception.hpp"
#include "inotify.hpp"

#include <exception>

class IWindow;

// The one place where a failure that ended a user's action is told: an OK box
// with the failure's first text line and an error icon, owned by the window
// whose action failed and carrying its frame's title. A window deleted by the
// action hands the box to the desktop. Used by every guarded connection and by
// the dispatch of the windows' handlers.
void showActionFailure(IWindow* window, const IException& failure);
// The same for any failure caught by a choke point (call it from inside the
// catch, with std::current_exception()): the class library's exception shows
// its text, a standard exception its description, memory running out and an
// exception of no known kind a sentence of their own.
void showActionFailure(IWindow* window, std::exception_ptr failure);
// The words that box shows for the failure.
std::string actionFailureText(std::exception_ptr failure);

template <class Target> class IGuardedConn : public IObserver, public IStandardNotifier {
public:
    explicit IGuardedConn(INotificationId served = IButton::buttonClickId)
        : served_(served)
    {
    }
    ~IGuardedConn() override { stop(); }

    // Stores source and target, enables the connection's own notifier and
    // starts observing the source.
    IGuardedConn& connect(IStandardNotifier& source, Target& target)
    {
        stop();
        source_ = &source;
        target_ = &target;
        window_ = &target;
        enableNotification();
        handleNotificationsFor(source);
        return *this;
    }
    // Stops observing the source; the connection acts no more.
    IGuardedConn& stop()
    {
        if (source_)
            stopHandlingNotificationsFor(*source_);
        source_ = nullptr;
        target_ = nullptr;
        window_ = nullptr;
        return *this;
    }

    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        // Ids are the library's constant strings: compared by identity.
        if (event.notificationId() != served_ || !target_ || !accepts(event))
            return *this;
        // Taken before the action, which may delete this connection.
        Target& target = *target_;
        IWindow* window = window_;
        try {
            act(target, event);
        } catch (...) {
            // Nothing may unwind through the toolkit's event loop.
            showActionFailure(window, std::current_exception());
        }
        return *this;
    }

protected:
    // Further filtering of a notification that carries the served id.
    virtual bool accepts(const INotificationEvent&) const { return true; }
    // The action; connections that need the notification's data override it.
    virtual void act(Target& target, const INotificationEvent&) { run(target); }
    virtual void run(Target& target) = 0;

private:
    INotificationId served_;
    IStandardNotifier* source_ = nullptr;
    Target* target_ = nullptr;
    IWindow* window_ = nullptr;
};

// A guarded connection that runs one member function of its target.
template <class Target> class IActionConn : public IGuardedConn<Target> {
public:
    using Action = void (Target::*)();

    explicit IActionConn(Action action, INotificationId served = IButton::buttonClickId)
        : IGuardedConn<Target>(served)
        , action_(action)
    {
    }

protected:
    void run(Target& target) override { (target.*action_)(); }

private:
    Action action_;
};
