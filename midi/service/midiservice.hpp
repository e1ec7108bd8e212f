// The real-time MIDI service: carries MIDI messages between instances and
// the machine's MIDI ports. The functions below act on the process's service
// object (service.hpp); the program's is the one over the machine's ports.
//
// Classes and instances
//   Class 1 "Application": instances the program creates (its application
//   instance, its stop instance, test probes). They are usable from creation:
//   they may send, and they keep the messages that reach them until a
//   MIDIRetrieveMessages takes them.
//   Class 2 "Hardware": one instance per MIDI port, listed in this order:
//     1. the system's ports through RtMidi (ALSA sequencer, then JACK when a
//        JACK server runs); an input and an output port of one device form one
//        instance;
//     2. the program's own virtual port pair ("MIDI Velkora"), when a port
//        system is there to carry it;
//     3. the built-in loopback (kMidiLoopbackInstanceName), always present:
//        everything sent to it goes on to every instance linked from it.
//   Hardware instances are the only rows of the instance list. Their names are
//   32 characters, blank-padded, and stable from run to run.
//
// Enabling (hardware instances): flag 1 opens the direction towards the port
// (attribute bit 0), flag 2 the direction from the port (attribute bit 1); a
// port carries messages only in the directions that are open, the loopback
// like every other. Enabling a direction the port does not have succeeds and
// does nothing; a direction that cannot be opened gives kMidiErrHardware. For
// application instances flag 1 allows sending and flag 2 receiving; both are
// on from creation.
//
// Links: a message sent from an instance reaches every instance linked from
// it (application -> port, port input -> application, loopback -> probes).
// A link made twice must be removed twice (two viewers may each link the stop
// instance to the application instance for a moment). A port never feeds its
// own output: the loopback linked to itself passes a message on once.
//
// Timer and time: MIDITimer(1) starts the MIDI clock at 0 and MIDITimer(2)
// stops it. The word whose address MIDISetup hands out counts milliseconds
// since the start and is kept current while the timer runs; read it with
// midiReadCurrentTime (it is written by the service's clock thread). A
// message whose time is not 0 is held until the clock reaches that time (so,
// while the timer is stopped, it waits); held messages leave in time order.
//
// Received records: a channel or system message arrives as one record (source
// = the instance it came from, the loopback for what passed through it; time =
// MIDI time of arrival). A SysEx message arrives as consecutive records
// carrying four bytes each in the byte places, from F0 to the first F7; the
// byte places after the F7 are 0. What a port system's port receives is read
// as MIDI defines it (inputparser.hpp): only whole messages arrive, a status
// byte ends an open SysEx (which is dropped), real-time bytes arrive wherever
// they came, and a SysEx longer than 64 KB is dropped. What passes through
// the loopback arrives as it was sent: a record that is no whole MIDI message
// (a data byte first, a data byte with its top bit set, a stray F0 or F7)
// reaches application instances as it is but is never written to a port's wire.
//
// Lost ports: when the JACK port of an open hardware instance goes away, or
// its JACK server stops, the service closes what is left of it, drops what
// is sent to it, and opens the same directions again once the port is
// listed again; the instance keeps its handle and its links all the while.
// The service looks for both every little while on a thread of its own (the
// machine's ports: every half second) and tells the watcher of
// MIDIWatchPorts. An ALSA port that goes away is not noticed.
//
// Several threads retrieving from one instance each see every message that
// reaches it (each thread has its own reading position), so a wake-up message
// always ends the waiter it is meant for, whether it is waiting at that moment
// or calls again later. A thread's first retrieve starts at the oldest message
// that some reader has not taken yet (with no readers: the oldest kept). A
// message is dropped once every reader has taken it; a thread that ends stops
// being a reader.
//
// Every function is safe to call from several threads at once. All return 0
// on success or one of the failure codes below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

using ULONG = std::uint32_t;
using MINSTANCE = std::uint32_t;

// ---- Return codes --------------------------------------------------------
inline constexpr ULONG kMidiOk = 0;
inline constexpr ULONG kMidiErrDuplicateName = 7001; // an instance has that name
inline constexpr ULONG kMidiErrHardware = 7002; // a port could not be opened
inline constexpr ULONG kMidiErrInternal = 7003; // the service failed itself
inline constexpr ULONG kMidiErrInvalidInstance = 7004; // unknown or deleted handle
inline constexpr ULONG kMidiErrInvalidParameter = 7005; // null pointer, bad flag, bad length
inline constexpr ULONG kMidiErrInstanceDisabled = 7006; // the source may not send
inline constexpr ULONG kMidiErrInvalidClass = 7007; // no such class / wrong class for the call
// 7008 and 7009 are never returned by the service: the link object answers
// them when its instance table has no instance of a name or of a handle.
inline constexpr ULONG kMidiErrNoSuchInstanceName = 7008;
inline constexpr ULONG kMidiErrNoSuchInstanceNumber = 7009;
inline constexpr ULONG kMidiErrLinkExists = 7010; // (not returned: a link made twice is counted)
inline constexpr ULONG kMidiErrNoSuchLink = 7011; // the link is not there
inline constexpr ULONG kMidiErrBadSysEx = 7012; // no F0 first or no F7 within the length
inline constexpr ULONG kMidiErrNoDefaultHardware = 7013; // (reserved: no port system at all)
inline constexpr ULONG kMidiErrBufferTooSmall = 7014; // retrieve buffer below one record
inline constexpr ULONG kMidiErrResourceNotAvailable = 7016; // held messages or instances exhausted
inline constexpr ULONG kMidiErrCanOnlySend = 7017; // (reserved)
inline constexpr ULONG kMidiErrCanOnlyReceive = 7018; // (reserved)

// The service's own words for its failure codes; nullptr for any other code.
const char* midiServiceErrorText(ULONG code);

// ---- Limits and names ----------------------------------------------------
inline constexpr std::size_t kMidiNameLength = 32; // instance and class names
inline constexpr std::size_t kMidiNameBufferSize = kMidiNameLength + 1; // name + NUL, for the name query
inline constexpr ULONG kMidiMaxMessagesPerSend = 256;
inline constexpr ULONG kMidiSysExHeadSize = 12;
inline constexpr ULONG kMidiMaxSysExLength = 12 + 65536; // head + bytes
inline constexpr ULONG kMidiQueueCapacity = 4096; // records kept per application instance
inline constexpr ULONG kMidiHeldCapacity = 65536; // messages held for a later time

inline constexpr ULONG kMidiApplicationClass = 1;
inline constexpr ULONG kMidiHardwareClass = 2;
inline constexpr const char* kMidiApplicationClassName = "Application";
inline constexpr const char* kMidiHardwareClassName = "Hardware";

// Instance names, blank-padded to 32 characters as the list gives them.
inline constexpr const char* kMidiLoopbackInstanceName = "MIDI Velkora Loopback           ";
inline constexpr const char* kMidiVirtualInstanceName = "MIDI Velkora                    ";

// Attribute bits of a hardware instance.
inline constexpr ULONG kMidiAttrToPort = 0x1; // takes messages to the port
inline constexpr ULONG kMidiAttrFromPort = 0x2; // gives messages from the port

// Enable / disable flags and timer actions.
inline constexpr ULONG kMidiEnableSend = 1;
inline constexpr ULONG kMidiEnableReceive = 2;
inline constexpr ULONG kMidiTimerStart = 1;
inline constexpr ULONG kMidiTimerStop = 2;

// ---- Records -------------------------------------------------------------
// MidiSetupRecord: length, a word that receives the largest SysEx length the
// service accepts, a pointer that receives the address of the current-time
// word, four words 0. Its length word is sizeof(MidiSetupRecord); 28, the size
// of the record with 32-bit pointers, is accepted as well.
struct MidiSetupRecord {
    ULONG length;
    ULONG* maxSysExLength;
    ULONG** currentTime;
    ULONG reserved[4];
};

// OFFSET SIZE FIELD
//      0    4 length (48, set by the caller)
//      4    4 class number
//      8   32 name, NUL-terminated
//     40    4 instances of the class that exist now
//     44    4 attributes (0)
struct MidiClassRecord {
    ULONG length;
    ULONG classNumber;
    char name[kMidiNameLength];
    ULONG instanceCount;
    ULONG attributes;
};
static_assert(sizeof(MidiClassRecord) == 48);
static_assert(offsetof(MidiClassRecord, classNumber) == 4);
static_assert(offsetof(MidiClassRecord, name) == 8);

// OFFSET SIZE FIELD
//      0    4 length (52, set by the caller)
//      4    4 instance handle
//      8    4 class number
//     12   36 name: 32 characters, blank-padded, then NUL
//     48    4 attributes (kMidiAttrToPort, kMidiAttrFromPort)
struct MidiInstanceRecord {
    ULONG length;
    MINSTANCE instance;
    ULONG classNumber;
    char name[kMidiNameLength + 4]; // the name, its NUL and three bytes to the attribute word
    ULONG attributes;
};
static_assert(sizeof(MidiInstanceRecord) == 52);
static_assert(offsetof(MidiInstanceRecord, instance) == 4);
static_assert(offsetof(MidiInstanceRecord, name) == 12);
static_assert(offsetof(MidiInstanceRecord, attributes) == 48);

// OFFSET SIZE FIELD
//      0    4 source instance (0 in a slot the service did not fill)
//      4    4 time: 0 = at once, else MIDI time in milliseconds
//      8    4 third word (0)
//     12    1 status
//     13    1 data 1
//     14    1 data 2
//     15    1 fourth byte
struct MidiMessageRecord {
    MINSTANCE source;
    ULONG time;
    ULONG track;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
    std::uint8_t data3;
};
static_assert(sizeof(MidiMessageRecord) == 16);
static_assert(offsetof(MidiMessageRecord, time) == 4);
static_assert(offsetof(MidiMessageRecord, track) == 8);
static_assert(offsetof(MidiMessageRecord, status) == 12);

// The 12-byte head of MidiMessageRecord, then the SysEx bytes (F0 ... F7).
// The declared array holds the twelve bytes of the link object's 24-byte
// buffer; a longer record may follow in the caller's memory, the length
// handed to MIDISendSysexMessage says how much is read.
struct SysExRecord {
    MINSTANCE source;
    ULONG time;
    ULONG track;
    std::uint8_t bytes[12];
};
static_assert(sizeof(SysExRecord) == 24);
static_assert(offsetof(SysExRecord, bytes) == kMidiSysExHeadSize);

// One row of MIDIQueryInstanceLinks.
struct MidiLinkInfo {
    MINSTANCE source;
    MINSTANCE target;
    ULONG linkWord;
};
using PMIDILINKINFO = MidiLinkInfo*;

// ---- Functions -----------------------------------------------------------
// Fills *setup->currentTime with the address of the current-time word and
// *setup->maxSysExLength (when not null) with kMidiMaxSysExLength.
ULONG MIDISetup(MidiSetupRecord* setup, ULONG flags);
ULONG MIDIQueryNumClasses(ULONG* count, ULONG flags);
ULONG MIDIQueryNumInstances(ULONG* count, ULONG flags); // rescans the ports
// Fill up to `count` rows; rows beyond those that exist are left as they were.
ULONG MIDIQueryClassList(ULONG count, MidiClassRecord* rows, ULONG flags);
ULONG MIDIQueryInstanceList(ULONG count, MidiInstanceRecord* rows, ULONG flags);
// Writes 32 characters and a NUL: the buffer holds kMidiNameBufferSize bytes.
ULONG MIDIQueryInstanceName(MINSTANCE instance, char* name, ULONG flags);
// Only in the application class. Reads at most 32 characters of `name`
// (shorter names are blank-padded); names are compared padded.
ULONG MIDICreateInstance(ULONG classNumber, MINSTANCE* instance, const char* name, ULONG flags);
ULONG MIDIDeleteInstance(MINSTANCE instance, ULONG flags);
ULONG MIDIEnableInstance(MINSTANCE instance, ULONG flags);
ULONG MIDIDisableInstance(MINSTANCE instance, ULONG flags);
ULONG MIDIAddLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags);
ULONG MIDIRemoveLink(MINSTANCE source, MINSTANCE target, ULONG linkWord, ULONG flags);
// Fills up to `count` rows with the links from and to the instance; the rows
// after the last link are zeroed.
ULONG MIDIQueryInstanceLinks(MINSTANCE instance, PMIDILINKINFO info, ULONG count, ULONG flags);
ULONG MIDITimer(ULONG action, ULONG flags);
// At most kMidiMaxMessagesPerSend records; every record's source must be an
// application instance allowed to send.
ULONG MIDISendMessages(MidiMessageRecord* records, ULONG count, ULONG flags);
// `length` counts head and bytes; the bytes from F0 up to and including the
// first F7 are sent, nothing after it.
ULONG MIDISendSysexMessage(SysExRecord* record, ULONG length, ULONG flags);
// Blocks until a message for the application instance is there, fills whole
// records from the start of `buffer` (at most *size / 16, at most what is
// waiting), leaves the other slots untouched and writes the bytes used back.
// Returns kMidiErrInvalidInstance when the instance is deleted while waiting.
ULONG MIDIRetrieveMessages(MINSTANCE instance, void* buffer, ULONG* size, ULONG flags);
// Low 16 bits: the service's version; high 16 bits: its port layer's. In each
// half: major bits 0-1, minor 2-5, revision 6-9, stage 10-11 (3 = GA),
// build 12-15. The port layer's build is the major version of RtMidi.
ULONG MIDIQueryVersion(ULONG* version);

// Three small functions behind the link object's pass-through operations.
ULONG MIDIQueryCurrentTime(ULONG* time, ULONG flags); // the current MIDI time
ULONG MIDIQueryTimerRunning(ULONG* running, ULONG flags); // 1 while the timer runs
ULONG MIDIFlushInstance(MINSTANCE instance, ULONG flags); // drops what waits for it

// Hears, on the service's watch thread, of each hardware instance whose port
// was lost (present 0) and of each that is open again (present 1), once per
// change. One watcher at a time: a new one replaces the one before, nullptr
// removes it; once the call has returned, the one before is not running and
// is never called again. A watcher must not call MIDIWatchPorts.
using MidiPortWatcher = void (*)(MINSTANCE instance, ULONG present, void* user);
ULONG MIDIWatchPorts(MidiPortWatcher watcher, void* user, ULONG flags);

// Hears of what went wrong below the service, in the port system's words:
// instance 0 for a port system that the latest listing of ports could not
// use (the ALSA sequencer), a hardware instance's handle for a message its
// port refused, once per run of refusals (a message the port takes ends the
// run). A watcher set hears at once, on the caller's thread, of the port
// systems that could not be used; of later ones and of refused messages on
// whichever thread lists the ports or writes to the port. One watcher at a
// time, replaced and removed as with MIDIWatchPorts; a watcher must not call
// the service.
using MidiErrorWatcher = void (*)(MINSTANCE instance, const char* text, void* user);
ULONG MIDIWatchErrors(MidiErrorWatcher watcher, void* user, ULONG flags);

// Reads the current-time word MIDISetup handed out. The service's clock thread
// writes it; an atomic read keeps the reader free of a data race.
inline ULONG midiReadCurrentTime(const ULONG* word)
{
    return std::atomic_ref<ULONG>(*const_cast<ULONG*>(word)).load(std::memory_order_relaxed);
}
