// Placeholder until the service is in place: every call fails.
#include "midiservice.hpp"
#include "midiservice_testing.hpp"

const char* midiServiceErrorText(ULONG) { return nullptr; }
ULONG MIDISetup(MidiSetupRecord*, ULONG) { return kMidiErrInternal; }
ULONG MIDIQueryNumClasses(ULONG*, ULONG) { return kMidiErrInternal; }
ULONG MIDIQueryNumInstances(ULONG*, ULONG) { return kMidiErrInternal; }
ULONG MIDIQueryClassList(ULONG, MidiClassRecord*, ULONG) { return kMidiErrInternal; }
ULONG MIDIQueryInstanceList(ULONG, MidiInstanceRecord*, ULONG) { return kMidiErrInternal; }
ULONG MIDIQueryInstanceName(MINSTANCE, char*, ULONG) { return kMidiErrInternal; }
ULONG MIDICreateInstance(ULONG, MINSTANCE*, const char*, ULONG) { return kMidiErrInternal; }
ULONG MIDIDeleteInstance(MINSTANCE, ULONG) { return kMidiErrInternal; }
ULONG MIDIEnableInstance(MINSTANCE, ULONG) { return kMidiErrInternal; }
ULONG MIDIDisableInstance(MINSTANCE, ULONG) { return kMidiErrInternal; }
ULONG MIDIAddLink(MINSTANCE, MINSTANCE, ULONG, ULONG) { return kMidiErrInternal; }
ULONG MIDIRemoveLink(MINSTANCE, MINSTANCE, ULONG, ULONG) { return kMidiErrInternal; }
ULONG MIDIQueryInstanceLinks(MINSTANCE, PMIDILINKINFO, ULONG, ULONG) { return kMidiErrInternal; }
ULONG MIDITimer(ULONG, ULONG) { return kMidiErrInternal; }
ULONG MIDISendMessages(MidiMessageRecord*, ULONG, ULONG) { return kMidiErrInternal; }
ULONG MIDISendSysexMessage(SysExRecord*, ULONG, ULONG) { return kMidiErrInternal; }
ULONG MIDIRetrieveMessages(MINSTANCE, void*, ULONG*, ULONG) { return kMidiErrInternal; }
ULONG MIDIQueryVersion(ULONG*) { return kMidiErrInternal; }
ULONG MIDIQueryCurrentTime(ULONG*, ULONG) { return kMidiErrInternal; }
ULONG MIDIQueryTimerRunning(ULONG*, ULONG) { return kMidiErrInternal; }
ULONG MIDIFlushInstance(MINSTANCE, ULONG) { return kMidiErrInternal; }

namespace midiservice_testing {
void injectFault(const char*, ULONG, int) {}
void clearFaults() {}
void resetService() {}
std::chrono::steady_clock::time_point timerOrigin() { return {}; }
}  // namespace midiservice_testing
