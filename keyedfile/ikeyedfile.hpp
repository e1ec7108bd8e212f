// Keyed file: a data record file reached through up to 30 named unique
// indexes kept together in one index file.
//
//   N.dat  data file   record file of the subclass's record size (irecordfile.hpp)
//   N.idx  index file  record file of 1024-byte B+-tree nodes, one descriptor
//                      per index in its header (iindexfile.hpp)
//
// A subclass supplies the record layout (its fields, an image of one record
// in memory) and the keys (makeKey). Callers fill or read the fields and call
// numbered operations through perform. Every change keeps all indexes in step;
// a change that would give an index a duplicate key is undone completely.
//
// Every operation answers 0 for success and -1 for not found, end of the
// order, no current record, duplicate key, or a file too damaged to use;
// lastFailure() then tells which of these the -1 meant.
//
// Repair on opening. The data file's live records are the truth; the free
// chain and the indexes are derived from them. A process killed in the middle
// of a change can leave the files disagreeing: a record written but not
// indexed, a key indexed twice, a free chain cut, a split half done. Opening
// the files (the subclass's constructor, and openAll) therefore checks them
// whole (filecheck.hpp: one pass over both files, some 50 microseconds for a
// page of 999 controls) and, when they disagree, repairs them before any
// operation: the free chain is rebuilt from the record statuses and the index
// file from the live records. Where two live records share a key of an index,
// the record that index named is kept (else the lower record number) and the
// other is deleted. repairReport() tells the caller what was done, so that the
// user can be told once. A file of no byte or one (killed while it was being
// created) is made a new file; a file whose record size is of another kind is
// never repaired, but refused as before. A caller that refuses the files
// after all (a page without its page record) calls undoRepair(), which puts
// back the bytes the opening found, so that refused files stay as they were.
//
// A change whose writes the system refused (a full disk) answers -1 and
// leaves the files half-changed: a record written and not indexed, a split
// half done. Every later operation first takes the change back (the data
// record and header bytes it found are written again, so that a change that
// answered -1 leaves no trace) and repairs the index file as an opening
// does, and answers -1 (ioFailure) while that cannot be written either, so
// that no operation answers from a half-changed index. Closing the files
// (the subclass's destructor) does the same once more; what it cannot write
// is left for the next opening to repair.
//
// Changes (add, update, remove) and repairs hold an advisory lock on the data
// file (flock) while they write, so that a repair never runs under another
// process's half-done change; readers take no lock. A page opened and walked
// inside a ReadScope (readscope.hpp) reads both files from copies taken when
// it was opened.
#pragma once

#include "iindexfile.hpp"
#include "irecordfile.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class IKeyedFile : public IRecordFile {
public:
    enum KeyedFileOp {
        opFind = 5,
        opNext = 6,
        opBelow = 7,
        opAbove = 8,
        opAtOrAbove = 9,
        opFirst = 12,
        opLast = 13,
    };

    enum KeyedFileStatus {
        statusOk = 0,
        statusFailed = -1,
    };

    // What the last -1 meant. The operations keep answering 0 or -1 (and
    // perform keeps lastResult); lastFailure() tells a key that is not there
    // from a file that cannot be trusted, so that a caller can say "file
    // corrupted" only when it is. Each operation sets it, to none when it
    // succeeds; perform with an unknown code leaves it as it was.
    enum class Failure {
        // The last operation succeeded.
        none,
        // No record holds the key looked for.
        notFound,
        // A step went past the first or the last record, or the order is empty.
        endOfOrder,
        // update, remove or reread without a record to work on.
        noCurrentRecord,
        // add or update would give an index a key it holds already; nothing
        // changed.
        duplicateKey,
        // The data or index file holds what a sound file cannot hold (damage
        // met while the files are open; opening them repairs it), a record
        // size of another kind of file, or files that could not be repaired
        // (failed()).
        damagedFile,
        // The system refused a read, a write or an open.
        ioFailure,
        // The files are closed (closeAll, or opened in mode 2).
        notOpen,
        // add or update of fields that make no record of this file (for the
        // control file: a number that is not "001" to "999"); nothing
        // changed.
        invalidRecord,
    };

    static constexpr int maxIndexes = 30;

    // What the last opening (or rebuildIndexes) found and mended. Read it
    // once after construction: a later opening of repaired files finds them
    // sound and reports nothing.
    struct RepairReport {
        // A record the repair deleted.
        struct DroppedRecord {
            enum class Why {
                // Another live record has the same key in an index, and that
                // index named the other (or neither, and the other has the
                // lower record number).
                duplicateKey,
                // Its status is neither live nor deleted, or it is live but
                // its data is no record of this file (for the control file:
                // a number that is not "001" to "999", as zeros a file system
                // leaves at the end of a file after a power cut): damage (a
                // killed process never leaves one), and no operation could
                // read it. Its keys are empty where its data is no record.
                unknownStatus,
                // An index names it, but the data file does not hold it as a
                // live record (the file was cut short or damaged); its keys
                // are those the indexes held.
                missingRecord,
            };
            std::int32_t recordNumber = -1;
            Why why = Why::duplicateKey;
            // The record's key in each index, in index order, as text up to
            // its first zero byte (for the control file: its number, then its
            // title); empty for an index that did not name a missing record.
            std::vector<std::string> keys;
        };
        // The files disagreed and agree again. (When they disagree and cannot
        // be repaired, failed() is true instead.)
        bool repaired = false;
        // The data file's free chain was built again from the record statuses.
        bool freeChainRebuilt = false;
        // The index file was built again from the live records.
        bool indexesRebuilt = false;
        std::vector<DroppedRecord> dropped;
        // What the check met first, in words (for a log); empty when the files
        // agreed.
        std::string fault;
    };

    // The files stay closed until the subclass's constructor, having made
    // its indexes, calls completeOpening; `mode` is kept for the callers.
    IKeyedFile(const char* dataFileName, int dataSize, int mode);
    ~IKeyedFile() override;

    int perform(int op, int index, int unlock);
    int find();
    int next(int steps = 1);
    int previous(int steps = 1);
    void first();
    void last();
    int reread();
    int add();
    int update();
    int remove();
    // Builds the index file again from the live records (and the free chain
    // where it is unsound), as opening repairs it; a key found twice keeps the
    // record its index named. Fills repairReport() anew.
    void rebuildIndexes();
    void closeAll();
    void openAll();
    // -1 (the physical order) to indexCount - 1; another number, like an
    // unknown name for selectIndexByName, ends the program saying why.
    void selectIndex(int index);
    void setIndex(int index);
    void selectIndexByName(const char* name);

    virtual void makeKey(int indexNumber, std::int32_t recordNumber);
    virtual void clearFields();

    // True when the files disagree and could not be repaired (another
    // process held them for seconds, or a write was refused): every
    // operation answers -1 as for a damaged file.
    bool failed() const { return failed_; }
    const RepairReport& repairReport() const { return report_; }
    // Reads both files and tells what they break first, in words; empty when
    // they agree. Changes nothing (the fields keep their values).
    std::string checkFiles();
    Failure lastFailure() const { return failure_; }
    // The system's error number behind the last ioFailure (ENOSPC for a full
    // disk, EFBIG at a file size limit, EROFS for a read-only file system), 0
    // when it gave none.
    int lastError() const { return lastError_; }
    // Puts both files back as the last opening found them, byte for byte and
    // at their old sizes, when it repaired them or made an empty file new,
    // and closes them: for a caller that refuses the files after all. 0, or
    // -1 when a file could not be written back.
    int undoRepair();
    int selectedIndex() const { return currentIndex; }
    // The index file is open (isOpen() tells the data file).
    bool indexFileOpen() const;
    int lastResult = 0;

protected:
    // Progress of rebuildIndexes; they show nothing in this program.
    virtual void showRebuildProgress(const char* indexFile, const char* indexName);
    virtual void showRebuildStep(int count);
    virtual void endRebuildProgress();

    // Last step of a subclass's constructor: check the files and repair
    // them (an index file just created is built from the data file), then
    // close both files again for mode 2.
    void completeOpening(int mode);
    // First step of a subclass's destructor, while its keys and record layout
    // still serve: repairs files that a failed change left half-changed (when
    // the system lets it write again; otherwise the next opening repairs
    // them), then closes both files.
    void closeFiles();

    int currentIndex = 0;
    int indexCount = 0;
    std::array<IIndexFile*, maxIndexes> indexes {};
    std::array<std::string, maxIndexes> indexNames {};
    std::string indexFileName = "Invalid Index";
    std::vector<unsigned char> keyBuffer;
    int rememberedIndex = 0;

private:
    IIndexFile* selected() const;
    void begin();
    int fail(Failure why);
    Failure closedFailure() const;
    Failure unavailable() const;
    Failure fileFailure(const IIndexFile* index, Failure otherwise) const;
    int readFound(std::int32_t recordNumber);
    int stepAlongIndex(bool forward, int steps);
    void removeKey(int indexNumber, std::int32_t recordNumber);
    void positionOnKey(std::int32_t recordNumber);

    struct FileState;
    class StateLease;
    void reviveEmptyFiles();
    void checkOnOpening();
    void copyForScope();
    int readState(FileState& state);
    void repairFiles(FileState& state, bool rebuildIndexFile);
    std::vector<char> dropDuplicates(const FileState& state, std::vector<std::vector<std::int32_t>>& orders);
    bool rebuildFreeChain(const FileState& state, const std::vector<char>& dropped);
    void showProgress(int index, std::size_t count);
    void dropUnknownStatuses(const FileState& state);
    void reportMissingRecords(const FileState& state);
    bool putBack(IRecordFile& file, const filecheck::Bytes& bytes);
    int settle();
    template <typename Change> int change(Change&& run);
    bool fieldsMakeARecord();
    int addRecord();
    int updateRecord();
    int removeRecord();
    int errorOfFailedTransfer() const;

    // The bytes of the data file that one change may write (the header's
    // first six bytes and the one record it adds, rewrites or deletes) as
    // they were before it and as it left them. A change whose writes failed
    // is taken back to the bytes before it, before the repair rebuilds the
    // indexes from the data file, so that a change that answered -1 leaves
    // no trace.
    struct ChangedBytes {
        std::int64_t size = -1;
        filecheck::Bytes header;
        filecheck::Bytes record;
    };
    struct Undo {
        bool kept = false;
        std::int32_t record = -1;
        ChangedBytes before;
        ChangedBytes after;
    };
    void keepBefore(std::int32_t record);
    ChangedBytes readChangedBytes(std::int32_t record);
    bool takeBackChange();

    Undo undo_;
    bool failed_ = false;
    // A change's write failed: the files may be half-changed until settle()
    // repairs them.
    bool halfChanged_ = false;
    int halfChangedError_ = 0;
    int lastError_ = 0;
    Failure failure_ = Failure::none;
    RepairReport report_;
    // The files' bytes as the last opening found them, for undoRepair(): kept
    // only when the opening changed them.
    struct Found {
        bool data = false;
        bool index = false;
        filecheck::Bytes dataBytes;
        filecheck::Bytes indexBytes;
    } found_;
};
