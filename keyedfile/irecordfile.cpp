#include "irecordfile.hpp"

#include "lebytes.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

IRecordFile::IRecordFile(const char* name, int size, int mode, int borrowed)
    : fileName(name != nullptr ? name : "")
    , recordSize(static_cast<std::int16_t>(size + 2))
    , dataSize(size)
    , buffer_(static_cast<std::size_t>(size + 2))
{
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
    if (handle == -1) {
        int attempts = 0;
        for (;;) {
            handle = IFileIO::open(fileName.c_str(), O_RDWR, 0);
            if (handle != -1) {
                break;
            }
            int error = errno;
            if (error == ENOENT) {
                // A missing file is created; a second miss after a successful
                // create means the path keeps vanishing, so give up.
                if (++attempts > maxAttempts || create() != 0) {
                    return -1;
                }
            } else if (error == EACCES || error == EINTR || error == EAGAIN || error == EBUSY) {
                if (++attempts > maxAttempts) {
                    return -1;
                }
            } else {
                return -1;
            }
        }
        ownsHandle = true;
    }
    if (!recordSizeMatches()) {
        close();
        return -1;
    }
    return 0;
}

bool IRecordFile::recordSizeMatches()
{
    // Preset to -1, so a file shorter than two bytes never matches.
    unsigned char stored[2];
    std::int16_t storedSize = -1;
    if (readAt(handle, 0, stored, 2) == 2) {
        storedSize = lebytes::get16(stored);
    }
    return storedSize == recordSize;
}

int IRecordFile::create()
{
    close();
    handle = IFileIO::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
    if (handle == -1) {
        return -1;
    }
    ownsHandle = true;
    unsigned char header[6];
    lebytes::put16(header, recordSize);
    lebytes::put32(header + 2, -1);
    writeAt(handle, 0, header, sizeof header);
    initHeader();
    IFileIO::close(handle);
    handle = -1;
    return 0;
}

void IRecordFile::close()
{
    currentRecord = -1;
    unlockRange(handle);
    if (handle != -1 && ownsHandle) {
        IFileIO::close(handle);
    }
    handle = -1;
}

std::int64_t IRecordFile::recordsInFile() const
{
    struct stat info { };
    if (handle == -1 || ::fstat(handle, &info) != 0 || info.st_size <= headerSize) {
        return 0;
    }
    return (static_cast<std::int64_t>(info.st_size) - headerSize) / recordSize;
}

int IRecordFile::readInto(std::int32_t recordNumber)
{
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
    if ((liveOnly && lebytes::get16(buffer_.data()) != 0) || recordToFields(buffer_.data() + 2) != 0) {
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
    lebytes::put16(buffer_.data(), 0);
    fieldsToRecord(buffer_.data() + 2);
    long done = writeAt(handle, recordOffset(currentRecord), buffer_.data(), buffer_.size());
    return done == static_cast<long>(buffer_.size()) ? 0 : -1;
}

int IRecordFile::appendRecord()
{
    if (handle == -1) {
        return -1;
    }
    lebytes::put16(buffer_.data(), 0);
    fieldsToRecord(buffer_.data() + 2);

    lockHeader(handle);
    unsigned char word[6];
    if (readAt(handle, 2, word, 4) != 4) {
        unlockHeader(handle);
        return -1;
    }
    std::int32_t freeHead = lebytes::get32(word);
    std::int64_t records = recordsInFile();
    std::int64_t number = 0;
    std::int32_t newHead = 0;
    if (freeHead < 0) {
        // The chain is empty: take the next number never used. A damaged
        // header must not make the file jump far beyond its end.
        number = ~static_cast<std::int64_t>(freeHead);
        if (number > records) {
            unlockHeader(handle);
            return -1;
        }
        newHead = static_cast<std::int32_t>(static_cast<std::int64_t>(freeHead) - 1);
    } else {
        // Reuse the record deleted last. It must be a deleted record of this
        // file, otherwise the chain is damaged (or loops back onto a record
        // reused already) and a live record would be overwritten.
        number = freeHead;
        if (number >= records || readAt(handle, recordOffset(number), word, 6) != 6
            || lebytes::get16(word) != 1) {
            unlockHeader(handle);
            return -1;
        }
        newHead = lebytes::get32(word + 2);
    }
    long done = writeAt(handle, recordOffset(number), buffer_.data(), buffer_.size());
    if (done != static_cast<long>(buffer_.size())) {
        unlockHeader(handle);
        return -1;
    }
    lebytes::put32(word, newHead);
    writeAt(handle, 2, word, 4);
    unlockHeader(handle);
    currentRecord = static_cast<std::int32_t>(number);
    return 0;
}

int IRecordFile::deleteRecord()
{
    if (handle == -1 || currentRecord == -1) {
        return -1;
    }
    unsigned char word[4];
    // Deleting a record twice would make the free chain loop onto itself.
    if (readAt(handle, recordOffset(currentRecord), word, 2) != 2 || lebytes::get16(word) == 1) {
        return -1;
    }
    lockHeader(handle);
    std::int32_t oldHead = -1;
    if (readAt(handle, 2, word, 4) == 4) {
        oldHead = lebytes::get32(word);
    }
    lebytes::put32(word, currentRecord);
    writeAt(handle, 2, word, 4);
    markDeleted(1, oldHead, currentRecord);
    unlockHeader(handle);
    currentRecord = -1;
    return 0;
}

void IRecordFile::markDeleted(std::int16_t status, std::int32_t link, std::int32_t recordNumber)
{
    if (recordNumber < 0) {
        return;
    }
    unsigned char mark[6];
    lebytes::put16(mark, status);
    lebytes::put32(mark + 2, link);
    writeAt(handle, recordOffset(recordNumber), mark, sizeof mark);
}

int IRecordFile::nextRecord()
{
    if (handle == -1) {
        return -1;
    }
    unlockRecord();
    for (;;) {
        if (currentRecord == INT32_MAX) {
            return -1;
        }
        ++currentRecord;
        lockRecord(currentRecord);
        if (readAt(handle, recordOffset(currentRecord), buffer_.data(), buffer_.size())
            != static_cast<long>(buffer_.size())) {
            return -1;
        }
        if (lebytes::get16(buffer_.data()) == 1) {
            continue;
        }
        if (recordToFields(buffer_.data() + 2) != 0) {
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
