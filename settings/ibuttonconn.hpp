// The connections of the settings and information windows: each observes one
// push button of its window and, when the button is clicked, runs one action
// on the window. A class-library failure inside the action ends the action
// quietly; the window stays as it is.
#pragma once

#include "icontrols.hpp"
#include "iexception.hpp"
#include "iframe.hpp"
#include "inotify.hpp"

template <class Target> class IButtonConn : public IObserver, public IStandardNotifier {
public:
    IButtonConn() = default;
    ~IButtonConn() override { stopHandling(); }

    IButtonConn& setSource(IStandardNotifier* source)
    {
        stopHandling();
        source_ = source;
        return *this;
    }
    IButtonConn& setTarget(Target* target)
    {
        target_ = target;
        return *this;
    }
    IButtonConn& startHandling()
    {
        if (source_ && !handling_) {
            handleNotificationsFor(*source_);
            handling_ = true;
        }
        return *this;
    }
    IButtonConn& stopHandling()
    {
        if (source_ && handling_) {
            stopHandlingNotificationsFor(*source_);
            handling_ = false;
        }
        return *this;
    }

    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        // Ids are the library's constant strings: compared by identity.
        if (event.notificationId() != IButton::buttonClickId || !target_)
            return *this;
        try {
            clicked(*target_);
        } catch (const IException&) {
        }
        return *this;
    }

protected:
    virtual void clicked(Target& target) = 0;

private:
    IStandardNotifier* source_ = nullptr;
    Target* target_ = nullptr;
    bool handling_ = false;
};

// Ends the modal run of its window with result 0.
class IDismissConn : public IButtonConn<IFrameWindow> {
protected:
    void clicked(IFrameWindow& target) override { target.dismiss(0); }
};
