#include "ikeyedfile.hpp"

#include "filecheck.hpp"
#include "filewrite.hpp"
#include "readscope.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Locking { locked, notKept, timedOut };

// Takes an advisory lock (LOCK_EX or LOCK_SH) of the data file, waiting up
// to the change-lock wait (two seconds unless set) while another process
// holds it: locked, timed out, or not kept by the file system.
Locking lockDataFile(int handle, int operation)
{
    const long long waits = std::max(changeLockWaitMs(), 0L);
    const timespec pause { 0, 1000000 };
    for (long long attempt = 0; attempt <= waits; ++attempt) {
        if (::flock(handle, operation | LOCK_NB) == 0) {
            return Locking::locked;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return Locking::notKept;
        }
        ::nanosleep(&pause, nullptr);
    }
    return Locking::timedOut;
}

// Holds the files against changes by other processes while this object
// writes: an exclusive advisory lock on the data file, waited for up to the
// change-lock wait. Where the file system keeps no such locks, writing goes
// on without it, as the engine always could.
class ChangeLock {
public:
    explicit ChangeLock(int handle)
        : handle_(handle)
    {
        // A change is made from the files as they are, never from a copy.
        ReadScope::endCopies();
        const Locking locking = lockDataFile(handle, LOCK_EX);
        locked_ = locking == Locking::locked;
        held_ = locking != Locking::timedOut;
    }
    ~ChangeLock()
    {
        if (locked_) {
            ::flock(handle_, LOCK_UN);
        }
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    // False when another process kept the lock the whole time.
    bool held() const { return held_; }

private:
    int handle_;
    bool locked_ = false;
    bool held_ = true;
};

// A file of no byte or one, read whole: what an opening that makes it a new
// file must be able to put back.
bool readTinyFile(const std::string& name, filecheck::Bytes& bytes)
{
    const int handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle == -1) {
        return false;
    }
    unsigned char buffer[2];
    const ssize_t got = ::read(handle, buffer, sizeof buffer);
    ::close(handle);
    if (got < 0) {
        return false;
    }
    bytes.assign(buffer, buffer + got);
    return true;
}

// A key as the report shows it: its bytes up to the first zero byte.
std::string keyText(const unsigned char* key, int size)
{
    const auto* text = reinterpret_cast<const char*>(key);
    return std::string(text, strnlen(text, static_cast<std::size_t>(size)));
}

} // namespace

// Both files' bytes and what the check makes of them.
struct IKeyedFile::FileState {
    filecheck::Bytes data;
    filecheck::Bytes index;
    filecheck::LiveRecords live;
    std::vector<filecheck::IndexKeys> keys;
    const char* dataFault = nullptr;
    const char* indexFault = nullptr;
    // Records whose status is live but whose data the subclass refuses.
    std::vector<std::int32_t> refused;

    filecheck::FileBytes dataBytes(int recordSize) const { return { data.data(), data.size(), recordSize }; }
    filecheck::FileBytes indexBytes() const
    {
        return { index.data(), index.size(), IIndexNode::nodeDataSize + RecordFields::data };
    }
    bool sound() const { return dataFault == nullptr && indexFault == nullptr; }
    const char* fault() const { return dataFault != nullptr ? dataFault : indexFault; }
    std::size_t memory() const
    {
        std::size_t bytes = data.capacity() + index.capacity() + live.live.capacity();
        for (const filecheck::IndexKeys& k : keys) {
            bytes += k.bytes.capacity();
        }
        return bytes;
    }
};

// The FileState of one check. Opening page after page reuses the memory of
// the last check in this thread instead of asking the system for it anew
// (which costs more than the check itself); more than keptMemory bytes are
// given back. A check that starts while another runs in this thread (a
// subclass hook opening another keyed file) gets a state of its own.
class IKeyedFile::StateLease {
public:
    StateLease()
    {
        if (!busy()) {
            busy() = true;
            state_ = &kept();
        }
    }
    ~StateLease()
    {
        if (state_ == &kept()) {
            if (kept().memory() > keptMemory) {
                kept() = FileState {};
            }
            busy() = false;
        }
    }
    StateLease(const StateLease&) = delete;
    StateLease& operator=(const StateLease&) = delete;

    FileState& operator*() { return *state_; }

private:
    static constexpr std::size_t keptMemory = std::size_t { 4 } << 20;
    static FileState& kept()
    {
        thread_local FileState state;
        return state;
    }
    static bool& busy()
    {
        thread_local bool inUse = false;
        return inUse;
    }

    FileState own_;
    FileState* state_ = &own_;
};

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

bool IKeyedFile::indexFileOpen() const
{
    return indexCount > 0 && indexes[0]->isOpen();
}

// Reads both files and works out which records are live, the key each live
// record gives each index, and what the files break first.
int IKeyedFile::readState(FileState& state)
{
    if (readWholeFile(state.data) != 0 || indexes[0]->readWholeFile(state.index) != 0) {
        return -1;
    }
    const filecheck::FileBytes data = state.dataBytes(recordSize);
    state.live = filecheck::liveRecords(data);
    state.keys.resize(static_cast<std::size_t>(indexCount));
    for (int i = 0; i < indexCount; ++i) {
        filecheck::IndexKeys& keys = state.keys[static_cast<std::size_t>(i)];
        keys.keySize = indexes[static_cast<std::size_t>(i)]->keyLength();
        // Only the keys of live records are filled in, and only they are read.
        keys.bytes.resize(static_cast<std::size_t>(data.records()) * static_cast<std::size_t>(keys.keySize));
    }
    // The keys come from the subclass through the fields, which keep the
    // values they held.
    std::vector<unsigned char> fields(static_cast<std::size_t>(dataSize));
    fieldsToRecord(fields.data());
    state.refused.clear();
    for (std::int64_t n = 0; n < data.records(); ++n) {
        if (!state.live.holds(n)) {
            continue;
        }
        const auto record = static_cast<std::int32_t>(n);
        if (recordToFields(data.record(n) + RecordFields::data) != 0) {
            // The subclass refuses it: it cannot be a record of this file.
            state.live.live[static_cast<std::size_t>(n)] = 0;
            --state.live.count;
            state.refused.push_back(record);
            continue;
        }
        for (int i = 0; i < indexCount; ++i) {
            filecheck::IndexKeys& keys = state.keys[static_cast<std::size_t>(i)];
            makeKey(i, record);
            std::memcpy(keys.of(n), keyBuffer.data(), static_cast<std::size_t>(keys.keySize));
        }
    }
    recordToFields(fields.data());
    state.dataFault = filecheck::dataFault(data);
    if (state.dataFault == nullptr && !state.refused.empty()) {
        state.dataFault = "a live record holds what no record of this file can hold";
    }
    state.indexFault = filecheck::indexFault(state.indexBytes(), state.live, state.keys);
    return 0;
}

std::string IKeyedFile::checkFiles()
{
    if (!isOpen() || !indexFileOpen()) {
        return "the files are not open";
    }
    StateLease lease;
    FileState& state = *lease;
    if (readState(state) != 0) {
        return "the files cannot be read";
    }
    return state.sound() ? std::string() : std::string(state.fault());
}

// A data or index file of no more than one byte holds nothing, not even its
// record size: a process ended between creating it and writing its header.
// It is created again.
void IKeyedFile::reviveEmptyFiles()
{
    auto revive = [](IRecordFile& file, bool& kept, filecheck::Bytes& found) {
        struct stat info { };
        if (file.isOpen() || file.openFault() != OpenFault::wrongRecordSize
            || ::stat(file.name().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size >= 2
            || !readTinyFile(file.name(), found)) {
            return false;
        }
        kept = true;
        return file.create() == 0 && file.open() == 0;
    };
    revive(*this, found_.data, found_.dataBytes);
    if (indexCount > 0 && revive(*indexes[0], found_.index, found_.indexBytes)) {
        for (int i = 1; i < indexCount; ++i) {
            indexes[static_cast<std::size_t>(i)]->adoptHandle(indexes[0]->fileHandle());
        }
    }
}

void IKeyedFile::checkOnOpening()
{
    report_ = {};
    failed_ = false;
    halfChanged_ = false;
    undo_ = {};
    found_ = {};
    reviveEmptyFiles();
    if (!isOpen() || !indexFileOpen()) {
        return;
    }
    copyForScope();
    StateLease lease;
    FileState& state = *lease;
    // The check takes no lock; only files that look unsound are read again
    // under the lock, since another process may have been in the middle of a
    // change.
    if (readState(state) != 0 || state.sound()) {
        return;
    }
    ChangeLock lock(handle);
    if (!lock.held() || readState(state) != 0) {
        report_.fault = state.fault();
        failed_ = true;
        return;
    }
    if (!state.sound()) {
        // The bytes found, unless an empty file made new holds them already.
        if (!found_.data) {
            found_.data = true;
            found_.dataBytes = state.data;
        }
        if (!found_.index) {
            found_.index = true;
            found_.indexBytes = state.index;
        }
        repairFiles(state, false);
    }
}

// In a read scope, both files are read from now on from copies taken now,
// under a shared lock of the data file, so that no change of another process
// is half in them. While another process's change holds the lock, the copies
// wait for it to end, up to the change-lock wait; past that (a change that
// never seems to end), or where the file system keeps no locks, the files
// are read as they are, as outside a scope: the check of the opening then
// waits for the change once more before it repairs anything, and refuses
// files it still finds half-changed.
void IKeyedFile::copyForScope()
{
    if (!ReadScope::active() || lockDataFile(handle, LOCK_SH) != Locking::locked) {
        return;
    }
    if (ReadScope::copy(handle) && !ReadScope::copy(indexes[0]->fileHandle())) {
        ReadScope::forget(handle);
    }
    ::flock(handle, LOCK_UN);
}

// Writes `bytes` back as the whole of `file` (only where it differs).
bool IKeyedFile::putBack(IRecordFile& file, const filecheck::Bytes& bytes)
{
    filecheck::Bytes now;
    if (file.readWholeFile(now) == 0 && now.size() == bytes.size()
        && std::equal(now.begin(), now.end(), bytes.begin())) {
        return true;
    }
    const int handle = file.fileHandle();
    const long written = bytes.empty() ? 0 : file.writeAt(handle, 0, bytes.data(), bytes.size());
    const bool whole = written == static_cast<long>(bytes.size())
        && ::ftruncate(handle, static_cast<off_t>(bytes.size())) == 0;
    // The file may have shrunk under its mapping: read it anew.
    file.forget(handle);
    return whole;
}

int IKeyedFile::undoRepair()
{
    const FileMap::Operation operation;
    ReadScope::endCopies();
    bool whole = true;
    if (found_.data && isOpen()) {
        whole = putBack(*this, found_.dataBytes);
    }
    if (found_.index && indexFileOpen()) {
        whole = putBack(*indexes[0], found_.indexBytes) && whole;
    }
    found_ = {};
    report_ = {};
    closeAll();
    for (int i = 0; i < indexCount; ++i) {
        indexes[static_cast<std::size_t>(i)]->close();
    }
    return whole ? 0 : -1;
}

// Of live records that share a key in an index, keeps the one the stored
// index named (else the lowest record number) and drops the others; the
// indexes are taken in order, so a record dropped for one index is no longer
// met in the next. `orders` receives each index's records in key order.
std::vector<char> IKeyedFile::dropDuplicates(
    const FileState& state, std::vector<std::vector<std::int32_t>>& orders)
{
    const std::vector<std::vector<char>> named
        = filecheck::indexedRecords(state.indexBytes(), state.live, state.keys);
    std::vector<char> dropped(state.live.live.size(), 0);
    orders.assign(static_cast<std::size_t>(indexCount), {});
    for (int i = 0; i < indexCount; ++i) {
        const filecheck::IndexKeys& keys = state.keys[static_cast<std::size_t>(i)];
        const std::vector<char>& wasNamed = named[static_cast<std::size_t>(i)];
        std::vector<std::int32_t>& order = orders[static_cast<std::size_t>(i)];
        for (std::size_t n = 0; n < state.live.live.size(); ++n) {
            if (state.live.live[n] != 0 && dropped[n] == 0) {
                order.push_back(static_cast<std::int32_t>(n));
            }
        }
        const auto size = static_cast<std::size_t>(keys.keySize);
        auto compare
            = [&](std::int32_t a, std::int32_t b) { return std::memcmp(keys.of(a), keys.of(b), size); };
        std::stable_sort(
            order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return compare(a, b) < 0; });
        for (std::size_t from = 0; from < order.size();) {
            std::size_t to = from + 1;
            while (to < order.size() && compare(order[from], order[to]) == 0) {
                ++to;
            }
            std::size_t keep = from;
            for (std::size_t at = from; at < to; ++at) {
                if (wasNamed[static_cast<std::size_t>(order[at])] != 0) {
                    keep = at;
                    break;
                }
            }
            for (std::size_t at = from; at < to; ++at) {
                if (at == keep) {
                    continue;
                }
                const std::int32_t record = order[at];
                dropped[static_cast<std::size_t>(record)] = 1;
                RepairReport::DroppedRecord gone { record, RepairReport::DroppedRecord::Why::duplicateKey,
                    {} };
                for (const filecheck::IndexKeys& k : state.keys) {
                    gone.keys.push_back(keyText(k.of(record), k.keySize));
                }
                report_.dropped.push_back(std::move(gone));
                reportEngineError("Error rebuilding Index: Duplicate Key!");
            }
            from = to;
        }
    }
    for (std::vector<std::int32_t>& order : orders) {
        order.erase(std::remove_if(order.begin(), order.end(),
                        [&](std::int32_t record) { return dropped[static_cast<std::size_t>(record)] != 0; }),
            order.end());
    }
    return dropped;
}

// Reports the records whose status is neither live nor deleted: the repair
// makes them deleted records.
void IKeyedFile::dropUnknownStatuses(const FileState& state)
{
    const filecheck::FileBytes data = state.dataBytes(recordSize);
    std::vector<unsigned char> fields(static_cast<std::size_t>(dataSize));
    fieldsToRecord(fields.data());
    for (std::int64_t n = 0; n < data.records(); ++n) {
        if (data.status(n) == RecordFields::live || data.status(n) == RecordFields::deleted) {
            continue;
        }
        const auto record = static_cast<std::int32_t>(n);
        RepairReport::DroppedRecord gone { record, RepairReport::DroppedRecord::Why::unknownStatus, {} };
        const bool readable = recordToFields(data.record(n) + RecordFields::data) == 0;
        for (int i = 0; i < indexCount; ++i) {
            makeKey(i, record);
            gone.keys.push_back(readable
                    ? keyText(keyBuffer.data(), indexes[static_cast<std::size_t>(i)]->keyLength())
                    : std::string());
        }
        report_.dropped.push_back(std::move(gone));
    }
    // Live records whose data is no record of this file: their keys mean
    // nothing.
    for (const std::int32_t record : state.refused) {
        report_.dropped.push_back({ record, RepairReport::DroppedRecord::Why::unknownStatus,
            std::vector<std::string>(static_cast<std::size_t>(indexCount)) });
    }
    recordToFields(fields.data());
}

// Reports the records that an index names but the data file does not hold
// as live records (cut short, or damaged), with the keys the indexes give
// them. Records named by the first index only: another index's entry alone
// may be stray bytes. An entry whose key a live record holds lost nothing:
// only its record number was wrong, and the rebuilt index names that record.
void IKeyedFile::reportMissingRecords(const FileState& state)
{
    const std::vector<std::map<std::int32_t, std::string>> stray
        = filecheck::strayEntries(state.indexBytes(), state.live, state.keys);
    if (stray.empty() || state.keys.empty()) {
        return;
    }
    const filecheck::IndexKeys& firstKeys = state.keys.front();
    std::set<std::string> liveKeys;
    for (std::size_t n = 0; n < state.live.live.size(); ++n) {
        if (state.live.live[n] != 0) {
            liveKeys.insert(keyText(firstKeys.of(static_cast<std::int64_t>(n)), firstKeys.keySize));
        }
    }
    for (const auto& entry : stray.front()) {
        const std::int32_t record = entry.first;
        if (liveKeys.count(entry.second) != 0) {
            continue;
        }
        const bool reported = std::any_of(report_.dropped.begin(), report_.dropped.end(),
            [record](const RepairReport::DroppedRecord& gone) { return gone.recordNumber == record; });
        if (reported) {
            continue;
        }
        RepairReport::DroppedRecord gone { record, RepairReport::DroppedRecord::Why::missingRecord, {} };
        for (const std::map<std::int32_t, std::string>& named : stray) {
            const auto found = named.find(record);
            gone.keys.push_back(found != named.end() ? found->second : std::string());
        }
        report_.dropped.push_back(std::move(gone));
    }
}

// Makes every record that is not live (or is dropped) a deleted record on
// the free chain, lowest first, writing only the marks that differ.
bool IKeyedFile::rebuildFreeChain(const FileState& state, const std::vector<char>& dropped)
{
    const filecheck::FileBytes data = state.dataBytes(recordSize);
    const std::int64_t records = data.records();
    const auto endOfChain = static_cast<std::int32_t>(~records);
    std::vector<std::int32_t> freed;
    for (std::int64_t n = 0; n < records; ++n) {
        if (!state.live.holds(n) || dropped[static_cast<std::size_t>(n)] != 0) {
            freed.push_back(static_cast<std::int32_t>(n));
        }
    }
    clearTransferFailure();
    for (std::size_t k = 0; k < freed.size(); ++k) {
        const std::int32_t link = k + 1 < freed.size() ? freed[k + 1] : endOfChain;
        if (data.status(freed[k]) != RecordFields::deleted || data.nextFree(freed[k]) != link) {
            markDeleted(RecordFields::deleted, link, freed[k]);
        }
    }
    const std::int32_t head = freed.empty() ? endOfChain : freed.front();
    if (!data.hasHeader() || data.freeHead() != head) {
        unsigned char header[RecordFileHeader::subclassArea];
        lebytes::put(header, RecordFileHeader::recordSize, recordSize);
        lebytes::put(header, RecordFileHeader::freeHead, head);
        writeAt(handle, 0, header, sizeof header);
    }
    return !transferFailed();
}

void IKeyedFile::showProgress(int index, std::size_t count)
{
    for (std::size_t done = 1; done <= count; ++done) {
        if (done == 10) {
            showRebuildProgress(indexFileName.c_str(), indexNames[static_cast<std::size_t>(index)].c_str());
        }
        if (done % 10 == 0) {
            showRebuildStep(static_cast<int>(done));
        }
    }
    if (count >= 10) {
        if (count % 10 != 0) {
            showRebuildStep(static_cast<int>(count));
        }
        endRebuildProgress();
    }
}

// Repairs the files as the check found them, under the change lock: drops
// duplicate keys, rebuilds the free chain when it is unsound or records were
// dropped, and the index file when it is unsound, records were dropped, or
// `rebuildIndexFile` asks. Then checks again: files that still disagree
// leave the object failed.
void IKeyedFile::repairFiles(FileState& state, bool rebuildIndexFile)
{
    currentRecord = -1;
    const bool wasSound = state.sound();
    if (!wasSound) {
        report_.fault = state.fault();
    }
    if (state.dataFault != nullptr) {
        dropUnknownStatuses(state);
    }
    if (state.indexFault != nullptr) {
        reportMissingRecords(state);
    }
    std::vector<std::vector<std::int32_t>> orders;
    const std::vector<char> dropped = dropDuplicates(state, orders);
    const bool anyDropped = std::any_of(
        report_.dropped.begin(), report_.dropped.end(), [](const RepairReport::DroppedRecord& gone) {
            return gone.why != RepairReport::DroppedRecord::Why::missingRecord;
        });
    bool written = true;
    if (state.dataFault != nullptr || anyDropped) {
        report_.freeChainRebuilt = true;
        written = rebuildFreeChain(state, dropped);
    }
    if (written && (rebuildIndexFile || state.indexFault != nullptr || anyDropped)) {
        report_.indexesRebuilt = true;
        std::vector<filecheck::IndexContent> contents(static_cast<std::size_t>(indexCount));
        for (int i = 0; i < indexCount; ++i) {
            contents[static_cast<std::size_t>(i)] = { &state.keys[static_cast<std::size_t>(i)],
                std::move(orders[static_cast<std::size_t>(i)]) };
            showProgress(i, contents[static_cast<std::size_t>(i)].order.size());
        }
        const std::vector<unsigned char> image = filecheck::buildIndexFile(contents, state.indexBytes());
        IIndexFile& file = *indexes[0];
        written = file.writeAt(file.fileHandle(), 0, image.data(), image.size())
            == static_cast<long>(image.size());
    }
    if (!written) {
        // A repair that could not be written whole (a full disk) is taken
        // back: the files stay as they were, to be repaired later.
        putBack(*this, state.data);
        putBack(*indexes[0], state.index);
    }
    failed_ = !written || readState(state) != 0 || !state.sound();
    report_.repaired = !failed_ && (!wasSound || anyDropped);
    for (int i = 0; i < indexCount; ++i) {
        indexes[static_cast<std::size_t>(i)]->first();
    }
    currentRecord = -1;
}

void IKeyedFile::rebuildIndexes()
{
    report_ = {};
    if (!isOpen() || !indexFileOpen()) {
        return;
    }
    ChangeLock lock(handle);
    StateLease lease;
    FileState& state = *lease;
    if (!lock.held() || readState(state) != 0) {
        failed_ = true;
        return;
    }
    repairFiles(state, true);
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
