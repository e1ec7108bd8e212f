// The viewer's words for one message: every kind of status byte, the ends of
// the note range, the controllers it names (and those it does not).
#include "viewerlines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a zeroed record with a fixed source and the given bytes, formats it, and returns the
// text. A message with no line comes back as "". The casts keep the low 8 bits, so 128, 200 and
// 255 reach the formatter as first data bytes above 127.
std::string lineFor(int status, int data1 = 0, int data2 = 0)
{
    MidiMessageRecord record = {};
    record.source = 7;
    record.status = static_cast<std::uint8_t>(status);
    record.data1 = static_cast<std::uint8_t>(data1);
    record.data2 = static_cast<std::uint8_t>(data2);
    // The formatter must leave a terminated string in these viewerLineSize bytes even when it
    // makes no line, because the result is read as a C string.
    char line[viewerLineSize];
    const std::size_t length = formatViewerLine(record, line);
    // The returned length must equal the text's length, so a message without a line must report 0.
    EXPECT_EQ(length, std::string(line).size());
    return line;
}

struct LineCase {
    int status, data1, data2;
    const char* line;
};

// The channel is the status byte's low four bits plus one, so 0x92 gives 3 and 0xBF gives 16. The
// note name is note % 12 and the octave is note / 12. For example, 61 gives C# in octave 5, and
// 127 gives G in octave 10.
TEST(ViewerLines, EachKindOfMessage)
{
    const LineCase cases[] = {
        { 0x92, 61, 64, "Note On:  C#  Octave: 5  Channel: 3" },
        { 0x90, 60, 0, "Note On:  C   Octave: 5  Channel: 1" }, // velocity 0 is still a Note On
        { 0x90, 0, 100, "Note On:  C   Octave: 0  Channel: 1" },
        { 0x9F, 127, 1, "Note On:  G   Octave: 10  Channel: 16" },
        { 0x80, 0, 0, "Note Off: C   Octave: 0  Channel: 1" },
        { 0x8F, 127, 64, "Note Off: G   Octave: 10  Channel: 16" },
        { 0x85, 70, 64, "Note Off: A#  Octave: 5  Channel: 6" },
        { 0xC0, 0, 0, "Program Change To: 0  Channel: 1" },
        { 0xCF, 127, 0, "Program Change To: 127  Channel: 16" },
        { 0xD3, 99, 0, "Channel Pressure on Channel: 4 - Amount: 99" },
        { 0xFE, 0, 0, "Active Sense" },
        { 0xBF, 7, 100, "Controller - Volume(coarse)  Channel: 16  Value: 100" },
        { 0xB0, 123, 55, "Controller - All Notes Off  Channel: 1" }, // the channel only
        { 0xB0, 16, 1, "Controller - General Slider  Channel: 1  Value: 1" },
        { 0xB1, 17, 2, "Controller - General Slider  Channel: 2  Value: 2" },
        { 0xB2, 18, 3, "Controller - General Slider  Channel: 3  Value: 3" },
        { 0xB3, 19, 4, "Controller - General Slider  Channel: 4  Value: 4" },
        { 0xB4, 0, 0, "Controller - Bank Select  Channel: 5  Value: 0" },
        { 0xB9, 127, 127, "Controller - Poly Operation  Channel: 10  Value: 127" },
    };
    // On failure the status is printed in hex next to both data bytes, which names the row that
    // differs.
    for (const LineCase& c : cases)
        EXPECT_EQ(lineFor(c.status, c.data1, c.data2), c.line)
            << std::hex << c.status << " " << c.data1 << " " << c.data2;
}

// Status values below 0x80 are data bytes, and 0xA0–0xAF, 0xE0–0xEF and 0xF0–0xFF (except 0xFE)
// must all give no line. Data 60 and 64 would make a full line if any of these were taken for a
// note.
TEST(ViewerLines, MessagesWithoutALine)
{
    // An empty slot, data bytes where a status belongs, Polyphonic Key
    // Pressure, Pitch Bend, every system message but Active Sense.
    std::vector<int> silent = { 0x00, 0x01, 0x40, 0x7F };
    for (int status = 0xA0; status <= 0xAF; ++status)
        silent.push_back(status);
    for (int status = 0xE0; status <= 0xEF; ++status)
        silent.push_back(status);
    for (int status = 0xF0; status <= 0xFF; ++status)
        if (status != 0xFE)
            silent.push_back(status);
    for (int status : silent)
        EXPECT_EQ(lineFor(status, 60, 64), "") << std::hex << status;

    // Controllers the table does not name, and a first data byte above 127.
    for (int controller :
        { 3, 9, 12, 15, 20, 32, 35, 41, 44, 63, 68, 70, 79, 84, 90, 102, 119, 128, 200, 255 })
        EXPECT_EQ(lineFor(0xB0, controller, 1), "") << controller;
}

// Each named controller on status 0xBB must print "Controller - " plus its name, then channel 12
// and value 34.
TEST(ViewerLines, EveryControllerFormatAsPrinted)
{
    // Channel 12, value 34; the double blanks are part of the texts.
    const std::pair<int, const char*> expected[] = {
        { 0, "Bank Select" },
        { 1, "Mod Wheel(coarse)" },
        { 2, "Breath Controller(coarse)" },
        { 4, "Foot Pedal(coarse)" },
        { 5, "Portamento Time(coarse)" },
        { 6, "Data Entry(coarse)" },
        { 7, "Volume(coarse)" },
        { 8, "Balance(coarse)" },
        { 10, "Pan(coarse)" },
        { 11, "Expression(coarse)" },
        { 16, "General Slider" },
        { 17, "General Slider" },
        { 18, "General Slider" },
        { 19, "General Slider" },
        { 33, "Mod. Wheel(fine)" },
        { 34, "Breath Controller(fine)" },
        { 36, "Foot Pedal(fine)" },
        { 37, "Portamento Time(fine)" },
        { 38, "Data Entry(fine)" },
        { 39, "Volume(fine)" },
        { 40, "Balance(fine)" },
        { 42, "Pan Position(fine)" },
        { 43, "Expression(fine)" },
        { 64, "Hold Pedal On/Off" },
        { 65, "Portamento On/Off" },
        { 66, "Sustenuto Pedal On/Off" },
        { 67, "Soft Pedal On/Off" },
        { 69, "Hold 2 Pedal" },
        { 80, "Gen. Purpose Button 1" },
        { 81, "Gen. Purpose Button 2" },
        { 82, "Gen. Purpose Button 3" },
        { 83, "Gen. Purpose Button 4" },
        { 91, "Effects Level" },
        { 92, "Tremulo Level" },
        { 93, "Chorus Level" },
        { 94, "Celeste Level" },
        { 95, "Phaser Level" },
        { 96, "Data Button Increment" },
        { 97, "Data Button Decrement" },
        { 98, "NRPN(fine)" },
        { 99, "NRPN(coarse)" },
        { 100, "Registered Param(fine)" },
        { 101, "Registered Param(coarse)" },
        { 120, "All Sound Off" },
        { 121, "All Controllers Off" },
        { 122, "Local Keyboard On/Off" },
        { 124, "Omni Mode Off" },
        { 125, "Omni Mode On" },
        { 126, "Mono Operation" },
        { 127, "Poly Operation" },
    };
    for (const auto& [controller, name] : expected)
        EXPECT_EQ(
            lineFor(0xBB, controller, 34), std::string("Controller - ") + name + "  Channel: 12  Value: 34");
    // Controller 123 is the one format without a value: the 34 is dropped and only the channel is
    // printed.
    EXPECT_EQ(lineFor(0xBB, 123, 34), "Controller - All Notes Off  Channel: 12");
    // The table must hold exactly the listed names plus the All Notes Off entry. A name added to
    // the table without a row here fails this count.
    EXPECT_EQ(std::size(ViewerControllerFormats), std::size(expected) + 1);
}

TEST(ViewerLines, NoteNamesByNoteNumber)
{
    // Each name is two characters, with naturals padded by a blank, so the octave column lines up
    // for every note.
    const char* names[12] = { "C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B " };
    // Runs all 128 notes on channel 1. Note 0 gives "C " octave 0, and note 127 gives "G " octave
    // 10, the top of the range.
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ(lineFor(0x90, note, 1),
            std::string("Note On:  ") + names[note % 12] + "  Octave: " + std::to_string(note / 12)
                + "  Channel: 1");
}

} // namespace
