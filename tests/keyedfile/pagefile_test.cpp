/*
 * Checks page and control files at the byte level and through their operations. Records are added
 * through IPageFile and IControlFile, then the raw file bytes are read with the kftest helpers and
 * compared field by field, and keys are built through a subclass that exposes makeKey. Further
 * cases cover index order, unique titles, default names, mode 2, a refused data file and field
 * texts without a terminator.
 */
#include "icontrolfile.hpp"
#include "ipagefile.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kftest;

namespace {

// Exposes the key buffer that makeKey fills.
class KeyedControls : public IControlFile {
public:
    using IControlFile::IControlFile;
    // Fills keyBuffer for the current fields and returns a copy, so a later call leaves an earlier
    // result unchanged.
    std::vector<unsigned char> key(int index, std::int32_t record)
    {
        makeKey(index, record);
        return keyBuffer;
    }
};

std::vector<unsigned char> slice(
    const std::vector<unsigned char>& bytes, std::size_t from, std::size_t length)
{
    // Copies bytes[from, from + length); nothing checks the range, so callers must keep from +
    // length within the vector.
    return { bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length) };
}

} // namespace

TEST(PageFile, PageRecordBytes)
{
    {
        IPageFile page("p.PGE", "p.PGI", 1);
        page.clearFields();
        setFieldText(page.pageTitle, "Lead1");
        page.octave = 4;
        page.volume = 127;
        page.controllerRow = 50;
        page.controllerValue = 0x01020304;
        ASSERT_EQ(page.add(), 0);
    }
    auto bytes = fileBytes("p.PGE");
    // recordAt(1, …) is where a second record would begin, so the file holds its header and
    // exactly one record.
    ASSERT_EQ(bytes.size(), recordAt(1, IPageFile::recordDataSize + RecordFields::data));
    EXPECT_EQ(slice(bytes, 0, 6), (std::vector<unsigned char> { 69, 0, 0xFE, 0xFF, 0xFF, 0xFF }));
    // Two zero bytes and a zero-padded 51-byte title, then four four-byte numbers low byte first:
    // 0x01020304 is stored as 4, 3, 2, 1, and 2 + 51 + 16 makes the 69.
    std::vector<unsigned char> record = { 0, 0, 'L', 'e', 'a', 'd', '1' };
    record.resize(2 + 51, 0);
    for (unsigned char b : { 4, 0, 0, 0, 127, 0, 0, 0, 50, 0, 0, 0, 4, 3, 2, 1 }) {
        record.push_back(b);
    }
    EXPECT_EQ(slice(bytes, recordAt(0, 69), 69), record);
    EXPECT_EQ(fileBytes("p.PGI").size(), 2048U);

    // A new object on the same files reads the record back, so the layout above round-trips.
    IPageFile page("p.PGE", "p.PGI", 1);
    ASSERT_EQ(page.perform(IKeyedFile::opFirst, 0, 1), 0);
    EXPECT_EQ(fieldText(page.pageTitle), "Lead1");
    EXPECT_EQ(page.controllerValue, 0x01020304);
}

TEST(PageFile, ControlRecordBytes)
{
    {
        IControlFile controls("c.BYT", "c.BYI", 1);
        controls.clearFields();
        setFieldText(controls.controlNumber, "007");
        setFieldText(controls.controlTitle, "Cutoff");
        const char* places[] = { "F0", "41", "##", "@H", "@L", "F7" };
        for (int i = 0; i < 6; ++i) {
            std::memcpy(controls.sysExPlace(i), places[i], 3);
        }
        controls.is14Bit = 'Y';
        controls.isSlider = 'N';
        controls.range1 = -1;
        controls.range2 = 16383;
        controls.sliderValue = 0;
        ASSERT_EQ(controls.add(), 0);
    }
    auto bytes = fileBytes("c.BYT");
    using Layout = ControlRecordLayout;
    constexpr int recordSize = IControlFile::recordDataSize + RecordFields::data;
    ASSERT_EQ(bytes.size(), recordAt(1, recordSize));
    auto field = [&](auto f, std::size_t length, std::size_t skip = 0) {
        return slice(bytes, dataField(0, recordSize, f) + skip, length);
    };
    EXPECT_EQ(field(Layout::controlNumber, 4), (std::vector<unsigned char> { '0', '0', '7', 0 }));
    EXPECT_EQ(
        field(Layout::controlTitle, 7), (std::vector<unsigned char> { 'C', 'u', 't', 'o', 'f', 'f', 0 }));
    EXPECT_EQ(
        field(Layout::sysExBytes, 9), (std::vector<unsigned char> { 'F', '0', 0, '4', '1', 0, '#', '#', 0 }));
    // Place 5, then the four empty places and the 30 bytes that are always zero.
    EXPECT_EQ(
        field(Layout::sysExBytes, 3, 5 * Layout::sysExPlace), (std::vector<unsigned char> { 'F', '7', 0 }));
    EXPECT_EQ(field(Layout::sysExBytes, 42, 6 * Layout::sysExPlace), std::vector<unsigned char>(42, 0));
    // Two flag characters, then three four-byte numbers low byte first: -1 is FF FF FF FF, 16383
    // is FF 3F 00 00, and 0 is four zeros.
    EXPECT_EQ(field(Layout::is14Bit, 14),
        (std::vector<unsigned char> { 'Y', 'N', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(fileBytes("c.BYI").size(), 3072U);
}

TEST(PageFile, KeysOfBothFiles)
{
    KeyedControls controls("c.BYT", "c.BYI", 1);
    controls.clearFields();
    // %.03d pads to three digits, so 7 becomes 007; the key is those bytes and a terminator.
    std::snprintf(controls.controlNumber, sizeof controls.controlNumber, "%.03d", 7);
    EXPECT_EQ(slice(controls.key(0, 0), 0, 4), (std::vector<unsigned char> { '0', '0', '7', 0 }));
    std::memset(controls.controlTitle, 'x', 30);
    // A title filling all 30 characters still gets a zero byte after it, giving a 31-byte key.
    auto title = controls.key(1, 0);
    ASSERT_EQ(title.size(), 31U);
    EXPECT_EQ(title.back(), 0);
    EXPECT_EQ(title[29], 'x');
    // Other index numbers: the record number, top bit inverted, high byte first.
    EXPECT_EQ(slice(controls.key(5, 1), 0, 4), (std::vector<unsigned char> { 0x80, 0, 0, 1 }));
    EXPECT_EQ(slice(controls.key(5, 0x01020304), 0, 4), (std::vector<unsigned char> { 0x81, 2, 3, 4 }));
    // Vectors compare byte by byte: 255 gives 80 00 00 FF and 256 gives 80 00 01 00, so order is
    // kept.
    EXPECT_LT(controls.key(5, 255), controls.key(5, 256));
}

TEST(PageFile, ControlNumbersSortAsNumbers)
{
    IControlFile controls("c.BYT", "c.BYI", 1);
    // Added out of order; padding to three digits makes byte order on index 0 match numeric order,
    // which the walk below checks.
    for (int n : { 10, 9, 100, 1 }) {
        controls.clearFields();
        std::snprintf(controls.controlNumber, sizeof controls.controlNumber, "%.03d", n);
        std::snprintf(controls.controlTitle, sizeof controls.controlTitle, "t%d", n);
        ASSERT_EQ(controls.add(), 0);
    }
    std::vector<std::string> order;
    for (int r = controls.perform(IKeyedFile::opFirst, 0, 1); r == 0;
         r = controls.perform(IKeyedFile::opNext, 0, 1)) {
        order.push_back(fieldText(controls.controlNumber));
    }
    EXPECT_EQ(order, (std::vector<std::string> { "001", "009", "010", "100" }));
}

TEST(PageFile, TitlesAreUniqueIncludingTheEmptyOne)
{
    IControlFile controls("c.BYT", "c.BYI", 1);
    const std::string longTitle(30, 'T');
    struct Case {
        const char* number;
        std::string title;
        int result;
    };
    // The empty title is a key like any other, so a second one is refused, as is a second
    // 30-character title; T differs from both.
    const Case cases[] = {
        { "001", "", 0 },
        { "002", "", -1 },
        { "003", longTitle, 0 },
        { "004", longTitle, -1 },
        { "005", "T", 0 },
    };
    for (const Case& c : cases) {
        controls.clearFields();
        setFieldText(controls.controlNumber, c.number);
        setFieldText(controls.controlTitle, c.title);
        EXPECT_EQ(controls.add(), c.result) << c.number;
    }
    controls.clearFields();
    setFieldText(controls.controlTitle, longTitle);
    // Index 1 holds titles, so finding the long title gives back the record added as 003.
    ASSERT_EQ(controls.perform(IKeyedFile::opFind, 1, 1), 0);
    EXPECT_EQ(fieldText(controls.controlNumber), "003");
}

TEST(PageFile, DefaultNamesAndModeTwo)
{
    {
        IPageFile page(1);
        IControlFile controls(1);
    }
    for (const char* name : { "MIDIPAGE.PGE", "MIDIPAGE.PGI", "MIDIBYTE.BYT", "MIDIBYTE.BYI" }) {
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
    // Mode 2 leaves the files closed until openAll; they hold no records, so opFirst fails.
    IPageFile closed("MIDIPAGE.PGE", "MIDIPAGE.PGI", 2);
    EXPECT_FALSE(closed.isOpen());
    closed.openAll();
    EXPECT_TRUE(closed.isOpen());
    EXPECT_EQ(closed.perform(IKeyedFile::opFirst, 0, 1), -1);
}

TEST(PageFile, RecordFileOfAnotherSizeReadsNothing)
{
    {
        IPageFile page("p.PGE", "p.PGI", 1);
        page.clearFields();
        setFieldText(page.pageTitle, "Page");
        ASSERT_EQ(page.add(), 0);
    }
    // A page file opened as a control file: the data file is refused.
    IControlFile wrong("p.PGE", "other.BYI", 1);
    // Besides isOpen being false, both a read and an add fail with -1.
    EXPECT_FALSE(wrong.isOpen());
    EXPECT_EQ(wrong.perform(IKeyedFile::opFirst, 0, 1), -1);
    EXPECT_EQ(wrong.add(), -1);
    IPageFile page("p.PGE", "p.PGI", 1);
    ASSERT_EQ(page.perform(IKeyedFile::opFirst, 0, 1), 0);
    EXPECT_EQ(fieldText(page.pageTitle), "Page");
}

// Field texts that fill their whole field (only a damaged file has them) are
// read without running past the field.
TEST(PageFile, FieldTextStopsAtTheFieldEnd)
{
    char field[4] = { 'a', 'b', 'c', 'd' };
    EXPECT_EQ(fieldText(field), "abcd");
    // setFieldText keeps room for a terminator in a four-byte field, so abcdef is cut to abc.
    setFieldText(field, "abcdef");
    EXPECT_EQ(fieldText(field), "abc");
}
