/*
 * Fixed-size records are stored after a file header, each starting with a status field, and
 * subclasses turn the bytes after RecordFields::data into fields through recordToFields and
 * fieldsToRecord. Deleted records form a chain: the header's freeHead names the record deleted
 * last and each deleted record names the one deleted before it, while a negative head holds the
 * complement of the next record number never used. appendRecord takes a number from that chain or
 * extends the file, and deleteRecord pushes onto it, both under the header lock. open creates a
 * missing file and refuses one whose stored record size differs.
 */
#include "irecordfile.hpp"

#include "lebytes.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// recordSize counts the status area ahead of the data, so each stored record takes size +
// RecordFields::data bytes. openAtOnce opens the file here; any other mode except borrowHandle
// leaves it closed.
IRecordFile::IRecordFile(const char* name, int size, int mode, int borrowed)
    : fileName(name != nullptr ? name : "")
    , recordSize(static_cast<std::int16_t>(size + RecordFields::data))
    , dataSize(size)
    , buffer_(static_cast<std::size_t>(size + RecordFields::data))
{
    // A borrowed handle is checked at once against this record size and, since ownsHandle is
    // false, close only forgets it.
    if (mode == borrowHandle) {
        ownsHandle = false;
        handle = borrowed;
        if (!recordSizeMatches()) {
            reportEngineError("Error: Too many files open!");
        }
    } else if (mode == openAtOnce) {
        open();
    }
}

IRecordFile::~IRecordFile()
{
    close();
}

int IRecordFile::recordToFields(const unsigned char*)
{
    return 0;
}

void IRecordFile::fieldsToRecord(unsigned char*) { }

void IRecordFile::initHeader() { }

int IRecordFile::open()
{
    openFault_ = OpenFault::none;
    openError_ = 0;
    if (handle == -1) {
        int attempts = 0;
        // The loop ends on a successful open or on an error that is not retried; every retry,
        // whether after a create or a transient error, counts toward maxAttempts.
        for (;;) {
            handle = IFileIO::open(fileName.c_str(), O_RDWR, 0);
            if (handle != -1) {
                break;
            }
            int error = errno;
            bool again = false;
            if (error == ENOENT) {
                // A missing file is created; a second miss after a successful
                // create means the path keeps vanishing, so give up.
                again = ++attempts <= maxAttempts && create() == 0;
            } else if (error == EACCES || error == EINTR || error == EAGAIN || error == EBUSY) {
                again = ++attempts <= maxAttempts;
            }
            if (!again) {
                openError_ = error;
                // A refused file that a read-only probe can still open counts as readOnly,
                // anything else as refused; openError_ keeps the errno.
                openFault_ = readableOnly(error) ? OpenFault::readOnly : OpenFault::refused;
                return -1;
            }
        }
        ownsHandle = true;
    }
    // This check runs even when the handle was already open on entry, so such a handle with
    // another record size is closed and refused.
    if (!recordSizeMatches()) {
        close();
        openFault_ = OpenFault::wrongRecordSize;
        return -1;
    }
    return 0;
}

// The file was refused for writing but may be read: a read-only file system,
// or a file this user may not write.
bool IRecordFile::readableOnly(int error) const
{
    if (error != EROFS && error != EACCES && error != EPERM) {
        return false;
    }
    // The probe opens and closes its own descriptor only to learn whether reading is allowed;
    // handle is untouched.
    const int probe = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe == -1) {
        return false;
    }
    ::close(probe);
    return true;
}

bool IRecordFile::recordSizeMatches()
{
    // Preset to -1, so a file shorter than two bytes never matches.
    unsigned char header[RecordFileHeader::recordSize.end()];
    std::int16_t storedSize = -1;
    if (readAt(handle, 0, header, sizeof header) == static_cast<long>(sizeof header)) {
        storedSize = lebytes::get(header, RecordFileHeader::recordSize);
    }
    return storedSize == recordSize;
}

int IRecordFile::create()
{
    close();
    // O_TRUNC empties an existing file, so create discards any records already in it.
    handle = IFileIO::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
    if (handle == -1) {
        return -1;
    }
    ownsHandle = true;
    unsigned char header[RecordFileHeader::subclassArea];
    lebytes::put(header, RecordFileHeader::recordSize, recordSize);
    lebytes::put(header, RecordFileHeader::freeHead, RecordFileHeader::emptyChain);
    // initHeader runs while the new handle is still open; the handle is then closed, and open's
    // loop reopens the file.
    writeAt(handle, 0, header, sizeof header);
    initHeader();
    IFileIO::close(handle);
    handle = -1;
    return 0;
}

void IRecordFile::close()
{
    currentRecord = -1;
    // Locks are released before the handle goes; a borrowed handle is only forgotten, never
    // closed.
    unlockRange(handle);
    if (handle != -1 && ownsHandle) {
        IFileIO::close(handle);
    } else {
        forget(handle);
    }
    handle = -1;
}

std::int64_t IRecordFile::recordsInFile(bool exact)
{
    const std::int64_t size = fileSize(handle, exact);
    if (size <= headerSize) {
        return 0;
    }
    // The division truncates, so a trailing partial record is not counted.
    return (size - headerSize) / recordSize;
}

bool IRecordFile::recordInFile(std::int64_t recordNumber)
{
    // The size last seen is enough when it holds the record; the file may
    // have grown since (another process), so a miss asks again.
    return recordNumber >= 0 && (recordNumber < recordsInFile(false) || recordNumber < recordsInFile(true));
}

int IRecordFile::readWholeFile(filecheck::Bytes& bytes)
{
    const std::int64_t size = fileSize(handle, true);
    if (size < 0) {
        return -1;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long got
            = readAt(handle, static_cast<std::int64_t>(done), bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            return -1;
        }
        // Shrinking to done makes done equal the size, which ends the loop with the bytes read so
        // far.
        if (got == 0) {
            // Another process cut the file meanwhile.
            bytes.resize(done);
        }
        done += static_cast<std::size_t>(got);
    }
    return 0;
}

int IRecordFile::readInto(std::int32_t recordNumber)
{
    // currentRecord is set before the checks and reset to -1 on any failure, so on success it
    // names the record just read.
    currentRecord = recordNumber;
    if (handle == -1 || recordNumber < 0) {
        currentRecord = -1;
        return -1;
    }
    // A record number taken from a damaged file may lie past its end: the
    // short read refuses it instead of unpacking stale bytes.
    if (readAt(handle, recordOffset(recordNumber), buffer_.data(), buffer_.size())
        != static_cast<long>(buffer_.size())) {
        currentRecord = -1;
        return -1;
    }
    return 0;
}

int IRecordFile::readRecord(std::int32_t recordNumber)
{
    return readChecked(recordNumber, false);
}

int IRecordFile::readLiveRecord(std::int32_t recordNumber)
{
    return readChecked(recordNumber, true);
}

int IRecordFile::readChecked(std::int32_t recordNumber, bool liveOnly)
{
    if (readInto(recordNumber) != 0) {
        return -1;
    }
    // A live-only read rejects deleted records; a subclass can also reject the bytes by returning
    // nonzero from recordToFields, which leaves currentRecord at -1.
    if ((liveOnly && lebytes::get(buffer_.data(), RecordFields::status) != RecordFields::live)
        || recordToFields(buffer_.data() + RecordFields::data) != 0) {
        currentRecord = -1;
        return -1;
    }
    return 0;
}

int IRecordFile::rewriteRecord()
{
    if (handle == -1 || currentRecord == -1) {
        return -1;
    }
    // The status is forced to live and written with the fields over the record last read or
    // appended.
    lebytes::put(buffer_.data(), RecordFields::status, RecordFields::live);
    fieldsToRecord(buffer_.data() + RecordFields::data);
    long done = writeAt(handle, recordOffset(currentRecord), buffer_.data(), buffer_.size());
    return done == static_cast<long>(buffer_.size()) ? 0 : -1;
}

int IRecordFile::appendRecord()
{
    if (handle == -1) {
        return -1;
    }
    lebytes::put(buffer_.data(), RecordFields::status, RecordFields::live);
    fieldsToRecord(buffer_.data() + RecordFields::data);

    lockHeader(handle);
    unsigned char header[RecordFileHeader::subclassArea];
    if (readAt(handle, 0, header, sizeof header) != static_cast<long>(sizeof header)) {
        unlockHeader(handle);
        return -1;
    }
    std::int32_t freeHead = lebytes::get(header, RecordFileHeader::freeHead);
    std::int64_t number = 0;
    std::int32_t newHead = 0;
    if (freeHead < 0) {
        // The chain is empty: take the next number never used. A damaged
        // header must not make the file jump far beyond its end.
        number = ~static_cast<std::int64_t>(freeHead);
        // Example: freeHead -3 gives number 2, accepted only when record 1 is in the file, and
        // newHead -4, so the next append takes number 3.
        if (number > 0 && !recordInFile(number - 1)) {
            unlockHeader(handle);
            return -1;
        }
        newHead = static_cast<std::int32_t>(static_cast<std::int64_t>(freeHead) - 1);
    } else {
        // Reuse the record deleted last. It must be a deleted record of this
        // file, otherwise the chain is damaged (or loops back onto a record
        // reused already) and a live record would be overwritten.
        number = freeHead;
        unsigned char mark[RecordFields::deletedMark];
        if (!recordInFile(number) || readAt(handle, recordOffset(number), mark, sizeof mark) != sizeof mark
            || lebytes::get(mark, RecordFields::status) != RecordFields::deleted) {
            unlockHeader(handle);
            return -1;
        }
        // Popping the chain: the reused record's nextFree becomes the new head.
        newHead = lebytes::get(mark, RecordFields::nextFree);
    }
    long done = writeAt(handle, recordOffset(number), buffer_.data(), buffer_.size());
    if (done != static_cast<long>(buffer_.size())) {
        unlockHeader(handle);
        return -1;
    }
    // The head moves only after the record's bytes are written, so a failed write leaves the chain
    // unchanged.
    writeFreeHead(newHead);
    unlockHeader(handle);
    currentRecord = static_cast<std::int32_t>(number);
    return 0;
}

int IRecordFile::deleteRecord()
{
    if (handle == -1 || currentRecord == -1) {
        return -1;
    }
    unsigned char status[RecordFields::status.size];
    // Deleting a record twice would make the free chain loop onto itself.
    if (readAt(handle, recordOffset(currentRecord) + RecordFields::status.offset, status, sizeof status)
            != sizeof status
        || lebytes::get16(status) == RecordFields::deleted) {
        return -1;
    }
    lockHeader(handle);
    // When the header cannot be read, the deleted record links to emptyChain.
    std::int32_t oldHead = RecordFileHeader::emptyChain;
    unsigned char header[RecordFileHeader::subclassArea];
    if (readAt(handle, 0, header, sizeof header) == static_cast<long>(sizeof header)) {
        oldHead = lebytes::get(header, RecordFileHeader::freeHead);
    }
    // Pushing onto the chain: the header names this record and its mark links to the old head, so
    // the next append reuses it first.
    writeFreeHead(currentRecord);
    markDeleted(RecordFields::deleted, oldHead, currentRecord);
    unlockHeader(handle);
    currentRecord = -1;
    return 0;
}

void IRecordFile::writeFreeHead(std::int32_t head)
{
    unsigned char word[RecordFileHeader::freeHead.size];
    lebytes::put32(word, head);
    writeAt(handle, RecordFileHeader::freeHead.offset, word, sizeof word);
}

void IRecordFile::markDeleted(std::int16_t status, std::int32_t link, std::int32_t recordNumber)
{
    // A negative record number writes nothing.
    if (recordNumber < 0) {
        return;
    }
    unsigned char mark[RecordFields::deletedMark];
    lebytes::put(mark, RecordFields::status, status);
    lebytes::put(mark, RecordFields::nextFree, link);
    writeAt(handle, recordOffset(recordNumber), mark, sizeof mark);
}

int IRecordFile::nextRecord()
{
    if (handle == -1) {
        return -1;
    }
    // The previous record's lock is released before moving on; each record tried is locked before
    // it is read.
    unlockRecord();
    for (;;) {
        // Stops before the increment could overflow the 32-bit record number.
        if (currentRecord == INT32_MAX) {
            return -1;
        }
        ++currentRecord;
        lockRecord(currentRecord);
        if (readAt(handle, recordOffset(currentRecord), buffer_.data(), buffer_.size())
            != static_cast<long>(buffer_.size())) {
            // A short read, as at the end of the file, ends the scan.
            return -1;
        }
        // Deleted records and records that recordToFields rejects are skipped, never returned.
        if (lebytes::get(buffer_.data(), RecordFields::status) == RecordFields::deleted) {
            continue;
        }
        if (recordToFields(buffer_.data() + RecordFields::data) != 0) {
            continue;
        }
        return 0;
    }
}

int IRecordFile::lockRecord(std::int32_t recordNumber)
{
    if (handle == -1 || recordNumber == -1) {
        return -1;
    }
    // Locks one record's bytes, status area included.
    lockRange(handle, recordOffset(recordNumber), recordSize);
    return 0;
}

int IRecordFile::unlockRecord()
{
    if (handle == -1) {
        return -1;
    }
    unlockRange(handle);
    return 0;
}
