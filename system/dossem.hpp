// Event and mutex semaphores of the operating-system layer.
//
// Event semaphore: posted or reset. DosPostEventSem posts it and counts the
// posts since the last reset; DosWaitEventSem returns at once while it is
// posted and otherwise blocks until it is posted (waiting does not reset it);
// DosResetEventSem resets it and reports the number of posts it cleared.
//
// Mutex semaphore: owned by at most one thread. The owner may request it
// again (requests nest) and must release it as often; only the owner may
// release it.
//
// Handles are private to the process. A handle is valid from its create call
// until its close call; closing a semaphore that a thread waits on, or a
// mutex that a thread owns, is refused with ERROR_SEM_BUSY.
//
// Stopping a waiting thread: a thread started through the class library's
// IThread can be asked to end (IThread::stop). Every wait or request that
// thread makes from then on, and the one it is blocked in, returns
// ERROR_INTERRUPT at once without posting, resetting or owning anything.
#pragma once

#include "doserrors.hpp"
#include "ostypes.hpp"

#include <memory>

using BOOL32 = std::uint32_t;
using PSZ = const char*;
using PULONG = ULONG*;

struct EventSemaphore;
struct MutexSemaphore;
using HEV = EventSemaphore*;
using HMTX = MutexSemaphore*;
using PHEV = HEV*;
using PHMTX = HMTX*;

// Attributes and time-outs.
inline constexpr ULONG DC_SEM_SHARED = 0x01;
inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;
inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;

// name: must be null (named semaphores are not offered); attributes: 0 or
// DC_SEM_SHARED (accepted, the handle stays private to the process);
// initialState: TRUE creates the event posted / the mutex owned by the caller.
APIRET DosCreateEventSem(PSZ name, PHEV event, ULONG attributes, BOOL32 initialState);
APIRET DosCloseEventSem(HEV event);
// ERROR_ALREADY_POSTED when it was posted already (the post is still counted).
APIRET DosPostEventSem(HEV event);
// timeout in milliseconds, SEM_INDEFINITE_WAIT or SEM_IMMEDIATE_RETURN.
APIRET DosWaitEventSem(HEV event, ULONG timeout);
// postCount may be null; ERROR_ALREADY_RESET when it was reset already.
APIRET DosResetEventSem(HEV event, PULONG postCount);

APIRET DosCreateMutexSem(PSZ name, PHMTX mutex, ULONG attributes, BOOL32 initialState);
APIRET DosCloseMutexSem(HMTX mutex);
APIRET DosRequestMutexSem(HMTX mutex, ULONG timeout);
APIRET DosReleaseMutexSem(HMTX mutex);

// The stop request of one thread, shared between the thread and whoever may
// stop it. IThread makes one per thread and installs it on the new thread;
// threads without one cannot be interrupted.
class SemaphoreStopRequest {
public:
    SemaphoreStopRequest();
    ~SemaphoreStopRequest();
    SemaphoreStopRequest(const SemaphoreStopRequest&) = delete;
    SemaphoreStopRequest& operator=(const SemaphoreStopRequest&) = delete;

    // Makes every present and later wait of the owning thread return ERROR_INTERRUPT.
    void request();
    bool isRequested() const;

    // Installs the request as the calling thread's own (null removes it).
    static void install(std::shared_ptr<SemaphoreStopRequest> request);

    // What the semaphore calls share with the request (defined with them).
    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};
