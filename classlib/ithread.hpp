// Threads of the class library.
//
// An IThread object runs one function on a thread of its own:
//
//     thread->start(new IThreadMemberFn<IRealTimeMidi>(*this, &IRealTimeMidi::sendRealThreadComm));
//     ...
//     thread->stop();
//     IThread::current().waitFor(*thread);
//
// stop() asks the thread to end: every wait on an event or mutex semaphore
// that the thread is blocked in, or makes later, returns ERROR_INTERRUPT at
// once (see system/dossem.hpp), and the function is expected to return when
// it sees that code. A function that returns ends its thread; an exception
// that leaves it ends the thread too and is written to the standard error
// stream, never ending the program.
//
// Priorities: class 1 idle time, 2 regular, 3 time critical (IApplication::
// PriorityClass) with levels 0 to 31 (higher runs first). On Linux:
//   idle time      SCHED_IDLE (the level is kept but cannot grade it);
//   regular        SCHED_OTHER with nice 0 (level 0) down to -20 (level 31);
//   time critical  SCHED_FIFO, real-time priority 1 (level 0) to 90 (level 31).
// Where the process may not have what it asks for, the thread gets the
// best it may have (the highest real-time priority the limits allow, else
// the lowest nice value allowed); lack of privilege is never an error. The
// thread reports the class and level it was given.
#pragma once

#include "iapplication.hpp"

#include <memory>

class ICurrentThread;

// A function a thread runs.
class IThreadFn {
public:
    virtual ~IThreadFn() = default;
    virtual void run() = 0;
};

// Runs a member function without arguments on an object.
template <class T> class IThreadMemberFn : public IThreadFn {
public:
    IThreadMemberFn(T& object, void (T::*function)())
        : object_(object)
        , function_(function)
    {
    }
    void run() override { (object_.*function_)(); }

private:
    T& object_;
    void (T::*function_)();
};

class IThread {
public:
    IThread();
    // A thread still running is asked to stop and left to end on its own.
    ~IThread();
    IThread(const IThread&) = delete;
    IThread& operator=(const IThread&) = delete;

    // Starts the adopted function on a new thread, at the priority set so far.
    // A thread object runs one function in its life: starting it again raises
    // IAccessError. autoInitGUI is accepted for the callers' sake: a thread of
    // ours never creates windows, so nothing is set up for them.
    IThread& start(IThreadFn* adoptedFunction, bool autoInitGUI = defaultAutoInitGUI());
    static bool defaultAutoInitGUI();

    // Asks the thread to end (see above); raises IAccessError when it is not
    // running (never started, or its function has returned).
    IThread& stop();
    // The threads of the program are never suspended, so a started thread
    // runs on; raises IAccessError when it was never started.
    IThread& resume();

    // Raises IAccessError for a class or level out of range. noChange keeps
    // the class and sets the level. Before start the values are kept and
    // applied when the thread starts.
    IThread& setPriority(IApplication::PriorityClass priorityClass, unsigned long priorityLevel);
    IApplication::PriorityClass priorityClass() const;
    unsigned long priorityLevel() const;

    // True from start until the thread's function has returned.
    bool isStarted() const;
    // The kernel's thread id, 0 before start.
    unsigned long id() const;

    static ICurrentThread& current();

    struct State;

private:
    friend class ICurrentThread;
    std::shared_ptr<State> state_;
};

class ICurrentThread {
public:
    // Blocks until the thread's function has returned; at once when it never
    // started or has ended. Waiting for oneself raises IAccessError.
    void waitFor(const IThread& thread);
    unsigned long id() const;
};
