#include "ikeyedfile.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

IKeyedFile::IKeyedFile(const char* dataFileName, int dataSize, int mode)
    : IRecordFile(dataFileName, dataSize, mode)
{
}

IKeyedFile::~IKeyedFile()
{
    perform(opFirst, 0, 1);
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

// Starts an operation: nothing has failed yet. (Each index clears what it
// noticed at the start of its own operations.)
void IKeyedFile::begin()
{
    failure_ = Failure::none;
    clearTransferFailure();
}

int IKeyedFile::fail(Failure why)
{
    failure_ = why;
    return -1;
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
    begin();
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
    begin();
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
    begin();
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
    currentRecord = -1;
    if (IIndexFile* index = selected()) {
        index->first();
    }
    unlockRecord();
}

void IKeyedFile::last()
{
    currentRecord = -1;
    if (IIndexFile* index = selected()) {
        index->last();
    }
    unlockRecord();
}

int IKeyedFile::reread()
{
    begin();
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

void IKeyedFile::removeKey(int indexNumber, std::int32_t recordNumber)
{
    IIndexFile* index = indexes[static_cast<std::size_t>(indexNumber)];
    makeKey(indexNumber, recordNumber);
    if (index->find(keyBuffer.data()) == recordNumber) {
        index->deleteCurrent();
    }
}

void IKeyedFile::positionOnKey(std::int32_t recordNumber)
{
    if (IIndexFile* index = selected()) {
        makeKey(currentIndex, recordNumber);
        index->find(keyBuffer.data());
    }
}

int IKeyedFile::add()
{
    begin();
    if (failed_ || !isOpen()) {
        return fail(unavailable());
    }
    lockRecord(currentRecord);
    if (appendRecord() != 0) {
        currentRecord = -1;
        return fail(fileFailure(nullptr, Failure::damagedFile));
    }
    const std::int32_t record = currentRecord;
    for (int i = 0; i < indexCount; ++i) {
        IIndexFile* index = indexes[static_cast<std::size_t>(i)];
        makeKey(i, record);
        const int inserted = index->insert(record, keyBuffer.data());
        if (inserted != 0) {
            const Failure why = inserted == IIndexNode::duplicateKey
                ? Failure::duplicateKey
                : fileFailure(index, Failure::damagedFile);
            // Undo: take this record's keys out of the earlier indexes again,
            // the last inserted first, and give its slot back.
            for (int j = i - 1; j >= 0; --j) {
                removeKey(j, record);
            }
            currentRecord = record;
            deleteRecord();
            unlockRecord();
            return fail(why);
        }
    }
    unlockRecord();
    currentRecord = -1;
    return 0;
}

int IKeyedFile::update()
{
    begin();
    if (failed_ || !isOpen()) {
        return fail(unavailable());
    }
    if (currentRecord == -1 || selected() == nullptr) {
        return fail(Failure::noCurrentRecord);
    }
    const std::int32_t record = currentRecord;
    std::vector<unsigned char> newValues(static_cast<std::size_t>(dataSize));
    std::vector<unsigned char> storedValues(static_cast<std::size_t>(dataSize));
    fieldsToRecord(newValues.data());
    if (readLiveRecord(record) != 0) {
        recordToFields(newValues.data());
        currentRecord = record;
        return fail(fileFailure(nullptr, Failure::damagedFile));
    }
    fieldsToRecord(storedValues.data());

    for (int i = 0; i < indexCount; ++i) {
        makeKey(i, record);
        indexes[static_cast<std::size_t>(i)]->find(keyBuffer.data());
    }
    recordToFields(newValues.data());
    std::array<bool, maxIndexes> changed {};
    // Takes the new keys out of the indexes changed so far (those before
    // `upTo`), the last first, and leaves the record as it was stored, the
    // current index on its old key and the new values in the fields.
    auto undo = [&](int upTo, Failure why) {
        for (int j = upTo - 1; j >= 0; --j) {
            if (changed[static_cast<std::size_t>(j)]) {
                removeKey(j, record);
            }
        }
        recordToFields(storedValues.data());
        positionOnKey(record);
        recordToFields(newValues.data());
        currentRecord = record;
        return fail(why);
    };
    for (int i = 0; i < indexCount; ++i) {
        IIndexFile* index = indexes[static_cast<std::size_t>(i)];
        makeKey(i, record);
        if (index->compareAtCursor(keyBuffer.data()) == 0) {
            continue;
        }
        changed[static_cast<std::size_t>(i)] = true;
        const int inserted = index->insert(record, keyBuffer.data());
        if (inserted != 0) {
            return undo(i,
                inserted == IIndexNode::duplicateKey ? Failure::duplicateKey
                                                     : fileFailure(index, Failure::damagedFile));
        }
    }

    currentRecord = record;
    // A record that could not be rewritten keeps its old values, so it keeps
    // its old keys too.
    if (rewriteRecord() != 0) {
        return undo(indexCount, fileFailure(nullptr, Failure::ioFailure));
    }

    recordToFields(storedValues.data());
    for (int i = 0; i < indexCount; ++i) {
        if (changed[static_cast<std::size_t>(i)]) {
            removeKey(i, record);
        }
    }
    recordToFields(newValues.data());
    positionOnKey(record);
    unlockRecord();
    currentRecord = -1;
    return 0;
}

int IKeyedFile::remove()
{
    begin();
    if (failed_ || !isOpen()) {
        return fail(unavailable());
    }
    if (currentRecord == -1) {
        return fail(Failure::noCurrentRecord);
    }
    if (reread() != 0) {
        return -1;
    }
    const std::int32_t record = currentRecord;
    lockRecord(record);
    for (int i = 0; i < indexCount; ++i) {
        removeKey(i, record);
    }
    currentRecord = record;
    const int deleted = deleteRecord();
    unlockRecord();
    return deleted == 0 ? 0 : fail(fileFailure(nullptr, Failure::ioFailure));
}

void IKeyedFile::rebuildIndexes()
{
    for (int i = 0; i < indexCount && !failed_; ++i) {
        IIndexFile* index = indexes[static_cast<std::size_t>(i)];
        currentRecord = -1;
        int count = 0;
        while (nextRecord() == 0) {
            const std::int32_t record = currentRecord;
            makeKey(i, record);
            int inserted = index->insert(record, keyBuffer.data());
            if (inserted != 0) {
                // Two records with one key: the data file was changed outside
                // the program. The file is reported and refused, not used.
                if (inserted == IIndexNode::duplicateKey) {
                    reportEngineError("Error rebuilding Index: Duplicate Key!");
                }
                failed_ = true;
                break;
            }
            ++count;
            if (count == 10) {
                showRebuildProgress(indexFileName.c_str(), indexNames[static_cast<std::size_t>(i)].c_str());
            }
            if (count % 10 == 0) {
                showRebuildStep(count);
            }
        }
        if (!failed_ && count >= 10) {
            if (count % 10 != 0) {
                showRebuildStep(count);
            }
            endRebuildProgress();
        }
    }
    currentRecord = -1;
}

void IKeyedFile::completeOpening(int mode)
{
    if (indexCount > 0 && indexes[0]->wasCreated()) {
        rebuildIndexes();
        if (failed_) {
            // The half-built index file would hide the fault at the next
            // opening; without it every opening meets the same duplicate.
            closeAll();
            std::remove(indexFileName.c_str());
        }
    }
    if (mode == openLater) {
        closeAll();
    }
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
}

void IKeyedFile::selectIndex(int index)
{
    if (index < -1 || index >= indexCount) {
        reportEngineError("Invalid Index No");
        return;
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
    // a programming error, so stop with a failure status.
    reportEngineError("Invalid Index Name");
    std::exit(EXIT_FAILURE);
}
