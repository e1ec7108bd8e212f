// IRealTimeMidi: the program's one link to the real-time MIDI service.
//
// The object holds the service's class and instance tables as they stood
// when it was made, the three instances the program uses (the application
// instance it sends and receives through, the stop instance that only wakes
// a blocked retrieve, and the hardware instance chosen by name), and two
// sender threads with their hand-off buffers: channel messages go through
// the send buffer and the send thread, System Exclusive records through the
// SysEx buffer and the SysEx thread.
//
// Every writer, on the main thread, keeps this order:
//
//     MidiMessageRecord* record = midi->lockSendBuffer();
//     record->source = midi->applicationInstance(); ... fill ...
//     midi->sendMessages(1);
//
// (lockSysExBuffer / sendSysExMessage(length) alike). While the sender
// threads run, the send call only hands the batch over and returns; before
// startSendThreads, or when start-up stopped early, it calls the service
// directly on the caller's thread.
//
// A failing service call made by a wrapper raises IAccessError: error id =
// the service's code, text = the call's text, a colon and the service's
// words for the code (or "No error text is available."), location = file
// "realmidi", the method's signature and line. The object keeps its state.
//
// Failures that reach no caller as a code or an exception (a send on a
// sender thread, a message the hardware port refused, a port system the
// service could not use, a failure while the link stops) go to the link's
// one error channel (setErrorCallback); with none set they are written to
// the standard error stream.
//
// A subclass may name the instances from another time of day and report the
// failures of the sender and receive threads elsewhere; a subclass that
// reports elsewhere stops the threads in its own destructor.
#pragma once

#include "dossem.hpp"
#include "iapplication.hpp"
#include "istring.hpp"
#include "midiservice.hpp"
#include "ostypes.hpp"

#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

class IException;
class IThread;

// An instance name as the profile keeps it and as names are compared: without
// the trailing blanks that pad it to 32 characters.
std::string_view unpaddedInstanceName(std::string_view name);

class IRealTimeMidi {
public:
    // Result of a choice that found nothing (besides the service's codes and
    // kMidiErrNoSuchInstanceName / kMidiErrNoSuchInstanceNumber).
    static constexpr int noneFound = -1;

    static constexpr int sendBufferRecords = 256;
    static constexpr int sysExBufferSize = 24;
    static constexpr int receiveAreaRecords = 256;

    // With two non-zero handles the object takes them as its application and
    // hardware instances and reads no tables; otherwise it reads the class
    // and instance tables. Both then set up the service (MIDISetup).
    explicit IRealTimeMidi(MINSTANCE application = 0, MINSTANCE hardware = 0);
    // Stops and waits for the threads, deletes the application and stop
    // instances. Failures while a sender thread is stopped, or while the
    // port watch is ended, go to the error channel; every other failure is
    // passed over.
    virtual ~IRealTimeMidi();
    IRealTimeMidi(const IRealTimeMidi&) = delete;
    IRealTimeMidi& operator=(const IRealTimeMidi&) = delete;

    // ---- tables and instances ---------------------------------------------
    ULONG loadClasses();
    ULONG loadInstances();
    // The first instance whose name is the given one, case included, whatever
    // trailing blanks either has: 0, or kMidiErrNoSuchInstanceName (7008), the
    // hardware instance then unchanged.
    int findHardwareInstance(const char* name);
    int selectHardwareInstance(MINSTANCE instance); // 0, or kMidiErrNoSuchInstanceNumber (7009)
    int chooseHardwareInstance(); // 0, or -1
    // Clears size bytes, then appends the name of row i (from 0) while
    // (i + 1) x 32 < size. Number of names, or -1 with no rows (buffer untouched).
    int instanceNames(char* buffer, int size);
    int instanceNumbers(ULONG* numbers, int count); // number copied, or -1
    bool instanceHasFlag1(MINSTANCE instance) const;
    bool instanceHasFlag2(MINSTANCE instance) const;
    // Creates the stop and the application instance in the first class whose
    // name begins with "Application" (any case): 0, or -1 without such a class.
    int initializeApplicationInstance();

    MINSTANCE applicationInstance() const { return applicationInstance_; }
    MINSTANCE hardwareInstance() const { return hardwareInstance_; }
    MINSTANCE stopInstance() const { return stopInstance_; }
    IString applicationInstanceName();
    IString hardwareInstanceName();

    // ---- wrappers that raise on failure --------------------------------------
    ULONG enableInstance(MINSTANCE instance, ULONG flags);
    ULONG disableInstance(MINSTANCE instance, ULONG flags);
    ULONG linkInstances(MINSTANCE source, MINSTANCE target);
    ULONG unlinkInstances(MINSTANCE source, MINSTANCE target);
    ULONG queryLinks(MINSTANCE instance, PMIDILINKINFO& information, ULONG count);
    ULONG startTimer();
    ULONG stopTimer();
    // "major.minor.revision stage build" of the library (which 0) or the
    // driver (any other value); the buffer takes at least 32 characters.
    ULONG version(char* buffer, int which);

    // The service's MIDI time, read without a call.
    ULONG currentTime() const;
    // The code of the latest service call made through the object, by any thread.
    ULONG lastReturnCode() const { return lastReturnCode_.load(std::memory_order_relaxed); }

    // ---- small operations ------------------------------------------------------
    // Sets the service up once more; gives the largest SysEx length it takes.
    ULONG setupQuery();
    // Low byte = least significant seven bits, high byte = most significant seven.
    static ULONG fourteenBitValue(USHORT pair);
    void setSendBuffer(void* buffer);
    void setSysExBuffer(void* buffer);
    // Pass-through to the service: current MIDI time, whether the timer runs,
    // dropping what waits for an instance. They return the service's code.
    ULONG queryCurrentTime(ULONG* time);
    ULONG queryTimerRunning(ULONG* running);
    ULONG flushInstance(MINSTANCE instance);

    // ---- the hardware instance's port ---------------------------------------------
    // From now on `changed` hears, on the service's watch thread, false when
    // the hardware instance's port is lost (the port went away or its port
    // system stopped) and true when the service has opened it again. An
    // empty function stops the calls; once this returns, the function before
    // is not running and is never called again. The destructor stops them.
    // The service's code: when it is not 0, nothing is watched.
    ULONG watchHardwarePort(std::function<void(bool present)> changed);

    // ---- the error channel -----------------------------------------------------------
    enum class Failure {
        sending, // a sender thread's send failed, or the hardware port refused a message
        receiving, // the receive thread's retrieve failed
        portSystem, // a port system the service could not use (its ports are not listed)
        stopping, // stopping a sender thread or the port watch failed; on the main thread
    };
    // `text` says what happened, in the words of the service or the port system.
    using ErrorCallback = std::function<void(Failure failure, const std::string& text)>;
    // From now on `callback` hears of each such failure on the thread where
    // it happened; when set, it hears at once, on the caller's thread, of the
    // port systems the service could not use. Sends that fail are told once
    // per run of failures (a send that works ends the run). An empty function
    // stops the calls; once this returns, the function before is not running
    // and is never called again. The service's code: when it is not 0, the
    // callback still hears of the link's own failures, not of the service's.
    ULONG setErrorCallback(ErrorCallback callback);

    // ---- sender threads and hand-off ---------------------------------------------
    MidiMessageRecord* lockSendBuffer();
    // 0 when handed over to the send thread; the service's code on the direct path.
    ULONG sendMessages(int count);
    SysExRecord* lockSysExBuffer();
    // 0 when handed over; on the direct path the service's code, raising on failure.
    ULONG sendSysExMessage(ULONG length);
    // The first call creates and starts both threads at class 3, level 31;
    // later calls resume them.
    void startSendThreads();
    // Both sender threads, each when it exists.
    void setSendThreadPriority(IApplication::PriorityClass priorityClass, unsigned long level);
    // Sends what was handed over, then stops, waits for and deletes both threads.
    void stopSendThreads();
    unsigned long sendThreadLevel() const;
    unsigned long sendThreadClass() const;

    // ---- receive path (the viewer runs its own) --------------------------------------
    void startReceiveThread();
    void stopReceiveThread();
    // With a receive thread: locks the received queue (end with
    // unlockReceivedQueue) and returns 0; without: retrieves into the
    // receive area, raising on failure.
    ULONG retrieveMessages();
    // Moves the oldest queued record into the first slot of the zeroed receive area.
    MidiMessageRecord* nextReceivedMessage();
    bool receivedQueueEmpty() const;
    void unlockReceivedQueue();
    MidiMessageRecord* receiveArea() { return receiveArea_; }
    void setReceiveThreadPriority(IApplication::PriorityClass priorityClass, unsigned long level);
    unsigned long receiveThreadLevel() const;
    unsigned long receiveThreadClass() const;

    // Thread bodies, run on the object by the threads above.
    virtual void receiveThreadComm();
    virtual void sendSysExThreadComm();
    virtual void sendRealThreadComm();

protected:
    // The local time of day from which the application and stop instances are named.
    virtual std::tm timeOfDay() const;
    // A failure on a sender or receive thread, which has no caller to raise
    // it to; called on that thread, the first of each run of failures of a
    // sender. Goes to the error channel.
    virtual void reportThreadFailure(const IException& failure);
    // Hands a failure to the error channel, or to the standard error stream
    // when no callback is set.
    void reportFailure(Failure failure, const std::string& text);

private:
    static void hardwarePortChanged(MINSTANCE instance, ULONG present, void* self);
    static void serviceError(MINSTANCE instance, const char* text, void* self);
    void chooseHardware(MINSTANCE instance); // the hardware instance, for the error channel too
    std::mutex errorMutex_; // guards the two below and is held while the callback runs
    ErrorCallback errorCallback_;
    MINSTANCE erroredInstance_ = 0; // the hardware instance whose refusals are told
    bool hearingService_ = false;
    std::function<void(bool)> portWatch_;
    MINSTANCE watchedInstance_ = 0;

    // One direction of the hand-off (see realmidithreads.cpp).
    struct HandOff {
        HEV event = nullptr; // a batch was handed over
        HEV freeEvent = nullptr; // posted while the buffer holds no batch the sender has not taken
        HMTX mutex = nullptr; // guards the buffer, its hand-off word and `pending`
        bool pending = false; // a batch is handed over and not yet taken
        IThread* thread = nullptr;
        bool started = false; // the thread runs; read and written on the main thread
        bool failing = false; // the latest send failed; the sender thread's own
    };

    // The one place where a failing service code becomes the exception; the
    // location is the caller's.
    void check(ULONG code, const char* text, bool recoverable = false,
        std::source_location where = std::source_location::current());
    void store(ULONG code) { lastReturnCode_.store(code, std::memory_order_relaxed); }
    template <class Row>
    ULONG loadTable(std::vector<Row>& table, ULONG& number, ULONG (*queryNumber)(ULONG*, ULONG),
        ULONG (*queryList)(ULONG, Row*, ULONG), const char* text,
        std::source_location where = std::source_location::current());
    const MidiInstanceRecord* instanceRow(MINSTANCE instance) const;
    IString instanceName(MINSTANCE instance);
    void startSender(HandOff& handOff, void (IRealTimeMidi::*body)());
    void lockHandOff(HandOff& handOff);
    void handOver(HandOff& handOff);
    void stopSender(HandOff& handOff);
    void closeHandOff(HandOff& handOff);
    // Waits until the receive thread has ended, then deletes it, the received
    // queue and the queue's mutex.
    void releaseReceiveThread();
    // One turn of a sender thread; false when the thread is asked to end.
    template <class Send> bool serveOneBatch(HandOff& handOff, Send send);

    std::atomic<ULONG> lastReturnCode_ { 0 };
    std::vector<MidiClassRecord> classTable_;
    std::vector<MidiInstanceRecord> instanceTable_;
    MINSTANCE hardwareInstance_ = 0;
    MINSTANCE applicationInstance_ = 0;
    MINSTANCE stopInstance_ = 0;
    MidiMessageRecord* sendBufferPointer_;
    SysExRecord* sysExBufferPointer_;
    ULONG* currentTimePointer_ = nullptr;
    ULONG numberOfClasses_ = 0;
    ULONG numberOfInstances_ = 0;
    ULONG linkWord_ = 0;
    ULONG receiveSize_ = 0;
    ULONG sysExLength_ = 0;
    ULONG messageCount_ = 0;
    char failureText_[152] = {};
    std::deque<MidiMessageRecord>* receivedQueue_ = nullptr;
    HMTX queueMutex_ = nullptr;
    HandOff sysExHandOff_;
    HandOff sendHandOff_;
    IThread* receiveThread_ = nullptr;
    MidiMessageRecord receiveArea_[receiveAreaRecords] = {};
    MidiMessageRecord receiveThreadArea_[receiveAreaRecords] = {};
    MidiMessageRecord sendBuffer_[sendBufferRecords] = {};
    SysExRecord sysExBuffer_ = {};
    std::atomic<ULONG> receiveStop_ { 0 };
    std::atomic<ULONG> receiveFinished_ { 0 };
};

static_assert(sizeof(SysExRecord) == IRealTimeMidi::sysExBufferSize);
