// The MIDI link object.
//
// Hand-off between a writer and a sender thread
// ---------------------------------------------
// Each direction (channel messages, SysEx) has one buffer inside the object,
// one hand-off word (message count or SysEx length) and four pieces of state:
//
//   mutex      guards the buffer, the hand-off word and `pending`;
//   event      posted by the writer after it handed a batch over;
//   freeEvent  posted while no batch waits for the sender (created posted);
//   pending    a batch is handed over and the sender has not taken it yet.
//
// Writer (main thread):
//   lock:  wait for freeEvent; request mutex; if `pending` (another writer was
//          quicker) release and wait again. The writer now owns a buffer that
//          holds nothing unsent, so it cannot overwrite a batch.
//   fill the buffer.
//   send:  store the hand-off word; pending := true; reset freeEvent;
//          release mutex; post event.
//
// Sender thread, each turn:
//   wait for event; request mutex; reset event; when `pending`: call the
//   service, pending := false, post freeEvent; release mutex.
//
// Why this keeps every batch, once and in order:
// - A batch cannot be overwritten: a writer fills the buffer only after it
//   saw `pending` false under the mutex, that is after the sender took the
//   previous batch; freeEvent only lets it skip waiting for the mutex while
//   there is nothing to take.
// - No post goes unseen: the sender resets `event` while it owns the mutex
//   and only then looks at `pending`. A writer sets `pending` under the mutex
//   and posts after releasing it. Either the writer's batch was handed over
//   before the sender took the mutex (the sender sees `pending` and sends it,
//   whatever became of the post), or it is handed over after the sender
//   released the mutex, and then its post comes after the reset and wakes the
//   next turn. A post that arrives after a batch was sent merely causes one
//   turn that finds nothing pending.
// - Order: there is one batch in flight per direction, taken in the order
//   the writers obtained the buffer.
// The argument needs no help from the scheduler, so it holds at every
// priority, idle time included: a writer that finds the buffer busy blocks on
// freeEvent and lets the sender run.
//
// Stopping: IThread::stop makes the sender's next (or current) semaphore
// wait return ERROR_INTERRUPT, on which the thread body returns. Before it
// asks, stopSender waits (bounded) until the last batch was taken, so what a
// writer handed over is still sent.
//
// Failures on a sender thread raise the failure exception on that thread; the
// body catches it, reports it (reportThreadFailure) and goes on serving. The
// mutex is released in every case.
#include "realmidi.hpp"

#include "iexception.hpp"
#include "ithread.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <strings.h>
#include <thread>

namespace {

constexpr ULONG drainTimeout = 2000; // ms a stop waits for the last batch to be taken
constexpr auto receiveStopBound = std::chrono::milliseconds(500);

ULONG secondsSinceMidnight(const std::tm& now)
{
    const long seconds = now.tm_hour * 3600L + now.tm_min * 60L + now.tm_sec;
    return static_cast<ULONG>(((seconds % 86400) + 86400) % 86400);
}

std::string_view rowName(const char* name, std::size_t size)
{
    return std::string_view(name, strnlen(name, size));
}

// A method's signature as the source writes it, from the compiler's name of
// the function the check is in: "ULONG IRealTimeMidi::f(MINSTANCE, ULONG)"
// gives "IRealTimeMidi::f(MINSTANCE,ULONG)"; a lambda inside a method gives
// that method.
std::string signatureOf(std::string_view function)
{
    const std::size_t lambda = function.find("::<lambda");
    if (lambda != std::string_view::npos)
        function = function.substr(0, lambda);
    const std::size_t open = function.find('(');
    const std::size_t blank = function.rfind(' ', open);
    if (blank != std::string_view::npos)
        function = function.substr(blank + 1);
    std::string signature;
    for (std::size_t i = 0; i < function.size(); ++i)
        if (!(function[i] == ' ' && i > 0 && function[i - 1] == ','))
            signature += function[i];
    return signature;
}

} // namespace

void IRealTimeMidi::check(ULONG code, const char* text, bool recoverable, std::source_location where)
{
    store(code);
    if (code == 0)
        return;
    const char* words = midiServiceErrorText(code);
    std::string message = std::string(text) + ": " + (words ? words : "No error text is available.");
    IAccessError error(
        message.c_str(), code, recoverable ? IException::recoverable : IException::unrecoverable);
    error.addLocation(
        IExceptionLocation("realmidi", signatureOf(where.function_name()).c_str(), where.line()));
    throw error;
}

std::tm IRealTimeMidi::timeOfDay() const
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return local;
}

namespace {
// True on the receive thread, whose failures are no failed sends.
thread_local bool onReceiveThread = false;
} // namespace

void IRealTimeMidi::reportThreadFailure(const IException& failure)
{
    reportFailure(onReceiveThread ? Failure::receiving : Failure::sending, failure.text());
}

void IRealTimeMidi::reportFailure(Failure failure, const std::string& text)
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (errorCallback_)
        errorCallback_(failure, text);
    else
        std::fprintf(stderr, "kelvoran: %s\n", text.c_str());
}

void IRealTimeMidi::chooseHardware(MINSTANCE instance)
{
    hardwareInstance_ = instance;
    std::lock_guard<std::mutex> lock(errorMutex_);
    erroredInstance_ = instance;
}

ULONG IRealTimeMidi::setErrorCallback(ErrorCallback callback)
{
    // The service's watcher is off while the function is replaced, so that
    // a call from it never meets the function half replaced.
    ULONG code = 0;
    if (hearingService_) {
        code = MIDIWatchErrors(nullptr, nullptr, 0);
        hearingService_ = code != 0;
    }
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        errorCallback_ = std::move(callback);
        erroredInstance_ = hardwareInstance_;
    }
    if (errorCallback_ && !hearingService_) {
        code = MIDIWatchErrors(&IRealTimeMidi::serviceError, this, 0);
        hearingService_ = code == 0;
    }
    return code;
}

void IRealTimeMidi::serviceError(MINSTANCE instance, const char* text, void* self)
{
    auto* link = static_cast<IRealTimeMidi*>(self);
    std::lock_guard<std::mutex> lock(link->errorMutex_);
    if (!link->errorCallback_)
        return;
    if (instance == 0)
        link->errorCallback_(Failure::portSystem, text);
    else if (instance == link->erroredInstance_)
        link->errorCallback_(Failure::sending, text);
}

// ---- construction and destruction ----------------------------------------

IRealTimeMidi::IRealTimeMidi(MINSTANCE application, MINSTANCE hardware)
    : sendBufferPointer_(sendBuffer_)
    , sysExBufferPointer_(&sysExBuffer_)
{
    if (application != 0 && hardware != 0) {
        applicationInstance_ = application;
        chooseHardware(hardware);
    } else {
        loadClasses();
        loadInstances();
    }
    ULONG ignored = 0;
    MidiSetupRecord setup {};
    setup.length = 28;
    setup.maxSysExLength = &ignored;
    setup.currentTime = &currentTimePointer_;
    check(MIDISetup(&setup, 0), "MIDISetup", true);
}

// Reads one table: its number of rows (a failure raises), then the rows
// (their code is only kept).
template <class Row>
ULONG IRealTimeMidi::loadTable(std::vector<Row>& table, ULONG& number, ULONG (*queryNumber)(ULONG*, ULONG),
    ULONG (*queryList)(ULONG, Row*, ULONG), const char* text, std::source_location where)
{
    number = 0;
    check(queryNumber(&number, 0), text, false, where);
    table.assign(number, Row {});
    for (Row& row : table)
        row.length = sizeof(Row);
    if (number > 0)
        store(queryList(number, table.data(), 0));
    return lastReturnCode();
}

ULONG IRealTimeMidi::loadClasses()
{
    return loadTable(
        classTable_, numberOfClasses_, MIDIQueryNumClasses, MIDIQueryClassList, "MIDIQueryNumClasses");
}

ULONG IRealTimeMidi::loadInstances()
{
    return loadTable(instanceTable_, numberOfInstances_, MIDIQueryNumInstances, MIDIQueryInstanceList,
        "MIDIQueryNumInstances");
}

IRealTimeMidi::~IRealTimeMidi()
{
    if (portWatch_) {
        if (const ULONG code = watchHardwarePort(nullptr)) {
            const char* words = midiServiceErrorText(code);
            reportFailure(Failure::stopping,
                "MIDIWatchPorts: " + std::string(words ? words : "No error text is available.")
                    + "\nThe MIDI port may still be watched after the link is gone.");
        }
    }
    if (hearingService_) {
        if (const ULONG code = MIDIWatchErrors(nullptr, nullptr, 0)) {
            const char* words = midiServiceErrorText(code);
            reportFailure(Failure::stopping,
                "MIDIWatchErrors: " + std::string(words ? words : "No error text is available.")
                    + "\nThe MIDI service may still tell of errors after the link is gone.");
        }
    }
    for (HandOff* handOff : { &sysExHandOff_, &sendHandOff_ }) {
        bool ended = true;
        try {
            stopSender(*handOff);
        } catch (const IException& failure) {
            reportFailure(Failure::stopping, failure.text());
            // A thread that still runs may still use its semaphores: they are then left open.
            ended = !handOff->thread->isStarted();
        }
        delete handOff->thread;
        handOff->thread = nullptr;
        handOff->started = false;
        if (ended)
            closeHandOff(*handOff);
    }
    // Instances never created (start-up stopped early) are not touched; a
    // failing delete or disable is passed over so that the rest is released.
    auto passOver = [](auto step) {
        try {
            step();
        } catch (const IException&) {
        }
    };
    if (receiveThread_)
        passOver([this] { stopReceiveThread(); });
    if (applicationInstance_ != 0)
        passOver([this] { check(MIDIDeleteInstance(applicationInstance_, 0), "MIDIDeleteInstance"); });
    if (receiveThread_) {
        // The bounded stop ran out: with the application instance gone the
        // blocked retrieve returns and the thread ends.
        IThread::current().waitFor(*receiveThread_);
        delete receiveThread_;
        receiveThread_ = nullptr;
        delete receivedQueue_;
        receivedQueue_ = nullptr;
        DosCloseMutexSem(queueMutex_);
    }
    if (stopInstance_ != 0) {
        passOver([this] { disableInstance(stopInstance_, 1); });
        passOver([this] { disableInstance(stopInstance_, 2); });
        passOver([this] { check(MIDIDeleteInstance(stopInstance_, 0), "MIDIDeleteInstance"); });
    }
}

// ---- instances ----------------------------------------------------------------

std::string_view unpaddedInstanceName(std::string_view name)
{
    const std::size_t end = name.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

int IRealTimeMidi::findHardwareInstance(const char* name)
{
    if (name) {
        const std::string_view wanted = unpaddedInstanceName(name);
        for (const MidiInstanceRecord& row : instanceTable_) {
            if (unpaddedInstanceName(rowName(row.name, sizeof row.name)) == wanted) {
                chooseHardware(row.instance);
                return 0;
            }
        }
    }
    return kMidiErrNoSuchInstanceName;
}

int IRealTimeMidi::selectHardwareInstance(MINSTANCE instance)
{
    if (const MidiInstanceRecord* row = instanceRow(instance)) {
        chooseHardware(row->instance);
        return 0;
    }
    return kMidiErrNoSuchInstanceNumber;
}

int IRealTimeMidi::chooseHardwareInstance()
{
    for (const MidiInstanceRecord& row : instanceTable_) {
        if ((row.attributes & (kMidiAttrToPort | kMidiAttrFromPort)) != 0
            || strncasecmp(row.name, "MPU", 3) == 0) {
            chooseHardware(row.instance);
            return 0;
        }
    }
    return noneFound;
}

int IRealTimeMidi::instanceNames(char* buffer, int size)
{
    if (instanceTable_.empty())
        return noneFound;
    if (!buffer || size <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    std::size_t used = 0;
    int names = 0;
    for (std::size_t i = 0; i < instanceTable_.size(); ++i) {
        if ((i + 1) * kMidiNameLength >= static_cast<std::size_t>(size))
            continue;
        // A name longer than 32 characters is cut where it would no longer
        // leave the closing zero in the buffer.
        std::string_view name = rowName(instanceTable_[i].name, sizeof instanceTable_[i].name);
        const std::size_t room = static_cast<std::size_t>(size) - 1 - used;
        const std::size_t length = std::min(name.size(), room);
        std::memcpy(buffer + used, name.data(), length);
        used += length;
        ++names;
    }
    return names;
}

int IRealTimeMidi::instanceNumbers(ULONG* numbers, int count)
{
    if (instanceTable_.empty())
        return noneFound;
    if (!numbers || count <= 0)
        return 0;
    const std::size_t copied = std::min(instanceTable_.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < copied; ++i)
        numbers[i] = instanceTable_[i].instance;
    return static_cast<int>(copied);
}

const MidiInstanceRecord* IRealTimeMidi::instanceRow(MINSTANCE instance) const
{
    for (const MidiInstanceRecord& row : instanceTable_)
        if (row.instance == instance)
            return &row;
    return nullptr;
}

bool IRealTimeMidi::instanceHasFlag1(MINSTANCE instance) const
{
    const MidiInstanceRecord* row = instanceRow(instance);
    return row && (row->attributes & kMidiAttrToPort) != 0;
}

bool IRealTimeMidi::instanceHasFlag2(MINSTANCE instance) const
{
    const MidiInstanceRecord* row = instanceRow(instance);
    return row && (row->attributes & kMidiAttrFromPort) != 0;
}

int IRealTimeMidi::initializeApplicationInstance()
{
    const MidiClassRecord* applicationClass = nullptr;
    for (const MidiClassRecord& row : classTable_) {
        if (strncasecmp(row.name, "Application", 11) == 0) {
            applicationClass = &row;
            break;
        }
    }
    if (!applicationClass)
        return noneFound;

    char name[kMidiNameLength + 1];
    char seconds[16];
    std::snprintf(
        seconds, sizeof seconds, "%lu", static_cast<unsigned long>(secondsSinceMidnight(timeOfDay())));
    std::snprintf(name, sizeof name, "Stop Instance %-18.18s", seconds);
    MINSTANCE created = 0;
    check(MIDICreateInstance(applicationClass->classNumber, &created, name, 0),
        "MIDICreateInstance - Stop Instance");
    stopInstance_ = created;

    // The clock may have moved on since the stop instance was named.
    std::snprintf(
        seconds, sizeof seconds, "%lu", static_cast<unsigned long>(secondsSinceMidnight(timeOfDay())));
    std::snprintf(name, sizeof name, "Application Instance %-11.11s", seconds);
    created = 0;
    check(MIDICreateInstance(applicationClass->classNumber, &created, name, 0),
        "MIDICreateInstance - Application Instance");
    applicationInstance_ = created;
    return 0;
}

IString IRealTimeMidi::instanceName(MINSTANCE instance)
{
    char name[kMidiNameBufferSize + 3] = {};
    store(MIDIQueryInstanceName(instance, name, 0));
    return IString(std::string(name, strnlen(name, sizeof name)));
}

IString IRealTimeMidi::applicationInstanceName()
{
    return instanceName(applicationInstance_);
}

IString IRealTimeMidi::hardwareInstanceName()
{
    return instanceName(hardwareInstance_);
}

// ---- wrappers -------------------------------------------------------------------

ULONG IRealTimeMidi::enableInstance(MINSTANCE instance, ULONG flags)
{
    const ULONG code = MIDIEnableInstance(instance, flags);
    store(code);
    if (code != 0) {
        std::snprintf(failureText_, sizeof failureText_,
            instance == applicationInstance_ ? "MIDIEnableInstance Application: %d"
                                             : "MIDIEnableInstance Hardware: %d",
            static_cast<int>(code));
        check(code, failureText_);
    }
    return code;
}

ULONG IRealTimeMidi::disableInstance(MINSTANCE instance, ULONG flags)
{
    check(MIDIDisableInstance(instance, flags), "MIDIDisableInstance");
    return 0;
}

ULONG IRealTimeMidi::linkInstances(MINSTANCE source, MINSTANCE target)
{
    check(MIDIAddLink(source, target, linkWord_, 0), "MIDIAddLink");
    return 0;
}

ULONG IRealTimeMidi::unlinkInstances(MINSTANCE source, MINSTANCE target)
{
    check(MIDIRemoveLink(source, target, linkWord_, 0), "MIDIRemoveLink");
    return 0;
}

ULONG IRealTimeMidi::queryLinks(MINSTANCE instance, PMIDILINKINFO& information, ULONG count)
{
    check(MIDIQueryInstanceLinks(instance, information, count, 0), "MIDIQueryInstanceLinks");
    return 0;
}

ULONG IRealTimeMidi::startTimer()
{
    check(MIDITimer(kMidiTimerStart, 0), "MIDITimer - Start");
    return 0;
}

ULONG IRealTimeMidi::stopTimer()
{
    check(MIDITimer(kMidiTimerStop, 0), "MIDITimer - Stop");
    return 0;
}

ULONG IRealTimeMidi::version(char* buffer, int which)
{
    ULONG word = 0;
    check(MIDIQueryVersion(&word), "MIDIQueryVersion", true);
    if (!buffer)
        return 0;
    const ULONG half = which == 0 ? (word & 0xFFFF) : (word >> 16);
    static const char* const stages[] = { "Develop", "Beta", "Alpha", "GA" };
    std::snprintf(buffer, 32, "%u.%d.%u %s %d", static_cast<unsigned>(half & 0x3),
        static_cast<int>((half >> 2) & 0xF), static_cast<unsigned>((half >> 6) & 0xF),
        stages[(half >> 10) & 0x3], static_cast<int>((half >> 12) & 0xF));
    return 0;
}

ULONG IRealTimeMidi::currentTime() const
{
    return currentTimePointer_ ? midiReadCurrentTime(currentTimePointer_) : 0;
}

// ---- small operations ---------------------------------------------------------------

ULONG IRealTimeMidi::setupQuery()
{
    ULONG word = 0;
    ULONG* timePointer = nullptr;
    MidiSetupRecord setup {};
    setup.length = 28;
    setup.maxSysExLength = &word;
    setup.currentTime = &timePointer;
    store(MIDISetup(&setup, 0));
    return word;
}

ULONG IRealTimeMidi::fourteenBitValue(USHORT pair)
{
    return (pair & 0xFFu) + (static_cast<ULONG>(pair) >> 8) * 128u;
}

void IRealTimeMidi::setSendBuffer(void* buffer)
{
    sendBufferPointer_ = static_cast<MidiMessageRecord*>(buffer);
}

void IRealTimeMidi::setSysExBuffer(void* buffer)
{
    sysExBufferPointer_ = static_cast<SysExRecord*>(buffer);
}

ULONG IRealTimeMidi::queryCurrentTime(ULONG* time)
{
    store(MIDIQueryCurrentTime(time, 0));
    return lastReturnCode();
}

ULONG IRealTimeMidi::queryTimerRunning(ULONG* running)
{
    store(MIDIQueryTimerRunning(running, 0));
    return lastReturnCode();
}

ULONG IRealTimeMidi::flushInstance(MINSTANCE instance)
{
    store(MIDIFlushInstance(instance, 0));
    return lastReturnCode();
}

ULONG IRealTimeMidi::watchHardwarePort(std::function<void(bool present)> changed)
{
    // The service's watcher is off while the function is replaced; a
    // service that cannot turn it off keeps the function it calls.
    store(MIDIWatchPorts(nullptr, nullptr, 0));
    if (lastReturnCode() != 0) {
        return lastReturnCode();
    }
    portWatch_ = std::move(changed);
    watchedInstance_ = hardwareInstance_;
    if (portWatch_) {
        store(MIDIWatchPorts(&IRealTimeMidi::hardwarePortChanged, this, 0));
        if (lastReturnCode() != 0) {
            portWatch_ = nullptr;
        }
    }
    return lastReturnCode();
}

void IRealTimeMidi::hardwarePortChanged(MINSTANCE instance, ULONG present, void* self)
{
    auto* link = static_cast<IRealTimeMidi*>(self);
    if (instance == link->watchedInstance_) {
        link->portWatch_(present != 0);
    }
}

// ---- hand-off ---------------------------------------------------------------------------

void IRealTimeMidi::lockHandOff(HandOff& handOff)
{
    for (;;) {
        DosWaitEventSem(handOff.freeEvent, SEM_INDEFINITE_WAIT);
        DosRequestMutexSem(handOff.mutex, SEM_INDEFINITE_WAIT);
        if (!handOff.pending)
            return;
        DosReleaseMutexSem(handOff.mutex);
    }
}

void IRealTimeMidi::handOver(HandOff& handOff)
{
    handOff.pending = true;
    DosResetEventSem(handOff.freeEvent, nullptr);
    DosReleaseMutexSem(handOff.mutex);
    DosPostEventSem(handOff.event);
}

MidiMessageRecord* IRealTimeMidi::lockSendBuffer()
{
    if (sendHandOff_.started)
        lockHandOff(sendHandOff_);
    return sendBufferPointer_;
}

ULONG IRealTimeMidi::sendMessages(int count)
{
    if (sendHandOff_.started) {
        messageCount_ = static_cast<ULONG>(count);
        handOver(sendHandOff_);
        return 0;
    }
    return MIDISendMessages(sendBufferPointer_, static_cast<ULONG>(count), 0);
}

SysExRecord* IRealTimeMidi::lockSysExBuffer()
{
    if (sysExHandOff_.started)
        lockHandOff(sysExHandOff_);
    return sysExBufferPointer_;
}

ULONG IRealTimeMidi::sendSysExMessage(ULONG length)
{
    // A length beyond the object's own buffer would make the service read
    // past it: the batch is refused and the buffer given back.
    if (length > sysExBufferSize && sysExBufferPointer_ == &sysExBuffer_) {
        if (sysExHandOff_.started)
            DosReleaseMutexSem(sysExHandOff_.mutex);
        check(kMidiErrInvalidParameter, "MIDISendSysexMessage");
    }
    if (sysExHandOff_.started) {
        sysExLength_ = length;
        handOver(sysExHandOff_);
        return 0;
    }
    check(MIDISendSysexMessage(sysExBufferPointer_, length, 0), "MIDISendSysexMessage");
    return 0;
}

template <class Send> bool IRealTimeMidi::serveOneBatch(HandOff& handOff, Send send)
{
    if (DosWaitEventSem(handOff.event, SEM_INDEFINITE_WAIT) == ERROR_INTERRUPT)
        return false;
    if (DosRequestMutexSem(handOff.mutex, SEM_INDEFINITE_WAIT) == ERROR_INTERRUPT)
        return false;
    DosResetEventSem(handOff.event, nullptr);
    if (handOff.pending) {
        try {
            send();
            handOff.failing = false;
        } catch (const IException& failure) {
            // Told once per run of failures: a port that is gone would
            // otherwise tell it at every batch.
            if (!handOff.failing)
                reportThreadFailure(failure);
            handOff.failing = true;
        }
        handOff.pending = false;
        DosPostEventSem(handOff.freeEvent);
    }
    DosReleaseMutexSem(handOff.mutex);
    return true;
}

void IRealTimeMidi::sendRealThreadComm()
{
    while (serveOneBatch(sendHandOff_,
        [this] { check(MIDISendMessages(sendBufferPointer_, messageCount_, 0), "MIDISendMessages"); })) { }
}

void IRealTimeMidi::sendSysExThreadComm()
{
    while (serveOneBatch(sysExHandOff_, [this] {
        check(MIDISendSysexMessage(sysExBufferPointer_, sysExLength_, 0), "MIDISendSysexMessage");
    })) { }
}

void IRealTimeMidi::startSender(HandOff& handOff, void (IRealTimeMidi::*body)())
{
    handOff.thread = new IThread;
    DosCreateEventSem(nullptr, &handOff.event, 0, 0);
    DosCreateEventSem(nullptr, &handOff.freeEvent, 0, 1);
    DosCreateMutexSem(nullptr, &handOff.mutex, 0, 0);
    handOff.pending = false;
    handOff.thread->start(new IThreadMemberFn<IRealTimeMidi>(*this, body), IThread::defaultAutoInitGUI());
    handOff.started = true;
    handOff.thread->setPriority(IApplication::timeCritical, 31);
}

void IRealTimeMidi::startSendThreads()
{
    if (!sysExHandOff_.thread) {
        startSender(sysExHandOff_, &IRealTimeMidi::sendSysExThreadComm);
        startSender(sendHandOff_, &IRealTimeMidi::sendRealThreadComm);
    } else {
        sysExHandOff_.thread->resume();
        if (sendHandOff_.thread)
            sendHandOff_.thread->resume();
    }
}

void IRealTimeMidi::setSendThreadPriority(IApplication::PriorityClass priorityClass, unsigned long level)
{
    if (sendHandOff_.thread)
        sendHandOff_.thread->setPriority(priorityClass, level);
    if (sysExHandOff_.thread)
        sysExHandOff_.thread->setPriority(priorityClass, level);
}

unsigned long IRealTimeMidi::sendThreadLevel() const
{
    return sysExHandOff_.thread ? sysExHandOff_.thread->priorityLevel() : 0;
}

unsigned long IRealTimeMidi::sendThreadClass() const
{
    return sysExHandOff_.thread ? sysExHandOff_.thread->priorityClass() : 0;
}

// Lets the sender take what was handed over, then asks it to end and waits.
void IRealTimeMidi::stopSender(HandOff& handOff)
{
    if (!handOff.thread || !handOff.started)
        return;
    DosWaitEventSem(handOff.freeEvent, drainTimeout);
    handOff.started = false; // writers from now on take the direct path
    handOff.thread->stop();
    IThread::current().waitFor(*handOff.thread);
}

void IRealTimeMidi::closeHandOff(HandOff& handOff)
{
    if (handOff.mutex)
        DosCloseMutexSem(handOff.mutex);
    if (handOff.event)
        DosCloseEventSem(handOff.event);
    if (handOff.freeEvent)
        DosCloseEventSem(handOff.freeEvent);
    handOff.mutex = nullptr;
    handOff.event = nullptr;
    handOff.freeEvent = nullptr;
}

void IRealTimeMidi::stopSendThreads()
{
    for (HandOff* handOff : { &sysExHandOff_, &sendHandOff_ }) {
        if (!handOff->thread)
            continue;
        stopSender(*handOff);
        delete handOff->thread;
        handOff->thread = nullptr;
        closeHandOff(*handOff);
    }
}

// ---- receive path ---------------------------------------------------------------------------

void IRealTimeMidi::startReceiveThread()
{
    if (receiveThread_) {
        receiveThread_->resume();
        return;
    }
    receiveStop_ = 0;
    receiveFinished_ = 0;
    receiveThread_ = new IThread;
    receivedQueue_ = new std::deque<MidiMessageRecord>;
    DosCreateMutexSem(nullptr, &queueMutex_, 0, 0);
    receiveThread_->start(new IThreadMemberFn<IRealTimeMidi>(*this, &IRealTimeMidi::receiveThreadComm),
        IThread::defaultAutoInitGUI());
}

// The retrieve blocks until a message arrives, so it runs without the queue
// mutex; the mutex is held only while the records are appended. A failing
// retrieve (the application instance deleted, for one) ends the thread.
void IRealTimeMidi::receiveThreadComm()
{
    onReceiveThread = true;
    try {
        while (receiveStop_.load() == 0) {
            std::memset(receiveThreadArea_, 0, sizeof receiveThreadArea_);
            ULONG size = sizeof receiveThreadArea_;
            check(MIDIRetrieveMessages(applicationInstance_, receiveThreadArea_, &size, 0),
                "MIDIRetrieveMessages");
            if (DosRequestMutexSem(queueMutex_, SEM_INDEFINITE_WAIT) == ERROR_INTERRUPT)
                break;
            receivedQueue_->push_back(receiveThreadArea_[0]);
            for (int i = 1; i < receiveAreaRecords && receiveThreadArea_[i].source != 0; ++i)
                receivedQueue_->push_back(receiveThreadArea_[i]);
            DosReleaseMutexSem(queueMutex_);
        }
    } catch (const IException& failure) {
        reportThreadFailure(failure);
    }
    receiveFinished_ = 1;
}

void IRealTimeMidi::stopReceiveThread()
{
    if (!receiveThread_)
        return;
    receiveStop_ = 1;
    linkInstances(stopInstance_, applicationInstance_);
    MidiMessageRecord* wakeUp = lockSendBuffer();
    wakeUp->source = stopInstance_;
    wakeUp->time = 0;
    wakeUp->track = 0;
    wakeUp->status = 0xFE;
    wakeUp->data1 = 0x7B;
    wakeUp->data2 = 0x00;
    sendMessages(1);
    const auto deadline = std::chrono::steady_clock::now() + receiveStopBound;
    while (receiveFinished_.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    unlinkInstances(stopInstance_, applicationInstance_);
    // A thread that did not end in time is left to the destructor, which
    // waits for it once the application instance is gone.
    if (receiveFinished_.load() == 0)
        return;
    IThread::current().waitFor(*receiveThread_);
    delete receiveThread_;
    receiveThread_ = nullptr;
    delete receivedQueue_;
    receivedQueue_ = nullptr;
    DosCloseMutexSem(queueMutex_);
    queueMutex_ = nullptr;
}

ULONG IRealTimeMidi::retrieveMessages()
{
    if (receiveThread_) {
        DosRequestMutexSem(queueMutex_, SEM_INDEFINITE_WAIT);
        return 0;
    }
    std::memset(receiveArea_, 0, sizeof receiveArea_);
    receiveSize_ = sizeof receiveArea_;
    check(MIDIRetrieveMessages(applicationInstance_, receiveArea_, &receiveSize_, 0),
        "MIDIRetrieveMessageInstance");
    return 0;
}

MidiMessageRecord* IRealTimeMidi::nextReceivedMessage()
{
    std::memset(receiveArea_, 0, sizeof receiveArea_);
    if (receivedQueue_ && !receivedQueue_->empty()) {
        receiveArea_[0] = receivedQueue_->front();
        receivedQueue_->pop_front();
    }
    return receiveArea_;
}

bool IRealTimeMidi::receivedQueueEmpty() const
{
    return !receivedQueue_ || receivedQueue_->empty();
}

void IRealTimeMidi::unlockReceivedQueue()
{
    if (queueMutex_)
        DosReleaseMutexSem(queueMutex_);
}

void IRealTimeMidi::setReceiveThreadPriority(IApplication::PriorityClass priorityClass, unsigned long level)
{
    if (receiveThread_)
        receiveThread_->setPriority(priorityClass, level);
}

unsigned long IRealTimeMidi::receiveThreadLevel() const
{
    return receiveThread_ ? receiveThread_->priorityLevel() : 0;
}

unsigned long IRealTimeMidi::receiveThreadClass() const
{
    return receiveThread_ ? receiveThread_->priorityClass() : 0;
}
