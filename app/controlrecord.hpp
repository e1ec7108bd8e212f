// One control of a page as a plain value: the fields of its record in the
// page's control file (number, title, the ten byte places, the 14-bit and
// knob flags, the two range values and the knob's value), byte for byte as
// the record holds them. The page session reads and writes these values; a
// control is built from one and gives one back to be stored.
#pragma once

#include "icontrolfile.hpp"

#include <cstdint>
#include <string_view>

struct ControlValues {
    static constexpr int bytePlaces = IControlFile::sysExPlaces;
    // Control numbers have three digits.
    static constexpr unsigned long highestNumber = 999;

    // "001" to "999" and a NUL.
    char number[sizeof IControlFile::controlNumber] = {};
    // Up to 30 characters and a NUL.
    char title[sizeof IControlFile::controlTitle] = {};
    // Ten places of three bytes, each a text of up to two characters
    // ("F0", "##", "@H", "@L" or empty); the bytes after them stay zero.
    char sysExBytes[sizeof IControlFile::sysExBytes] = {};
    // 'Y': the value goes out as a 14-bit value.
    char is14Bit = 0;
    // 'Y': a knob control; anything else: a button control.
    char isSlider = 0;
    // Knob: low and high end of the range; button: the values sent off and on.
    std::int32_t range1 = 0;
    std::int32_t range2 = 0;
    // The knob's position; 0 for a button.
    std::int32_t sliderValue = 0;

    // Place n (0 to 9) of the message, a NUL-terminated text.
    const char* place(int n) const { return sysExBytes + ControlRecordLayout::sysExPlace * n; }
    char* place(int n) { return sysExBytes + ControlRecordLayout::sysExPlace * n; }
    // The number as a number (7 for "007"); 0 for none.
    unsigned long numberValue() const;
    // True for a record added for a new control and never filled in: it
    // holds its number and nothing else, while every control that was
    // stored says at least whether it is a knob.
    bool neverFilledIn() const;

    // The fields the control file holds now.
    static ControlValues of(const IControlFile& file);
    // Puts the values into the control file's fields (all of them).
    void putInto(IControlFile& file) const;
};

// Stores a control as its record: the record of its number is updated, or
// added when there is none. The result of the file's add or update.
int storeControl(IControlFile& file, const ControlValues& values);

// The byte of two upper-case hexadecimal digits ("F0" gives 240), or -1 for
// any other text.
int hexByte(std::string_view text);
