/*
 * Tests IThread by running a Worker's member function on a new thread, waking it through an event
 * semaphore, and stopping it. Worker::run blocks on the event and, at each wake-up, records the
 * thread's scheduling policy and nice value in atomics; the test thread polls these through poke.
 * The tests check the start and stop cycle, the calls refused on a thread in the wrong state, that
 * an exception ends only its own thread, and how priority classes and levels map onto Linux
 * scheduling.
 */
#include "dossem.hpp"
#include "iexception.hpp"
#include "ithread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace {

// A worker that waits on an event until it is stopped, counting its wake-ups.
struct Worker {
    // Created reset, so the first wait blocks until poke posts it.
    HEV event = nullptr;
    std::atomic<int> wakeUps { 0 };
    // 0 until the first wait returns; after stop() it is expected to hold ERROR_INTERRUPT.
    std::atomic<APIRET> lastWait { 0 };
    // -1 and 100 are outside the values a real wake-up records, so they show that no wake-up has
    // happened yet.
    std::atomic<int> policy { -1 };
    std::atomic<int> nice { 100 };

    Worker() { DosCreateEventSem(nullptr, &event, 0, 0); }
    ~Worker() { DosCloseEventSem(event); }

    void run()
    {
        for (;;) {
            // The loop ends only when the wait is interrupted; after any other result the worker
            // records a wake-up.
            APIRET rc = DosWaitEventSem(event, SEM_INDEFINITE_WAIT);
            lastWait = rc;
            if (rc == ERROR_INTERRUPT)
                return;
            // Resetting the event makes the next wait block until the next post.
            DosResetEventSem(event, nullptr);
            sched_param param {};
            int p = 0;
            pthread_getschedparam(pthread_self(), &p, &param);
            policy = p;
            // On Linux the nice value read this way applies to the calling thread, so it shows the
            // level this thread was given.
            nice = getpriority(PRIO_PROCESS, 0);
            ++wakeUps;
        }
    }

    // Blocks, with no timeout, until the worker has counted `expected` wake-ups, so the fields the
    // worker wrote are up to date on return.
    void poke(int expected)
    {
        DosPostEventSem(event);
        while (wakeUps < expected)
            sched_yield();
    }
};

TEST(IThread, RunsAMemberFunctionUntilStopped)
{
    Worker worker;
    IThread thread;
    EXPECT_FALSE(thread.isStarted());
    EXPECT_EQ(thread.id(), 0u);
    thread.start(new IThreadMemberFn<Worker>(worker, &Worker::run));
    EXPECT_TRUE(thread.isStarted());
    EXPECT_NE(thread.id(), 0u);
    EXPECT_NE(thread.id(), IThread::current().id());
    worker.poke(1);
    worker.poke(2);
    thread.stop();
    // Stopping interrupts the worker's wait, and waitFor returns once the thread has ended.
    IThread::current().waitFor(thread);
    EXPECT_FALSE(thread.isStarted());
    EXPECT_EQ(worker.lastWait.load(), ERROR_INTERRUPT);
    EXPECT_EQ(worker.wakeUps.load(), 2);
    IThread::current().waitFor(thread); // an ended thread: at once
}

TEST(IThread, MisuseIsRefused)
{
    Worker worker;
    IThread thread;
    EXPECT_THROW(thread.stop(), IAccessError);
    EXPECT_THROW(thread.resume(), IAccessError);
    EXPECT_THROW(thread.start(nullptr), IAccessError);
    IThread::current().waitFor(thread); // never started: at once
    thread.start(new IThreadMemberFn<Worker>(worker, &Worker::run));
    EXPECT_THROW(thread.start(new IThreadMemberFn<Worker>(worker, &Worker::run)), IAccessError);
    EXPECT_NO_THROW(thread.resume());
    // Level 32 is refused; the priority cases use levels up to 31.
    EXPECT_THROW(thread.setPriority(IApplication::regular, 32), IAccessError);
    // A class value with no matching enumerator is refused.
    EXPECT_THROW(thread.setPriority(static_cast<IApplication::PriorityClass>(4), 0), IAccessError);
    thread.stop();
    IThread::current().waitFor(thread);
    EXPECT_THROW(thread.stop(), IAccessError); // it has ended
}

struct Thrower {
    void run() { throw IAccessError("thrown on a thread"); }
};

TEST(IThread, AnExceptionEndsOnlyItsThread)
{
    Thrower thrower;
    IThread thread;
    thread.start(new IThreadMemberFn<Thrower>(thrower, &Thrower::run));
    IThread::current().waitFor(thread);
    EXPECT_FALSE(thread.isStarted());
}

// The thread reports the class and level it was given, and runs with the
// policy they map onto (or, without the privilege, the best it may have).
TEST(IThread, PrioritiesMapOntoTheScheduler)
{
    Worker worker;
    IThread thread;
    thread.setPriority(IApplication::regular, 0); // before start: kept and applied
    EXPECT_EQ(thread.priorityClass(), IApplication::regular);
    thread.start(new IThreadMemberFn<Worker>(worker, &Worker::run));
    struct Case {
        IApplication::PriorityClass cls;
        unsigned long level;
        int policy;
        bool privileged; // the policy is reached only with the privilege
    } cases[] = {
        // Without privilege Linux lets a thread leave idle time only within
        // its nice limit, so idle time comes last.
        { IApplication::regular, 0, SCHED_OTHER, false },
        { IApplication::timeCritical, 31, SCHED_FIFO, true },
        { IApplication::regular, 31, SCHED_OTHER, false },
        { IApplication::idleTime, 7, SCHED_IDLE, false },
    };
    int wakeUps = 0;
    for (const Case& c : cases) {
        thread.setPriority(c.cls, c.level);
        EXPECT_EQ(thread.priorityClass(), c.cls);
        EXPECT_EQ(thread.priorityLevel(), c.level);
        worker.poke(++wakeUps);
        sched_param param {};
        // Probes whether this process may use SCHED_FIFO by switching itself to it, then switching
        // back at once if that worked.
        const bool mayBeRealTime = sched_setscheduler(0, SCHED_FIFO, &(param = sched_param { 1 })) == 0;
        if (mayBeRealTime)
            sched_setscheduler(0, SCHED_OTHER, &(param = sched_param { 0 }));
        // Cases that need the privilege are checked only when the probe succeeded.
        if (!c.privileged || mayBeRealTime) {
            EXPECT_EQ(worker.policy.load(), c.policy) << c.cls << "/" << c.level;
        }
        if (c.cls == IApplication::regular && c.level == 31 && mayBeRealTime) {
            // With the privilege, regular class at level 31 gives the thread the strongest nice
            // value.
            EXPECT_EQ(worker.nice.load(), -20);
        }
    }
    // noChange keeps idleTime from the last case and changes only the level.
    thread.setPriority(IApplication::noChange, 3);
    EXPECT_EQ(thread.priorityClass(), IApplication::idleTime);
    EXPECT_EQ(thread.priorityLevel(), 3u);
    thread.stop();
    IThread::current().waitFor(thread);
}

} // namespace
