/*
 * Tests a record file of fixed 8-byte records through a small subclass that maps one int32 to the
 * record data. Helpers append, delete and walk records, and read the file's bytes so tests can
 * check the header, record status and free chain. The free chain is checked both from the bytes on
 * disk and from which record numbers appends reuse. The tests also cover closed or mismatched
 * files, the open modes, lock bookkeeping and damaged chains.
 */
#include "irecordfile.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace kftest;

namespace {

// Size of one stored record: the 8 data bytes plus the per-record prefix. Record 0's bytes below
// show this is 10 bytes, matching the 10 in the header's first two bytes.
constexpr int intRecordSize = 8 + RecordFields::data;

// A record file of 8-byte records holding one int32 value.
class IntRecords : public IRecordFile {
public:
    explicit IntRecords(const char* name, int mode = openAtOnce, int borrowed = -1)
        : IRecordFile(name, 8, mode, borrowed)
    {
    }

    std::int32_t value = 0;

protected:
    // Returns 0 so every stored record reads back as valid; only the first 4 bytes carry data.
    int recordToFields(const unsigned char* data) override
    {
        value = lebytes::get32(data);
        return 0;
    }
    void fieldsToRecord(unsigned char* data) override
    {
        lebytes::put32(data, value);
        // Zeroes the unused half so the file's bytes are fixed, which the byte-for-byte checks
        // rely on.
        std::memset(data + 4, 0, 4);
    }
};

std::int32_t appendValue(IntRecords& file, std::int32_t value)
{
    file.value = value;
    // EXPECT rather than ASSERT because ASSERT can only return from a void function; the number
    // returned is the slot the append used.
    EXPECT_EQ(file.appendRecord(), 0);
    return file.currentRecordNumber();
}

void deleteNumber(IntRecords& file, std::int32_t number)
{
    // Reads first because deleteRecord works on the current record only.
    ASSERT_EQ(file.readRecord(number), 0);
    ASSERT_EQ(file.deleteRecord(), 0);
}

std::int32_t freeHead(const std::string& name)
{
    return int32At(fileBytes(name), freeHeadAt);
}

std::vector<std::int32_t> physicalOrder(IntRecords& file)
{
    std::vector<std::int32_t> values;
    // Start the walk from the first record again.
    file.readRecord(-1);
    while (file.nextRecord() == 0) {
        values.push_back(file.value);
    }
    return values;
}

} // namespace

TEST(RecordFile, NewFileIsTheSixByteHeaderAndGrowsByWholeRecords)
{
    IntRecords file("d.dat");
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(fileBytes("d.dat"), (std::vector<unsigned char> { 10, 0, 0xFF, 0xFF, 0xFF, 0xFF }));

    appendValue(file, 0x11223344);
    auto bytes = fileBytes("d.dat");
    ASSERT_EQ(bytes.size(), recordAt(1, intRecordSize));
    // A negative head -(n+1) names never-used record n: -1 is record 0 in a new file, and after
    // one append -2 is record 1.
    EXPECT_EQ(freeHead("d.dat"), -2);
    // The unused header area stays zero; record 0 is live with its data.
    EXPECT_EQ(std::vector<unsigned char>(
                  bytes.begin() + RecordFileHeader::subclassArea, bytes.begin() + RecordFileHeader::size),
        std::vector<unsigned char>(1018, 0));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + RecordFileHeader::size, bytes.end()),
        (std::vector<unsigned char> { 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0 }));
}

TEST(RecordFile, FreeChainReusesTheRecordDeletedLastFirst)
{
    IntRecords file("d.dat");
    appendValue(file, 100);
    appendValue(file, 101);
    deleteNumber(file, 0);
    deleteNumber(file, 1);
    auto bytes = fileBytes("d.dat");
    // Record 1 was deleted last, so it heads the chain; it links to 0, and record 0 ends in -3,
    // the never-used record 2.
    EXPECT_EQ(int32At(bytes, freeHeadAt), 1);
    EXPECT_EQ(
        int16At(bytes, recordAt(1, intRecordSize) + RecordFields::status.offset), RecordFields::deleted);
    EXPECT_EQ(int32At(bytes, recordAt(1, intRecordSize) + RecordFields::nextFree.offset), 0);
    EXPECT_EQ(
        int16At(bytes, recordAt(0, intRecordSize) + RecordFields::status.offset), RecordFields::deleted);
    EXPECT_EQ(int32At(bytes, recordAt(0, intRecordSize) + RecordFields::nextFree.offset), -3);

    // Appends follow the chain, reusing 1, then 0, then the new record 2, which leaves the head at
    // -4.
    EXPECT_EQ(appendValue(file, 1), 1);
    EXPECT_EQ(appendValue(file, 2), 0);
    EXPECT_EQ(appendValue(file, 3), 2);
    EXPECT_EQ(freeHead("d.dat"), -4);
}

TEST(RecordFile, ReuseOrderAfterDeletingThreeThenSeven)
{
    IntRecords file("d.dat");
    for (int i = 0; i < 10; ++i) {
        appendValue(file, i);
    }
    deleteNumber(file, 3);
    deleteNumber(file, 7);
    EXPECT_EQ(physicalOrder(file), (std::vector<std::int32_t> { 0, 1, 2, 4, 5, 6, 8, 9 }));
    // The last deleted slot (7) is reused first, then 3; only then does the file grow to record
    // 10.
    EXPECT_EQ(appendValue(file, 70), 7);
    EXPECT_EQ(appendValue(file, 30), 3);
    EXPECT_EQ(appendValue(file, 100), 10);
    EXPECT_EQ(physicalOrder(file), (std::vector<std::int32_t> { 0, 1, 2, 30, 4, 5, 6, 70, 8, 9, 100 }));
}

TEST(RecordFile, PhysicalWalkSkipsDeletedRecordsAndEndsOnlyDeleted)
{
    IntRecords file("d.dat");
    for (int i = 0; i < 4; ++i) {
        appendValue(file, i);
    }
    for (int i = 0; i < 4; ++i) {
        deleteNumber(file, i);
    }
    EXPECT_TRUE(physicalOrder(file).empty());
    // Past the end the walk keeps answering -1.
    EXPECT_EQ(file.nextRecord(), -1);
}

TEST(RecordFile, OperationsWithoutCurrentRecordOrOpenFileFail)
{
    IntRecords file("d.dat");
    appendValue(file, 5);
    // Reading -1 fails and clears the current record, so the delete and rewrite below have nothing
    // to act on and leave the bytes alone.
    EXPECT_EQ(file.readRecord(-1), -1);
    EXPECT_EQ(file.currentRecordNumber(), -1);
    auto before = fileBytes("d.dat");
    EXPECT_EQ(file.deleteRecord(), -1);
    EXPECT_EQ(file.rewriteRecord(), -1);
    EXPECT_EQ(fileBytes("d.dat"), before);
    // A record past the end of the file is not there to read.
    EXPECT_EQ(file.readRecord(1), -1);
    EXPECT_EQ(file.currentRecordNumber(), -1);

    file.close();
    EXPECT_EQ(file.readRecord(0), -1);
    EXPECT_EQ(file.nextRecord(), -1);
    EXPECT_EQ(file.lockRecord(0), -1);
    EXPECT_EQ(file.unlockRecord(), -1);
    EXPECT_EQ(file.appendRecord(), -1);
    // Reopening shows the closed-file calls changed nothing on disk.
    EXPECT_EQ(file.open(), 0);
    EXPECT_EQ(file.readRecord(0), 0);
    EXPECT_EQ(file.value, 5);
}

TEST(RecordFile, OpenRefusesFilesOfAnotherRecordSize)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        { "empty file", {} },
        { "one byte", { 10 } },
        { "other record size", { 11, 0, 0xFF, 0xFF, 0xFF, 0xFF } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the file, and the failed open must leave those bytes untouched, even
        // for an empty file.
        writeBytes("x.dat", c.bytes);
        IntRecords file("x.dat");
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.open(), -1);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(fileBytes("x.dat"), c.bytes);
    }
}

TEST(RecordFile, ModesTwoAndThree)
{
    ErrorRecorder errors;
    {
        IntRecords later("d.dat", IRecordFile::openLater);
        EXPECT_FALSE(later.isOpen());
        EXPECT_EQ(later.open(), 0);
        appendValue(later, 9);
        IntRecords borrowed("d.dat", IRecordFile::borrowHandle, later.fileHandle());
        EXPECT_EQ(borrowed.readRecord(0), 0);
        EXPECT_EQ(borrowed.value, 9);
        // Closing a borrowed object leaves the handle open for its owner.
        borrowed.close();
        // The borrowed handle stays open for its owner.
        EXPECT_EQ(later.readRecord(0), 0);
    }
    EXPECT_TRUE(errors.texts().empty());
    // The header gives 99, which is 97 plus the 2-byte prefix, so the owner's open succeeds while
    // an 8-byte borrower on the same handle is refused with the recorded error.
    writeBytes("other.dat", { 99, 0, 0xFF, 0xFF, 0xFF, 0xFF });
    IRecordFile owner("other.dat", 97);
    ASSERT_TRUE(owner.isOpen());
    IntRecords mismatch("other.dat", IRecordFile::borrowHandle, owner.fileHandle());
    EXPECT_EQ(errors.texts(), std::vector<std::string> { "Error: Too many files open!" });
}

TEST(RecordFile, MissingDirectoryFailsToOpen)
{
    IntRecords file("no/such/dir/d.dat");
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.create(), -1);
}

TEST(RecordFile, LockBookkeepingTakesNoLocks)
{
    IntRecords file("d.dat");
    appendValue(file, 1);
    EXPECT_EQ(file.lockRecord(0), 0);
    // The held range starts at record 0 and spans one stored record of 10 bytes.
    EXPECT_EQ(file.heldStart(), static_cast<std::int32_t>(recordAt(0, intRecordSize)));
    EXPECT_EQ(file.heldLength(), 10);
    file.lockFile(file.fileHandle());
    EXPECT_TRUE(file.fileHeld());
    file.lockRecord(0);
    // While the whole file is held, lockRecord records the fixed large length instead of one
    // record.
    EXPECT_EQ(file.heldLength(), 2000000000);
    EXPECT_EQ(file.lockRecord(-1), -1);
    EXPECT_EQ(file.unlockRecord(), 0);
    EXPECT_FALSE(file.fileHeld());
    EXPECT_EQ(file.heldLength(), 0);
}

// A damaged free chain must never make an append jump far past the end of the
// file or overwrite a live record.
TEST(RecordFile, DamagedFreeChainIsRefused)
{
    struct Case {
        const char* what;
        std::int32_t head;
    };
    const Case cases[] = {
        { "head past the end", 5 },
        { "never-used number far past the end", -1000000 },
        { "most negative head", INT32_MIN },
        { "head on a live record", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            IntRecords file("d.dat");
            // Starts each case from a file holding only records 0 and 1, whatever the previous
            // case left.
            file.create();
            file.open();
            appendValue(file, 10);
            appendValue(file, 11);
        }
        // The writing object has closed by now, so the patch lands on disk before a new object
        // reads the head.
        patch32("d.dat", freeHeadAt, c.head);
        auto before = fileBytes("d.dat");
        IntRecords file("d.dat");
        file.value = 99;
        // Each bad head must fail the append without writing a byte.
        EXPECT_EQ(file.appendRecord(), -1);
        EXPECT_EQ(fileBytes("d.dat"), before);
    }
}

TEST(RecordFile, FreeChainLoopStopsAtTheRecordReused)
{
    IntRecords file("d.dat");
    appendValue(file, 10);
    appendValue(file, 11);
    deleteNumber(file, 1);
    // Record 1 links to itself.
    patch32("d.dat", recordAt(1, intRecordSize) + RecordFields::nextFree.offset, 1);
    // The reuse takes record 1, and its self-link becomes the new head, which now names a live
    // record.
    EXPECT_EQ(appendValue(file, 20), 1);
    file.value = 21;
    // That head names a live record, so the append is refused and value 20 survives.
    EXPECT_EQ(file.appendRecord(), -1);
    EXPECT_EQ(file.readRecord(1), 0);
    EXPECT_EQ(file.value, 20);
    // Deleting a record twice would make the chain loop; the second is refused.
    deleteNumber(file, 1);
    ASSERT_EQ(file.readRecord(1), 0);
    EXPECT_EQ(file.deleteRecord(), -1);
}
