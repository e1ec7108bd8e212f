// Control file (N.BYT, index N.BYI): one record per control of a page.
//
// ControlRecord, 109 bytes (record size 111), fields without gaps, integers
// little-endian, texts NUL-terminated within their field and zero-padded:
//
//   OFFSET  SIZE  FIELD          MEANING
//   0       4     controlNumber  "001" to "999" ("%.03d"); key of index "A";
//                                a record with another number is damage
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

// The ControlRecord table above, by name (offsets within the record's data).
struct ControlRecordLayout {
    static constexpr lebytes::Field<4> controlNumber { 0 };
    static constexpr lebytes::Field<31> controlTitle { 4 };
    static constexpr lebytes::Field<60> sysExBytes { 35 };
    static constexpr lebytes::Field<1> is14Bit { 95 };
    static constexpr lebytes::Field<1> isSlider { 96 };
    static constexpr lebytes::Field<4> range1 { 97 };
    static constexpr lebytes::Field<4> range2 { 101 };
    static constexpr lebytes::Field<4> sliderValue { 105 };
    static constexpr int size = 109;
    // Places of sysExBytes: ten of three bytes each; the 30 bytes after them
    // are always zero.
    static constexpr int sysExPlace = 3;
    static constexpr int sysExPlaces = 10;
};
static_assert(ControlRecordLayout::controlNumber.offset == 0);
static_assert(lebytes::follows(ControlRecordLayout::controlNumber, ControlRecordLayout::controlTitle));
static_assert(lebytes::follows(ControlRecordLayout::controlTitle, ControlRecordLayout::sysExBytes));
static_assert(lebytes::follows(ControlRecordLayout::sysExBytes, ControlRecordLayout::is14Bit));
static_assert(lebytes::follows(ControlRecordLayout::is14Bit, ControlRecordLayout::isSlider));
static_assert(lebytes::follows(ControlRecordLayout::isSlider, ControlRecordLayout::range1));
static_assert(lebytes::follows(ControlRecordLayout::range1, ControlRecordLayout::range2));
static_assert(lebytes::follows(ControlRecordLayout::range2, ControlRecordLayout::sliderValue));
static_assert(ControlRecordLayout::size == ControlRecordLayout::sliderValue.end());
static_assert(ControlRecordLayout::sysExBytes.offset
        + ControlRecordLayout::sysExPlace * ControlRecordLayout::sysExPlaces
    == 65);

class IControlFile : public IKeyedFile {
public:
    static constexpr int recordDataSize = ControlRecordLayout::size;
    static constexpr int numberKeySize = ControlRecordLayout::controlNumber.size;
    static constexpr int titleKeySize = ControlRecordLayout::controlTitle.size;
    static constexpr int sysExPlaces = ControlRecordLayout::sysExPlaces;

    IControlFile(const char* dataFileName, const char* indexFileName, int mode);
    explicit IControlFile(int mode);
    ~IControlFile() override;

    void makeKey(int indexNumber, std::int32_t recordNumber) override;
    void clearFields() override;

    // Place i (0 to 9) of sysExBytes: three bytes, a NUL-terminated text.
    char* sysExPlace(int i) { return sysExBytes + ControlRecordLayout::sysExPlace * i; }
    const char* sysExPlace(int i) const { return sysExBytes + ControlRecordLayout::sysExPlace * i; }

    // Three decimal digits, "001" to "999", then a NUL: the only numbers a
    // control record holds. A record with another number is refused as damage
    // (the repair of an opening drops it, add and update refuse it).
    static bool isControlNumber(const char* number);

    char controlNumber[ControlRecordLayout::controlNumber.size] = {};
    char controlTitle[ControlRecordLayout::controlTitle.size] = {};
    char sysExBytes[ControlRecordLayout::sysExBytes.size] = {};
    char is14Bit = 0;
    char isSlider = 0;
    std::int32_t range1 = 0;
    std::int32_t range2 = 0;
    std::int32_t sliderValue = 0;

protected:
    // -1 (the fields untouched) for a record whose number is no control
    // number.
    int recordToFields(const unsigned char* data) override;
    void fieldsToRecord(unsigned char* data) override;
    void initHeader() override;

private:
    void loadFields(const unsigned char* data);
};
