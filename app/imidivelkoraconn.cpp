#include "imidivelkoraconn.hpp"

#include "icontrols.hpp"
#include "imidivelkora.hpp"
#include "iwindow.hpp"

IMidiVelkoraConn::IMidiVelkoraConn(INotificationId served, Action action)
    : IGuardedConn<IMidiVelkora>(served)
    , action_(action)
{
}

void IMidiVelkoraConn::run(IMidiVelkora& target)
{
    if (action_)
        (target.*action_)();
}

IMidiVelkoraNoteConn::IMidiVelkoraNoteConn(unsigned long semitone)
    : IMidiVelkoraConn(IButton::buttonClickId)
    , semitone_(semitone)
{
}

void IMidiVelkoraNoteConn::act(IMidiVelkora& target, const INotificationEvent&)
{
    target.playNote(semitone_);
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

void IMidiVelkoraCommandConn::act(IMidiVelkora& target, const INotificationEvent& event)
{
    (target.*action_)(event.eventData().asUnsignedLong() & 0xFFFF);
}

IMidiVelkoraRemoveConn::IMidiVelkoraRemoveConn()
    : IMidiVelkoraConn(IWindow::commandId)
{
}

bool IMidiVelkoraRemoveConn::accepts(const INotificationEvent& event) const
{
    return event.eventData().lowNumber() == CMD_REMOVE_CONTROL;
}

void IMidiVelkoraRemoveConn::act(IMidiVelkora& target, const INotificationEvent& event)
{
    target.removeControl(event.eventData().highNumber());
}
