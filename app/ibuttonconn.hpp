// A connection of a window part to one of its push buttons: it observes the
// button, acts only on its click, and runs one action of the part inside a
// guard that drops the class library's exceptions, so the window keeps its
// state when an action fails.
#pragma once

#include "icontrols.hpp"
#include "iexception.hpp"
#include "inotify.hpp"

template <class Target> class IButtonConn : public IObserver, public IStandardNotifier {
public:
    using Action = void (Target::*)();

    explicit IButtonConn(Action action)
        : action_(action)
    {
    }
    ~IButtonConn() override { disconnect(); }

    // Stores source and target, enables the connection's own notifier and
    // starts observing the source.
    IButtonConn& connect(IStandardNotifier& source, Target& target)
    {
        source_ = &source;
        target_ = &target;
        enableNotification();
        handleNotificationsFor(source);
        return *this;
    }
    IButtonConn& disconnect()
    {
        if (source_)
            stopHandlingNotificationsFor(*source_);
        source_ = nullptr;
        return *this;
    }

    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        // Ids are the library's constant strings: compared by identity.
        if (event.notificationId() != IButton::buttonClickId || !target_)
            return *this;
        try {
            (target_->*action_)();
        } catch (const IException&) {
            // The action ends where it failed.
        }
        return *this;
    }

private:
    Action action_;
    IStandardNotifier* source_ = nullptr;
    Target* target_ = nullptr;
};
