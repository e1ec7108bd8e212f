// The connections of the tool windows: each observes one source (a button,
// a knob), acts only on the one notification it serves and runs one action
// of its target window. A failure of the class library inside the action
// ends the action quietly; the window and its controls stay as they are.
#pragma once

#include "iexception.hpp"
#include "iflyover.hpp"
#include "inotify.hpp"

#include <cstddef>

template <class Target> class IPartConn : public IObserver, public IStandardNotifier {
public:
    explicit IPartConn(INotificationId served)
        : served_(served)
    {
    }
    ~IPartConn() override { stop(); }

    // Stores source and target, enables the connection's own notifier and
    // starts observing the source.
    IPartConn& connect(IStandardNotifier& source, Target& target)
    {
        source_ = &source;
        target_ = &target;
        enableNotification();
        handleNotificationsFor(source);
        return *this;
    }
    // Stops observing the source; the connection acts no more.
    IPartConn& stop()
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

// Deletes an object a tool window created, and forgets it.
template <class T> void deleteOwned(T*& object)
{
    delete object;
    object = nullptr;
}
template <class T, std::size_t N> void deleteOwned(T* (&objects)[N])
{
    for (T*& object : objects)
        deleteOwned(object);
}

// The first steps of taking a tool window apart: its connections stop
// acting and its fly-over help lets the frame go; then the help, its text
// window and the connections are deleted, in this order.
template <class Conn, std::size_t N>
void releaseWiring(
    Conn* (&connections)[N], IFlyOverHelpHandler*& flyOverHelp, IVBFlyText*& flyText, IWindow& frame)
{
    for (Conn* connection : connections)
        if (connection)
            connection->stop();
    if (flyOverHelp)
        flyOverHelp->stopHandlingEventsFor(&frame);
    deleteOwned(flyOverHelp);
    deleteOwned(flyText);
    deleteOwned(connections);
}
