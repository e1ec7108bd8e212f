#include "imidivelkoraconn.hpp"

#include "icontrols.hpp"
#include "iexception.hpp"
#include "imidivelkora.hpp"
#include "iwindow.hpp"

IMidiVelkoraConn::IMidiVelkoraConn(INotificationId served, Action action)
    : served_(served)
    , action_(action)
{
}

IMidiVelkoraConn::~IMidiVelkoraConn()
{
    if (source_)
        stopHandlingNotificationsFor(*source_);
}

IMidiVelkoraConn& IMidiVelkoraConn::connect(IStandardNotifier& source, IMidiVelkora& target)
{
    source_ = &source;
    target_ = &target;
    enableNotification();
    handleNotificationsFor(source);
    return *this;
}

IObserver& IMidiVelkoraConn::dispatchNotificationEvent(const INotificationEvent& event)
{
    // Ids are the library's constant strings: compared by identity.
    if (event.notificationId() != served_ || !target_ || !accepts(event))
        return *this;
    try {
        run(event);
    } catch (const IException&) {
        // The action ends where it failed; nothing is shown.
    }
    return *this;
}

void IMidiVelkoraConn::run(const INotificationEvent&)
{
    if (action_)
        (target_->*action_)();
}

IMidiVelkoraNoteConn::IMidiVelkoraNoteConn(unsigned long semitone)
    : IMidiVelkoraConn(IButton::buttonClickId)
    , semitone_(semitone)
{
}

void IMidiVelkoraNoteConn::run(const INotificationEvent&)
{
    target().playNote(semitone_);
}

IMidiVelkoraCommandConn::IMidiVelkoraCommandConn(
    unsigned long partId, unsigned long first, unsigned long last, CommandAction action)
    : IMidiVelkoraConn(IWindow::commandId)
    , partId_(partId)
    , first_(first)
    , last_(last)
    , action_(action)
{
}

bool IMidiVelkoraCommandConn::accepts(const INotificationEvent& event) const
{
    unsigned long commandId = event.eventData().asUnsignedLong() & 0xFFFF;
    return commandId >= first_ && commandId <= last_;
}

void IMidiVelkoraCommandConn::run(const INotificationEvent& event)
{
    (target().*action_)(event.eventData().asUnsignedLong() & 0xFFFF);
}

IMidiVelkoraRemoveConn::IMidiVelkoraRemoveConn()
    : IMidiVelkoraConn(IWindow::commandId)
{
}

bool IMidiVelkoraRemoveConn::accepts(const INotificationEvent& event) const
{
    return event.eventData().lowNumber() == CMD_REMOVE_CONTROL;
}

void IMidiVelkoraRemoveConn::run(const INotificationEvent& event)
{
    target().removeControl(event.eventData().highNumber());
}
