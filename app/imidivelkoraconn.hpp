// Connections of the main window: each observes one source (a panel control
// or the frame), acts only on the one notification it serves and calls one
// function of the frame. They are the class library's guarded connections: a
// failure inside that function ends the action and is shown in a box owned by
// the frame; the frame and its controls stay as they are.
#pragma once

#include "iguardedconn.hpp"

class IMidiVelkora;

// A button, knob or spin button: runs one function of the frame.
using IMidiVelkoraConn = IActionConn<IMidiVelkora>;

// A note button: plays its semitone.
class IMidiVelkoraNoteConn : public IGuardedConn<IMidiVelkora> {
public:
    explicit IMidiVelkoraNoteConn(unsigned long semitone);

protected:
    void run(IMidiVelkora& target) override;

private:
    unsigned long semitone_;
};

// Commands that reach the frame: only ids from first to last are passed on,
// with the command id (the low 16 bits of the first parameter) or, for a
// control's removal request, the number it carries in the high 16 bits.
class IMidiVelkoraCommandConn : public IGuardedConn<IMidiVelkora> {
public:
    using CommandAction = void (IMidiVelkora::*)(unsigned long);
    enum class Passes { commandId, highNumber };

    IMidiVelkoraCommandConn(
        unsigned long first, unsigned long last, CommandAction action, Passes passes = Passes::commandId);

protected:
    bool accepts(const INotificationEvent& event) const override;
    void act(IMidiVelkora& target, const INotificationEvent& event) override;
    // Every command runs through act.
    void run(IMidiVelkora&) override { }

private:
    unsigned long first_;
    unsigned long last_;
    CommandAction action_;
    Passes passes_;
};
