/*
 * Converts a control between its plain values and the control file's record fields, and stores it
 * by number. storeControl sets only the number, finds the record with that key, and rereads it
 * when it is found. It then overwrites every field from the values and updates or adds. hexByte
 * reads the two-character byte places, and numberValue and neverFilledIn inspect values read back
 * with of.
 */
#include "controlrecord.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The value of an upper-case hexadecimal digit, or -1.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

template <std::size_t N> bool allZero(const char (&field)[N])
{
    return std::all_of(std::begin(field), std::end(field), [](char c) { return c == 0; });
}

} // namespace

// Both digits are checked before either is used, so "F" and "F0x" fail on size and "G0" fails on a
// digit; "7F" gives 16*7+15 = 127.
int hexByte(std::string_view text)
{
    if (text.size() != 2 || hexDigit(text[0]) < 0 || hexDigit(text[1]) < 0)
        return -1;
    return 16 * hexDigit(text[0]) + hexDigit(text[1]);
}

unsigned long ControlValues::numberValue() const
{
    // The field need not end in a NUL, so it is copied into a buffer one byte longer whose last
    // byte stays zero; strtoul gives 0 when the text holds no digits.
    char digits[sizeof number + 1] = {};
    std::memcpy(digits, number, sizeof number);
    return std::strtoul(digits, nullptr, 10);
}

bool ControlValues::neverFilledIn() const
{
    return allZero(title) && allZero(sysExBytes) && is14Bit == 0 && isSlider == 0 && range1 == 0
        && range2 == 0 && sliderValue == 0;
}

ControlValues ControlValues::of(const IControlFile& file)
{
    ControlValues values;
    std::memcpy(values.number, file.controlNumber, sizeof values.number);
    std::memcpy(values.title, file.controlTitle, sizeof values.title);
    std::memcpy(values.sysExBytes, file.sysExBytes, sizeof values.sysExBytes);
    values.is14Bit = file.is14Bit;
    values.isSlider = file.isSlider;
    values.range1 = file.range1;
    values.range2 = file.range2;
    values.sliderValue = file.sliderValue;
    return values;
}

void ControlValues::putInto(IControlFile& file) const
{
    file.clearFields();
    std::memcpy(file.controlNumber, number, sizeof number);
    std::memcpy(file.controlTitle, title, sizeof title);
    std::memcpy(file.sysExBytes, sysExBytes, sizeof sysExBytes);
    file.is14Bit = is14Bit;
    file.isSlider = isSlider;
    file.range1 = range1;
    file.range2 = range2;
    file.sliderValue = sliderValue;
}

int storeControl(IControlFile& file, const ControlValues& values)
{
    // Only the number is set before the find, so the search key is the control's number alone, and
    // lastResult 0 after opFind means a record of that number exists.
    file.clearFields();
    std::memcpy(file.controlNumber, values.number, sizeof values.number);
    file.perform(IKeyedFile::opFind, 0, 1);
    const bool found = file.lastResult == 0;
    // After the reread, putInto replaces every field, so the update keeps only the record that the
    // find located.
    if (found)
        file.reread();
    values.putInto(file);
    return found ? file.update() : file.add();
}
