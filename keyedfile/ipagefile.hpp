// Page file (N.PGE, index N.PGI): the page record of one page.
//
// PageRecord, 67 bytes (record size 69), fields without gaps, integers
// little-endian, texts NUL-terminated within their field and zero-padded:
//
//   OFFSET  SIZE  FIELD            MEANING
//   0       51    pageTitle        title of the page; key of index "A"
//   51      4     octave           octave of the General MIDI panel (1 to 8)
//   55      4     volume           master volume (0 to 127)
//   59      4     controllerRow    selected row of the controller list (0 to 50)
//   63      4     controllerValue  controller value (0 to 127)
//
// Index "A" (number 0): key pageTitle, 51 bytes, unique.
#pragma once

#include "ikeyedfile.hpp"
#include "lebytes.hpp"

#include <cstdint>
#include <cstring>
#include <string>

// The PageRecord table above, by name (offsets within the record's data).
struct PageRecordLayout {
    static constexpr lebytes::Field<51> pageTitle { 0 };
    static constexpr lebytes::Field<4> octave { 51 };
    static constexpr lebytes::Field<4> volume { 55 };
    static constexpr lebytes::Field<4> controllerRow { 59 };
    static constexpr lebytes::Field<4> controllerValue { 63 };
    static constexpr int size = 67;
};
static_assert(PageRecordLayout::pageTitle.offset == 0);
static_assert(lebytes::follows(PageRecordLayout::pageTitle, PageRecordLayout::octave));
static_assert(lebytes::follows(PageRecordLayout::octave, PageRecordLayout::volume));
static_assert(lebytes::follows(PageRecordLayout::volume, PageRecordLayout::controllerRow));
static_assert(lebytes::follows(PageRecordLayout::controllerRow, PageRecordLayout::controllerValue));
static_assert(PageRecordLayout::size == PageRecordLayout::controllerValue.end());

// Text of a fixed-width field as far as its NUL, or the whole field when a
// damaged file left no NUL in it.
template <std::size_t N> std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Copies a text into a fixed-width field, cut to leave room for the NUL, and
// clears the rest of the field.
template <std::size_t N> void setFieldText(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}

// Key of an index that has no key field of its own: the record number with its
// top bit inverted, most significant byte first, so keys sort in number order.
void makeRecordNumberKey(unsigned char* key, std::int32_t recordNumber);

class IPageFile : public IKeyedFile {
public:
    static constexpr int recordDataSize = PageRecordLayout::size;
    static constexpr int titleKeySize = PageRecordLayout::pageTitle.size;

    IPageFile(const char* dataFileName, const char* indexFileName, int mode);
    explicit IPageFile(int mode);
    ~IPageFile() override;

    void makeKey(int indexNumber, std::int32_t recordNumber) override;
    void clearFields() override;

    char pageTitle[PageRecordLayout::pageTitle.size] = {};
    std::int32_t octave = 0;
    std::int32_t volume = 0;
    std::int32_t controllerRow = 0;
    std::int32_t controllerValue = 0;

protected:
    int recordToFields(const unsigned char* data) override;
    void fieldsToRecord(unsigned char* data) override;
    void initHeader() override;
};
