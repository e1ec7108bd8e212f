/*
 * Exercises the event and mutex semaphores through the Dos calls, on real threads made with
 * std::async and std::launch::async. Event and Mutex create a semaphore and check that it closes
 * cleanly when the test ends. Where a test must prove that a call wakes a thread that is already
 * blocked, it waits with eventuallyAsleep until the thread's announced id shows it asleep before
 * it posts or requests a stop. The last test repeats a two-event, one-mutex hand-off many times to
 * catch lost wake-ups.
 */
#include "dossem.hpp"

#include "threadstate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// The checks in the constructor and destructor turn a failed create, or a close refused because
// the semaphore is still busy, into a test failure; by default the event starts reset.
struct Event {
    HEV handle = nullptr;
    explicit Event(BOOL32 posted = 0) { EXPECT_EQ(DosCreateEventSem(nullptr, &handle, 0, posted), 0u); }
    ~Event() { EXPECT_EQ(DosCloseEventSem(handle), 0u); }
};

// Created unowned, since the last argument is 0; MutexSemaphore.CreatedOwnedByTheCaller passes 1
// instead.
struct Mutex {
    HMTX handle = nullptr;
    Mutex() { EXPECT_EQ(DosCreateMutexSem(nullptr, &handle, 0, 0), 0u); }
    ~Mutex() { EXPECT_EQ(DosCloseMutexSem(handle), 0u); }
};

TEST(EventSemaphore, PostWaitResetCountsPosts)
{
    Event event;
    EXPECT_EQ(DosWaitEventSem(event.handle, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosWaitEventSem(event.handle, 20), ERROR_TIMEOUT);
    EXPECT_EQ(DosPostEventSem(event.handle), 0u);
    // The second post is refused with ERROR_ALREADY_POSTED yet still counted: the reset below
    // reports 2 posts.
    EXPECT_EQ(DosPostEventSem(event.handle), ERROR_ALREADY_POSTED);
    // Waiting does not reset: both waits return at once.
    EXPECT_EQ(DosWaitEventSem(event.handle, SEM_INDEFINITE_WAIT), 0u);
    EXPECT_EQ(DosWaitEventSem(event.handle, SEM_IMMEDIATE_RETURN), 0u);
    ULONG posts = 99;
    EXPECT_EQ(DosResetEventSem(event.handle, &posts), 0u);
    EXPECT_EQ(posts, 2u);
    // A second reset reports ERROR_ALREADY_RESET and sets the count to 0; a null count pointer is
    // accepted.
    EXPECT_EQ(DosResetEventSem(event.handle, &posts), ERROR_ALREADY_RESET);
    EXPECT_EQ(posts, 0u);
    EXPECT_EQ(DosResetEventSem(event.handle, nullptr), ERROR_ALREADY_RESET);
}

TEST(EventSemaphore, CreatedPostedOnRequest)
{
    Event event(1);
    EXPECT_EQ(DosWaitEventSem(event.handle, SEM_IMMEDIATE_RETURN), 0u);
}

TEST(EventSemaphore, PostWakesEveryWaiter)
{
    Event event;
    std::atomic<pid_t> firstTid { 0 };
    std::atomic<pid_t> secondTid { 0 };
    // The id is stored before the wait so that eventuallyAsleep can tell when this thread is
    // blocked.
    auto waiter = [&](std::atomic<pid_t>& tid) {
        tid = currentThreadId();
        return DosWaitEventSem(event.handle, SEM_INDEFINITE_WAIT);
    };
    auto first = std::async(std::launch::async, waiter, std::ref(firstTid));
    auto second = std::async(std::launch::async, waiter, std::ref(secondTid));
    // Both must be waiting: a wait that starts after the post returns at once.
    EXPECT_TRUE(eventuallyAsleep(firstTid));
    EXPECT_TRUE(eventuallyAsleep(secondTid));
    EXPECT_EQ(DosPostEventSem(event.handle), 0u);
    // A single post releases both waiters, and neither resets the event.
    EXPECT_EQ(first.get(), 0u);
    EXPECT_EQ(second.get(), 0u);
}

TEST(MutexSemaphore, OwnerNestsAndOthersWait)
{
    Mutex mutex;
    // A thread that never requested the mutex cannot release it.
    EXPECT_EQ(DosReleaseMutexSem(mutex.handle), ERROR_NOT_OWNER);
    EXPECT_EQ(DosRequestMutexSem(mutex.handle, SEM_INDEFINITE_WAIT), 0u);
    // The owner's second request succeeds at once, so it now holds the mutex twice.
    EXPECT_EQ(DosRequestMutexSem(mutex.handle, SEM_IMMEDIATE_RETURN), 0u);
    // Closing an owned mutex is refused, and the mutex stays usable.
    EXPECT_EQ(DosCloseMutexSem(mutex.handle), ERROR_SEM_BUSY);

    // Runs request and release on a new thread and returns the request's error if it failed,
    // otherwise the release's result; a release after a failed request is ignored.
    auto other = [&](ULONG timeout) {
        return std::async(std::launch::async, [&mutex, timeout] {
            APIRET rc = DosRequestMutexSem(mutex.handle, timeout);
            APIRET release = DosReleaseMutexSem(mutex.handle);
            return rc == 0 ? release : rc;
        });
    };
    EXPECT_EQ(other(SEM_IMMEDIATE_RETURN).get(), ERROR_TIMEOUT);
    EXPECT_EQ(other(10).get(), ERROR_TIMEOUT);

    EXPECT_EQ(DosReleaseMutexSem(mutex.handle), 0u);
    // One release of two leaves the mutex still owned, so another thread still times out.
    EXPECT_EQ(other(SEM_IMMEDIATE_RETURN).get(), ERROR_TIMEOUT); // still owned once
    // This thread need not be blocked yet: whether its request comes before or after the release
    // below, it ends with 0.
    auto waiting = other(SEM_INDEFINITE_WAIT);
    EXPECT_EQ(DosReleaseMutexSem(mutex.handle), 0u);
    EXPECT_EQ(waiting.get(), 0u);
    // The main thread's last hold went with the release above, so it is no longer the owner.
    EXPECT_EQ(DosReleaseMutexSem(mutex.handle), ERROR_NOT_OWNER);
}

TEST(MutexSemaphore, CreatedOwnedByTheCaller)
{
    HMTX mutex = nullptr;
    // Created owned, so a request from another thread with a zero timeout fails at once.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, 1), 0u);
    EXPECT_EQ(std::async(std::launch::async, [mutex] { return DosRequestMutexSem(mutex, 0); }).get(),
        ERROR_TIMEOUT);
    EXPECT_EQ(DosReleaseMutexSem(mutex), 0u);
    EXPECT_EQ(DosCloseMutexSem(mutex), 0u);
}

TEST(Semaphores, BadArgumentsAreRefused)
{
    HEV event = nullptr;
    HMTX mutex = nullptr;
    // Every call runs as the array is built, in order, and none of the failed creates writes a
    // handle, as the checks after the loop show.
    struct Case {
        const char* what;
        APIRET rc;
        APIRET expected;
    } cases[] = {
        { "named event", DosCreateEventSem("\\SEM32\\X", &event, 0, 0), ERROR_INVALID_PARAMETER },
        { "event without handle", DosCreateEventSem(nullptr, nullptr, 0, 0), ERROR_INVALID_PARAMETER },
        { "event with unknown attribute", DosCreateEventSem(nullptr, &event, 4, 0), ERROR_INVALID_PARAMETER },
        { "named mutex", DosCreateMutexSem("\\SEM32\\X", &mutex, 0, 0), ERROR_INVALID_PARAMETER },
        { "post null", DosPostEventSem(nullptr), ERROR_INVALID_HANDLE },
        { "wait null", DosWaitEventSem(nullptr, 0), ERROR_INVALID_HANDLE },
        { "reset null", DosResetEventSem(nullptr, nullptr), ERROR_INVALID_HANDLE },
        { "close null event", DosCloseEventSem(nullptr), ERROR_INVALID_HANDLE },
        { "request null", DosRequestMutexSem(nullptr, 0), ERROR_INVALID_HANDLE },
        { "release null", DosReleaseMutexSem(nullptr), ERROR_INVALID_HANDLE },
        { "close null mutex", DosCloseMutexSem(nullptr), ERROR_INVALID_HANDLE },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rc, c.expected) << c.what;
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(mutex, nullptr);
}

TEST(Semaphores, SharedAttributeIsAccepted)
{
    HEV event = nullptr;
    // DC_SEM_SHARED is accepted where attribute 4 was refused.
    ASSERT_EQ(DosCreateEventSem(nullptr, &event, DC_SEM_SHARED, 0), 0u);
    EXPECT_EQ(DosCloseEventSem(event), 0u);
}

// A stop request ends a blocked wait and refuses every later one, on both
// kinds of semaphore, without taking anything.
TEST(Semaphores, StopRequestInterruptsWaits)
{
    Event event;
    Mutex mutex;
    ASSERT_EQ(DosRequestMutexSem(mutex.handle, SEM_INDEFINITE_WAIT), 0u);

    // Shared between the test, which requests the stop, and the worker, which installs it and
    // removes it before returning.
    auto stop = std::make_shared<SemaphoreStopRequest>();
    std::atomic<pid_t> tid { 0 };
    auto worker = std::async(std::launch::async, [&] {
        SemaphoreStopRequest::install(stop);
        tid = currentThreadId();
        APIRET first = DosWaitEventSem(event.handle, SEM_INDEFINITE_WAIT);
        // The main thread owns this mutex, so without the stop this request would block forever.
        APIRET second = DosRequestMutexSem(mutex.handle, SEM_INDEFINITE_WAIT);
        APIRET third = DosWaitEventSem(event.handle, SEM_IMMEDIATE_RETURN);
        SemaphoreStopRequest::install(nullptr);
        return std::tuple { first, second, third };
    });
    // The stop request must interrupt a wait that is already blocked.
    EXPECT_TRUE(eventuallyAsleep(tid));
    EXPECT_FALSE(stop->isRequested());
    stop->request();
    EXPECT_TRUE(stop->isRequested());
    auto [first, second, third] = worker.get();
    EXPECT_EQ(first, ERROR_INTERRUPT);
    EXPECT_EQ(second, ERROR_INTERRUPT);
    EXPECT_EQ(third, ERROR_INTERRUPT);
    // The event was never posted or reset by the interrupted waits, and the
    // mutex stayed with its owner.
    EXPECT_EQ(DosResetEventSem(event.handle, nullptr), ERROR_ALREADY_RESET);
    // The main thread still owns the mutex, so its release succeeds.
    EXPECT_EQ(DosReleaseMutexSem(mutex.handle), 0u);
}

// Two threads pass a token back and forth many times through two events and
// one mutex: no wake-up may be lost, whatever the interleaving.
TEST(Semaphores, PingPongLosesNoWakeUp)
{
    Event ping, pong;
    Mutex mutex;
    // With 20000 rounds, a lost wake-up in any interleaving becomes likely to show.
    constexpr int rounds = 20000;
    int shared = 0;
    auto partner = std::async(std::launch::async, [&] {
        for (int i = 0; i < rounds; ++i) {
            DosWaitEventSem(ping.handle, SEM_INDEFINITE_WAIT);
            // Ping is reset before pong is posted, and the main thread posts the next ping only
            // after seeing pong, so every reset comes before the next post.
            DosResetEventSem(ping.handle, nullptr);
            DosRequestMutexSem(mutex.handle, SEM_INDEFINITE_WAIT);
            ++shared;
            DosReleaseMutexSem(mutex.handle);
            DosPostEventSem(pong.handle);
        }
    });
    for (int i = 0; i < rounds; ++i) {
        DosPostEventSem(ping.handle);
        // The 10-second limit turns a lost wake-up into a failure that names its round.
        ASSERT_EQ(DosWaitEventSem(pong.handle, 10000), 0u) << "round " << i;
        DosResetEventSem(pong.handle, nullptr);
    }
    partner.get();
    // Only the partner changes shared, under the mutex; get() has finished the partner before it
    // is read here.
    EXPECT_EQ(shared, rounds);
}

} // namespace
