// Opening files that disagree repairs them: the states a killed program
// leaves, as the table of the kill harness's findings names them, each from
// new files; which record of a duplicate key is kept; the repair report; and
// a repair cut short, or one another process holds up.
#include "killharness.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>

using namespace killharness;
using namespace kftest;
using Failure = IKeyedFile::Failure;

namespace {

constexpr int controlRecordSize = IControlFile::recordDataSize + RecordFields::data;

Step add(Record record)
{
    return { Step::add, std::move(record), {} };
}

// A workload from new files, killed right after write `write` of step
// `step` (counting both from 1); gives the files' base name.
std::string killInStep(const Workload& w, std::size_t step, long write)
{
    const std::string base = "k";
    const StartingFiles start(w, base);
    start.restore();
    const WriteMap map = countWrites(w, base);
    start.restore();
    const long k = map.ends[step - 1] + write;
    EXPECT_LE(k, map.ends[step]) << "step " << step << " makes fewer writes";
    EXPECT_TRUE(killedAfter(k, [&] { runWorkload(w, base); }));
    return base;
}

// The live control records of a data file as (number, title), read from its
// bytes.
std::vector<std::pair<std::string, std::string>> liveControls(const std::string& name)
{
    const auto bytes = fileBytes(name);
    std::vector<std::pair<std::string, std::string>> live;
    for (std::size_t at = RecordFileHeader::size; at + controlRecordSize <= bytes.size();
         at += controlRecordSize) {
        if (int16At(bytes, at) == RecordFields::live) {
            const char* data = reinterpret_cast<const char*>(bytes.data() + at + RecordFields::data);
            live.emplace_back(std::string(data + ControlRecordLayout::controlNumber.offset),
                std::string(data + ControlRecordLayout::controlTitle.offset));
        }
    }
    return live;
}

Workload controls(int count, std::vector<Step> more)
{
    Workload w { "controls", true, {}, {} };
    for (int n = 1; n <= count; ++n) {
        w.steps.push_back(add(control(n)));
    }
    w.steps.insert(w.steps.end(), more.begin(), more.end());
    return w;
}

Step removeControl(int n)
{
    return { Step::remove, { { controlNumber(n) }, 0 }, {} };
}

// Compares the files with the model of a workload's first `steps` steps.
void expectModel(const Workload& w, Subject& subject, std::size_t steps)
{
    std::mt19937 random(1);
    EXPECT_EQ(keyedmodel::checkAll(subject, modelAfter(w, subject, steps), random), "");
}

} // namespace

// An add cut short after its record was written, before it was indexed: the
// record was invisible and its title could be added a second time. Opening
// indexes it, so the add is complete and the title is taken.
TEST(Repair, RecordWrittenButNotIndexed)
{
    const Workload w = controls(4, {});
    const std::string base = killInStep(w, 4, 2);
    ASSERT_EQ(liveControls(base + ".BYT").size(), 4U);
    keyedmodel::ControlSubject subject(base);
    const IKeyedFile::RepairReport& report = subject.file().repairReport();
    EXPECT_TRUE(report.repaired);
    EXPECT_EQ(report.fault, "a live record is not indexed");
    EXPECT_TRUE(report.indexesRebuilt);
    EXPECT_FALSE(report.freeChainRebuilt);
    expectModel(w, subject, 4);
    subject.load({ { controlNumber(5), control(4).keys[1] }, 5 });
    EXPECT_EQ(subject.file().add(), -1);
    EXPECT_EQ(subject.file().lastFailure(), Failure::duplicateKey);
}

// A remove cut short after its keys left the indexes, before its record was
// deleted: opening indexes the record again, so the remove did not happen.
TEST(Repair, RemoveCutShortKeepsTheRecord)
{
    const Workload w = controls(5, { removeControl(3) });
    const std::string base = killInStep(w, 6, 2);
    keyedmodel::ControlSubject subject(base);
    EXPECT_TRUE(subject.file().repairReport().repaired);
    expectModel(w, subject, 5);
}

// A delete cut short between the free chain's new head and the record's
// deleted mark, and a slot reuse cut short between the record and the new
// head: the chain's head is a live record and every later add was refused.
// Opening rebuilds the chain, and adds work again.
TEST(Repair, FreeChainCut)
{
    struct Case {
        const char* what;
        Workload w;
        std::size_t step;
        long write;
        std::size_t completed;
    };
    const Case cases[] = {
        { "delete", controls(5, { removeControl(3) }), 6, 3, 5 },
        { "slot reuse", controls(5, { removeControl(3), add(control(6)) }), 7, 1, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = killInStep(c.w, c.step, c.write);
        keyedmodel::ControlSubject subject(base);
        const IKeyedFile::RepairReport& report = subject.file().repairReport();
        EXPECT_TRUE(report.repaired);
        EXPECT_EQ(report.fault, "the free chain passes a live record");
        EXPECT_TRUE(report.freeChainRebuilt);
        Model model = modelAfter(c.w, subject, c.completed);
        std::mt19937 random(1);
        if (keyedmodel::checkAll(subject, model, random) != "") {
            model = modelAfter(c.w, subject, c.completed + 1);
            EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
        }
        for (int n = 10; n < 15; ++n) {
            EXPECT_EQ(keyedmodel::addRecord(subject, model, control(n)), "");
        }
        EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
    }
}

// A title change cut short after the new title was indexed, before the
// record was rewritten: the record was indexed under both titles, a walk
// listed it twice and saving it under the new title was refused for ever.
TEST(Repair, RecordIndexedUnderOldAndNewTitle)
{
    const Workload w = controls(5, { { Step::retitle, { { controlNumber(2) }, 0 }, "New title" } });
    const std::string base = killInStep(w, 6, 1);
    keyedmodel::ControlSubject subject(base);
    EXPECT_TRUE(subject.file().repairReport().repaired);
    EXPECT_EQ(subject.file().repairReport().fault, "a record indexed twice");
    expectModel(w, subject, 5);
    Model model = modelAfter(w, subject, 5);
    EXPECT_EQ(keyedmodel::retitle(subject, model, model.index(0).at(controlNumber(2)), "New title"), "");
    std::mt19937 random(1);
    EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
}

// A refused add cut short before its rollback: the data file held the title
// twice, and rebuilding the index refused the whole page. Opening keeps the
// control the title index named and drops the copy, and says so.
TEST(Repair, KeyTwiceInTheDataFile)
{
    const Workload w = controls(5, { add({ { controlNumber(6), control(2).keys[1] }, 6 }) });
    const std::string base = killInStep(w, 6, 3);
    const auto before = liveControls(base + ".BYT");
    ASSERT_EQ(std::count(before.begin(), before.end(),
                  std::make_pair(controlNumber(6), std::string(control(2).keys[1]))),
        1);
    keyedmodel::ControlSubject subject(base);
    const IKeyedFile::RepairReport& report = subject.file().repairReport();
    EXPECT_TRUE(report.repaired);
    ASSERT_EQ(report.dropped.size(), 1U);
    EXPECT_EQ(report.dropped[0].keys, (std::vector<std::string> { controlNumber(6), control(2).keys[1] }));
    EXPECT_EQ(report.dropped[0].recordNumber, 5);
    EXPECT_EQ(report.dropped[0].why, IKeyedFile::RepairReport::DroppedRecord::Why::duplicateKey);
    expectModel(w, subject, 6);
    // Told once: the next opening finds nothing to repair.
    subject.reopen();
    EXPECT_FALSE(subject.file().repairReport().repaired);
    EXPECT_TRUE(subject.file().repairReport().dropped.empty());
}

// Splits (page titles, 18 a node) and a node's release cut short at each of
// their writes: finds missed keys and walks stopped early. Every key is found
// and every walk is whole after opening.
TEST(Repair, SplitOrReleaseCutShort)
{
    Workload w { "pages", false, {}, {} };
    char title[16];
    for (int n = 0; n < 18; ++n) {
        std::snprintf(title, sizeof title, "Page %02d", n);
        w.steps.push_back(add({ { title }, n }));
    }
    for (int n = 0; n < 9; ++n) {
        std::snprintf(title, sizeof title, "Page %02d", n);
        w.steps.push_back({ Step::remove, { { title }, 0 }, {} });
    }
    const std::string base = "k";
    const StartingFiles start(w, base);
    start.restore();
    const WriteMap map = countWrites(w, base);
    // The 18th add splits the leaf; the 9th removal frees the first leaf
    // and lets the root give way to its other child.
    for (std::size_t step : { std::size_t { 18 }, std::size_t { 27 } }) {
        ASSERT_GE(map.ends[step] - map.ends[step - 1], 4) << step;
        for (long k = map.ends[step - 1] + 1; k < map.ends[step]; ++k) {
            SCOPED_TRACE(
                "step " + std::to_string(step) + ", write " + std::to_string(k - map.ends[step - 1]));
            start.restore();
            ASSERT_TRUE(killedAfter(k, [&] { runWorkload(w, base); }));
            keyedmodel::PageSubject subject(base);
            EXPECT_FALSE(subject.file().failed());
            std::mt19937 random(1);
            if (keyedmodel::checkAll(subject, modelAfter(w, subject, step - 1), random) != "") {
                EXPECT_EQ(keyedmodel::checkAll(subject, modelAfter(w, subject, step), random), "");
            }
        }
    }
}

namespace {

// Five controls whose first record's number is changed into the fifth's in
// the data file alone: the number index still names record 4 under "005".
std::vector<unsigned char> fiveControlsWithATwin(const std::string& base)
{
    {
        keyedmodel::ControlSubject subject(base);
        for (int n = 1; n <= 5; ++n) {
            subject.load(control(n));
            EXPECT_EQ(subject.file().add(), 0);
        }
    }
    auto data = fileBytes(base + ".BYT");
    data[dataField(0, controlRecordSize, ControlRecordLayout::controlNumber) + 2] = '5';
    return data;
}

void expectTwinDropped(const IKeyedFile& file)
{
    const IKeyedFile::RepairReport& report = file.repairReport();
    ASSERT_EQ(report.dropped.size(), 1U);
    EXPECT_EQ(report.dropped[0].recordNumber, 0);
    EXPECT_EQ(report.dropped[0].keys, (std::vector<std::string> { controlNumber(5), control(1).keys[1] }));
}

} // namespace

// Of two records with one key, the one the index named is kept, though its
// record number is the higher; opening and rebuildIndexes both keep it.
TEST(Repair, DuplicateKeepsTheRecordTheIndexNamed)
{
    const auto twin = fiveControlsWithATwin("p");
    const auto index = fileBytes("p.BYI");
    Model model(2);
    for (int n = 2; n <= 5; ++n) {
        model.add(control(n));
    }
    std::mt19937 random(1);
    {
        writeBytes("p.BYT", twin);
        keyedmodel::ControlSubject subject("p");
        EXPECT_TRUE(subject.file().repairReport().repaired);
        expectTwinDropped(subject.file());
        EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
    }
    fiveControlsWithATwin("q");
    keyedmodel::ControlSubject subject("q");
    writeBytes("q.BYT", twin);
    writeBytes("q.BYI", index);
    subject.file().rebuildIndexes();
    EXPECT_FALSE(subject.file().failed());
    expectTwinDropped(subject.file());
    EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
}

// rebuildIndexes on sound files builds the index file again and drops nothing.
TEST(Repair, RebuildingSoundFilesRepairsNothing)
{
    keyedmodel::ControlSubject subject("p");
    Model model(2);
    for (int n = 1; n <= 300; ++n) {
        ASSERT_EQ(keyedmodel::addRecord(subject, model, control(n)), "");
    }
    const auto data = fileBytes("p.BYT");
    const auto index = fileBytes("p.BYI");
    subject.file().rebuildIndexes();
    const IKeyedFile::RepairReport& report = subject.file().repairReport();
    EXPECT_FALSE(report.repaired);
    EXPECT_TRUE(report.indexesRebuilt);
    EXPECT_FALSE(report.freeChainRebuilt);
    EXPECT_TRUE(report.dropped.empty());
    EXPECT_EQ(fileBytes("p.BYT"), data);
    // Nodes the new trees do not need are freed, not cut off.
    EXPECT_EQ(fileBytes("p.BYI").size(), index.size());
    std::mt19937 random(1);
    EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
}

// A file of no byte or one (a process ended while creating it) holds nothing
// and is made a new file; a longer file of another record size is refused.
TEST(Repair, FilesOfNoByteOrOneOpenAsNewFiles)
{
    const std::vector<std::vector<unsigned char>> contents = { {}, { 7 } };
    for (const auto& bytes : contents) {
        for (const char* damaged : { ".BYT", ".BYI", "both" }) {
            SCOPED_TRACE(std::string(damaged) + ", " + std::to_string(bytes.size()) + " bytes");
            std::remove("p.BYT");
            std::remove("p.BYI");
            {
                keyedmodel::ControlSubject created("p");
            }
            for (const char* suffix : { ".BYT", ".BYI" }) {
                if (std::string(damaged) == suffix || std::string(damaged) == "both") {
                    writeBytes(std::string("p") + suffix, bytes);
                }
            }
            keyedmodel::ControlSubject subject("p");
            EXPECT_FALSE(subject.file().failed());
            EXPECT_EQ(subject.file().checkFiles(), "");
            Model model(2);
            std::mt19937 random(1);
            EXPECT_EQ(keyedmodel::addRecord(subject, model, control(1)), "");
            EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
        }
    }
    writeBytes("p.BYT", { 1, 2, 3 });
    keyedmodel::ControlSubject refused("p");
    EXPECT_FALSE(refused.file().isOpen());
    EXPECT_EQ(fileBytes("p.BYT"), (std::vector<unsigned char> { 1, 2, 3 }));
}

// An object with the files open while another repairs them finds its way in
// the new index file: its walk goes on from the key it rested on.
TEST(Repair, AnotherObjectFollowsTheRepair)
{
    Model model(2);
    const auto sound = [&] {
        keyedmodel::ControlSubject subject("p");
        for (int n = 1; n <= 200; ++n) {
            EXPECT_EQ(keyedmodel::addRecord(subject, model, control(n)), "");
        }
        return fileBytes("p.BYI");
    }();
    IControlFile walker("p.BYT", "p.BYI", 1);
    walker.clearFields();
    setFieldText(walker.controlNumber, controlNumber(100));
    ASSERT_EQ(walker.perform(IKeyedFile::opFind, 0, 1), 0);
    // The index file loses its last node (a split cut short would leave such
    // a file); another object opens the files and repairs them.
    auto cut = sound;
    cut.resize(cut.size() - 1024);
    writeBytes("p.BYI", cut);
    {
        keyedmodel::ControlSubject repairer("p");
        EXPECT_TRUE(repairer.file().repairReport().repaired);
    }
    for (int n = 101; n <= 200; ++n) {
        ASSERT_EQ(walker.perform(IKeyedFile::opNext, 0, 1), 0) << n;
        EXPECT_EQ(fieldText(walker.controlNumber), controlNumber(n));
    }
    EXPECT_EQ(walker.perform(IKeyedFile::opNext, 0, 1), -1);
    walker.clearFields();
    setFieldText(walker.controlTitle, control(7).keys[1]);
    EXPECT_EQ(walker.perform(IKeyedFile::opFind, 1, 1), 0);
    EXPECT_EQ(fieldText(walker.controlNumber), controlNumber(7));
}

// Damaged files opened in mode 2 are repaired by the constructor; damage
// done while they are closed is repaired by openAll.
TEST(Repair, ModeTwoAndOpenAllRepair)
{
    const Workload w = controls(30, {});
    const std::string base = killInStep(w, 30, 2);
    IControlFile later((base + ".BYT").c_str(), (base + ".BYI").c_str(), 2);
    EXPECT_FALSE(later.isOpen());
    EXPECT_TRUE(later.repairReport().repaired);
    const auto index = fileBytes(base + ".BYI");
    auto cut = index;
    cut.resize(RecordFileHeader::subclassArea);
    writeBytes(base + ".BYI", cut);
    later.openAll();
    EXPECT_TRUE(later.repairReport().repaired);
    EXPECT_EQ(later.checkFiles(), "");
}

// A repair killed after any of its own writes is done again at the next
// opening, with the same outcome.
TEST(Repair, RepairCutShortIsDoneAgain)
{
    const Workload w = controls(40, { add({ { controlNumber(41), control(2).keys[1] }, 41 }) });
    const std::string base = killInStep(w, 41, 3);
    const auto data = fileBytes(base + ".BYT");
    const auto index = fileBytes(base + ".BYI");
    const long start = killseam::writes();
    {
        keyedmodel::ControlSubject counting(base);
    }
    const long repairWrites = killseam::writes() - start;
    ASSERT_GE(repairWrites, 3);
    for (long k = 1; k <= repairWrites; ++k) {
        SCOPED_TRACE("repair killed after write " + std::to_string(k));
        writeBytes(base + ".BYT", data);
        writeBytes(base + ".BYI", index);
        ASSERT_TRUE(killedAfter(k, [&] { keyedmodel::ControlSubject repairing(base); }));
        keyedmodel::ControlSubject subject(base);
        EXPECT_FALSE(subject.file().failed());
        expectModel(w, subject, 41);
    }
}

namespace {

// A process that holds the advisory lock of a data file until it is ended.
class LockHolder {
public:
    explicit LockHolder(const std::string& name)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(name.c_str(), O_RDWR);
            ::flock(fd, LOCK_EX);
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t pid_ = -1;
};

// Sets how long changes wait for another process's lock, for one test.
class ChangeLockWait {
public:
    explicit ChangeLockWait(std::chrono::milliseconds wait)
        : before_(killseam::setChangeLockWait(static_cast<long>(wait.count())))
    {
    }
    ~ChangeLockWait() { killseam::setChangeLockWait(before_); }
    ChangeLockWait(const ChangeLockWait&) = delete;
    ChangeLockWait& operator=(const ChangeLockWait&) = delete;

private:
    long before_;
};

} // namespace

// While another process holds the files for a change, a repair does not run:
// the damaged files stay as they are and are refused; changes of sound files
// wait for the lock and give up as a refused write. Once the other process
// is gone, opening repairs. (Every wait here runs out: a short one will do.)
TEST(Repair, AnotherProcessHoldingTheFilesHoldsTheRepair)
{
    const ChangeLockWait shortWait(std::chrono::milliseconds(50));
    const Workload w = controls(5, {});
    const std::string base = killInStep(w, 5, 2);
    const auto data = fileBytes(base + ".BYT");
    const auto index = fileBytes(base + ".BYI");
    {
        LockHolder holder(base + ".BYT");
        keyedmodel::ControlSubject waiting(base);
        EXPECT_TRUE(waiting.file().failed());
        EXPECT_FALSE(waiting.file().repairReport().repaired);
        EXPECT_EQ(waiting.file().perform(IKeyedFile::opFirst, 0, 1), -1);
        EXPECT_EQ(waiting.file().lastFailure(), Failure::damagedFile);
        EXPECT_EQ(fileBytes(base + ".BYT"), data);
        EXPECT_EQ(fileBytes(base + ".BYI"), index);
    }
    {
        keyedmodel::ControlSubject repaired(base);
        EXPECT_TRUE(repaired.file().repairReport().repaired);
        LockHolder holder(base + ".BYT");
        repaired.load(control(9));
        EXPECT_EQ(repaired.file().add(), -1);
        EXPECT_EQ(repaired.file().lastFailure(), Failure::ioFailure);
    }
    keyedmodel::ControlSubject subject(base);
    expectModel(w, subject, 5);
}

// A root that gives way to its one child may leave that child, an internal
// node, as a root of one child: a sound file that opening leaves alone.
TEST(Repair, InternalRootOfOneChildIsSound)
{
    keyedmodel::PageSubject page("p");
    Model model(1);
    char title[16];
    auto titleOf = [&](int n) {
        std::snprintf(title, sizeof title, "k%05d", n);
        return std::string(title);
    };
    // Three levels: a root over two internal nodes of nine leaves each.
    for (int n = 0; n <= 1610; n += 10) {
        ASSERT_EQ(keyedmodel::addRecord(page, model, { { titleOf(n) }, n }), "");
    }
    ASSERT_EQ(keyedmodel::indexDepth("p.PGI", 0), 3);
    // The second internal node keeps one leaf; the first loses all of its.
    for (int n = 810; n <= 1520; n += 10) {
        ASSERT_EQ(keyedmodel::removeRecord(page, model, model.index(0).at(titleOf(n))), "");
    }
    for (int n = 0; n <= 800; n += 10) {
        ASSERT_EQ(keyedmodel::removeRecord(page, model, model.index(0).at(titleOf(n))), "");
    }
    ASSERT_EQ(keyedmodel::indexDepth("p.PGI", 0), 2);
    std::mt19937 random(1);
    EXPECT_EQ(keyedmodel::checkAll(page, model, random), "");
    page.reopen();
    EXPECT_FALSE(page.file().repairReport().repaired);
    EXPECT_EQ(keyedmodel::checkAll(page, model, random), "");
}

// A record whose status is neither live nor deleted (damage) could never be
// read; opening deletes it and reports it with its keys.
TEST(Repair, RecordOfUnknownStatusIsReported)
{
    runWorkload(controls(5, {}), "p");
    patch16("p.BYT", recordAt(2, controlRecordSize), 7);
    keyedmodel::ControlSubject subject("p");
    const IKeyedFile::RepairReport& report = subject.file().repairReport();
    EXPECT_TRUE(report.repaired);
    EXPECT_TRUE(report.freeChainRebuilt);
    ASSERT_EQ(report.dropped.size(), 1U);
    EXPECT_EQ(report.dropped[0].recordNumber, 2);
    EXPECT_EQ(report.dropped[0].why, IKeyedFile::RepairReport::DroppedRecord::Why::unknownStatus);
    EXPECT_EQ(report.dropped[0].keys, control(3).keys);
    Model model(2);
    for (int n : { 1, 2, 4, 5 }) {
        model.add(control(n));
    }
    std::mt19937 random(1);
    EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
    EXPECT_EQ(int16At(fileBytes("p.BYT"), recordAt(2, controlRecordSize)), RecordFields::deleted);
}

// An index entry of control 001 that names a record that is not live, while
// control 001's own record is live and whole: the repair indexes the record
// again and names no control as lost, in either index.
TEST(Repair, EntryNamingARecordNotLiveLosesNoControl)
{
    const struct {
        const char* what;
        std::int32_t record;
    } damages[] = {
        { "a deleted record", 2 },
        { "the record past the end", 5 },
        { "a record far out of range", 1000000 },
    };
    for (const auto& damage : damages) {
        for (int index : { 0, 1 }) {
            SCOPED_TRACE(std::string(damage.what) + " in index " + std::to_string(index));
            const std::string base = "p" + std::to_string(damage.record) + "-" + std::to_string(index);
            runWorkload(controls(5, { removeControl(3) }), base);
            auto bytes = fileBytes(base + ".BYI");
            const int keySize = index == 0 ? IControlFile::numberKeySize : IControlFile::titleKeySize;
            const std::int32_t leaf
                = int32At(bytes, descriptorField(index, IndexDescriptorLayout::firstLeaf));
            const int count = int16At(bytes, nodeField(leaf, IndexNodeLayout::count));
            const std::string key = control(1).keys[static_cast<std::size_t>(index)];
            bool patched = false;
            for (int e = 0; e < count && !patched; ++e) {
                const std::size_t at = nodeEntry(leaf, keySize, e);
                if (std::string(reinterpret_cast<const char*>(bytes.data() + at + IndexNodeLayout::key))
                    == key) {
                    lebytes::put32(bytes.data() + at + IndexNodeLayout::value.offset, damage.record);
                    patched = true;
                }
            }
            ASSERT_TRUE(patched);
            writeBytes(base + ".BYI", bytes);

            keyedmodel::ControlSubject subject(base);
            const IKeyedFile::RepairReport& report = subject.file().repairReport();
            EXPECT_TRUE(report.repaired);
            EXPECT_TRUE(report.dropped.empty()) << report.dropped.size() << " reported, the first "
                                                << (report.dropped.empty() ? "" : report.dropped[0].keys[0]);
            Model model(2);
            for (int n : { 1, 2, 4, 5 }) {
                model.add(control(n));
            }
            std::mt19937 random(1);
            EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
        }
    }
}

namespace {

// A page of five controls whose control file, record 2 (control 003), is
// patched by `damage`; then opened.
struct DamagedRecordCase {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
    // Records the repair drops, and the controls that stay.
    std::vector<std::int32_t> dropped;
    std::vector<int> kept;
};

void setNumberOfRecord2(std::vector<unsigned char>& data, const char (&number)[4])
{
    std::memcpy(data.data() + dataField(2, controlRecordSize, ControlRecordLayout::controlNumber), number, 4);
}

} // namespace

// Zeros a file system leaves at the end of a file after a power cut, and
// records whose control number is not "001" to "999", are no controls: the
// opening drops them and says so, keeps every valid control whole, and
// leaves files that need no repair the next time.
TEST(Repair, RecordsThatAreNoControlAreDropped)
{
    const auto appendZeros = [](std::size_t count) {
        return [count](std::vector<unsigned char>& data) { data.insert(data.end(), count, 0); };
    };
    const std::vector<int> all { 1, 2, 3, 4, 5 };
    const std::vector<int> without3 { 1, 2, 4, 5 };
    const DamagedRecordCase cases[] = {
        { "111 zero bytes appended", appendZeros(111), { 5 }, all },
        { "333 zero bytes appended", appendZeros(333), { 5, 6, 7 }, all },
        { "an empty number",
            [](auto& data) {
                setNumberOfRecord2(data, { 0, 0, 0, 0 });
            },
            { 2 }, without3 },
        { "number 000",
            [](auto& data) {
                setNumberOfRecord2(data, { '0', '0', '0', 0 });
            },
            { 2 }, without3 },
        { "two digits",
            [](auto& data) {
                setNumberOfRecord2(data, { '0', '3', 0, 0 });
            },
            { 2 }, without3 },
        { "four digits",
            [](auto& data) {
                setNumberOfRecord2(data, { '1', '0', '0', '3' });
            },
            { 2 }, without3 },
        { "a letter",
            [](auto& data) {
                setNumberOfRecord2(data, { '0', 'x', '3', 0 });
            },
            { 2 }, without3 },
        { "bytes that are no digits",
            [](auto& data) {
                setNumberOfRecord2(data, { '\x01', '\x02', '\x03', 0 });
            },
            { 2 }, without3 },
    };
    int page = 0;
    for (const DamagedRecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = "p" + std::to_string(++page);
        runWorkload(controls(5, {}), base);
        auto data = fileBytes(base + ".BYT");
        c.damage(data);
        writeBytes(base + ".BYT", data);
        {
            keyedmodel::ControlSubject subject(base);
            const IKeyedFile::RepairReport& report = subject.file().repairReport();
            EXPECT_TRUE(report.repaired);
            std::vector<std::int32_t> dropped;
            for (const IKeyedFile::RepairReport::DroppedRecord& gone : report.dropped) {
                dropped.push_back(gone.recordNumber);
                EXPECT_EQ(gone.why, IKeyedFile::RepairReport::DroppedRecord::Why::unknownStatus);
            }
            EXPECT_EQ(dropped, c.dropped);
            Model model(2);
            for (int n : c.kept) {
                model.add(control(n));
            }
            std::mt19937 random(1);
            EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
            EXPECT_EQ(subject.file().checkFiles(), "");
        }
        // Every record the file holds now is a control or a deleted record.
        const auto repaired = fileBytes(base + ".BYT");
        for (std::size_t n = 0;
             recordAt(static_cast<std::int64_t>(n + 1), controlRecordSize) <= repaired.size(); ++n) {
            const std::size_t at = recordAt(static_cast<std::int64_t>(n), controlRecordSize);
            const auto* number = reinterpret_cast<const char*>(repaired.data()
                + dataField(
                    static_cast<std::int64_t>(n), controlRecordSize, ControlRecordLayout::controlNumber));
            EXPECT_TRUE(
                int16At(repaired, at) == RecordFields::deleted || IControlFile::isControlNumber(number))
                << "record " << n;
        }
        keyedmodel::ControlSubject again(base);
        EXPECT_FALSE(again.file().repairReport().repaired);
        EXPECT_EQ(again.file().checkFiles(), "");
    }
}

// A control with a number that is not "001" to "999" is never stored: add
// and update refuse it and change nothing.
TEST(Repair, NumbersThatAreNoControlNumberAreNotStored)
{
    runWorkload(controls(3, {}), "p");
    keyedmodel::ControlSubject subject("p");
    IKeyedFile& file = subject.file();
    Model model(2);
    for (int n = 1; n <= 3; ++n) {
        model.add(control(n));
    }
    std::mt19937 random(1);
    for (const char* number : { "", "000", "01", "0x1", "\x7F\x7F" }) {
        SCOPED_TRACE(keyedmodel::printable(number));
        subject.load({ { number, "New" }, 9 });
        EXPECT_EQ(file.add(), -1);
        EXPECT_EQ(file.lastFailure(), Failure::invalidRecord);
        ASSERT_EQ(keyedmodel::findByKey(subject, 0, "002"), 0);
        ASSERT_EQ(file.reread(), 0);
        subject.setKey(0, number);
        EXPECT_EQ(file.update(), -1);
        EXPECT_EQ(file.lastFailure(), Failure::invalidRecord);
        EXPECT_EQ(keyedmodel::checkAll(subject, model, random), "");
    }
}
