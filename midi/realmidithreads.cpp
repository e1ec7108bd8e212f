// The MIDI link object's threads: the two senders and the receive thread.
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

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr ULONG drainTimeout = 2000; // ms a stop waits for the last batch to be taken
constexpr auto receiveStopBound = std::chrono::milliseconds(500);

// True on the receive thread, whose failures are no failed sends.
thread_local bool onReceiveThread = false;

} // namespace

void IRealTimeMidi::reportThreadFailure(const IException& failure)
{
    reportFailure(onReceiveThread ? Failure::receiving : Failure::sending, failure.text());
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
    releaseReceiveThread();
}

void IRealTimeMidi::releaseReceiveThread()
{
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
