/*
 * Tests the keyed file engine through a control file whose index 0 holds the three-digit control
 * number and index 1 the title. The fixture opens p.BYT and p.BYI and adds controls 2, 4, … 20
 * titled "Knob n", so record k holds control 2(k+1). The helpers clear the fields, fill one key
 * and call perform with that key's index. The tests cover positioning and cursor results, and
 * rereading before a change. They also cover undoing an add or update that would duplicate a key,
 * reuse of deleted slots, index selection, closing, sharing the files between two objects, and
 * rebuilding indexes from the data.
 */
#include "icontrolfile.hpp"
#include "ipagefile.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace kftest;

namespace {

// Bytes one record takes in the data file; a failed add below grows p.BYT by exactly this much.
constexpr int controlRecordSize = IControlFile::recordDataSize + RecordFields::data;

void setControl(IControlFile& file, int number, const std::string& title)
{
    file.clearFields();
    // Precision 3 zero-pads the number, so 4 becomes "004", the text the number index sorts and
    // finds; snprintf stops at the field's size.
    std::snprintf(file.controlNumber, sizeof file.controlNumber, "%.03d", number);
    setFieldText(file.controlTitle, title);
    // A field outside both keys, so it shows data that travels with the record (6 gives 60).
    file.range2 = number * 10;
}

int addControl(IControlFile& file, int number, const std::string& title)
{
    setControl(file, number, title);
    // Answers 0 when stored and -1 when refused, for example on a duplicate key in either index.
    return file.add();
}

int findNumber(IControlFile& file, int number)
{
    file.clearFields();
    std::snprintf(file.controlNumber, sizeof file.controlNumber, "%.03d", number);
    return file.perform(IKeyedFile::opFind, 0, 1);
}

int findTitle(IControlFile& file, const std::string& title)
{
    file.clearFields();
    setFieldText(file.controlTitle, title);
    int result = file.perform(IKeyedFile::opFind, 1, 1);
    // Code 10 is no known operation; it answers the last result and leaves the found record in the
    // fields, so the find's result is what is returned.
    file.perform(10, 0, 1);
    return result;
}

int number(const IControlFile& file)
{
    // Parses the zero-padded key text back, "004" giving 4.
    return std::atoi(fieldText(file.controlNumber).c_str());
}

std::vector<int> numbersInOrder(IControlFile& file)
{
    std::vector<int> numbers;
    // Walks index 0 from its first key until an answer other than 0, so the numbers come out in
    // key order; an empty file gives an empty vector.
    for (int r = file.perform(IKeyedFile::opFirst, 0, 1); r == 0;
         r = file.perform(IKeyedFile::opNext, 0, 1)) {
        numbers.push_back(number(file));
    }
    return numbers;
}

class KeyedFile : public testing::Test {
protected:
    void SetUp() override
    {
        controls = std::make_unique<IControlFile>("p.BYT", "p.BYI", 1);
        // ASSERT_EQ inside SetUp ends SetUp at the first refused add.
        for (int n = 2; n <= 20; n += 2) {
            ASSERT_EQ(addControl(*controls, n, "Knob " + std::to_string(n)), 0);
        }
    }
    std::unique_ptr<IControlFile> controls;
};

} // namespace

TEST_F(KeyedFile, PerformPositionsByFindAndCursorRules)
{
    struct Case {
        int op;
        int key;
        int result;
        int found;
    };
    // Each row gives the operation, the number put in the key, the expected answer and, on 0, the
    // control then in the fields. Keys 5 and 999 are not stored, 2 is the first key and 20 the
    // last, so nothing lies below 2 and nothing at or above 999.
    const Case cases[] = {
        { IKeyedFile::opFind, 4, 0, 4 },
        { IKeyedFile::opFind, 5, -1, 0 },
        { IKeyedFile::opBelow, 4, 0, 2 },
        { IKeyedFile::opAbove, 4, 0, 6 },
        { IKeyedFile::opAtOrAbove, 4, 0, 4 },
        { IKeyedFile::opBelow, 5, 0, 4 },
        { IKeyedFile::opAbove, 5, 0, 8 },
        { IKeyedFile::opAtOrAbove, 5, 0, 6 },
        { IKeyedFile::opBelow, 999, 0, 20 },
        { IKeyedFile::opAbove, 999, -1, 0 },
        { IKeyedFile::opAtOrAbove, 999, -1, 0 },
        { IKeyedFile::opBelow, 2, -1, 0 },
        { IKeyedFile::opFirst, 0, 0, 2 },
        { IKeyedFile::opLast, 0, 0, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " key " << c.key);
        controls->clearFields();
        std::snprintf(controls->controlNumber, sizeof controls->controlNumber, "%.03d", c.key);
        EXPECT_EQ(controls->perform(c.op, 0, 1), c.result);
        // lastResult must mirror the value perform returned.
        EXPECT_EQ(controls->lastResult, c.result);
        // After a failed move the fields are not checked.
        if (c.result == 0) {
            EXPECT_EQ(number(*controls), c.found);
        }
    }
}

TEST_F(KeyedFile, UnknownCodeKeepsTheLastResult)
{
    EXPECT_EQ(findNumber(*controls, 5), -1);
    // After a failed find, the unknown code answers -1; after a successful one it answers 0 and
    // the fields keep control 4.
    EXPECT_EQ(controls->perform(10, 0, 1), -1);
    EXPECT_EQ(findNumber(*controls, 4), 0);
    EXPECT_EQ(controls->perform(10, 0, 1), 0);
    EXPECT_EQ(number(*controls), 4);
}

TEST_F(KeyedFile, EndsOfTheOrderAndEmptyFile)
{
    controls->perform(IKeyedFile::opLast, 0, 1);
    // Stepping past the last key answers -1 rather than wrapping.
    EXPECT_EQ(controls->perform(IKeyedFile::opNext, 0, 1), -1);
    // Files with no records: both ends answer -1.
    IControlFile empty("e.BYT", "e.BYI", 1);
    EXPECT_EQ(empty.perform(IKeyedFile::opFirst, 0, 1), -1);
    EXPECT_EQ(empty.perform(IKeyedFile::opLast, 0, 1), -1);
}

TEST_F(KeyedFile, UnlockDropsTheCurrentRecordUntilReread)
{
    ASSERT_EQ(findNumber(*controls, 6), 0);
    controls->range1 = 77;
    // A record reached by perform cannot be changed: update and remove both answer -1 until reread
    // makes it current.
    EXPECT_EQ(controls->update(), -1);
    EXPECT_EQ(controls->remove(), -1);
    ASSERT_EQ(controls->reread(), 0);
    controls->range1 = 77;
    EXPECT_EQ(controls->update(), 0);
    ASSERT_EQ(findNumber(*controls, 6), 0);
    // Finding 6 again shows the update after reread was stored.
    EXPECT_EQ(controls->range1, 77);
}

TEST_F(KeyedFile, AddWithADuplicateInTheSecondIndexIsUndone)
{
    const auto dataSize = fileBytes("p.BYT").size();
    // New number 30, but the title of control 4.
    EXPECT_EQ(addControl(*controls, 30, "Knob 4"), -1);
    EXPECT_EQ(findNumber(*controls, 30), -1);
    ASSERT_EQ(findTitle(*controls, "Knob 4"), 0);
    EXPECT_EQ(number(*controls), 4);
    // The failed record is marked deleted at the end of the data file...
    auto data = fileBytes("p.BYT");
    ASSERT_EQ(data.size(), dataSize + controlRecordSize);
    // The first two bytes of the new slot hold the deleted mark.
    EXPECT_EQ(int16At(data, dataSize), 1);
    // ...and the next add takes its slot.
    ASSERT_EQ(addControl(*controls, 30, "Knob 30"), 0);
    // The file does not grow, so the add reused the deleted slot; 30 then sorts last in number
    // order.
    EXPECT_EQ(fileBytes("p.BYT").size(), dataSize + controlRecordSize);
    EXPECT_EQ(numbersInOrder(*controls), (std::vector<int> { 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 30 }));
}

TEST_F(KeyedFile, UpdateThatWouldDuplicateRestoresRecordAndKeys)
{
    ASSERT_EQ(findNumber(*controls, 8), 0);
    ASSERT_EQ(controls->reread(), 0);
    std::snprintf(controls->controlNumber, sizeof controls->controlNumber, "%.03d", 9);
    setFieldText(controls->controlTitle, "Knob 2");
    controls->range1 = 55;
    // Number 9 is free but the title "Knob 2" is taken, so the whole update is refused.
    EXPECT_EQ(controls->update(), -1);
    // The fields keep the new values; the stored record and keys are as before.
    EXPECT_EQ(fieldText(controls->controlTitle), "Knob 2");
    // The number key was taken back as well; index 0 still holds 8, not 9.
    EXPECT_EQ(findNumber(*controls, 9), -1);
    ASSERT_EQ(findNumber(*controls, 8), 0);
    EXPECT_EQ(fieldText(controls->controlTitle), "Knob 8");
    // 55 was never stored: the record on disk keeps range1 0, as set up.
    EXPECT_EQ(controls->range1, 0);
    ASSERT_EQ(findTitle(*controls, "Knob 2"), 0);
    EXPECT_EQ(number(*controls), 2);
    ASSERT_EQ(findTitle(*controls, "Knob 8"), 0);
    EXPECT_EQ(number(*controls), 8);
}

TEST_F(KeyedFile, UpdateWithoutKeyChangeTouchesNoIndex)
{
    const auto indexBefore = fileBytes("p.BYI");
    ASSERT_EQ(findNumber(*controls, 10), 0);
    ASSERT_EQ(controls->reread(), 0);
    controls->sliderValue = 64;
    ASSERT_EQ(controls->update(), 0);
    // A change to a non-key field leaves every byte of the index file as it was.
    EXPECT_EQ(fileBytes("p.BYI"), indexBefore);
    ASSERT_EQ(findNumber(*controls, 10), 0);
    EXPECT_EQ(controls->sliderValue, 64);
}

TEST_F(KeyedFile, UpdateMovesChangedKeys)
{
    ASSERT_EQ(findNumber(*controls, 10), 0);
    ASSERT_EQ(controls->reread(), 0);
    std::snprintf(controls->controlNumber, sizeof controls->controlNumber, "%.03d", 11);
    setFieldText(controls->controlTitle, "Renamed");
    ASSERT_EQ(controls->update(), 0);
    // Both keys moved: the old number and title are gone and the new ones find the record.
    EXPECT_EQ(findNumber(*controls, 10), -1);
    ASSERT_EQ(findNumber(*controls, 11), 0);
    EXPECT_EQ(fieldText(controls->controlTitle), "Renamed");
    EXPECT_EQ(findTitle(*controls, "Knob 10"), -1);
    EXPECT_EQ(findTitle(*controls, "Renamed"), 0);
}

TEST_F(KeyedFile, RemoveTakesEveryKeyAndFreesTheSlotFirst)
{
    const auto dataSize = fileBytes("p.BYT").size();
    ASSERT_EQ(findNumber(*controls, 12), 0);
    ASSERT_EQ(controls->reread(), 0);
    ASSERT_EQ(controls->remove(), 0);
    // After a remove there is no current record, so a second remove answers -1.
    EXPECT_EQ(controls->remove(), -1);
    EXPECT_EQ(findNumber(*controls, 12), -1);
    EXPECT_EQ(findTitle(*controls, "Knob 12"), -1);
    ASSERT_EQ(addControl(*controls, 12, "Knob 12 again"), 0);
    // Same size: the re-add filled the freed slot instead of appending.
    EXPECT_EQ(fileBytes("p.BYT").size(), dataSize);
    // Record 5 (the sixth added) is the one reused.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fileBytes("p.BYT").data())
                      + dataField(5, controlRecordSize, ControlRecordLayout::controlNumber),
                  3),
        "012");
}

TEST_F(KeyedFile, PhysicalOrderAndIndexSelection)
{
    ErrorRecorder errors;
    // -1 selects slot order; first() leaves the position before slot 0, so the first next(1)
    // yields control 2.
    controls->selectIndex(-1);
    controls->first();
    int seen = 0;
    while (controls->next(1) == 0) {
        EXPECT_EQ(number(*controls), 2 * (seen + 1));
        ++seen;
    }
    EXPECT_EQ(seen, 10);
    // "B" names index 1; the recorder must have caught no error text.
    controls->selectIndexByName("B");
    EXPECT_EQ(controls->selectedIndex(), 1);
    EXPECT_TRUE(errors.texts().empty());
    // Index numbers and names are fixed by the record file classes: another
    // is a programming error, and the program ends saying why.
    EXPECT_DEATH(controls->selectIndexByName("C"), "Invalid Index Name \"C\"");
    // 2 and 7 are past the two indexes and -2 lies below -1; both selectIndex and perform end the
    // program on them.
    for (int wrong : { 2, 7, -2 }) {
        EXPECT_DEATH(controls->selectIndex(wrong), "Invalid Index No " + std::to_string(wrong)) << wrong;
        EXPECT_DEATH(controls->perform(IKeyedFile::opFirst, wrong, 1), "Invalid Index No") << wrong;
    }
}

TEST_F(KeyedFile, CloseAllAndOpenAll)
{
    controls->closeAll();
    EXPECT_FALSE(controls->isOpen());
    // While closed, moves and adds answer -1; after openAll the add succeeds and eleven records
    // walk.
    EXPECT_EQ(controls->perform(IKeyedFile::opFirst, 0, 1), -1);
    EXPECT_EQ(addControl(*controls, 40, "Later"), -1);
    controls->openAll();
    EXPECT_EQ(addControl(*controls, 40, "Later"), 0);
    EXPECT_EQ(findTitle(*controls, "Later"), 0);
    EXPECT_EQ(numbersInOrder(*controls).size(), 11U);
}

// Two objects on the same files stand for two processes.
TEST_F(KeyedFile, SecondObjectOnTheSameFilesSeesChanges)
{
    IControlFile other("p.BYT", "p.BYI", 1);
    ASSERT_EQ(other.perform(IKeyedFile::opFirst, 0, 1), 0);
    EXPECT_EQ(number(other), 2);
    // Adds the odd numbers 21 to 299, 140 records, between the other object's moves.
    for (int n = 21; n <= 300; n += 2) {
        ASSERT_EQ(addControl(*controls, n, "More " + std::to_string(n)), 0);
    }
    // The other object's cursor still steps from 2 to 4 after the index grew.
    ASSERT_EQ(other.perform(IKeyedFile::opNext, 0, 1), 0);
    EXPECT_EQ(number(other), 4);
    ASSERT_EQ(findNumber(*controls, 6), 0);
    ASSERT_EQ(controls->reread(), 0);
    ASSERT_EQ(controls->remove(), 0);
    // Control 6 was removed through the first object, so the other steps from 4 straight to 8.
    ASSERT_EQ(other.perform(IKeyedFile::opNext, 0, 1), 0);
    EXPECT_EQ(number(other), 8);
    // Records added through one object are found through the other.
    ASSERT_EQ(findNumber(other, 299), 0);
    EXPECT_EQ(fieldText(other.controlTitle), "More 299");
}

namespace {

class CountingControls : public IControlFile {
public:
    using IControlFile::IControlFile;
    // Hook calls in the order they happened.
    std::vector<std::string> events;

protected:
    void showRebuildProgress(const char* file, const char* index) override
    {
        events.push_back(std::string("progress ") + file + " " + index);
    }
    void showRebuildStep(int count) override { events.push_back("step " + std::to_string(count)); }
    void endRebuildProgress() override { events.emplace_back("end"); }
};

} // namespace

TEST(KeyedFileRebuild, ProgressHooksEveryTenRecords)
{
    {
        // The block closes both file pairs before copying: full.BYT holds 25 records and e.BYI is
        // an index file with no keys.
        IControlFile full("full.BYT", "full.BYI", 1);
        for (int n = 1; n <= 25; ++n) {
            ASSERT_EQ(addControl(full, n, "T" + std::to_string(n)), 0);
        }
        IControlFile empty("e.BYT", "e.BYI", 1);
    }
    std::filesystem::copy_file("full.BYT", "e.BYT", std::filesystem::copy_options::overwrite_existing);
    CountingControls controls("e.BYT", "e.BYI", 1);
    // Each index in turn, A then B, reports its file and name, a step every ten records, a last
    // step at the total of 25, and an end.
    controls.rebuildIndexes();
    const std::vector<std::string> expected = { "progress e.BYI A", "step 10", "step 20", "step 25", "end",
        "progress e.BYI B", "step 10", "step 20", "step 25", "end" };
    EXPECT_EQ(controls.events, expected);
    EXPECT_EQ(numbersInOrder(controls).size(), 25U);

    // With no records, rebuilding calls no hook at all.
    CountingControls none("n.BYT", "n.BYI", 1);
    none.rebuildIndexes();
    EXPECT_TRUE(none.events.empty());
}

TEST(KeyedFileRebuild, MissingIndexFileIsRebuiltFromTheData)
{
    {
        IControlFile controls("p.BYT", "p.BYI", 1);
        for (int n = 1; n <= 200; ++n) {
            ASSERT_EQ(addControl(controls, n, "T" + std::to_string(n)), 0);
        }
    }
    // With the index file gone, opening rebuilds both indexes from the data, so the walk counts
    // 200 and the title index finds T150.
    std::filesystem::remove("p.BYI");
    IControlFile controls("p.BYT", "p.BYI", 1);
    EXPECT_EQ(numbersInOrder(controls).size(), 200U);
    ASSERT_EQ(findTitle(controls, "T150"), 0);
    EXPECT_EQ(number(controls), 150);
}

// A data file changed outside the program may hold one key twice. With no
// index naming either record, the lower record is kept and the other is
// deleted and reported; the page is not refused.
TEST(KeyedFileRebuild, DuplicateKeyInTheDataKeepsTheLowerRecord)
{
    {
        IControlFile controls("p.BYT", "p.BYI", 1);
        ASSERT_EQ(addControl(controls, 1, "One"), 0);
        ASSERT_EQ(addControl(controls, 2, "Two"), 0);
    }
    auto data = fileBytes("p.BYT");
    // Control "002" becomes a second "001".
    data[dataField(1, controlRecordSize, ControlRecordLayout::controlNumber) + 2] = '1';
    writeBytes("p.BYT", data);
    std::filesystem::remove("p.BYI");

    ErrorRecorder errors;
    {
        // Opening rebuilds from the data; the later record 1 with the duplicate "001" is dropped
        // and reported with both its keys, and opening does not fail.
        IControlFile controls("p.BYT", "p.BYI", 1);
        EXPECT_FALSE(controls.failed());
        const IKeyedFile::RepairReport& report = controls.repairReport();
        EXPECT_TRUE(report.repaired);
        ASSERT_EQ(report.dropped.size(), 1U);
        EXPECT_EQ(report.dropped[0].recordNumber, 1);
        EXPECT_EQ(report.dropped[0].keys, (std::vector<std::string> { "001", "Two" }));
        EXPECT_EQ(errors.texts(), std::vector<std::string> { "Error rebuilding Index: Duplicate Key!" });
        EXPECT_EQ(numbersInOrder(controls), std::vector<int> { 1 });
        ASSERT_EQ(findNumber(controls, 1), 0);
        EXPECT_EQ(fieldText(controls.controlTitle), "One");
        // The title "Two" left with the dropped record, so it can be added again.
        EXPECT_EQ(addControl(controls, 3, "Two"), 0);
    }
    // Record 1 is deleted, and its slot was the one the add reused.
    EXPECT_EQ(fileBytes("p.BYT").size(), data.size());
    IControlFile again("p.BYT", "p.BYI", 1);
    // The rebuilt files agree, so opening them again repairs nothing.
    EXPECT_FALSE(again.repairReport().repaired);
    EXPECT_EQ(numbersInOrder(again), (std::vector<int> { 1, 3 }));
}
