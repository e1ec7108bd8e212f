// The General MIDI panel's actions: each reads the panel's values, writes one
// record into a buffer of the MIDI link and hands it on. All panel values are
// read before a buffer is locked, so a failing read never leaves a buffer
// locked; every lock is followed by exactly one hand-off.
#include "imidivelkora.hpp"

#include "gmtables.hpp"

#include "icontrols.hpp"
#include "icslider.hpp"

#include "realmidi.hpp"
#include <algorithm>
#include <iterator>

namespace {

constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kSystemReset = 0xFF;
constexpr std::uint8_t kAllSoundOffController = 120;
constexpr ULONG kNoteLength = 1000; // MIDI time units until the note-off

// Writes the record head and the message bytes; the fourth byte is left as
// the buffer held it.
void writeMessage(MidiMessageRecord* record, MINSTANCE source, ULONG time, std::uint8_t status,
    std::uint8_t data1, std::uint8_t data2)
{
    record->source = source;
    record->time = time;
    record->track = 0;
    record->status = status;
    record->data1 = data1;
    record->data2 = data2;
}

} // namespace

std::uint8_t IMidiVelkora::channelStatus(std::uint8_t kind) const
{
    return static_cast<std::uint8_t>(kind + ((channelSpin->value() - 1) & 0x0F));
}

void IMidiVelkora::sendChannelMessage(ULONG time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    MidiMessageRecord* record = midiLink->lockSendBuffer();
    writeMessage(record, midiLink->applicationInstance(), time, status, data1, data2);
    midiLink->sendMessages(1);
}

void IMidiVelkora::playNote(unsigned long semitone)
{
    const std::uint8_t status = channelStatus(kNoteOn);
    const auto note = static_cast<std::uint8_t>(octaveSpin->value() * 12 + semitone);
    sendChannelMessage(0, status, note, 64);

    // A Note On with velocity 0 ends the note one second later; the channel
    // and octave are read again for it.
    const std::uint8_t offStatus = channelStatus(kNoteOn);
    const auto offNote = static_cast<std::uint8_t>(octaveSpin->value() * 12 + semitone);
    sendChannelMessage(midiLink->currentTime() + kNoteLength, offStatus, offNote, 0);
}

void IMidiVelkora::sendController()
{
    const std::uint8_t status = channelStatus(kControlChange);
    const long row = controllerList->selection();
    const ControllerEntry& entry = row >= 0 && row < static_cast<long>(ControllerTable.size())
        ? ControllerTable[static_cast<std::size_t>(row)]
        : ControllerTable.back();
    const auto value = controllerSendsZero(entry.controller)
        ? std::uint8_t(0)
        : static_cast<std::uint8_t>(controllerValueSpin->value() & 0x7F);
    sendChannelMessage(0, status, entry.controller, value);
}

void IMidiVelkora::allSoundsOff()
{
    sendChannelMessage(0, channelStatus(kControlChange), kAllSoundOffController, 0);
}

void IMidiVelkora::resetSynth()
{
    MidiMessageRecord* record = midiLink->lockSendBuffer();
    writeMessage(record, midiLink->applicationInstance(), 0, kSystemReset, 0, 0);
    record->data3 = 0;
    midiLink->sendMessages(1);
}

void IMidiVelkora::changeProgram()
{
    const std::uint8_t status = channelStatus(kProgramChange);
    const long program = programSpin->value();
    // The data 2 byte is no part of a Program Change; it is sent as 0.
    sendChannelMessage(0, status, static_cast<std::uint8_t>(program & 0x7F), 0);

    const bool known = program >= 0 && program < static_cast<long>(GMProgramNames.size());
    gmLabel->setText(
        gmSynthBox->isSelected() && known ? GMProgramNames[static_cast<std::size_t>(program)] : "");
}

void IMidiVelkora::setMasterVolume()
{
    // The knob's 0 to 127 spans the message's whole 14-bit range (0 to
    // 16383): v x 16383 / 127 = v x 129, so both value bytes carry v. A synth
    // that reads only the coarse byte hears the knob's full range too.
    const long volume = std::clamp<long>(volumeKnob->value(), 0, 127);
    const long fourteenBit = volume * 129;
    SysExRecord* record = midiLink->lockSysExBuffer();
    record->source = midiLink->applicationInstance();
    record->time = 0;
    record->track = 0;
    // Universal Real Time SysEx, all devices, Master Volume: value LSB, MSB.
    const std::uint8_t message[8]
        = { 0xF0, 0x7F, 0x7F, 0x04, 0x01, static_cast<std::uint8_t>(fourteenBit & 0x7F),
              static_cast<std::uint8_t>((fourteenBit >> 7) & 0x7F), 0xF7 };
    std::copy(std::begin(message), std::end(message), record->bytes);
    midiLink->sendSysExMessage(kMidiSysExHeadSize + sizeof message);
}
