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
        // The data or index file holds what a sound file cannot hold, or a
        // record size of another kind of file. A damaged index file is
        // repaired by building it again from the data file.
        damagedFile,
        // The system refused a read, a write or an open.
        ioFailure,
        // The files are closed (closeAll, or opened in mode 2).
        notOpen,
    };

    static constexpr int maxIndexes = 30;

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
    void rebuildIndexes();
    void closeAll();
    void openAll();
    void selectIndex(int index);
    void setIndex(int index);
    void selectIndexByName(const char* name);

    virtual void makeKey(int indexNumber, std::int32_t recordNumber);
    virtual void clearFields();

    // True once rebuilding the indexes met a duplicate key: the data file was
    // changed outside the program, and every operation answers -1.
    bool failed() const { return failed_; }
    Failure lastFailure() const { return failure_; }
    int selectedIndex() const { return currentIndex; }
    int lastResult = 0;

protected:
    // Progress of rebuildIndexes; they show nothing in this program.
    virtual void showRebuildProgress(const char* indexFile, const char* indexName);
    virtual void showRebuildStep(int count);
    virtual void endRebuildProgress();

    // Last step of a subclass's constructor: rebuild indexes that were just
    // created from the data file, and close both files again for mode 2.
    void completeOpening(int mode);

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

    bool failed_ = false;
    Failure failure_ = Failure::none;
};
