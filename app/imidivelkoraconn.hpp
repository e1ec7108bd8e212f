// Connections of the main window: each observes one source (a panel control
// or the frame), acts only on the one notification it serves and calls one
// function of the frame. They are the class library's guarded connections: a
// failure inside that function ends the action and is shown in a box owned by
// the frame; the frame and its controls stay as they are.
#pragma once

#include "iguardedconn.hpp"

class IMidiVelkora;

class IMidiVelkoraConn : public IGuardedConn<IMidiVelkora> {
public:
    using Action = void (IMidiVelkora::*)();

    IMidiVelkoraConn(INotificationId served, Action action = nullptr);

protected:
    void run(IMidiVelkora& target) override;

private:
    Action action_;
};

// A note button: plays its semitone.
class IMidiVelkoraNoteConn : public IMidiVelkoraConn {
public:
    explicit IMidiVelkoraNoteConn(unsigned long semitone);

protected:
    void act(IMidiVelkora& target, const INotificationEvent& event) override;

private:
    unsigned long semitone_;
};

// Commands that reach the frame: only ids from first to last are passed on.
class IMidiVelkoraCommandConn : public IMidiVelkoraConn {
public:
    using CommandAction = void (IMidiVelkora::*)(unsigned long commandId);

    IMidiVelkoraCommandConn(
        unsigned long partId, unsigned long first, unsigned long last, CommandAction action);

    unsigned long partId() const { return partId_; }

protected:
    bool accepts(const INotificationEvent& event) const override;
    void act(IMidiVelkora& target, const INotificationEvent& event) override;

private:
    unsigned long partId_;
    unsigned long first_;
    unsigned long last_;
    CommandAction action_;
};

// A control's request to be removed (CMD_REMOVE_CONTROL): the control's
// number rides in the high 16 bits of the command's first parameter.
class IMidiVelkoraRemoveConn : public IMidiVelkoraConn {
public:
    IMidiVelkoraRemoveConn();

protected:
    bool accepts(const INotificationEvent& event) const override;
    void act(IMidiVelkora& target, const INotificationEvent& event) override;
};
