/*
 * Links observers and notifiers both ways: observers_ lists a notifier's observers with their user
 * data, and observed_ lists an observer's notifiers. addObserver and removeObserver change both
 * lists together, so either side's destructor can detach from the other. notifyObservers delivers
 * to a snapshot of the list and uses alive_ to notice when the notifier is destroyed during
 * delivery.
 */
#include "inotify.hpp"

#include <algorithm>

const INotificationId IStandardNotifier::deleteId = "IStandardNotifier::delete";

IObserver::~IObserver()
{
    // Each removeObserver erases this notifier from observed_, so the loop ends.
    while (!observed_.empty())
        observed_.back()->removeObserver(*this);
}

IObserver& IObserver::handleNotificationsFor(IStandardNotifier& notifier, const IEventData& userData)
{
    notifier.addObserver(*this, userData);
    return *this;
}

IObserver& IObserver::stopHandlingNotificationsFor(IStandardNotifier& notifier)
{
    notifier.removeObserver(*this);
    return *this;
}

IStandardNotifier::~IStandardNotifier()
{
    notifyDeleteAndDetach();
    if (alive_)
        *alive_ = false;
}

void IStandardNotifier::notifyDeleteAndDetach()
{
    // A disabled notifier sends no deleteId but still detaches every observer; a second call finds
    // none and does nothing.
    if (!observers_.empty() && enabled_)
        notifyObservers(deleteId);
    while (!observers_.empty())
        removeObserver(*observers_.back().observer);
}

IStandardNotifier& IStandardNotifier::enableNotification(bool enable)
{
    enabled_ = enable;
    return *this;
}

IStandardNotifier& IStandardNotifier::addObserver(IObserver& observer, const IEventData& userData)
{
    // A repeated add is ignored and keeps the first user data.
    for (const Entry& e : observers_)
        if (e.observer == &observer)
            return *this;
    observers_.push_back({ &observer, userData });
    observer.observed_.push_back(this);
    return *this;
}

IStandardNotifier& IStandardNotifier::removeObserver(IObserver& observer)
{
    auto it = std::find_if(
        observers_.begin(), observers_.end(), [&](const Entry& e) { return e.observer == &observer; });
    if (it == observers_.end())
        return *this;
    observers_.erase(it);
    auto& back = observer.observed_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    return *this;
}

IStandardNotifier& IStandardNotifier::notifyObservers(const INotificationEvent& event)
{
    if (!enabled_)
        return *this;
    // Work on a copy: observers may come and go while we deliver. An observer
    // removed meanwhile is skipped; the notifier itself may be deleted.
    std::vector<Entry> targets = observers_;
    bool alive = true;
    bool* outer = alive_;
    // Nested calls chain their flags. The destructor clears the innermost flag, and a cleared flag
    // is passed outward, so every level stops without touching the destroyed notifier. Observers
    // added during delivery get only later events.
    alive_ = &alive;
    for (const Entry& entry : targets) {
        auto still = std::find_if(observers_.begin(), observers_.end(),
            [&](const Entry& e) { return e.observer == entry.observer; });
        if (still == observers_.end())
            continue;
        INotificationEvent copy = event;
        // Each observer gets its own copy, carrying the user data it registered with.
        copy.setObserverData(entry.userData);
        entry.observer->dispatchNotificationEvent(copy);
        if (!alive)
            break;
    }
    if (alive)
        alive_ = outer;
    else if (outer)
        *outer = false;
    return *this;
}

IStandardNotifier& IStandardNotifier::notifyObservers(INotificationId id, const IEventData& eventData)
{
    return notifyObservers(INotificationEvent(id, *this, true, eventData));
}
