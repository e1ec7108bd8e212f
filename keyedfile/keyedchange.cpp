// The changes: add, update and remove, each under the change lock, each
// undone completely when it would give an index a duplicate key.
#include "changelock.hpp"
#include "ikeyedfile.hpp"

#include <array>
#include <vector>

// Runs one change (add, update, remove). A change any of whose writes
// failed answers -1 (ioFailure), whatever its own steps made of it: the files
// may be half-changed, and the next operation repairs them first.
template <typename Change> int IKeyedFile::change(Change&& run)
{
    const FileMap::Operation operation;
    begin();
    if (settle() != 0) {
        return -1;
    }
    std::array<unsigned long, maxIndexes + 1> before {};
    before[0] = writeFailures();
    for (int i = 0; i < indexCount; ++i) {
        before[static_cast<std::size_t>(i) + 1] = indexes[static_cast<std::size_t>(i)]->writeFailures();
    }
    undo_ = {};
    const int result = run();
    const IFileIO* failedFile = writeFailures() != before[0] ? this : nullptr;
    for (int i = 0; i < indexCount && failedFile == nullptr; ++i) {
        const IIndexFile* index = indexes[static_cast<std::size_t>(i)];
        if (index->writeFailures() != before[static_cast<std::size_t>(i) + 1]) {
            failedFile = index;
        }
    }
    if (failedFile == nullptr) {
        undo_ = {};
        return result;
    }
    if (undo_.kept) {
        undo_.after = readChangedBytes(undo_.record);
    }
    halfChanged_ = true;
    halfChangedError_ = failedFile->transferError();
    currentRecord = -1;
    unlockRecord();
    failure_ = Failure::ioFailure;
    lastError_ = halfChangedError_;
    return -1;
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
    return change([this] { return addRecord(); });
}

// The fields make a record the subclass accepts (a record it would refuse
// to read must never be stored).
bool IKeyedFile::fieldsMakeARecord()
{
    std::vector<unsigned char> packed(static_cast<std::size_t>(dataSize));
    fieldsToRecord(packed.data());
    return recordToFields(packed.data()) == 0;
}

int IKeyedFile::addRecord()
{
    if (failed_ || !isOpen()) {
        return fail(unavailable());
    }
    if (!fieldsMakeARecord()) {
        currentRecord = -1;
        return fail(Failure::invalidRecord);
    }
    ChangeLock lock(handle);
    if (!lock.held()) {
        return fail(Failure::ioFailure);
    }
    keepBefore(-1);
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
    return change([this] { return updateRecord(); });
}

int IKeyedFile::updateRecord()
{
    if (failed_ || !isOpen()) {
        return fail(unavailable());
    }
    if (currentRecord == -1 || selected() == nullptr) {
        return fail(Failure::noCurrentRecord);
    }
    if (!fieldsMakeARecord()) {
        return fail(Failure::invalidRecord);
    }
    ChangeLock lock(handle);
    if (!lock.held()) {
        return fail(Failure::ioFailure);
    }
    const std::int32_t record = currentRecord;
    keepBefore(record);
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
    return change([this] { return removeRecord(); });
}

int IKeyedFile::removeRecord()
{
    if (failed_ || !isOpen()) {
        return fail(unavailable());
    }
    if (currentRecord == -1) {
        return fail(Failure::noCurrentRecord);
    }
    ChangeLock lock(handle);
    if (!lock.held()) {
        return fail(Failure::ioFailure);
    }
    if (reread() != 0) {
        return -1;
    }
    const std::int32_t record = currentRecord;
    keepBefore(record);
    lockRecord(record);
    for (int i = 0; i < indexCount; ++i) {
        removeKey(i, record);
    }
    currentRecord = record;
    const int deleted = deleteRecord();
    unlockRecord();
    return deleted == 0 ? 0 : fail(fileFailure(nullptr, Failure::ioFailure));
}
