/*
 * Runs one adopted function on a std::thread and maps the library's priority classes and levels
 * onto Linux scheduling policies and nice values. The IThread object and its thread share a State
 * through shared_ptr, so the thread may outlive the object. The mutex guards every field, and the
 * condition variable signals both that the thread's id is known and that its function has
 * returned. start blocks until runThread has recorded the id and applied the stored priority, so
 * setPriority can reach the thread from then on. stop works through the State's stop request,
 * which runThread installs for its thread.
 */
#include "ithread.hpp"

#include "dossem.hpp"
#include "iexception.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr unsigned long maximumLevel = 31;
constexpr int highestRealTimePriority = 90; // leaves the top for the kernel's own threads

[[noreturn]] void raise(const char* text, const char* function, unsigned long line)
{
    IAccessError error(text);
    error.addLocation(IExceptionLocation("ithread", function, line));
    throw error;
}

bool trySchedule(pthread_t handle, int policy, int priority)
{
    sched_param param {};
    param.sched_priority = priority;
    return pthread_setschedparam(handle, policy, &param) == 0;
}

// Nice values are per thread on Linux. Without privilege a thread may not
// go below its limit, so the lowest value it may have is taken.
void setNice(pid_t tid, int wanted)
{
    // Tries the wanted value, then each weaker one up to 19, and keeps the first the kernel
    // accepts; if none is accepted, the nice value stays as it was.
    for (int nice = wanted; nice <= 19; ++nice) {
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0)
            return;
    }
}

void setRegular(pthread_t handle, pid_t tid, unsigned long level)
{
    trySchedule(handle, SCHED_OTHER, 0);
    // Level 31 gives nice -20, and level 15 gives -(300 / 31) = -9 because the division rounds
    // toward zero.
    setNice(tid, -static_cast<int>(level * 20 / maximumLevel));
}

void applyPriority(pthread_t handle, pid_t tid, IApplication::PriorityClass cls, unsigned long level)
{
    switch (cls) {
    case IApplication::idleTime:
        trySchedule(handle, SCHED_IDLE, 0);
        break;
    case IApplication::regular:
        setRegular(handle, tid, level);
        break;
    case IApplication::timeCritical: {
        const int low = sched_get_priority_min(SCHED_FIFO);
        const int high = std::min(highestRealTimePriority, sched_get_priority_max(SCHED_FIFO));
        // With a range of 1 to 90, level 0 gives 1, level 15 gives 1 + 15 * 89 / 31 = 44, and
        // level 31 gives 90.
        const int wanted = low + static_cast<int>(level) * (high - low) / static_cast<int>(maximumLevel);
        if (trySchedule(handle, SCHED_FIFO, wanted))
            break;
        rlimit limit {};
        // When the soft real-time limit is at least the minimum, the call is retried at the lower
        // of that limit and the wanted priority.
        if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur >= static_cast<rlim_t>(low)) {
            const int allowed
                = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(wanted)));
            if (trySchedule(handle, SCHED_FIFO, allowed))
                break;
        }
        // No real-time priority is allowed, so the thread runs as regular with the lowest nice
        // value it may have; the stored class stays time critical.
        setRegular(handle, tid, maximumLevel);
        break;
    }
    case IApplication::noChange:
        break;
    }
}

} // namespace

struct IThread::State {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false; // start was called
    bool running = false; // the function has not yet returned
    std::thread thread;
    pid_t tid = 0;
    IApplication::PriorityClass priorityClass = IApplication::regular;
    unsigned long priorityLevel = 0;
    std::shared_ptr<SemaphoreStopRequest> stop = std::make_shared<SemaphoreStopRequest>();
};

namespace {

void runThread(std::shared_ptr<IThread::State> state, std::unique_ptr<IThreadFn> function)
{
    SemaphoreStopRequest::install(state->stop);
    {
        std::lock_guard guard(state->lock);
        state->tid = gettid();
        applyPriority(pthread_self(), state->tid, state->priorityClass, state->priorityLevel);
        state->changed.notify_all();
    }
    // Exceptions are stopped here, since one leaving a std::thread's function would end the
    // program through std::terminate.
    try {
        function->run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvoran: thread %ld ended by an exception: %s\n", static_cast<long>(gettid()),
            error.what());
    } catch (...) {
        std::fprintf(stderr, "kelvoran: thread %ld ended by an exception\n", static_cast<long>(gettid()));
    }
    // The function object is destroyed before running turns false, so a waiter never sees it still
    // alive.
    function.reset();
    SemaphoreStopRequest::install(nullptr);
    std::lock_guard guard(state->lock);
    state->running = false;
    state->changed.notify_all();
}

} // namespace

IThread::IThread()
    : state_(std::make_shared<State>())
{
}

IThread::~IThread()
{
    std::unique_lock guard(state_->lock);
    if (!state_->thread.joinable())
        return;
    // The State lives on in runThread's shared_ptr, so the detached thread may still use it after
    // this object is gone.
    if (state_->running) {
        state_->stop->request();
        state_->thread.detach();
    } else {
        guard.unlock();
        state_->thread.join();
    }
}

bool IThread::defaultAutoInitGUI()
{
    return true;
}

IThread& IThread::start(IThreadFn* adoptedFunction, bool)
{
    // Ownership is taken at once, so the function is deleted even when start raises.
    std::unique_ptr<IThreadFn> function(adoptedFunction);
    std::unique_lock guard(state_->lock);
    if (state_->started)
        raise("The thread has been started already.", "IThread::start(IThreadFn*,bool)", __LINE__);
    if (!function)
        raise("No function was given to the thread.", "IThread::start(IThreadFn*,bool)", __LINE__);
    try {
        // std::thread throws std::system_error when no thread can be created; started stays false
        // in that case.
        state_->thread = std::thread(runThread, state_, std::move(function));
    } catch (const std::system_error& error) {
        raise(error.what(), "IThread::start(IThreadFn*,bool)", __LINE__);
    }
    state_->started = true;
    state_->running = true;
    // The thread's id is known before start returns, so its priority can be
    // changed at once.
    state_->changed.wait(guard, [this] { return state_->tid != 0; });
    return *this;
}

IThread& IThread::stop()
{
    {
        std::lock_guard guard(state_->lock);
        if (!state_->running)
            raise("The thread is not running.", "IThread::stop()", __LINE__);
    }
    state_->stop->request();
    return *this;
}

IThread& IThread::resume()
{
    std::lock_guard guard(state_->lock);
    if (!state_->started)
        raise("The thread has not been started.", "IThread::resume()", __LINE__);
    return *this;
}

IThread& IThread::setPriority(IApplication::PriorityClass priorityClass, unsigned long priorityLevel)
{
    // Accepts every class from noChange to timeCritical in the enum's order.
    if (priorityClass < IApplication::noChange || priorityClass > IApplication::timeCritical)
        raise("The priority class is not 1 to 3.",
            "IThread::setPriority(IApplication::PriorityClass,unsigned long)", __LINE__);
    if (priorityLevel > maximumLevel)
        raise("The priority level is not 0 to 31.",
            "IThread::setPriority(IApplication::PriorityClass,unsigned long)", __LINE__);
    std::lock_guard guard(state_->lock);
    if (priorityClass != IApplication::noChange)
        state_->priorityClass = priorityClass;
    state_->priorityLevel = priorityLevel;
    // Before start, or after the function has returned, the values are only stored.
    if (state_->running)
        applyPriority(
            state_->thread.native_handle(), state_->tid, state_->priorityClass, state_->priorityLevel);
    return *this;
}

IApplication::PriorityClass IThread::priorityClass() const
{
    std::lock_guard guard(state_->lock);
    return state_->priorityClass;
}

unsigned long IThread::priorityLevel() const
{
    std::lock_guard guard(state_->lock);
    return state_->priorityLevel;
}

bool IThread::isStarted() const
{
    std::lock_guard guard(state_->lock);
    return state_->running;
}

unsigned long IThread::id() const
{
    std::lock_guard guard(state_->lock);
    return static_cast<unsigned long>(state_->tid);
}

ICurrentThread& IThread::current()
{
    static ICurrentThread currentThread;
    return currentThread;
}

void ICurrentThread::waitFor(const IThread& thread)
{
    IThread::State& state = *thread.state_;
    std::unique_lock guard(state.lock);
    // Waiting for one's own end would never return, so it is refused.
    if (state.running && state.tid == gettid())
        raise("A thread cannot wait for its own end.", "ICurrentThread::waitFor(const IThread&)", __LINE__);
    state.changed.wait(guard, [&state] { return !state.running; });
}

unsigned long ICurrentThread::id() const
{
    return static_cast<unsigned long>(gettid());
}
