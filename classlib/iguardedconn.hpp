// The connection of a window to one of its parts: it observes one source (a
// button, a knob), acts only on the one notification it serves, and runs one
// action of its target window inside a guard. A class-library failure inside
// the action ends the action quietly; the window and its controls stay as
// they are.
#pragma once

#include "icontrols.hpp"
#include "iexception.hpp"
#include "inotify.hpp"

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
        return *this;
    }

    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        // Ids are the library's constant strings: compared by identity.
        if (event.notificationId() != served_ || !target_)
            return *this;
        try {
            run(*target_);
        } catch (const IException&) {
            // The action ends where it failed; nothing is shown.
        }
        return *this;
    }

protected:
    virtual void run(Target& target) = 0;

private:
    INotificationId served_;
    IStandardNotifier* source_ = nullptr;
    Target* target_ = nullptr;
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
