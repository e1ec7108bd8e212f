// The check of both files on opening, their repair, rebuildIndexes, and
// undoRepair, which puts back what an opening found.
#include "changelock.hpp"
#include "filestate.hpp"
#include "ikeyedfile.hpp"
#include "readscope.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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
