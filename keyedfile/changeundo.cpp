// A change whose writes the system refused: the bytes it may write are kept
// before it, and the next operation puts them back and repairs the index file
// from the data file before it answers.
#include "changelock.hpp"
#include "filestate.hpp"
#include "ikeyedfile.hpp"

#include <algorithm>
#include <sys/types.h>
#include <unistd.h>

// Before an operation on files that a failed change left half-changed:
// repairs them as an opening does. -1 (ioFailure) while they cannot be
// repaired; the operation must then not answer from them.
int IKeyedFile::settle()
{
    if (!halfChanged_ || failed_ || !isOpen() || !indexFileOpen()) {
        return 0;
    }
    ChangeLock lock(handle);
    StateLease lease;
    FileState& state = *lease;
    if (lock.held() && takeBackChange() && readState(state) == 0) {
        if (!state.sound()) {
            repairFiles(state, false);
        }
        if (!failed_) {
            halfChanged_ = false;
            return 0;
        }
        // Tried again by the next operation, once the cause is gone.
        failed_ = false;
    }
    currentRecord = -1;
    failure_ = Failure::ioFailure;
    lastError_ = errorOfFailedTransfer();
    if (lastError_ == 0) {
        lastError_ = halfChangedError_;
    }
    return -1;
}

// Keeps the bytes of the data file that the change about to be made may
// write: the header and `record`, or for -1 the record an append takes.
void IKeyedFile::keepBefore(std::int32_t record)
{
    undo_ = {};
    if (record == -1) {
        unsigned char header[RecordFileHeader::subclassArea];
        if (readAt(handle, 0, header, sizeof header) != static_cast<long>(sizeof header)) {
            return;
        }
        const std::int32_t head = lebytes::get(header, RecordFileHeader::freeHead);
        record = head < 0 ? ~head : head;
    }
    undo_.record = record;
    undo_.before = readChangedBytes(record);
    undo_.kept = undo_.before.size >= 0;
}

IKeyedFile::ChangedBytes IKeyedFile::readChangedBytes(std::int32_t record)
{
    ChangedBytes bytes;
    const std::int64_t size = fileSize(handle, true);
    if (size < 0) {
        return bytes;
    }
    auto readPart = [&](std::int64_t offset, std::int64_t count, filecheck::Bytes& into) {
        const std::int64_t within = std::max<std::int64_t>(std::min(count, size - offset), 0);
        into.resize(static_cast<std::size_t>(within));
        return within == 0 || readAt(handle, offset, into.data(), into.size()) == static_cast<long>(within);
    };
    if (readPart(0, RecordFileHeader::subclassArea, bytes.header)
        && readPart(recordOffset(record), recordSize, bytes.record)) {
        bytes.size = size;
    }
    return bytes;
}

// Puts back the bytes a change whose writes failed found, if the files are
// still as it left them (another process that repaired or changed them since
// must not lose its work). True when nothing is left to put back.
bool IKeyedFile::takeBackChange()
{
    if (!undo_.kept) {
        return true;
    }
    const ChangedBytes now = readChangedBytes(undo_.record);
    const Undo& undo = undo_;
    if (now.size < 0 || now.size != undo.after.size || now.header != undo.after.header
        || now.record != undo.after.record) {
        undo_ = {};
        return true;
    }
    clearTransferFailure();
    if (!undo.before.record.empty()) {
        writeAt(handle, recordOffset(undo.record), undo.before.record.data(), undo.before.record.size());
    }
    if (!undo.before.header.empty()) {
        writeAt(handle, 0, undo.before.header.data(), undo.before.header.size());
    }
    bool whole = !transferFailed();
    if (whole && now.size > undo.before.size) {
        whole = ::ftruncate(handle, static_cast<off_t>(undo.before.size)) == 0;
        // The file shrank under its mapping: read it anew.
        forget(handle);
    }
    if (whole) {
        undo_ = {};
    } else {
        // Part of it may be back already: the next attempt starts from the
        // bytes as they are now (this object holds the change lock).
        undo_.after = readChangedBytes(undo_.record);
    }
    return whole;
}
