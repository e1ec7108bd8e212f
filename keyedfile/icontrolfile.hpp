// Control file (N.BYT, index N.BYI): one record per control of a page.
//
// ControlRecord, 109 bytes (record size 111), fields without gaps, integers
// little-endian, texts NUL-terminated within their field and zero-padded:
//
//   OFFSET  SIZE  FIELD          MEANING
//   0       4     controlNumber  "001" to "999" ("%.03d"); key of index "A"
//   4       31    controlTitle   title of the control; key of index "B"
//   35      60    sysExBytes     ten places of 3 bytes at 35, 38, ..., 62: two
//                                upper-case hex digits, "##", "@H", "@L" or
//                                empty; bytes 65 to 94 are always zero
//   95      1     is14Bit        'Y' = 14-bit value, anything else = no
//   96      1     isSlider       'Y' = knob, anything else = button
//   97      4     range1         knob: low end; button: value sent when off
//   101     4     range2         knob: high end; button: value sent when on
//   105     4     sliderValue    knob position when saved; 0 for a button
//
// Index "A" (number 0): key controlNumber, 4 bytes, unique.
// Index "B" (number 1): key controlTitle, 31 bytes, unique (no two controls of
// a page share a title; an empty title counts as a title).
#pragma once

#include "ipagefile.hpp"

#include <cstdint>

class IControlFile : public IKeyedFile {
public:
    static constexpr int recordDataSize = 109;
    static constexpr int numberKeySize = 4;
    static constexpr int titleKeySize = 31;
    static constexpr int sysExPlaces = 10;

    IControlFile(const char* dataFileName, const char* indexFileName, int mode);
    explicit IControlFile(int mode);
    ~IControlFile() override;

    void makeKey(int indexNumber, std::int32_t recordNumber) override;
    void clearFields() override;

    // Place i (0 to 9) of sysExBytes: three bytes, a NUL-terminated text.
    char* sysExPlace(int i) { return sysExBytes + 3 * i; }
    const char* sysExPlace(int i) const { return sysExBytes + 3 * i; }

    char controlNumber[4] = {};
    char controlTitle[31] = {};
    char sysExBytes[60] = {};
    char is14Bit = 0;
    char isSlider = 0;
    std::int32_t range1 = 0;
    std::int32_t range2 = 0;
    std::int32_t sliderValue = 0;

protected:
    int recordToFields(const unsigned char* data) override;
    void fieldsToRecord(unsigned char* data) override;
    void initHeader() override;
};
