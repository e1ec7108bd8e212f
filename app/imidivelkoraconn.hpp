// Connections of the main window: each observes one source (a panel control
// or the frame), acts only on the one notification it serves and calls one
// function of the frame. Failures of the class library inside that function
// end the action quietly; the frame and its controls stay as they are.
#pragma once

#include "inotify.hpp"

class IMidiVelkora;

class IMidiVelkoraConn : public IObserver, public IStandardNotifier {
public:
    using Action = void (IMidiVelkora::*)();

    IMidiVelkoraConn(INotificationId served, Action action = nullptr);
    ~IMidiVelkoraConn() override;

    // Stores source and target, enables the connection's own notifier and
    // starts observing the source.
    IMidiVelkoraConn& connect(IStandardNotifier& source, IMidiVelkora& target);

    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override;

protected:
    // Further filtering of a notification that carries the served id.
    virtual bool accepts(const INotificationEvent&) const { return true; }
    virtual void run(const INotificationEvent& event);
    IMidiVelkora& target() const { return *target_; }

private:
    INotificationId served_;
    Action action_;
    IStandardNotifier* source_ = nullptr;
    IMidiVelkora* target_ = nullptr;
};

// A note button: plays its semitone.
class IMidiVelkoraNoteConn : public IMidiVelkoraConn {
public:
    explicit IMidiVelkoraNoteConn(unsigned long semitone);

protected:
    void run(const INotificationEvent& event) override;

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
    void run(const INotificationEvent& event) override;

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
    void run(const INotificationEvent& event) override;
};
