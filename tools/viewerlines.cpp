/*
 * Turns one received MIDI message record into one line of text for the viewer. formatViewerLine
 * clears the caller's buffer and picks the message kind from the high nibble of the status byte.
 * It then writes the line with snprintf from fixed formats: note names come from NoteName,
 * controller lines from ViewerControllerFormats by linear lookup. The returned length is what the
 * buffer actually holds, so 0 means the message gives no line.
 */
#include "viewerlines.hpp"

#include <cstdio>
#include <cstring>

// Each name is exactly two characters, so the %-2.2s field keeps the note lines aligned in
// columns.
const char* const NoteName[12] = { "C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B " };

// Looked up by controller number, not by position. Each format's conversions must match what
// formatViewerLine passes: two ints, or one for controller 123.
const ViewerControllerFormat ViewerControllerFormats[51] = {
    { 0, "Controller - Bank Select  Channel: %d  Value: %d" },
    { 1, "Controller - Mod Wheel(coarse)  Channel: %d  Value: %d" },
    { 2, "Controller - Breath Controller(coarse)  Channel: %d  Value: %d" },
    { 4, "Controller - Foot Pedal(coarse)  Channel: %d  Value: %d" },
    { 5, "Controller - Portamento Time(coarse)  Channel: %d  Value: %d" },
    { 6, "Controller - Data Entry(coarse)  Channel: %d  Value: %d" },
    { 7, "Controller - Volume(coarse)  Channel: %d  Value: %d" },
    { 8, "Controller - Balance(coarse)  Channel: %d  Value: %d" },
    { 10, "Controller - Pan(coarse)  Channel: %d  Value: %d" },
    { 11, "Controller - Expression(coarse)  Channel: %d  Value: %d" },
    { 16, "Controller - General Slider  Channel: %d  Value: %d" },
    { 17, "Controller - General Slider  Channel: %d  Value: %d" },
    { 18, "Controller - General Slider  Channel: %d  Value: %d" },
    { 19, "Controller - General Slider  Channel: %d  Value: %d" },
    { 33, "Controller - Mod. Wheel(fine)  Channel: %d  Value: %d" },
    { 34, "Controller - Breath Controller(fine)  Channel: %d  Value: %d" },
    { 36, "Controller - Foot Pedal(fine)  Channel: %d  Value: %d" },
    { 37, "Controller - Portamento Time(fine)  Channel: %d  Value: %d" },
    { 38, "Controller - Data Entry(fine)  Channel: %d  Value: %d" },
    { 39, "Controller - Volume(fine)  Channel: %d  Value: %d" },
    { 40, "Controller - Balance(fine)  Channel: %d  Value: %d" },
    { 42, "Controller - Pan Position(fine)  Channel: %d  Value: %d" },
    { 43, "Controller - Expression(fine)  Channel: %d  Value: %d" },
    { 64, "Controller - Hold Pedal On/Off  Channel: %d  Value: %d" },
    { 65, "Controller - Portamento On/Off  Channel: %d  Value: %d" },
    { 66, "Controller - Sustenuto Pedal On/Off  Channel: %d  Value: %d" },
    { 67, "Controller - Soft Pedal On/Off  Channel: %d  Value: %d" },
    { 69, "Controller - Hold 2 Pedal  Channel: %d  Value: %d" },
    { 80, "Controller - Gen. Purpose Button 1  Channel: %d  Value: %d" },
    { 81, "Controller - Gen. Purpose Button 2  Channel: %d  Value: %d" },
    { 82, "Controller - Gen. Purpose Button 3  Channel: %d  Value: %d" },
    { 83, "Controller - Gen. Purpose Button 4  Channel: %d  Value: %d" },
    { 91, "Controller - Effects Level  Channel: %d  Value: %d" },
    { 92, "Controller - Tremulo Level  Channel: %d  Value: %d" },
    { 93, "Controller - Chorus Level  Channel: %d  Value: %d" },
    { 94, "Controller - Celeste Level  Channel: %d  Value: %d" },
    { 95, "Controller - Phaser Level  Channel: %d  Value: %d" },
    { 96, "Controller - Data Button Increment  Channel: %d  Value: %d" },
    { 97, "Controller - Data Button Decrement  Channel: %d  Value: %d" },
    { 98, "Controller - NRPN(fine)  Channel: %d  Value: %d" },
    { 99, "Controller - NRPN(coarse)  Channel: %d  Value: %d" },
    { 100, "Controller - Registered Param(fine)  Channel: %d  Value: %d" },
    { 101, "Controller - Registered Param(coarse)  Channel: %d  Value: %d" },
    { 120, "Controller - All Sound Off  Channel: %d  Value: %d" },
    { 121, "Controller - All Controllers Off  Channel: %d  Value: %d" },
    { 122, "Controller - Local Keyboard On/Off  Channel: %d  Value: %d" },
    { 123, "Controller - All Notes Off  Channel: %d" },
    { 124, "Controller - Omni Mode Off  Channel: %d  Value: %d" },
    { 125, "Controller - Omni Mode On  Channel: %d  Value: %d" },
    { 126, "Controller - Mono Operation  Channel: %d  Value: %d" },
    { 127, "Controller - Poly Operation  Channel: %d  Value: %d" },
};

namespace {

// Its format has a single conversion, so only the channel is passed for it.
constexpr unsigned char kAllNotesOff = 123;

const char* controllerFormat(unsigned char controller)
{
    // The first match wins; an unlisted controller gives nullptr, and so no line.
    for (const ViewerControllerFormat& entry : ViewerControllerFormats)
        if (entry.controller == controller)
            return entry.format;
    return nullptr;
}

} // namespace

std::size_t formatViewerLine(const MidiMessageRecord& record, char* line)
{
    // Cleared first, so every path that writes nothing leaves an empty string.
    std::memset(line, 0, viewerLineSize);
    const int status = record.status;
    const int data1 = record.data1;
    const int data2 = record.data2;
    // The note names, octaves and channels come from the bytes as received;
    // a data byte above 127 only names another note or octave.
    int written = 0;
    // The high nibble names the kind and the low nibble is the channel minus one; a status below
    // 0x80 (a data byte) falls to default.
    switch (status & 0xF0) {
    case 0x90:
        // Example: 93 3C 40 gives "Note On:  C   Octave: 5  Channel: 4", since 60 % 12 = 0, 60 /
        // 12 = 5 and 0x93 - 0x8F = 4. The velocity byte is not shown, for either note kind.
        written = std::snprintf(line, viewerLineSize, "Note On:  %-2.2s  Octave: %d  Channel: %d",
            NoteName[data1 % 12], data1 / 12, status - 0x8F);
        break;
    case 0x80:
        written = std::snprintf(line, viewerLineSize, "Note Off: %-2.2s  Octave: %d  Channel: %d",
            NoteName[data1 % 12], data1 / 12, status - 0x7F);
        break;
    case 0xC0:
        written
            = std::snprintf(line, viewerLineSize, "Program Change To: %d  Channel: %d", data1, status - 0xBF);
        break;
    // Here the channel comes first and the amount second, unlike the other lines.
    case 0xD0:
        written = std::snprintf(
            line, viewerLineSize, "Channel Pressure on Channel: %d - Amount: %d", status - 0xCF, data1);
        break;
    case 0xB0:
        // Data bytes above 127 are not looked up at all. Example: B2 07 64 gives "Controller -
        // Volume(coarse)  Channel: 3  Value: 100".
        if (const char* format = data1 <= 127 ? controllerFormat(static_cast<unsigned char>(data1)) : nullptr)
            written = data1 == kAllNotesOff
                ? std::snprintf(line, viewerLineSize, format, status - 0xAF)
                : std::snprintf(line, viewerLineSize, format, status - 0xAF, data2);
        break;
    case 0xF0:
        // Of the system messages, only FE (Active Sense) gives a line.
        if (status == 0xFE)
            written = std::snprintf(line, viewerLineSize, "Active Sense");
        break;
    default:
        break;
    }
    // snprintf returns the length it wanted, which is larger than what fits when a line is cut;
    // strlen gives the length actually stored, at most 100. A negative result, an error, gives 0.
    return written > 0 ? std::strlen(line) : 0;
}
