// Record file: an array of fixed-size records behind a 1024-byte header.
//
// Every file of the storage engine is a record file: the data file of a keyed
// file and its index file. All integers are little-endian.
//
// Header, bytes 0 to 1023:
//
//   OFFSET  SIZE  FIELD       MEANING
//   0       2     recordSize  size of one record = data size + 2; checked on open
//   2       4     freeHead    >= 0: number of the record deleted last (head of
//                             the free chain); < 0: the chain is empty and ~freeHead
//                             is the next record never used. A new file holds -1.
//   6       1018  (subclass)  claimed by subclasses from offset 6 upward (the
//                             index descriptors of an index file); a data file
//                             never touches it
//
// A new file is only these 6 bytes long; the header is not padded out. The
// file grows when a record beyond its end is written and never shrinks.
//
//   +--------+------------+----------+----------+-----
//   | header | (unused)   | record 0 | record 1 | ...
//   +--------+------------+----------+----------+-----
//   0        6            1024       1024 + recordSize
//
// Record n lies at 1024 + n * recordSize:
//
//   OFFSET  SIZE            FIELD     MEANING
//   0       2               status    0 = live, 1 = deleted
//   2       recordSize - 2  data      the subclass's record while live; once
//                                     deleted its first 4 bytes hold nextFree,
//                                     the freeHead at the moment of deletion
//
// Deleted records form a chain, last deleted first; appendRecord reuses them
// before it extends the file.
#pragma once

#include "filecheck.hpp"
#include "ifileio.hpp"
#include "lebytes.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The header table above, by name (offsets from the start of the file).
struct RecordFileHeader {
    static constexpr lebytes::Field<2> recordSize { 0 };
    static constexpr lebytes::Field<4> freeHead { 2 };
    // First byte a subclass may claim.
    static constexpr int subclassArea = 6;
    static constexpr int size = 1024;
    // freeHead of a new file: an empty chain whose next never-used record is 0.
    static constexpr std::int32_t emptyChain = -1;
};
static_assert(RecordFileHeader::recordSize.offset == 0);
static_assert(lebytes::follows(RecordFileHeader::recordSize, RecordFileHeader::freeHead));
static_assert(RecordFileHeader::subclassArea == RecordFileHeader::freeHead.end());
static_assert(RecordFileHeader::subclassArea + 1018 == RecordFileHeader::size);

// The record table above, by name (offsets within one record).
struct RecordFields {
    static constexpr lebytes::Field<2> status { 0 };
    // The subclass's data starts here; its size is the record size less this.
    static constexpr int data = 2;
    // First four data bytes of a deleted record.
    static constexpr lebytes::Field<4> nextFree { 2 };
    // status and nextFree: what deleting a record writes.
    static constexpr int deletedMark = 6;

    static constexpr std::int16_t live = 0;
    static constexpr std::int16_t deleted = 1;
};
static_assert(RecordFields::status.offset == 0 && RecordFields::data == RecordFields::status.end());
static_assert(RecordFields::nextFree.offset == RecordFields::data);
static_assert(RecordFields::deletedMark == RecordFields::nextFree.end());

class IRecordFile : public IFileIO {
public:
    enum Mode { openAtOnce = 1, openLater = 2, borrowHandle = 3 };

    // Why the last open failed: the stored record size differs (a damaged
    // file, or a file of another kind), the file may be read but not written
    // (a read-only file or file system), or the system refused the file.
    enum class OpenFault { none, wrongRecordSize, readOnly, refused };

    static constexpr int headerSize = RecordFileHeader::size;

    // Mode 1 opens the file at once, mode 2 leaves it closed, mode 3 uses the
    // given open handle without owning it. Mode 1 opens (and may create) the
    // file in this constructor, where initHeader is still this class's own:
    // a subclass with an initHeader of its own passes mode 2 and opens from
    // its own constructor.
    IRecordFile(const char* fileName, int dataSize, int mode = openAtOnce, int handle = -1);
    virtual ~IRecordFile();

    IRecordFile(const IRecordFile&) = delete;
    IRecordFile& operator=(const IRecordFile&) = delete;

    int open();
    int create();
    void close();

    int readRecord(std::int32_t recordNumber);
    int rewriteRecord();
    int appendRecord();
    int deleteRecord();
    int nextRecord();
    void markDeleted(std::int16_t status, std::int32_t link, std::int32_t recordNumber);
    int lockRecord(std::int32_t recordNumber);
    int unlockRecord();

    bool isOpen() const { return handle != -1; }
    int fileHandle() const { return handle; }
    std::int32_t currentRecordNumber() const { return currentRecord; }
    const std::string& name() const { return fileName; }
    std::int16_t storedRecordSize() const { return recordSize; }
    OpenFault openFault() const { return openFault_; }
    // The system's error number of the last open that it refused; 0 otherwise.
    int openError() const { return openError_; }
    // The whole file as it stands now into `bytes`; -1 when the file is
    // closed or cannot be read.
    int readWholeFile(filecheck::Bytes& bytes);

protected:
    // Record data to the subclass's fields; -1 refuses data that cannot be a
    // record of this file (the record is then not made current).
    virtual int recordToFields(const unsigned char* data);
    // Fields to record data; the buffer holds dataSize bytes.
    virtual void fieldsToRecord(unsigned char* data);
    // Called by create while the new file is open.
    virtual void initHeader();

    // Like readRecord, but a record that is not live is refused without
    // touching the fields.
    int readLiveRecord(std::int32_t recordNumber);
    // Number of whole records the file holds: as last seen, or now (`exact`).
    std::int64_t recordsInFile(bool exact);
    // Record n lies wholly within the file.
    bool recordInFile(std::int64_t recordNumber);
    static std::int64_t recordOffset(std::int64_t recordNumber, int recordSize)
    {
        return headerSize + recordNumber * recordSize;
    }
    std::int64_t recordOffset(std::int64_t recordNumber) const
    {
        return recordOffset(recordNumber, recordSize);
    }

    std::string fileName;
    int handle = -1;
    std::int16_t recordSize;
    int dataSize;
    bool ownsHandle = true;
    std::int32_t currentRecord = -1;
    int headerUse = RecordFileHeader::subclassArea;

private:
    bool recordSizeMatches();
    bool readableOnly(int error) const;
    void writeFreeHead(std::int32_t head);
    int readInto(std::int32_t recordNumber);
    int readChecked(std::int32_t recordNumber, bool liveOnly);

    std::vector<unsigned char> buffer_;
    OpenFault openFault_ = OpenFault::none;
    int openError_ = 0;
};
