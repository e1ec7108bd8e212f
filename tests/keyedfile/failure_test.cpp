// What a -1 of the keyed file meant: a caller must be able to tell a missing
// key or the end of an order from a damaged file or a refused transfer.
#include "icontrolfile.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace kftest;
using Failure = IKeyedFile::Failure;

namespace {

// Size of one data-file record, data plus the record fields before it; recordAt uses it and the
// record-size cases change it.
constexpr int controlRecordSize = IControlFile::recordDataSize + RecordFields::data;

// Clears all fields, then sets the number with at least three digits (5 becomes 005) and the
// title; an empty title leaves only the number set.
void setControl(IControlFile& file, int number, const std::string& title)
{
    file.clearFields();
    char text[16];
    std::snprintf(text, sizeof text, "%.03d", number);
    setFieldText(file.controlNumber, text);
    setFieldText(file.controlTitle, title);
}

// Find by number alone; returns perform's result, 0 when stored, and leaves the reason for
// lastFailure.
int findNumber(IControlFile& file, int number)
{
    setControl(file, number, "");
    return file.perform(IKeyedFile::opFind, 0, 1);
}

// Adds controls 1 to n titled Knob n to base.BYT and base.BYI; the file object ends on return. A
// failed ASSERT leaves only this function, not the calling test.
void fillPage(const std::string& base, int controls)
{
    IControlFile file((base + ".BYT").c_str(), (base + ".BYI").c_str(), 1);
    for (int n = 1; n <= controls; ++n) {
        setControl(file, n, "Knob " + std::to_string(n));
        ASSERT_EQ(file.add(), 0);
    }
}

} // namespace

TEST(KeyedFileFailure, EachMinusOneSaysWhatItMeant)
{
    fillPage("p", 20);
    IControlFile file("p.BYT", "p.BYI", 1);
    struct Case {
        const char* what;
        std::function<int(IControlFile&)> run;
        int result;
        Failure failure;
    };
    // The cases run in order on one open file and lean on each other, so reordering them changes
    // what lastFailure and lastResult hold.
    const Case cases[] = {
        { "find of a stored number", [](auto& f) { return findNumber(f, 7); }, 0, Failure::none },
        { "find of a number not stored", [](auto& f) { return findNumber(f, 77); }, -1, Failure::notFound },
        { "find below every number", [](auto& f) { return findNumber(f, 0); }, -1, Failure::notFound },
        { "at or above past the last number",
            [](auto& f) {
                // Number 99 is past 20, the last stored, so nothing is at or above it: notFound,
                // not endOfOrder.
                setControl(f, 99, "");
                return f.perform(IKeyedFile::opAtOrAbove, 0, 1);
            },
            -1, Failure::notFound },
        { "next after the last",
            [](auto& f) {
                // Positioned on the last record, a step forward runs off the order: endOfOrder,
                // unlike a missing key.
                f.perform(IKeyedFile::opLast, 0, 1);
                return f.perform(IKeyedFile::opNext, 0, 1);
            },
            -1, Failure::endOfOrder },
        { "below the first",
            [](auto& f) {
                // Nothing is below the first number 1, which also ends the order rather than
                // missing a key.
                setControl(f, 1, "");
                return f.perform(IKeyedFile::opBelow, 0, 1);
            },
            -1, Failure::endOfOrder },
        { "update without a current record",
            [](auto& f) {
                // A find alone makes no current record for update; the title-change case rereads
                // first.
                findNumber(f, 3);
                return f.update();
            },
            -1, Failure::noCurrentRecord },
        { "remove without a current record",
            [](auto& f) {
                findNumber(f, 3);
                return f.remove();
            },
            -1, Failure::noCurrentRecord },
        { "add of a number stored",
            [](auto& f) {
                setControl(f, 5, "Fresh");
                return f.add();
            },
            -1, Failure::duplicateKey },
        { "add of a title stored",
            [](auto& f) {
                // Number 50 is new but the title Knob 5 is stored, so the title is held unique as
                // well.
                setControl(f, 50, "Knob 5");
                return f.add();
            },
            -1, Failure::duplicateKey },
        { "title change to a title stored",
            [](auto& f) {
                // After the find and reread, number 4 is current, so the update gets as far as its
                // title check against Knob 9.
                findNumber(f, 4);
                f.reread();
                setFieldText(f.controlTitle, "Knob 9");
                return f.update();
            },
            -1, Failure::duplicateKey },
        // lastResult is the find's; the failure the update's.
        { "unknown code keeps lastResult and the last failure", [](auto& f) { return f.perform(10, 0, 1); },
            0, Failure::duplicateKey },
        { "add of a new control",
            [](auto& f) {
                setControl(f, 21, "Knob 21");
                return f.add();
            },
            0, Failure::none },
        { "closed files",
            [](auto& f) {
                // While closed even a first fails with notOpen; the files are opened again so the
                // next case finds them open.
                f.closeAll();
                const int result = f.perform(IKeyedFile::opFirst, 0, 1);
                f.openAll();
                return result;
            },
            -1, Failure::notOpen },
        { "first after opening again", [](auto& f) { return f.perform(IKeyedFile::opFirst, 0, 1); }, 0,
            Failure::none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(file), c.result);
        EXPECT_EQ(file.lastFailure(), c.failure);
    }
}

TEST(KeyedFileFailure, DamagedFilesAreNotMissingKeys)
{
    fillPage("good", 300);
    const auto goodData = fileBytes("good.BYT");
    const auto goodIndex = fileBytes("good.BYI");
    // Node numbers read from descriptor 0 of the good index, so the damage lands on live nodes.
    const std::int32_t root = int32At(goodIndex, descriptorField(0, IndexDescriptorLayout::rootNode));
    const std::int32_t firstLeaf = int32At(goodIndex, descriptorField(0, IndexDescriptorLayout::firstLeaf));
    ASSERT_NE(root, firstLeaf);
    // Damage done while the files are open (another process, the disk)
    // meets the engine's checks; a file of another record size is refused
    // when it is opened. (Opening damaged files repairs them: repair_test.)
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>& data, std::vector<unsigned char>& index)> damage;
        int op;
        bool whileOpen = true;
    };
    const Case cases[] = {
        { "root count above capacity",
            [&](auto&, auto& index) {
                lebytes::put16(index.data() + nodeField(root, IndexNodeLayout::count), 500);
            },
            IKeyedFile::opFind },
        { "root outside the file",
            [&](auto&, auto& index) {
                lebytes::put32(index.data() + descriptorField(0, IndexDescriptorLayout::rootNode), 100000);
            },
            IKeyedFile::opFind },
        { "first leaf freed",
            [&](auto&, auto& index) {
                lebytes::put16(
                    index.data() + nodeAt(firstLeaf) + RecordFields::status.offset, RecordFields::deleted);
            },
            IKeyedFile::opFirst },
        { "index names a deleted record",
            [&](auto& data, auto&) {
                lebytes::put16(data.data() + recordAt(0, controlRecordSize) + RecordFields::status.offset,
                    RecordFields::deleted);
            },
            IKeyedFile::opFind },
        { "leaf key above its separator",
            [&](auto&, auto& index) {
                // The first leaf's last key becomes "999", above the root's
                // first separator: the leaf holds a key no descent leads to.
                const int count = int16At(index, nodeField(firstLeaf, IndexNodeLayout::count));
                std::memcpy(index.data() + nodeEntry(firstLeaf, IControlFile::numberKeySize, count - 1)
                        + IndexNodeLayout::key,
                    "999", 3);
            },
            IKeyedFile::opFind },
        { "data file of another record size",
            [&](auto& data, auto&) {
                // The header names a record size one larger than the engine's; whileOpen false
                // puts these bytes on disk before the open, which refuses them.
                lebytes::put16(data.data() + RecordFileHeader::recordSize.offset, controlRecordSize + 1);
            },
            IKeyedFile::opFirst, false },
        { "index file of another record size",
            [&](auto&, auto& index) {
                lebytes::put16(index.data() + RecordFileHeader::recordSize.offset, 7);
            },
            IKeyedFile::opFind, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = goodData;
        auto index = goodIndex;
        c.damage(data, index);
        // Open-time cases get the damaged bytes before the open; the others open on the good bytes
        // so the open's repair cannot fix the damage first. The writes after the open leave the
        // damaged bytes on disk either way.
        writeBytes("bad.BYT", c.whileOpen ? goodData : data);
        writeBytes("bad.BYI", c.whileOpen ? goodIndex : index);
        IControlFile file("bad.BYT", "bad.BYI", 1);
        writeBytes("bad.BYT", data);
        writeBytes("bad.BYI", index);
        // Number 1 is stored in the good file, so a -1 here can only come from the damage and must
        // be damagedFile, not notFound.
        setControl(file, 1, "");
        EXPECT_EQ(file.perform(c.op, 0, 1), -1);
        EXPECT_EQ(file.lastFailure(), Failure::damagedFile);
    }
}

TEST(KeyedFileFailure, RefusedOpenIsAnIoFailure)
{
    writeBytes("plain", { 1, 2, 3 });
    // A path through a file, not a folder: the system refuses it.
    IControlFile file("plain/p.BYT", "plain/p.BYI", 1);
    // A refused open leaves the file shut, yet both a read and an add report ioFailure rather than
    // notOpen.
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.perform(IKeyedFile::opFirst, 0, 1), -1);
    EXPECT_EQ(file.lastFailure(), Failure::ioFailure);
    setControl(file, 1, "One");
    EXPECT_EQ(file.add(), -1);
    EXPECT_EQ(file.lastFailure(), Failure::ioFailure);
}

// A write the system refuses (here: past the file size limit, as on a full
// disk) is an i/o failure, and the records stored before stay found.
TEST(KeyedFileFailure, RefusedWriteIsAnIoFailureAndLosesNothing)
{
    fillPage("p", 30);
    IControlFile file("p.BYT", "p.BYI", 1);
    const auto before = fileBytes("p.BYT");
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so a write past the limit fails with an error instead of ending the
    // process, its default action.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // The soft limit equals the data file's size now, so any write that grows it is refused.
    tight.rlim_cur = before.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    setControl(file, 31, "Knob 31");
    const int added = file.add();
    // The failure is taken before the limit and handler are restored, and both are restored before
    // any check, so a failing ASSERT cannot leave them in force.
    const Failure failure = file.lastFailure();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(added, -1);
    EXPECT_EQ(failure, Failure::ioFailure);
    // The refused add leaves no control 31, and 1 to 30 are all still found.
    EXPECT_EQ(findNumber(file, 31), -1);
    for (int n = 1; n <= 30; ++n) {
        ASSERT_EQ(findNumber(file, n), 0) << n;
    }
    setControl(file, 31, "Knob 31");
    EXPECT_EQ(file.add(), 0);
}
