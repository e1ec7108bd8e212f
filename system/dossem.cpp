#include "dossem.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr ULONG eventMagic = 0x45564E54; // "EVNT"
constexpr ULONG mutexMagic = 0x4D555458; // "MUTX"
constexpr ULONG maximumCount = 0xFFFF; // posts per event, nested requests per mutex

} // namespace

struct EventSemaphore {
    ULONG magic = eventMagic;
    std::mutex lock;
    std::condition_variable changed;
    bool posted = false;
    ULONG postCount = 0;
    ULONG waiters = 0;
};

struct MutexSemaphore {
    ULONG magic = mutexMagic;
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id owner;
    ULONG requests = 0;
    ULONG waiters = 0;
};

// What a stop request needs to wake its thread: the lock and condition of
// the semaphore the thread is waiting on, if any.
struct SemaphoreStopRequest::State {
    std::atomic<bool> requested { false };
    std::mutex lock; // guards the two pointers
    std::mutex* waitLock = nullptr;
    std::condition_variable* waitChanged = nullptr;
};

namespace {

thread_local std::shared_ptr<SemaphoreStopRequest> currentStop;

// Blocks the calling thread on one semaphore until ready() holds, the time
// runs out or the thread is asked to stop. take() runs under the
// semaphore's lock once ready() holds. The stop request learns which
// semaphore the thread waits on before the thread takes that semaphore's
// lock, so the stopping thread never holds two locks in the opposite order.
template <class Semaphore, class Ready, class Take>
APIRET waitOn(Semaphore* sem, ULONG timeout, Ready ready, Take take)
{
    SemaphoreStopRequest* stopRequest = currentStop.get();
    SemaphoreStopRequest::State* stop = stopRequest ? &stopRequest->state() : nullptr;
    if (stop) {
        std::lock_guard guard(stop->lock);
        stop->waitLock = &sem->lock;
        stop->waitChanged = &sem->changed;
    }
    APIRET rc;
    {
        std::unique_lock guard(sem->lock);
        auto stopped = [stop] { return stop && stop->requested.load(std::memory_order_acquire); };
        auto done = [&] { return stopped() || ready(); };
        if (!done() && timeout != SEM_IMMEDIATE_RETURN) {
            ++sem->waiters;
            if (timeout == SEM_INDEFINITE_WAIT)
                sem->changed.wait(guard, done);
            else
                sem->changed.wait_for(guard, std::chrono::milliseconds(timeout), done);
            --sem->waiters;
        }
        if (stopped()) {
            rc = ERROR_INTERRUPT;
        } else if (ready()) {
            rc = take();
        } else {
            rc = ERROR_TIMEOUT;
        }
    }
    if (stop) {
        std::lock_guard guard(stop->lock);
        stop->waitLock = nullptr;
        stop->waitChanged = nullptr;
    }
    return rc;
}

bool validEvent(HEV event)
{
    return event && event->magic == eventMagic;
}
bool validMutex(HMTX mutex)
{
    return mutex && mutex->magic == mutexMagic;
}

bool validCreate(PSZ name, const void* handle, ULONG attributes)
{
    return name == nullptr && handle != nullptr && (attributes & ~DC_SEM_SHARED) == 0;
}

} // namespace

SemaphoreStopRequest::SemaphoreStopRequest()
    : state_(std::make_unique<State>())
{
}

SemaphoreStopRequest::~SemaphoreStopRequest() = default;

void SemaphoreStopRequest::request()
{
    state_->requested.store(true, std::memory_order_release);
    std::lock_guard guard(state_->lock);
    if (state_->waitLock) {
        // Taking the semaphore's lock orders the notification after the
        // waiter's last look at the flag.
        std::lock_guard semGuard(*state_->waitLock);
        state_->waitChanged->notify_all();
    }
}

bool SemaphoreStopRequest::isRequested() const
{
    return state_->requested.load(std::memory_order_acquire);
}

void SemaphoreStopRequest::install(std::shared_ptr<SemaphoreStopRequest> request)
{
    currentStop = std::move(request);
}

APIRET DosCreateEventSem(PSZ name, PHEV event, ULONG attributes, BOOL32 initialState)
{
    if (!validCreate(name, event, attributes))
        return ERROR_INVALID_PARAMETER;
    auto* sem = new (std::nothrow) EventSemaphore;
    if (!sem)
        return ERROR_NOT_ENOUGH_MEMORY;
    sem->posted = initialState != 0;
    *event = sem;
    return 0;
}

APIRET DosCloseEventSem(HEV event)
{
    if (!validEvent(event))
        return ERROR_INVALID_HANDLE;
    {
        std::lock_guard guard(event->lock);
        if (event->waiters != 0)
            return ERROR_SEM_BUSY;
        event->magic = 0;
    }
    delete event;
    return 0;
}

APIRET DosPostEventSem(HEV event)
{
    if (!validEvent(event))
        return ERROR_INVALID_HANDLE;
    bool wasPosted = false;
    bool wake = false;
    {
        std::lock_guard guard(event->lock);
        if (event->postCount == maximumCount)
            return ERROR_TOO_MANY_POSTS;
        ++event->postCount;
        wasPosted = event->posted;
        event->posted = true;
        wake = event->waiters != 0;
    }
    // Waking after the lock is released spares the woken thread a second
    // sleep on the lock. The event stays valid: it cannot be closed while a
    // thread waits on it, and closing it while posting is the caller's fault.
    if (wake)
        event->changed.notify_all();
    return wasPosted ? ERROR_ALREADY_POSTED : 0;
}

APIRET DosWaitEventSem(HEV event, ULONG timeout)
{
    if (!validEvent(event))
        return ERROR_INVALID_HANDLE;
    return waitOn(
        event, timeout, [event] { return event->posted; }, [] { return APIRET(0); });
}

APIRET DosResetEventSem(HEV event, PULONG postCount)
{
    if (!validEvent(event))
        return ERROR_INVALID_HANDLE;
    std::lock_guard guard(event->lock);
    if (postCount)
        *postCount = event->postCount;
    bool wasPosted = event->posted;
    event->posted = false;
    event->postCount = 0;
    return wasPosted ? 0 : ERROR_ALREADY_RESET;
}

APIRET DosCreateMutexSem(PSZ name, PHMTX mutex, ULONG attributes, BOOL32 initialState)
{
    if (!validCreate(name, mutex, attributes))
        return ERROR_INVALID_PARAMETER;
    auto* sem = new (std::nothrow) MutexSemaphore;
    if (!sem)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (initialState) {
        sem->owner = std::this_thread::get_id();
        sem->requests = 1;
    }
    *mutex = sem;
    return 0;
}

APIRET DosCloseMutexSem(HMTX mutex)
{
    if (!validMutex(mutex))
        return ERROR_INVALID_HANDLE;
    {
        std::lock_guard guard(mutex->lock);
        if (mutex->waiters != 0 || mutex->requests != 0)
            return ERROR_SEM_BUSY;
        mutex->magic = 0;
    }
    delete mutex;
    return 0;
}

APIRET DosRequestMutexSem(HMTX mutex, ULONG timeout)
{
    if (!validMutex(mutex))
        return ERROR_INVALID_HANDLE;
    const std::thread::id self = std::this_thread::get_id();
    return waitOn(
        mutex, timeout, [mutex, self] { return mutex->requests == 0 || mutex->owner == self; },
        [mutex, self] {
            if (mutex->requests == maximumCount)
                return ERROR_TOO_MANY_SEM_REQUESTS;
            mutex->owner = self;
            ++mutex->requests;
            return APIRET(0);
        });
}

APIRET DosReleaseMutexSem(HMTX mutex)
{
    if (!validMutex(mutex))
        return ERROR_INVALID_HANDLE;
    bool wake = false;
    {
        std::lock_guard guard(mutex->lock);
        if (mutex->requests == 0 || mutex->owner != std::this_thread::get_id())
            return ERROR_NOT_OWNER;
        if (--mutex->requests == 0) {
            mutex->owner = std::thread::id();
            wake = mutex->waiters != 0;
        }
    }
    // Every waiter is woken: one that its stop request has interrupted gives
    // up its turn, so a single wake-up could be lost.
    if (wake)
        mutex->changed.notify_all();
    return 0;
}
