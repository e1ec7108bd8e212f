// Notifiers and observers.
//
// A notifier tells its observers of what happened with a notification event.
// The event's id is one of the class library's constant id strings; observers
// compare ids by identity (pointer equality), never by the text, so each id
// must be the one object the notifying class publishes (IButton::buttonClickId
// and so on).
#pragma once

#include "istring.hpp"

#include <vector>

using INotificationId = const char*;

class IStandardNotifier;

// Data that travels with a notification: a number or an object pointer.
class IEventData {
public:
    IEventData(unsigned long value = 0)
        : value_(value)
    {
    }
    IEventData(void* object)
        : object_(object)
    {
    }
    unsigned long asUnsignedLong() const { return value_; }
    void* asObject() const { return object_; }
    unsigned short lowNumber() const { return static_cast<unsigned short>(value_ & 0xFFFF); }
    unsigned short highNumber() const { return static_cast<unsigned short>((value_ >> 16) & 0xFFFF); }

private:
    unsigned long value_ = 0;
    void* object_ = nullptr;
};

class INotificationEvent {
public:
    INotificationEvent(INotificationId id, IStandardNotifier& notifier, bool notifyAttribute = true,
        const IEventData& eventData = IEventData(), const IEventData& observerData = IEventData())
        : id_(id)
        , notifier_(&notifier)
        , attribute_(notifyAttribute)
        , data_(eventData)
        , observerData_(observerData)
    {
    }

    INotificationId notificationId() const { return id_; }
    IStandardNotifier& notifier() const { return *notifier_; }
    bool hasNotifyAttribute() const { return attribute_; }
    const IEventData& eventData() const { return data_; }
    const IEventData& observerData() const { return observerData_; }
    INotificationEvent& setObserverData(const IEventData& data)
    {
        observerData_ = data;
        return *this;
    }

private:
    INotificationId id_;
    IStandardNotifier* notifier_;
    bool attribute_;
    IEventData data_;
    IEventData observerData_;
};

class IObserver {
public:
    IObserver() = default;
    IObserver(const IObserver&) = delete;
    IObserver& operator=(const IObserver&) = delete;
    // Stops observing every notifier it still observes.
    virtual ~IObserver();

    virtual IString asString() const { return "IObserver"; }
    virtual IString asDebugInfo() const { return asString(); }

    // Start and stop receiving the notifications of a notifier. Observing
    // one notifier twice delivers each notification once.
    virtual IObserver& handleNotificationsFor(
        IStandardNotifier& notifier, const IEventData& userData = IEventData());
    virtual IObserver& stopHandlingNotificationsFor(IStandardNotifier& notifier);

    // Called by the notifier, on the thread that notifies, for each event.
    virtual IObserver& dispatchNotificationEvent(const INotificationEvent& event) = 0;

private:
    friend class IStandardNotifier;
    std::vector<IStandardNotifier*> observed_;
};

class IStandardNotifier {
public:
    static const INotificationId deleteId; // "IStandardNotifier::delete"

    IStandardNotifier() = default;
    IStandardNotifier(const IStandardNotifier&) = delete;
    IStandardNotifier& operator=(const IStandardNotifier&) = delete;
    // Tells its observers deleteId (when enabled) and lets them go.
    virtual ~IStandardNotifier();

    // A notifier sends nothing until notification is enabled on it.
    virtual IStandardNotifier& enableNotification(bool enable = true);
    IStandardNotifier& disableNotification() { return enableNotification(false); }
    bool isEnabledForNotification() const { return enabled_; }

    IStandardNotifier& addObserver(IObserver& observer, const IEventData& userData = IEventData());
    IStandardNotifier& removeObserver(IObserver& observer);
    unsigned long observerCount() const { return static_cast<unsigned long>(observers_.size()); }

    // Deliver to every observer in the order they were added; nothing when
    // notification is disabled. Observers may stop observing (or delete the
    // notifier's other observers) from inside their dispatch.
    IStandardNotifier& notifyObservers(const INotificationEvent& event);
    IStandardNotifier& notifyObservers(INotificationId id, const IEventData& eventData = IEventData());

protected:
    // Tell observers of deleteId now; derived classes call this early in
    // their destructors so observers still see a whole object.
    void notifyDeleteAndDetach();

private:
    struct Entry {
        IObserver* observer;
        IEventData userData;
    };
    std::vector<Entry> observers_;
    bool enabled_ = false;
    bool* alive_ = nullptr; // set while notifying, so a delete from inside is seen
};
