/*
 * A note connection answers button clicks by playing its fixed semitone; a command connection
 * answers command notifications whose low number lies in its range, calling its stored member
 * function with the event's low or high number.
 */
#include "imidivelkoraconn.hpp"

#include "icontrols.hpp"
#include "imidivelkora.hpp"
#include "iwindow.hpp"

IMidiVelkoraNoteConn::IMidiVelkoraNoteConn(unsigned long semitone)
    : IGuardedConn<IMidiVelkora>(IButton::buttonClickId)
    , semitone_(semitone)
{
}

void IMidiVelkoraNoteConn::run(IMidiVelkora& target)
{
    target.playNote(semitone_);
}

IMidiVelkoraCommandConn::IMidiVelkoraCommandConn(
    unsigned long first, unsigned long last, CommandAction action, Passes passes)
    : IGuardedConn<IMidiVelkora>(IWindow::commandId)
    , first_(first)
    , last_(last)
    , action_(action)
    , passes_(passes)
{
}

bool IMidiVelkoraCommandConn::accepts(const INotificationEvent& event) const
{
    // Both bounds are inclusive: with first 100 and last 105, ids 100 and 105 both pass.
    const unsigned long commandId = event.eventData().lowNumber();
    return commandId >= first_ && commandId <= last_;
}

void IMidiVelkoraCommandConn::act(IMidiVelkora& target, const INotificationEvent& event)
{
    const IEventData& data = event.eventData();
    (target.*action_)(passes_ == Passes::commandId ? data.lowNumber() : data.highNumber());
}
