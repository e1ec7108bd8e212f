// The words of the MIDI viewer: one text line for one received message.
#pragma once

#include "midiservice.hpp"

#include <cstddef>

// Names of the twelve notes of an octave, by note number modulo 12; the
// natural notes end with a blank.
extern const char* const NoteName[12];

// The line formats of the controllers the viewer lists. Every format takes
// the channel and then the value, except that of controller 123, which takes
// the channel only. Controllers not in the table give no line.
struct ViewerControllerFormat {
    unsigned char controller;
    const char* format;
};
extern const ViewerControllerFormat ViewerControllerFormats[51];

// The viewer's line buffer: 100 characters and the terminating zero.
inline constexpr std::size_t viewerLineSize = 101;

// Writes the line for one message record into line (viewerLineSize
// characters) and returns its length; 0, with line empty, for a message the
// viewer does not list (an empty slot, a data byte, Polyphonic Key Pressure,
// Pitch Bend, an unlisted controller, every system message but Active Sense).
std::size_t formatViewerLine(const MidiMessageRecord& record, char* line);
