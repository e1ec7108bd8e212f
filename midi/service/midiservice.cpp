// The real-time MIDI service: instances, links, the MIDI clock with its held
// messages, delivery to ports and to application instances, retrieve.
//
// One mutex guards the tables. Opening and closing ports is serialised by a
// second mutex and done without the table mutex, because closing a port waits
// for the port system's thread, which may be delivering input and so waiting
// for the table mutex.
#include "midiservice.hpp"
#include "midiservice_testing.hpp"
#include "ports.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>

namespace {

using Clock = std::chrono::steady_clock;
using midiservice::InputPort;
using midiservice::OutputPort;
using midiservice::PortDescription;
using midiservice::PortLayer;

// Handles count up from here through nextHandle_ and are never handed out twice; reset keeps
// counting from where it was.
constexpr MINSTANCE kFirstHandle = 0x101;
// Compared in create against instances_ minus hardware_, so only application instances count
// towards it.
constexpr std::size_t kMaxApplicationInstances = 1024;
// How long before a held message is due the clock thread stops sleeping and waits on the processor
// instead.
constexpr auto kSpinBefore = std::chrono::microseconds(300);
constexpr ULONG kServiceVersion = 1 | (0 << 2) | (0 << 6) | (3 << 10) | (0 << 12);
// MIDIQueryVersion puts this in the high half of its answer, with the port library's major version
// in bits 12 to 15 above it, and kServiceVersion in the low half.
constexpr ULONG kPortLayerVersion = 1 | (0 << 2) | (0 << 6) | (3 << 10);

// Application instances queue what reaches them, Port stands for a backend's port, and Loopback is
// the single instance that passes on what reaches it.
enum class Kind { Application, Port, Loopback };

struct Instance;

// A link from the owning instance to `target`; `word` is the value given when the pair was first
// linked, and queryLinks reports it.
struct Link {
    std::shared_ptr<Instance> target;
    ULONG word = 0;
    int count = 0; // links made twice must be removed twice
};

// One thread's reading position in an application instance's queue, as a sequence number; each
// thread reads every record for itself.
struct Reader {
    std::uint64_t cursor = 0;
};

struct Instance {
    MINSTANCE handle = 0;
    Kind kind = Kind::Application;
    std::string name; // 32 characters
    std::vector<Link> links; // instances linked from this one
    // Set when the instance is removed or the service reset, so a retrieve still waiting on
    // `arrived` returns an error instead of reading.
    bool deleted = false;

    // Application instances.
    bool canSend = true;
    bool canReceive = true;
    // Records not yet passed by every reader; the record at index i has sequence number firstSeq +
    // i.
    std::deque<MidiMessageRecord> queue;
    std::uint64_t firstSeq = 0; // sequence number of queue.front()
    // One cursor per thread that has retrieved from this instance; trim keeps records until the
    // slowest cursor has passed them.
    std::map<std::thread::id, Reader> readers;
    std::condition_variable arrived;
    // Number of retrieves blocked on `arrived`; delivery queues a wake only while this is above
    // zero.
    int waiting = 0;

    // Port instances.
    PortDescription port;
    bool sendOpen = false; // direction towards the port
    std::mutex writeMutex; // guards `out`: writes happen outside the table lock
    bool receiveOpen = false; // direction from the port
    std::unique_ptr<OutputPort> out;
    std::unique_ptr<InputPort> in;

    // Both directions for the loopback, none for an application instance, and for a port each side
    // whose port name is not empty.
    ULONG attributes() const
    {
        if (kind == Kind::Loopback) {
            return kMidiAttrToPort | kMidiAttrFromPort;
        }
        if (kind == Kind::Application) {
            return 0;
        }
        return (port.outPort.empty() ? 0 : kMidiAttrToPort) | (port.inPort.empty() ? 0 : kMidiAttrFromPort);
    }
    ULONG classNumber() const
    {
        return kind == Kind::Application ? kMidiApplicationClass : kMidiHardwareClass;
    }
    // The sequence number the next pushed record will get.
    std::uint64_t nextSeq() const { return firstSeq + queue.size(); }
};

// A message on its way: a channel or system message (the four byte places of
// a record) or the bytes of a SysEx message from F0 to F7.
struct Message {
    // Filled for channel and system messages; left zero when `sysex` points at the bytes.
    std::uint8_t record[4] = { 0, 0, 0, 0 };
    // Not owned: whoever routes the message keeps the bytes alive until its Deliveries finish.
    const std::uint8_t* sysex = nullptr;
    std::size_t sysexLength = 0;
};

// What a send leaves to be done once the table lock is released: waking the
// retrieves of application instances (so that a woken retrieve does not at
// once block on the lock) and writing to ports (so that a slow port system
// holds up no other caller, and its own threads, which deliver input under
// the table lock, never wait on a writer that waits on them). The bytes a
// write refers to must live until `finish`.
class Deliveries {
public:
    Deliveries() = default;
    Deliveries(const Deliveries&) = delete;
    Deliveries& operator=(const Deliveries&) = delete;
    ~Deliveries() { finish(); }

    void wake(const std::shared_ptr<Instance>& inst);
    void write(const std::shared_ptr<Instance>& port, const std::uint8_t* bytes, std::size_t length);
    void finish();
    // Lets the clock thread give up the lock only when something is pending.
    bool any() const { return wakeCount_ != 0 || !writes_.empty(); }

private:
    struct Write {
        std::shared_ptr<Instance> port;
        // Messages of up to three bytes are copied here, because the Message they came from can be
        // gone before finish runs (in sendMessages it is local to one loop pass).
        std::uint8_t inlineBytes[3] = { 0, 0, 0 };
        const std::uint8_t* bytes = nullptr;
        std::size_t length = 0;
    };
    // A fixed number of wake slots, so the usual case allocates nothing; further distinct
    // instances are woken at once by wake.
    std::array<std::shared_ptr<Instance>, 8> wakes_;
    std::size_t wakeCount_ = 0;
    // Kept from call to call on each thread, so steady sending allocates nothing.
    static thread_local std::vector<Write> writesOfThread;
    std::vector<Write>& writes_ = writesOfThread;
};

thread_local std::vector<Deliveries::Write> Deliveries::writesOfThread;

// A message with a nonzero time, waiting in held_ until the clock reaches it; SysEx bytes are
// copied into `sysex` because the caller's buffer is not kept.
struct HeldMessage {
    ULONG time = 0;
    std::uint64_t order = 0;
    MINSTANCE source = 0;
    std::uint8_t record[4] = { 0, 0, 0, 0 };
    std::vector<std::uint8_t> sysex;
    // With std::greater this makes held_ a min-heap: earliest time first, and among equal times
    // the lowest order, that is, the order of sending. Example: time 50 order 7 and time 50 order
    // 3 → order 3 goes first.
    bool operator>(const HeldMessage& other) const
    {
        return time != other.time ? time > other.time : order > other.order;
    }
};

void Deliveries::wake(const std::shared_ptr<Instance>& inst)
{
    // An instance is woken once however many messages reached it during this delivery.
    for (std::size_t i = 0; i < wakeCount_; ++i) {
        if (wakes_[i] == inst) {
            return;
        }
    }
    if (wakeCount_ < wakes_.size()) {
        wakes_[wakeCount_++] = inst;
    } else {
        inst->arrived.notify_all(); // still under the lock: correct, only slower
    }
}

void Deliveries::write(const std::shared_ptr<Instance>& port, const std::uint8_t* bytes, std::size_t length)
{
    Write w;
    w.port = port;
    w.length = length;
    // Example: a three-byte note message is copied into the Write; a ten-byte SysEx keeps only the
    // pointer.
    if (length <= sizeof w.inlineBytes) {
        std::memcpy(w.inlineBytes, bytes, length);
    } else {
        w.bytes = bytes;
    }
    writes_.push_back(std::move(w));
}

void Deliveries::finish()
{
    // Each write takes the port's writeMutex, so it cannot overlap closePort taking `out` away; a
    // port closed since the write was queued has a null `out`, and the write is dropped.
    for (Write& w : writes_) {
        Instance& port = *w.port;
        std::lock_guard<std::mutex> lock(port.writeMutex);
        if (port.out) {
            port.out->send(w.bytes != nullptr ? w.bytes : w.inlineBytes, w.length);
        }
    }
    writes_.clear();
    // Wakes come after the writes, and each slot is reset so the instance is not held alive by
    // this object.
    for (std::size_t i = 0; i < wakeCount_; ++i) {
        wakes_[i]->arrived.notify_all();
        wakes_[i].reset();
    }
    wakeCount_ = 0;
}

std::string padName(const char* name, std::size_t limit)
{
    // Reads at most `limit` bytes, stopping earlier at a NUL, then pads with blanks or cuts to
    // kMidiNameLength. Example: "Synth" becomes "Synth" followed by blanks up to kMidiNameLength.
    std::string text(name, strnlen(name, limit));
    text.resize(kMidiNameLength, ' ');
    return text;
}

// Bytes a channel or system message takes on the wire; 0 for a record that is
// no complete message (a data byte first, a stray F0 or F7, a data byte with
// its top bit set).
std::size_t wireLength(const std::uint8_t* r)
{
    const std::uint8_t status = r[0];
    std::size_t length = 0;
    // F0 and F7 belong to SysEx, which travels as bytes and never as a record.
    if (status < 0x80 || status == 0xF0 || status == 0xF7) {
        return 0;
    }
    if (status < 0xF0) {
        // Statuses 0xC0 to 0xDF take one data byte, every other channel status two. Example: 0xC5
        // → 2, 0x93 → 3.
        length = (status & 0xE0) == 0xC0 ? 2 : 3;
    } else if (status == 0xF1 || status == 0xF3) {
        length = 2;
    } else if (status == 0xF2) {
        length = 3;
    } else {
        length = 1;
    }
    // Every data byte must be below 0x80; for example 90 3C 80 gives 0.
    for (std::size_t i = 1; i < length; ++i) {
        if (r[i] >= 0x80) {
            return 0;
        }
    }
    return length;
}

class Service;
Service& service();

// Forgets a thread's reading positions when the thread ends, so that a
// finished viewer thread holds no messages back.
struct ReaderRegistration {
    // Weak, so a thread does not keep a removed instance alive; the destructor skips those already
    // gone.
    std::vector<std::weak_ptr<Instance>> instances;
    ~ReaderRegistration();
};
// One per thread, filled by readerFor; its destructor runs as the thread exits.
thread_local ReaderRegistration tlsReaders;

class Service {
public:
    Service()
        : ports_(midiservice::makeRtMidiPortLayer())
    {
        // Scanning at construction means the first instance list already holds the ports and the
        // loopback.
        scanPorts();
    }

    // ---- faults -------------------------------------------------------
    ULONG fault(const char* function)
    {
        // With no fault injected, each API call pays only this atomic load and takes no lock.
        if (!anyFault_.load(std::memory_order_acquire)) {
            return 0;
        }
        std::lock_guard<std::mutex> lock(faultMutex_);
        auto found = faults_.find(function);
        if (found == faults_.end()) {
            return 0;
        }
        const ULONG code = found->second.first;
        // A positive count runs down and the entry goes at zero; a negative count never
        // decrements, so that fault stays until cleared. Example: times 2 → the first two calls
        // get the code, the third gets 0.
        if (found->second.second > 0 && --found->second.second == 0) {
            faults_.erase(found);
            anyFault_.store(!faults_.empty(), std::memory_order_release);
        }
        return code;
    }
    void injectFault(const char* function, ULONG code, int times)
    {
        std::lock_guard<std::mutex> lock(faultMutex_);
        // A count of 0 removes the fault for that function.
        if (times == 0) {
            faults_.erase(function);
        } else {
            faults_[function] = { code, times };
        }
        anyFault_.store(!faults_.empty(), std::memory_order_release);
    }
    void clearFaults()
    {
        std::lock_guard<std::mutex> lock(faultMutex_);
        faults_.clear();
        anyFault_.store(false, std::memory_order_release);
    }

    // ---- tables -------------------------------------------------------
    ULONG* timeWord() { return &timeWord_; }

    void fillClasses(ULONG count, MidiClassRecord* rows)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const char* names[] = { kMidiApplicationClassName, kMidiHardwareClassName };
        const ULONG numbers[] = { kMidiApplicationClass, kMidiHardwareClass };
        // At most two rows are filled; rows past the second are left as they were.
        for (ULONG i = 0; i < std::min<ULONG>(count, 2); ++i) {
            MidiClassRecord& row = rows[i];
            row.classNumber = numbers[i];
            std::memset(row.name, 0, sizeof row.name);
            std::strncpy(row.name, names[i], sizeof row.name - 1);
            // Counted over every instance, so the hardware row includes the ports and the
            // loopback.
            row.instanceCount = static_cast<ULONG>(std::count_if(instances_.begin(), instances_.end(),
                [&](const auto& entry) { return entry.second->classNumber() == numbers[i]; }));
            row.attributes = 0;
        }
    }

    ULONG hardwareCount()
    {
        // Rescans first, so the count is that of the current ports; fillInstances does not rescan
        // and fills from the list this call left.
        rescan();
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<ULONG>(hardware_.size());
    }

    void fillInstances(ULONG count, MidiInstanceRecord* rows)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only ports and the loopback are listed; application instances never appear. Rows past
        // the list's end are left untouched.
        for (ULONG i = 0; i < count && i < hardware_.size(); ++i) {
            const Instance& inst = *hardware_[i];
            MidiInstanceRecord& row = rows[i];
            row.instance = inst.handle;
            row.classNumber = inst.classNumber();
            std::memset(row.name, 0, sizeof row.name);
            std::memcpy(row.name, inst.name.data(), kMidiNameLength);
            row.attributes = inst.attributes();
        }
    }

    ULONG instanceName(MINSTANCE handle, char* name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Instance* inst = find(handle);
        if (inst == nullptr) {
            return kMidiErrInvalidInstance;
        }
        std::memcpy(name, inst->name.data(), kMidiNameLength);
        // The caller's buffer must hold kMidiNameLength + 1 bytes.
        name[kMidiNameLength] = '\0';
        return 0;
    }

    ULONG create(ULONG classNumber, MINSTANCE* handle, const char* name)
    {
        if (classNumber != kMidiApplicationClass) {
            return kMidiErrInvalidClass;
        }
        // Comparing padded names makes "A" and "A " the same name.
        const std::string padded = padName(name, kMidiNameLength);
        std::lock_guard<std::mutex> lock(mutex_);
        // Names are unique across all instances, ports and the loopback included.
        for (const auto& entry : instances_) {
            if (entry.second->name == padded) {
                return kMidiErrDuplicateName;
            }
        }
        // hardware_ holds every port and the loopback, all of which are also in instances_, so the
        // difference counts application instances.
        if (instances_.size() - hardware_.size() >= kMaxApplicationInstances) {
            return kMidiErrResourceNotAvailable;
        }
        auto inst = std::make_shared<Instance>();
        inst->handle = nextHandle_++;
        inst->name = padded;
        instances_[inst->handle] = inst;
        *handle = inst->handle;
        return 0;
    }

    ULONG remove(MINSTANCE handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Instance* inst = find(handle);
        if (inst == nullptr) {
            return kMidiErrInvalidInstance;
        }
        // Ports and the loopback come and go only with scans and reset.
        if (inst->kind != Kind::Application) {
            return kMidiErrInvalidClass;
        }
        dropApplication(handle);
        return 0;
    }

    ULONG enable(MINSTANCE handle, ULONG flags, bool on)
    {
        // flags must name at least one direction and nothing else.
        if (flags == 0 || (flags & ~(kMidiEnableSend | kMidiEnableReceive)) != 0) {
            return kMidiErrInvalidParameter;
        }
        // portMutex_ is taken before mutex_ and held across the open or close, so two enables of
        // one port cannot both open it.
        std::lock_guard<std::mutex> portLock(portMutex_);
        std::shared_ptr<Instance> inst;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Instance* found = find(handle);
            if (found == nullptr) {
                return kMidiErrInvalidInstance;
            }
            // A shared reference, so the instance outlives a scan or reset that drops it while its
            // port opens without mutex_.
            inst = instances_[handle];
            if (inst->kind != Kind::Port) {
                // For an application instance, enabling and disabling only switch the flags that
                // checkSource and deliverToApplication look at.
                if (inst->kind == Kind::Application) {
                    if (flags & kMidiEnableSend) {
                        inst->canSend = on;
                    }
                    if (flags & kMidiEnableReceive) {
                        inst->canReceive = on;
                    }
                }
                return 0; // the loopback has no port to open
            }
        }
        return on ? openPort(inst, flags) : closePort(inst, flags);
    }

    ULONG addLink(MINSTANCE source, MINSTANCE target, ULONG word)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Instance* from = find(source);
        Instance* to = find(target);
        if (from == nullptr || to == nullptr) {
            return kMidiErrInvalidInstance;
        }
        // A repeated link only raises the count; its word stays that of the first.
        for (Link& link : from->links) {
            if (link.target.get() == to) {
                ++link.count;
                return 0;
            }
        }
        from->links.push_back(Link { instances_[target], word, 1 });
        return 0;
    }

    ULONG removeLink(MINSTANCE source, MINSTANCE target)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Instance* from = find(source);
        Instance* to = find(target);
        if (from == nullptr || to == nullptr) {
            return kMidiErrInvalidInstance;
        }
        // Each removal takes one count, and the link leaves when the count reaches zero.
        for (auto it = from->links.begin(); it != from->links.end(); ++it) {
            if (it->target.get() == to) {
                if (--it->count == 0) {
                    from->links.erase(it);
                }
                return 0;
            }
        }
        return kMidiErrNoSuchLink;
    }

    ULONG queryLinks(MINSTANCE handle, MidiLinkInfo* info, ULONG count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Instance* inst = find(handle);
        if (inst == nullptr) {
            return kMidiErrInvalidInstance;
        }
        // Links from this instance come first, then links to it from other instances in handle
        // order.
        std::vector<MidiLinkInfo> rows;
        for (const Link& link : inst->links) {
            rows.push_back({ handle, link.target->handle, link.word });
        }
        for (const auto& entry : instances_) {
            if (entry.first == handle) {
                continue;
            }
            for (const Link& link : entry.second->links) {
                if (link.target.get() == inst) {
                    rows.push_back({ entry.first, handle, link.word });
                }
            }
        }
        // Exactly `count` entries are written: rows past `count` are not reported, and entries
        // past the rows are zeroed.
        for (ULONG i = 0; i < count; ++i) {
            info[i] = i < rows.size() ? rows[i] : MidiLinkInfo { 0, 0, 0 };
        }
        return 0;
    }

    // ---- timer --------------------------------------------------------
    ULONG timer(ULONG action)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A start while running changes nothing; a start after a stop sets the time back to 0 and
        // measures from now.
        if (action == kMidiTimerStart) {
            if (!running_) {
                running_ = true;
                origin_ = Clock::now();
                storeTime(0);
                // The clock thread is started once and runs for the life of the process, waiting
                // while the timer is stopped.
                if (!clockStarted_) {
                    std::thread([this] { clockLoop(); }).detach();
                    clockStarted_ = true;
                }
                clockWake_.notify_all();
            }
            return 0;
        }
        if (action == kMidiTimerStop) {
            // Stopping keeps held messages; after the next start their times are measured from the
            // new origin.
            running_ = false;
            clockWake_.notify_all();
            return 0;
        }
        return kMidiErrInvalidParameter;
    }

    ULONG currentTime() const
    {
        // Read without the table lock; the clock thread stores it through atomic_ref.
        return std::atomic_ref<const ULONG>(timeWord_).load(std::memory_order_relaxed);
    }

    ULONG timerRunning()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_ ? 1 : 0;
    }

    Clock::time_point timerOrigin()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return origin_;
    }

    // ---- sending ------------------------------------------------------
    ULONG sendMessages(const MidiMessageRecord* records, ULONG count)
    {
        Deliveries deliveries; // declared first: done after the lock is released
        std::lock_guard<std::mutex> lock(mutex_);
        ULONG held = 0;
        // Every record is checked before any is delivered, so one bad source fails the whole call
        // and nothing is sent.
        for (ULONG i = 0; i < count; ++i) {
            if (ULONG code = checkSource(records[i].source)) {
                return code;
            }
            // A time of 0 means now; any other time is held until the clock's elapsed milliseconds
            // reach it.
            held += records[i].time != 0 ? 1 : 0;
        }
        // Capacity is checked for the whole batch, so it is either held completely or refused.
        if (held_.size() + held > kMidiHeldCapacity) {
            return kMidiErrResourceNotAvailable;
        }
        for (ULONG i = 0; i < count; ++i) {
            const MidiMessageRecord& r = records[i];
            if (r.time != 0) {
                HeldMessage h;
                h.time = r.time;
                h.order = heldOrder_++;
                h.source = r.source;
                std::memcpy(h.record, &r.status, 4);
                held_.push(std::move(h));
            } else {
                Message m;
                std::memcpy(m.record, &r.status, 4);
                route(*instances_[r.source], m, false, deliveries);
            }
        }
        if (held != 0) {
            // Wakes the clock thread so it can cut its sleep short if a new message is due sooner.
            clockWake_.notify_all();
        }
        return 0;
    }

    ULONG sendSysEx(const SysExRecord* record, ULONG length)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(record) + kMidiSysExHeadSize;
        // length counts the head; MIDISendSysexMessage has already made sure at least one byte
        // follows it.
        const std::size_t available = length - kMidiSysExHeadSize;
        if (bytes[0] != 0xF0) {
            return kMidiErrBadSysEx;
        }
        // Only bytes up to the first F7 are sent; anything after it is ignored. Example: F0 43 10
        // F7 00 00 → used is 4.
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(bytes, 0xF7, available));
        if (end == nullptr) {
            return kMidiErrBadSysEx;
        }
        const std::size_t used = static_cast<std::size_t>(end - bytes) + 1;
        Deliveries deliveries;
        std::lock_guard<std::mutex> lock(mutex_);
        if (ULONG code = checkSource(record->source)) {
            return code;
        }
        // Held SysEx is copied into the HeldMessage, since the caller's buffer may be reused once
        // the call returns.
        if (record->time != 0) {
            if (held_.size() >= kMidiHeldCapacity) {
                return kMidiErrResourceNotAvailable;
            }
            HeldMessage h;
            h.time = record->time;
            h.order = heldOrder_++;
            h.source = record->source;
            h.sysex.assign(bytes, bytes + used);
            held_.push(std::move(h));
            clockWake_.notify_all();
            return 0;
        }
        Message m;
        // Sent from the caller's buffer, which stays valid until `deliveries` finishes as this
        // function returns.
        m.sysex = bytes;
        m.sysexLength = used;
        route(*instances_[record->source], m, false, deliveries);
        return 0;
    }

    // ---- retrieve -----------------------------------------------------
    ULONG retrieve(MINSTANCE handle, MidiMessageRecord* buffer, ULONG* size)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Instance* found = find(handle);
        if (found == nullptr) {
            return kMidiErrInvalidInstance;
        }
        if (found->kind != Kind::Application) {
            return kMidiErrInvalidClass;
        }
        // Held by shared_ptr so the instance survives a removal while this thread waits.
        const std::shared_ptr<Instance> inst = instances_[handle];
        // A thread's first retrieve starts its cursor at the oldest queued record, so it also sees
        // records queued before it came.
        Reader& reader = readerFor(*inst);
        ++inst->waiting;
        inst->arrived.wait(
            lock, [&] { return inst->deleted || std::max(reader.cursor, inst->firstSeq) < inst->nextSeq(); });
        --inst->waiting;
        if (inst->deleted) {
            return kMidiErrInvalidInstance;
        }
        // Records dropped by push or flush lie below firstSeq, so the cursor skips to the oldest
        // still there. Example: cursor 5 and firstSeq 9 → reading starts at 9.
        reader.cursor = std::max(reader.cursor, inst->firstSeq);
        const std::uint64_t waiting = inst->nextSeq() - reader.cursor;
        // Copies as many whole records as fit. Example: room for 3 records and 5 waiting → 3 are
        // copied and the other 2 wait for the next retrieve.
        const ULONG n
            = static_cast<ULONG>(std::min<std::uint64_t>(*size / sizeof(MidiMessageRecord), waiting));
        auto from = inst->queue.begin() + static_cast<std::ptrdiff_t>(reader.cursor - inst->firstSeq);
        std::copy(from, from + n, buffer);
        reader.cursor += n;
        *size = n * static_cast<ULONG>(sizeof(MidiMessageRecord));
        // Records that every reader has now passed are dropped.
        trim(*inst);
        return 0;
    }

    void forgetReader(const std::shared_ptr<Instance>& inst, std::thread::id thread)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The departed reader may have held the lowest cursor, so trimming may now free records.
        if (inst->readers.erase(thread) != 0) {
            trim(*inst);
        }
    }

    ULONG flush(MINSTANCE handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Instance* inst = find(handle);
        if (inst == nullptr) {
            return kMidiErrInvalidInstance;
        }
        // Moving firstSeq past the whole queue makes every reader's cursor skip these records at
        // once.
        inst->firstSeq += inst->queue.size();
        inst->queue.clear();
        return 0;
    }

    // ---- whole service --------------------------------------------------
    void reset()
    {
        std::lock_guard<std::mutex> portLock(portMutex_);
        std::vector<std::shared_ptr<Instance>> ports;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Every instance, applications included, is marked deleted, and waiting retrieves are
            // woken to return an error.
            for (auto& entry : instances_) {
                Instance& inst = *entry.second;
                inst.links.clear();
                inst.deleted = true;
                inst.arrived.notify_all();
                ports.push_back(entry.second);
            }
            instances_.clear();
            hardware_.clear();
            // Held messages are dropped and the timer stops; the clock thread, if started, stays
            // and waits.
            held_ = {};
            running_ = false;
            storeTime(0);
            clockWake_.notify_all();
        }
        // Closed outside mutex_, since closing can wait on a port system thread that wants mutex_;
        // application instances have nothing to close.
        for (auto& inst : ports) {
            closePort(inst, kMidiEnableSend | kMidiEnableReceive);
        }
        // Asked of the port layer after every port has closed and before the new scan.
        ports_->settle();
        clearFaults();
        // The scan makes a fresh loopback and port instances with new handles, since nextHandle_
        // is not reset.
        scanPortsLocked();
    }

    unsigned portLibraryMajor() const { return ports_->libraryMajorVersion(); }

    void portInput(MINSTANCE handle, const std::uint8_t* bytes, std::size_t length)
    {
        Message m;
        // Runs on a port system's thread. Input starting with F0 is passed on as the caller's
        // bytes; any other input puts up to three bytes into a record, the rest staying zero.
        if (bytes[0] == 0xF0) {
            m.sysex = bytes;
            m.sysexLength = length;
        } else {
            std::memcpy(m.record, bytes, std::min<std::size_t>(length, 3));
        }
        Deliveries deliveries;
        std::lock_guard<std::mutex> lock(mutex_);
        Instance* inst = find(handle);
        // Input that arrives after closePort cleared receiveOpen, or for an instance a scan
        // removed, is dropped.
        if (inst != nullptr && inst->receiveOpen) {
            route(*inst, m, false, deliveries);
        }
    }

private:
    // The pointer is only valid while mutex_ is held.
    Instance* find(MINSTANCE handle)
    {
        auto found = instances_.find(handle);
        return found == instances_.end() ? nullptr : found->second.get();
    }

    ULONG checkSource(MINSTANCE source)
    {
        Instance* inst = find(source);
        if (inst == nullptr) {
            return kMidiErrInvalidInstance;
        }
        // Only application instances may send, and only while enabled for sending.
        if (inst->kind != Kind::Application) {
            return kMidiErrInvalidClass;
        }
        return inst->canSend ? 0 : kMidiErrInstanceDisabled;
    }

    // Relaxed order: readers only need the latest millisecond value, not ordering with other data.
    void storeTime(ULONG ms) { std::atomic_ref<ULONG>(timeWord_).store(ms, std::memory_order_relaxed); }

    Reader& readerFor(Instance& inst)
    {
        const auto self = std::this_thread::get_id();
        auto found = inst.readers.find(self);
        if (found != inst.readers.end()) {
            return found->second;
        }
        Reader& reader = inst.readers[self];
        reader.cursor = inst.firstSeq;
        auto& mine = tlsReaders.instances;
        // Entries of removed instances are pruned before this one is added, so the list stays
        // short on long-lived threads.
        mine.erase(
            std::remove_if(mine.begin(), mine.end(), [](const auto& w) { return w.expired(); }), mine.end());
        mine.push_back(instances_[inst.handle]);
        return reader;
    }

    // Drops the records every reader has taken.
    void trim(Instance& inst)
    {
        // Example: firstSeq 10 with 5 records (next 15) and cursors 12 and 14 → two records are
        // dropped and firstSeq becomes 12.
        std::uint64_t lowest = inst.nextSeq();
        for (const auto& entry : inst.readers) {
            lowest = std::min(lowest, std::max(entry.second.cursor, inst.firstSeq));
        }
        // With no reader yet nothing is dropped; records wait for the first retrieve, bounded only
        // by push.
        if (inst.readers.empty()) {
            return;
        }
        while (inst.firstSeq < lowest) {
            inst.queue.pop_front();
            ++inst.firstSeq;
        }
    }

    void push(Instance& inst, const MidiMessageRecord& r)
    {
        // At capacity the oldest record goes, and firstSeq moves with it so every cursor still
        // maps to the right index.
        if (inst.queue.size() >= kMidiQueueCapacity) {
            inst.queue.pop_front();
            ++inst.firstSeq;
        }
        inst.queue.push_back(r);
    }

    void deliverToApplication(
        const std::shared_ptr<Instance>& target, MINSTANCE from, const Message& m, Deliveries& deliveries)
    {
        Instance& inst = *target;
        // A disabled receiver drops the message; nothing is kept for later.
        if (!inst.canReceive) {
            return;
        }
        MidiMessageRecord r {};
        r.source = from;
        // Stamped with the time of delivery, not the time the message was sent with.
        r.time = currentTime();
        if (m.sysex == nullptr) {
            std::memcpy(&r.status, m.record, 4);
            push(inst, r);
        } else {
            // SysEx is cut into four-byte records, the last padded with zeros. Example: 6 bytes →
            // two records, the second holding bytes 5 and 6 followed by two zeros.
            for (std::size_t i = 0; i < m.sysexLength; i += 4) {
                std::uint8_t four[4] = { 0, 0, 0, 0 };
                std::memcpy(four, m.sysex + i, std::min<std::size_t>(4, m.sysexLength - i));
                std::memcpy(&r.status, four, 4);
                push(inst, r);
            }
        }
        // A wake is queued only when a retrieve is waiting.
        if (inst.waiting > 0) {
            deliveries.wake(target);
        }
    }

    // Carries a message from `from` to every instance linked from it. The
    // loopback passes what reaches it on once more; it does not feed itself.
    void route(Instance& from, const Message& m, bool throughLoopback, Deliveries& deliveries)
    {
        for (const Link& link : from.links) {
            Instance& to = *link.target;
            switch (to.kind) {
            case Kind::Application:
                deliverToApplication(link.target, from.handle, m, deliveries);
                break;
            case Kind::Loopback:
                // throughLoopback keeps the loopback from passing a message on a second time, so
                // routing through it cannot recurse without end.
                if (!throughLoopback) {
                    route(to, m, true, deliveries);
                }
                break;
            case Kind::Port:
                // Ports closed for sending, and records wireLength rejects, are skipped;
                // application targets still receive such records.
                if (to.sendOpen) {
                    if (m.sysex != nullptr) {
                        deliveries.write(link.target, m.sysex, m.sysexLength);
                    } else if (const std::size_t n = wireLength(m.record)) {
                        deliveries.write(link.target, m.record, n);
                    }
                }
                break;
            }
        }
    }

    // The clock thread keeps the time word current and sends held messages
    // when their time comes. It asks for the finest timer the system gives,
    // because lateness is what it is judged by.
    void clockLoop()
    {
        // Sets this thread's timer slack to 1 nanosecond, the smallest Linux allows, so timed
        // waits wake as close to their deadline as they can.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        Deliveries deliveries;
        // Holds the popped held messages until finish, so the SysEx bytes that writes point at
        // stay valid; cleared at the start of the next pass.
        std::vector<HeldMessage> sent;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // Stopped: sleep until timer or reset notifies; a spurious wakeup just loops.
            if (!running_) {
                clockWake_.wait(lock);
                continue;
            }
            const auto now = Clock::now();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - origin_).count();
            storeTime(static_cast<ULONG>(elapsed));
            sent.clear();
            // Every held message whose time is at or before the elapsed milliseconds goes out in
            // this pass, in heap order; one whose time had already passed when it was sent goes on
            // the first pass.
            while (!held_.empty() && held_.top().time <= static_cast<std::uint64_t>(elapsed)) {
                sent.push_back(held_.top());
                held_.pop();
                const HeldMessage& h = sent.back();
                Instance* source = find(h.source);
                if (source == nullptr) {
                    continue; // deleted while its message waited
                }
                Message m;
                std::memcpy(m.record, h.record, 4);
                if (!h.sysex.empty()) {
                    m.sysex = h.sysex.data();
                    m.sysexLength = h.sysex.size();
                }
                route(*source, m, false, deliveries);
            }
            if (deliveries.any()) {
                // Writes and wakes run without the lock, as on the send paths.
                lock.unlock();
                deliveries.finish(); // `sent` keeps the SysEx bytes alive until here
                lock.lock();
                continue; // time has moved on while the lock was free
            }
            // The next millisecond tick, when the time word must change. Example: elapsed 999 →
            // the tick is at origin + 1000 ms.
            auto next = origin_ + std::chrono::milliseconds(elapsed + 1);
            // No held message is due by the tick, so sleep until it; a send of a sooner message
            // notifies clockWake_ and cuts the sleep short.
            if (held_.empty() || origin_ + std::chrono::milliseconds(held_.top().time) > next) {
                clockWake_.wait_until(lock, next);
                continue;
            }
            // A held message is due before the next tick: sleep until shortly
            // before it, then wait out the rest on the processor, because a
            // timed sleep may wake late by more than the timer's unit.
            const auto due = origin_ + std::chrono::milliseconds(held_.top().time);
            // Example: due at 1000 ms and now at 999.2 ms → 0.8 ms away, so sleep until 999.7 ms,
            // loop back, and spin the last 0.3 ms.
            if (due - Clock::now() > kSpinBefore) {
                clockWake_.wait_until(lock, due - kSpinBefore);
                continue;
            }
            // Spins without the lock so senders are not held up; yield lets other threads on this
            // processor run.
            lock.unlock();
            while (Clock::now() < due) {
                std::this_thread::yield();
            }
            lock.lock();
        }
    }

    // Removes every link from and to the instance.
    void unlinkEverywhere(Instance& inst)
    {
        // Links to the instance go whatever their count.
        for (auto& entry : instances_) {
            auto& links = entry.second->links;
            links.erase(std::remove_if(links.begin(), links.end(),
                            [&](const Link& l) { return l.target.get() == &inst; }),
                links.end());
        }
        inst.links.clear();
    }

    // The handle must be in instances_; remove checks it first.
    void dropApplication(MINSTANCE handle)
    {
        auto found = instances_.find(handle);
        Instance& inst = *found->second;
        unlinkEverywhere(inst);
        // Retrieves still waiting hold the instance by shared_ptr and return
        // kMidiErrInvalidInstance; held messages from it are skipped by the clock thread.
        inst.deleted = true;
        inst.arrived.notify_all();
        instances_.erase(found);
    }

    // ---- ports (portMutex_ held) --------------------------------------
    ULONG openPort(const std::shared_ptr<Instance>& inst, ULONG flags)
    {
        // Copied, since mutex_ is not held while the port system opens.
        const PortDescription port = inst->port;
        std::unique_ptr<OutputPort> out;
        std::unique_ptr<InputPort> in;
        // A direction already open, or one the port does not have, is skipped and counts as
        // success.
        if ((flags & kMidiEnableSend) && !inst->sendOpen && !port.outPort.empty()) {
            out = ports_->openOutput(port);
            if (!out) {
                return kMidiErrHardware;
            }
        }
        if ((flags & kMidiEnableReceive) && !inst->receiveOpen && !port.inPort.empty()) {
            const MINSTANCE handle = inst->handle;
            in = ports_->openInput(port, [this, handle](const std::uint8_t* bytes, std::size_t length) {
                portInput(handle, bytes, length);
            });
            if (!in) {
                return kMidiErrHardware; // `out`, if just opened, closes again
            }
        }
        const bool opensOut = out != nullptr;
        if (opensOut) {
            // out is set under writeMutex because Deliveries::finish reads it holding that mutex
            // alone.
            std::lock_guard<std::mutex> writeLock(inst->writeMutex);
            inst->out = std::move(out);
        }
        // Flags are set last, under mutex_, so route only sees sendOpen once out is in place.
        std::lock_guard<std::mutex> lock(mutex_);
        if (opensOut) {
            inst->sendOpen = true;
        }
        if (in) {
            inst->in = std::move(in);
            inst->receiveOpen = true;
        }
        return 0;
    }

    ULONG closePort(const std::shared_ptr<Instance>& inst, ULONG flags)
    {
        std::unique_ptr<OutputPort> out;
        std::unique_ptr<InputPort> in;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (flags & kMidiEnableSend) {
                // Taking writeMutex waits for a write in progress to end before out is taken.
                std::lock_guard<std::mutex> writeLock(inst->writeMutex);
                out = std::move(inst->out);
                inst->sendOpen = false;
            }
            if (flags & kMidiEnableReceive) {
                in = std::move(inst->in);
                inst->receiveOpen = false;
            }
        }
        return 0; // the ports close here, outside the table lock
    }

    void scanPorts()
    {
        std::lock_guard<std::mutex> portLock(portMutex_);
        scanPortsLocked();
    }

    void rescan() { scanPorts(); }

    // Lists the ports anew. A port that is still there keeps its handle; one
    // that went away leaves the list unless it is open.
    void scanPortsLocked()
    {
        // The port layer is asked without mutex_, since scanning may be slow; portMutex_, held by
        // the caller, keeps scans, opens and closes apart.
        std::vector<PortDescription> found = ports_->scan();
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::shared_ptr<Instance>> list;
        std::vector<std::shared_ptr<Instance>> old = hardware_;
        // Hands out an old instance by padded name once only, clearing its slot so it is neither
        // handed out again nor removed below.
        auto take = [&](const std::string& name) -> std::shared_ptr<Instance> {
            for (auto& inst : old) {
                if (inst && inst->name == name) {
                    auto kept = inst;
                    inst.reset();
                    return kept;
                }
            }
            return nullptr;
        };
        for (const PortDescription& d : found) {
            const std::string name = padName(d.name.c_str(), kMidiNameLength);
            auto inst = take(name);
            // A new port gets a new handle; a kept one keeps its handle, links and open
            // directions.
            if (!inst) {
                inst = std::make_shared<Instance>();
                inst->handle = nextHandle_++;
                inst->kind = Kind::Port;
                inst->name = name;
                inst->port = d;
                instances_[inst->handle] = inst;
            }
            list.push_back(inst);
        }
        // The loopback is kept across scans, with its handle and links.
        std::shared_ptr<Instance> loopback = take(kMidiLoopbackInstanceName);
        for (auto& inst : old) {
            if (!inst) {
                continue;
            }
            // A port gone from the scan but open in some direction stays, listed after the scanned
            // ports; a closed one leaves, and its links with it.
            if (inst->sendOpen || inst->receiveOpen) {
                list.push_back(inst);
            } else {
                unlinkEverywhere(*inst);
                instances_.erase(inst->handle);
            }
        }
        if (!loopback) {
            loopback = std::make_shared<Instance>();
            loopback->handle = nextHandle_++;
            loopback->kind = Kind::Loopback;
            loopback->name = kMidiLoopbackInstanceName;
            instances_[loopback->handle] = loopback;
        }
        // The loopback is always last in the list.
        list.push_back(loopback);
        hardware_ = std::move(list);
    }

    // Guards the tables, queues, held messages and timer state; ports open and close outside it.
    std::mutex mutex_;
    // Serialises opening, closing and scanning ports; always taken before mutex_.
    std::mutex portMutex_;
    std::unique_ptr<PortLayer> ports_;
    std::map<MINSTANCE, std::shared_ptr<Instance>> instances_;
    std::vector<std::shared_ptr<Instance>> hardware_; // in list order
    MINSTANCE nextHandle_ = kFirstHandle;

    // The alignment is what atomic_ref needs of the word.
    alignas(4) ULONG timeWord_ = 0;
    bool running_ = false;
    Clock::time_point origin_ {};
    // Earliest first; see HeldMessage::operator>.
    std::priority_queue<HeldMessage, std::vector<HeldMessage>, std::greater<>> held_;
    // Breaks ties between held messages of equal time in sending order.
    std::uint64_t heldOrder_ = 0;
    std::condition_variable clockWake_;
    bool clockStarted_ = false;

    std::mutex faultMutex_;
    // Function name → error code and remaining count, where a negative count never runs out.
    std::map<std::string, std::pair<ULONG, int>> faults_;
    std::atomic<bool> anyFault_ { false };
};

// The service lives for the whole process and is never destroyed: threads
// that end after main returns may still call into it.
Service& service()
{
    static Service* instance = new Service;
    return *instance;
}

ReaderRegistration::~ReaderRegistration()
{
    const auto self = std::this_thread::get_id();
    for (auto& weak : instances) {
        // Instances removed since are skipped; forgetReader takes mutex_ itself.
        if (auto inst = weak.lock()) {
            service().forgetReader(inst, self);
        }
    }
}

// Returns the injected code before any argument is checked.
#define MIDI_FAULT_POINT(name)                                                                               \
    if (const ULONG injected = service().fault(name)) {                                                      \
        return injected;                                                                                     \
    }

} // namespace

// Text for each known error code; null for any other code, 0 included.
const char* midiServiceErrorText(ULONG code)
{
    switch (code) {
    case kMidiErrDuplicateName:
        return "Another MIDI instance already has this name";
    case kMidiErrHardware:
        return "The MIDI port could not be opened";
    case kMidiErrInternal:
        return "The MIDI service failed internally";
    case kMidiErrInvalidInstance:
        return "There is no MIDI instance with this handle";
    case kMidiErrInvalidParameter:
        return "A MIDI service call was given a missing or invalid value";
    case kMidiErrInstanceDisabled:
        return "The MIDI instance is not enabled for sending";
    case kMidiErrInvalidClass:
        return "The MIDI instance class does not allow this";
    case kMidiErrLinkExists:
        return "The MIDI instances are linked already";
    case kMidiErrNoSuchLink:
        return "The MIDI instances are not linked";
    case kMidiErrBadSysEx:
        return "The SysEx message does not begin with F0 and end with F7";
    case kMidiErrNoDefaultHardware:
        return "There is no MIDI port system";
    case kMidiErrBufferTooSmall:
        return "The buffer is too small for one MIDI message";
    case kMidiErrResourceNotAvailable:
        return "The MIDI service has no room for more";
    case kMidiErrCanOnlySend:
        return "The MIDI port can only send messages";
    case kMidiErrCanOnlyReceive:
        return "The MIDI port can only receive messages";
    default:
        return nullptr;
    }
}

ULONG MIDISetup(MidiSetupRecord* setup, ULONG)
{
    MIDI_FAULT_POINT("MIDISetup");
    if (setup == nullptr || setup->currentTime == nullptr
        || (setup->length != sizeof(MidiSetupRecord) && setup->length != 28)) {
        return kMidiErrInvalidParameter;
    }
    *setup->currentTime = service().timeWord();
    // maxSysExLength is optional; the time word's address written above lets the caller read the
    // current time without calling in.
    if (setup->maxSysExLength != nullptr) {
        *setup->maxSysExLength = kMidiMaxSysExLength;
    }
    return 0;
}

ULONG MIDIQueryNumClasses(ULONG* count, ULONG)
{
    MIDI_FAULT_POINT("MIDIQueryNumClasses");
    if (count == nullptr) {
        return kMidiErrInvalidParameter;
    }
    // Called only to build the service, and with it the first scan; the count is always 2.
    service();
    *count = 2;
    return 0;
}

ULONG MIDIQueryNumInstances(ULONG* count, ULONG)
{
    MIDI_FAULT_POINT("MIDIQueryNumInstances");
    if (count == nullptr) {
        return kMidiErrInvalidParameter;
    }
    *count = service().hardwareCount();
    return 0;
}

ULONG MIDIQueryClassList(ULONG count, MidiClassRecord* rows, ULONG)
{
    MIDI_FAULT_POINT("MIDIQueryClassList");
    if (rows == nullptr && count != 0) {
        return kMidiErrInvalidParameter;
    }
    service().fillClasses(count, rows);
    return 0;
}

ULONG MIDIQueryInstanceList(ULONG count, MidiInstanceRecord* rows, ULONG)
{
    MIDI_FAULT_POINT("MIDIQueryInstanceList");
    if (rows == nullptr && count != 0) {
        return kMidiErrInvalidParameter;
    }
    service().fillInstances(count, rows);
    return 0;
}

ULONG MIDIQueryInstanceName(MINSTANCE instance, char* name, ULONG)
{
    MIDI_FAULT_POINT("MIDIQueryInstanceName");
    if (name == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return service().instanceName(instance, name);
}

ULONG MIDICreateInstance(ULONG classNumber, MINSTANCE* instance, const char* name, ULONG)
{
    MIDI_FAULT_POINT("MIDICreateInstance");
    if (instance == nullptr || name == nullptr) {
        return kMidiErrInvalidParameter;
    }
    return service().create(classNumber, instance, name);
}

ULONG MIDIDeleteInstance(MINSTANCE instance, ULONG)
{
    MIDI_FAULT_POINT("MIDIDeleteInstance");
    return service().remove(instance);
}

ULONG MIDIEnableInstance(MINSTANCE instance, ULONG flags)
{
    MIDI_FAULT_POINT("MIDIEnableInstance");
    return service().enable(instance, flags, true);
}

ULONG MIDIDisableInstance(MINSTANCE instance, ULONG flags)
{
    MIDI_FAULT_POINT("MIDIDisableInstance");
    return service().enable(instance, flags, false);
}

ULONG MIDIAddLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG)
{
    MIDI_FAULT_POINT("MIDIAddLink");
    return service().addLink(source, target, linkWord);
}

ULONG MIDIRemoveLink(MINSTANCE source, MINSTANCE target, ULONG, ULONG)
{
    MIDI_FAULT_POINT("MIDIRemoveLink");
    return service().removeLink(source, target);
}

ULONG MIDIQueryInstanceLinks(MINSTANCE instance, PMIDILINKINFO info, ULONG count, ULONG)
{
    MIDI_FAULT_POINT("MIDIQueryInstanceLinks");
    if (info == nullptr && count != 0) {
        return kMidiErrInvalidParameter;
    }
    return service().queryLinks(instance, info, count);
}

ULONG MIDITimer(ULONG action, ULONG)
{
    MIDI_FAULT_POINT("MIDITimer");
    return service().timer(action);
}

ULONG MIDISendMessages(MidiMessageRecord* records, ULONG count, ULONG)
{
    MIDI_FAULT_POINT("MIDISendMessages");
    // count may not exceed kMidiMaxMessagesPerSend, and a null array is accepted only with count
    // 0.
    if (count > kMidiMaxMessagesPerSend || (records == nullptr && count != 0)) {
        return kMidiErrInvalidParameter;
    }
    return service().sendMessages(records, count);
}

ULONG MIDISendSysexMessage(SysExRecord* record, ULONG length, ULONG)
{
    MIDI_FAULT_POINT("MIDISendSysexMessage");
    // length includes the head, so at least one message byte must follow it.
    if (record == nullptr || length <= kMidiSysExHeadSize || length > kMidiMaxSysExLength) {
        return kMidiErrInvalidParameter;
    }
    return service().sendSysEx(record, length);
}

ULONG MIDIRetrieveMessages(MINSTANCE instance, void* buffer, ULONG* size, ULONG)
{
    MIDI_FAULT_POINT("MIDIRetrieveMessages");
    if (buffer == nullptr || size == nullptr) {
        return kMidiErrInvalidParameter;
    }
    // Rejected before retrieve, so a buffer too small for one record never blocks.
    if (*size < sizeof(MidiMessageRecord)) {
        return kMidiErrBufferTooSmall;
    }
    return service().retrieve(instance, static_cast<MidiMessageRecord*>(buffer), size);
}

ULONG MIDIQueryVersion(ULONG* version)
{
    MIDI_FAULT_POINT("MIDIQueryVersion");
    if (version == nullptr) {
        return kMidiErrInvalidParameter;
    }
    // Clamped to 15 so it fits the four bits from bit 12 of the high half. Example: library major
    // 5 → the high half is kPortLayerVersion | (5 << 12).
    const ULONG build = std::min(service().portLibraryMajor(), 15u);
    *version = kServiceVersion | ((kPortLayerVersion | (build << 12)) << 16);
    return 0;
}

ULONG MIDIQueryCurrentTime(ULONG* time, ULONG)
{
    MIDI_FAULT_POINT("MIDIQueryCurrentTime");
    if (time == nullptr) {
        return kMidiErrInvalidParameter;
    }
    *time = service().currentTime();
    return 0;
}

ULONG MIDIQueryTimerRunning(ULONG* running, ULONG)
{
    MIDI_FAULT_POINT("MIDIQueryTimerRunning");
    if (running == nullptr) {
        return kMidiErrInvalidParameter;
    }
    *running = service().timerRunning();
    return 0;
}

ULONG MIDIFlushInstance(MINSTANCE instance, ULONG)
{
    MIDI_FAULT_POINT("MIDIFlushInstance");
    return service().flush(instance);
}

namespace midiservice_testing {

void injectFault(const char* function, ULONG code, int times)
{
    // A null function name is ignored.
    if (function != nullptr) {
        service().injectFault(function, code, times);
    }
}

void clearFaults()
{
    service().clearFaults();
}

void resetService()
{
    service().reset();
}

std::chrono::steady_clock::time_point timerOrigin()
{
    return service().timerOrigin();
}

} // namespace midiservice_testing
