#include "ikeyedfile.hpp"

#include <cstdio>
#include <cstdlib>

// The data file is opened by completeOpening, from the subclass's
// constructor: creating it calls initHeader, which must be the subclass's.
IKeyedFile::IKeyedFile(const char* dataFileName, int dataSize, int)
    : IRecordFile(dataFileName, dataSize, openLater)
{
}

// By now the subclass's part of the object is gone: makeKey and the record
// layout are this class's empty ones, so nothing here may read a record, build
// a key or repair. Files a failed change left half-changed and that the
// subclass's destructor could not repair (closeFiles) stay as they are for
// the next opening to repair.
IKeyedFile::~IKeyedFile()
{
    closeAll();
    for (int i = indexCount - 1; i >= 0; --i) {
        delete indexes[static_cast<std::size_t>(i)];
        indexes[static_cast<std::size_t>(i)] = nullptr;
    }
}

void IKeyedFile::makeKey(int, std::int32_t) { }

void IKeyedFile::clearFields() { }

void IKeyedFile::showRebuildProgress(const char*, const char*) { }

void IKeyedFile::showRebuildStep(int) { }

void IKeyedFile::endRebuildProgress() { }

IIndexFile* IKeyedFile::selected() const
{
    if (failed_ || !isOpen() || currentIndex < 0 || currentIndex >= indexCount) {
        return nullptr;
    }
    return indexes[static_cast<std::size_t>(currentIndex)];
}

// Starts an operation: nothing has failed yet.
void IKeyedFile::begin()
{
    failure_ = Failure::none;
    lastError_ = 0;
    clearTransferFailure();
    // A failure an index noticed in an earlier operation is not this one's
    // (a walk of one index never clears another's).
    for (int i = 0; i < indexCount; ++i) {
        indexes[static_cast<std::size_t>(i)]->clearTransferFailure();
    }
}

int IKeyedFile::fail(Failure why)
{
    failure_ = why;
    if (why == Failure::ioFailure && lastError_ == 0) {
        lastError_ = errorOfFailedTransfer();
    }
    return -1;
}

// The system's error number of a transfer of this operation that failed, or
// of the open that left a file closed.
int IKeyedFile::errorOfFailedTransfer() const
{
    if (transferFailed()) {
        return transferError();
    }
    for (int i = 0; i < indexCount; ++i) {
        const IIndexFile* index = indexes[static_cast<std::size_t>(i)];
        if (index->transferFailed()) {
            return index->transferError();
        }
    }
    if (!isOpen()) {
        return openError();
    }
    return indexCount > 0 && !indexes[0]->isOpen() ? indexes[0]->openError() : 0;
}

// Why closed files cannot serve: an open that failed tells, otherwise the
// caller closed them.
IKeyedFile::Failure IKeyedFile::closedFailure() const
{
    OpenFault fault = openFault();
    if (fault == OpenFault::none && indexCount > 0) {
        fault = indexes[0]->openFault();
    }
    switch (fault) {
    case OpenFault::wrongRecordSize:
        return Failure::damagedFile;
    case OpenFault::readOnly:
    case OpenFault::refused:
        return Failure::ioFailure;
    default:
        return Failure::notOpen;
    }
}

// Why no index serves the operation: a file refused at its rebuild, closed
// files, or the physical order selected.
IKeyedFile::Failure IKeyedFile::unavailable() const
{
    if (failed_) {
        return Failure::damagedFile;
    }
    if (!isOpen()) {
        return closedFailure();
    }
    return Failure::noCurrentRecord;
}

// What a -1 met in the data file or in an index meant: a transfer the system
// refused, an index file that is not open, a damaged file, or `otherwise`
// (the key is not there, the order ended).
IKeyedFile::Failure IKeyedFile::fileFailure(const IIndexFile* index, Failure otherwise) const
{
    bool refused = transferFailed();
    for (int i = 0; i < indexCount; ++i) {
        refused = refused || indexes[static_cast<std::size_t>(i)]->transferFailed();
    }
    if (refused) {
        return Failure::ioFailure;
    }
    if (index != nullptr && !index->isOpen()) {
        return closedFailure();
    }
    if (index != nullptr && index->damageFound()) {
        return Failure::damagedFile;
    }
    return otherwise;
}

int IKeyedFile::readFound(std::int32_t recordNumber)
{
    lockRecord(recordNumber);
    // An index of a damaged file may name a record that is not there or not
    // live; that is a damaged file, not a missing key.
    return readLiveRecord(recordNumber);
}

int IKeyedFile::perform(int op, int index, int unlock)
{
    const FileMap::Operation operation;
    if (index != -1 && index != rememberedIndex) {
        rememberedIndex = index;
        selectIndex(index);
    }
    switch (op) {
    case opFind:
        lastResult = find();
        break;
    case opNext:
        lastResult = next(1);
        break;
    case opBelow:
        find();
        lastResult = previous(1);
        break;
    case opAbove:
        find();
        lastResult = next(1);
        break;
    case opAtOrAbove: {
        int found = find();
        lastResult = found;
        if (found != 0) {
            lastResult = reread();
            if (failure_ == Failure::noCurrentRecord) {
                failure_ = Failure::notFound;
            }
        }
        break;
    }
    case opFirst:
        first();
        lastResult = next(1);
        break;
    case opLast:
        last();
        lastResult = previous(1);
        break;
    default:
        break;
    }
    if (unlock != 0) {
        unlockRecord();
        currentRecord = -1;
    }
    return lastResult;
}

int IKeyedFile::find()
{
    const FileMap::Operation operation;
    begin();
    if (settle() != 0) {
        return -1;
    }
    IIndexFile* index = selected();
    if (index == nullptr) {
        return fail(failed_ || !isOpen() ? unavailable() : Failure::notFound);
    }
    for (int attempt = 0; attempt < IIndexFile::maxSearchAttempts; ++attempt) {
        unlockRecord();
        currentRecord = -1;
        makeKey(currentIndex, 0);
        std::int32_t found = index->find(keyBuffer.data());
        if (found == -1) {
            return fail(fileFailure(index, Failure::notFound));
        }
        if (readFound(found) != 0) {
            return fail(fileFailure(index, Failure::damagedFile));
        }
        if (index->currentValue() == found) {
            return 0;
        }
    }
    currentRecord = -1;
    return fail(Failure::notFound);
}

int IKeyedFile::next(int steps)
{
    const FileMap::Operation operation;
    begin();
    if (settle() != 0) {
        return -1;
    }
    if (failed_ || !isOpen()) {
        return fail(unavailable());
    }
    if (currentIndex == -1) {
        for (int i = 0; i < steps; ++i) {
            if (nextRecord() != 0) {
                return fail(fileFailure(nullptr, Failure::endOfOrder));
            }
        }
        return 0;
    }
    return stepAlongIndex(true, steps);
}

int IKeyedFile::previous(int steps)
{
    const FileMap::Operation operation;
    begin();
    if (settle() != 0) {
        return -1;
    }
    return stepAlongIndex(false, steps);
}

int IKeyedFile::stepAlongIndex(bool forward, int steps)
{
    IIndexFile* index = selected();
    if (index == nullptr) {
        return fail(failed_ || !isOpen() ? unavailable() : Failure::endOfOrder);
    }
    for (int attempt = 0; attempt < IIndexFile::maxSearchAttempts; ++attempt) {
        currentRecord = -1;
        unlockRecord();
        std::int32_t found = forward ? index->next(steps) : index->previous(steps);
        if (found == -1) {
            return fail(fileFailure(index, Failure::endOfOrder));
        }
        if (readFound(found) != 0) {
            return fail(fileFailure(index, Failure::damagedFile));
        }
        // The entry moved meanwhile (another process): one more step from
        // where the cursor was found again.
        if (index->currentValue() == found) {
            return 0;
        }
        steps = 1;
    }
    currentRecord = -1;
    return fail(Failure::endOfOrder);
}

void IKeyedFile::first()
{
    const FileMap::Operation operation;
    // Files a failed change left half-changed are repaired first; while they
    // cannot be, the next step answers -1.
    settle();
    currentRecord = -1;
    if (IIndexFile* index = selected()) {
        index->first();
    }
    unlockRecord();
}

void IKeyedFile::last()
{
    const FileMap::Operation operation;
    settle();
    currentRecord = -1;
    if (IIndexFile* index = selected()) {
        index->last();
    }
    unlockRecord();
}

int IKeyedFile::reread()
{
    const FileMap::Operation operation;
    begin();
    if (settle() != 0) {
        return -1;
    }
    currentRecord = -1;
    IIndexFile* index = selected();
    if (index == nullptr) {
        return fail(unavailable());
    }
    std::int32_t found = index->currentValue();
    if (found == -1) {
        return fail(fileFailure(index, Failure::noCurrentRecord));
    }
    if (readFound(found) != 0) {
        return fail(fileFailure(index, Failure::damagedFile));
    }
    return 0;
}

bool IKeyedFile::indexFileOpen() const
{
    return indexCount > 0 && indexes[0]->isOpen();
}

void IKeyedFile::completeOpening(int mode)
{
    open();
    checkOnOpening();
    if (mode == openLater) {
        closeAll();
    }
}

void IKeyedFile::closeFiles()
{
    settle();
    closeAll();
}

void IKeyedFile::closeAll()
{
    if (!isOpen()) {
        return;
    }
    currentRecord = -1;
    close();
    for (int i = 0; i < indexCount; ++i) {
        indexes[static_cast<std::size_t>(i)]->close();
    }
}

void IKeyedFile::openAll()
{
    if (isOpen() || indexCount == 0) {
        return;
    }
    open();
    indexes[0]->open();
    const int shared = indexes[0]->fileHandle();
    for (int i = 0; i < indexCount; ++i) {
        indexes[static_cast<std::size_t>(i)]->adoptHandle(shared);
    }
    checkOnOpening();
}

void IKeyedFile::selectIndex(int index)
{
    if (index < -1 || index >= indexCount) {
        // Index numbers are fixed by the record file classes, as names are:
        // another number is a programming error that no file can cause.
        reportEngineError("Invalid Index No");
        std::fprintf(stderr, "kelvoran: Invalid Index No %d (the record file has indexes 0 to %d, or -1)\n",
            index, indexCount - 1);
        std::abort();
    }
    currentIndex = index;
}

void IKeyedFile::setIndex(int index)
{
    rememberedIndex = index;
    selectIndex(index);
}

void IKeyedFile::selectIndexByName(const char* name)
{
    for (int i = 0; i < indexCount; ++i) {
        if (name != nullptr && indexNames[static_cast<std::size_t>(i)] == name) {
            selectIndex(i);
            return;
        }
    }
    // Index names are fixed by the record file classes: asking for another is
    // a programming error that no file can cause, so stop at once, saying why.
    reportEngineError("Invalid Index Name");
    std::fprintf(stderr, "kelvoran: Invalid Index Name \"%s\" (the record file has no such index)\n",
        name != nullptr ? name : "");
    std::abort();
}
