// Page files are outside input: a damaged or hostile file must give -1 from
// the operations that meet the damage, never a crash, a hang or a read or
// write outside a buffer; and opening it repairs it, losing no record that the
// damage left whole.
#include "icontrolfile.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace kftest;

namespace {

// Number of controls the good files hold.
constexpr int controlCount = 300;
// Size of one data-file record, the control's data plus the record fields before it, as recordAt
// needs it to find record n.
constexpr int controlRecordSize = IControlFile::recordDataSize + RecordFields::data;
// Byte offsets in the index file of index 0's root node number and first leaf number, for the
// cases that overwrite them directly.
constexpr std::size_t rootAt = IndexDescriptorLayout::offsetOf(0) + IndexDescriptorLayout::rootNode.offset;
constexpr std::size_t firstLeafAt
    = IndexDescriptorLayout::offsetOf(0) + IndexDescriptorLayout::firstLeaf.offset;
using Node = IndexNodeLayout;

// Clears every field, then writes the number with at least three digits, so 7 becomes 007 and 150
// stays 150, the form the stored numbers were written in.
void setNumber(IControlFile& file, int number)
{
    file.clearFields();
    std::snprintf(file.controlNumber, sizeof file.controlNumber, "%.03d", number);
}

// Counts the records in one index order: after a successful first or last, each further step adds
// one until a step fails, so 300 controls give 300 and an empty order 0; index 0 is selected again
// on return.
int walk(IControlFile& file, int index, bool forward)
{
    int seen = 0;
    file.setIndex(index);
    int r = file.perform(forward ? IKeyedFile::opFirst : IKeyedFile::opLast, -1, 1);
    // Stops after 3001 steps, so a leaf chain that loops back gives a count above controlCount
    // instead of hanging.
    for (; r == 0 && seen <= 10 * controlCount; ++seen) {
        r = forward ? file.perform(IKeyedFile::opNext, -1, 1) : file.previous(1);
    }
    file.setIndex(0);
    return seen;
}

// Every operation once; each must come back.
void exercise(IControlFile& file)
{
    walk(file, 0, true);
    walk(file, 0, false);
    walk(file, 1, true);
    // 1, 150 and 300 are the first, a middle and the last stored number; no control has 999.
    for (int n : { 1, 150, 300, 999 }) {
        setNumber(file, n);
        for (int op :
            { IKeyedFile::opFind, IKeyedFile::opBelow, IKeyedFile::opAbove, IKeyedFile::opAtOrAbove }) {
            file.perform(op, 0, 1);
        }
    }
    setNumber(file, 120);
    // The update runs only after a find and a reread both succeed; a find alone leaves no current
    // record to update.
    if (file.perform(IKeyedFile::opFind, 0, 1) == 0 && file.reread() == 0) {
        std::snprintf(file.controlTitle, sizeof file.controlTitle, "Changed");
        file.update();
    }
    setNumber(file, 121);
    if (file.perform(IKeyedFile::opFind, 0, 1) == 0 && file.reread() == 0) {
        file.remove();
    }
    for (int n = 400; n < 460; ++n) {
        setNumber(file, n);
        std::snprintf(file.controlTitle, sizeof file.controlTitle, "New %d", n);
        file.add();
    }
    walk(file, 0, true);
}

// Node numbers in the good index: the root and both ends of index 0's leaf chain, the targets of
// the damage cases.
struct Tree {
    std::int32_t root;
    std::int32_t firstLeaf;
    std::int32_t lastLeaf;
};

// Reads root and first leaf from descriptor 0, then follows nextNode from the first leaf until it
// reads -1; the leaf holding that -1 is the last.
Tree treeOfIndexA(const std::vector<unsigned char>& index)
{
    Tree tree { int32At(index, descriptorField(0, IndexDescriptorLayout::rootNode)),
        int32At(index, descriptorField(0, IndexDescriptorLayout::firstLeaf)), -1 };
    std::int32_t leaf = tree.firstLeaf;
    while (int32At(index, nodeField(leaf, Node::nextNode)) != -1) {
        leaf = int32At(index, nodeField(leaf, Node::nextNode));
    }
    tree.lastLeaf = leaf;
    return tree;
}

// One kind of damage: damage edits copies of the good data and index bytes, and check, when set,
// runs on files opened before the damage was written.
struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>& data, std::vector<unsigned char>& index, const Tree&)>
        damage;
    std::function<void(IControlFile&)> check;
    // Controls that opening the damaged files keeps: all of them, unless the
    // damage is in the data file.
    int keeps = controlCount;
};

void put32(std::vector<unsigned char>& bytes, std::size_t offset, std::int32_t value)
{
    lebytes::put32(bytes.data() + offset, value);
}

void put16(std::vector<unsigned char>& bytes, std::size_t offset, std::int16_t value)
{
    lebytes::put16(bytes.data() + offset, value);
}

// Find by number alone, returning perform's 0 on a hit and -1 otherwise.
int findNumber(IControlFile& file, int number)
{
    setNumber(file, number);
    return file.perform(IKeyedFile::opFind, 0, 1);
}

} // namespace

// Builds 300 controls titled Knob 1 to Knob 300, keeps their bytes as the undamaged image, then
// runs each case in three stages.
TEST(DamagedFile, EveryOperationAnswersWithoutCrashOrHang)
{
    {
        IControlFile file("good.BYT", "good.BYI", 1);
        for (int n = 1; n <= controlCount; ++n) {
            setNumber(file, n);
            std::snprintf(file.controlTitle, sizeof file.controlTitle, "Knob %d", n);
            ASSERT_EQ(file.add(), 0);
        }
    }
    const auto goodData = fileBytes("good.BYT");
    const auto goodIndex = fileBytes("good.BYI");
    const Tree tree = treeOfIndexA(goodIndex);
    // Root and first leaf must be different nodes, so index 0 has more than one level and root
    // damage misses the leaves.
    ASSERT_NE(tree.root, tree.firstLeaf);

    auto firstFails = [](IControlFile& file) {
        EXPECT_EQ(file.perform(IKeyedFile::opFirst, 0, 1), -1);
        EXPECT_EQ(file.lastFailure(), IKeyedFile::Failure::damagedFile);
    };
    // Fails as a damaged file, not as a missing key.
    auto findFails = [](IControlFile& file) {
        EXPECT_EQ(findNumber(file, 1), -1);
        EXPECT_EQ(file.lastFailure(), IKeyedFile::Failure::damagedFile);
    };
    // A walk on a looping chain must end within controlCount steps, not at walk's cap, and report
    // damage.
    auto walkEnds = [](IControlFile& file) {
        EXPECT_LE(walk(file, 0, true), controlCount);
        EXPECT_EQ(file.lastFailure(), IKeyedFile::Failure::damagedFile);
    };
    const Case cases[] = {
        { "root count above capacity",
            [](auto&, auto& index, const Tree& t) { put16(index, nodeField(t.root, Node::count), 500); },
            findFails },
        { "root count negative",
            [](auto&, auto& index, const Tree& t) { put16(index, nodeField(t.root, Node::count), -3); },
            findFails },
        { "root of unknown kind",
            [](auto&, auto& index, const Tree& t) { put16(index, nodeField(t.root, Node::kind), 7); },
            findFails },
        { "root outside the file", [](auto&, auto& index, const Tree&) { put32(index, rootAt, 100000); },
            findFails },
        { "negative root", [](auto&, auto& index, const Tree&) { put32(index, rootAt, -5); }, findFails },
        { "first leaf negative", [](auto&, auto& index, const Tree&) { put32(index, firstLeafAt, -2); },
            firstFails },
        { "root is a freed node",
            [](auto&, auto& index, const Tree& t) {
                // Marks the root's node record as freed while the descriptor still names it as
                // root.
                put16(index, nodeAt(t.root) + RecordFields::status.offset, RecordFields::deleted);
            },
            findFails },
        { "descent that loops",
            [](auto&, auto& index, const Tree& t) {
                // Points the root's first entry back at the root itself, so following it descends
                // into the same node again.
                put32(index, nodeEntry(t.root, 4, 0) + Node::value.offset, t.root);
            },
            findFails },
        { "leaf chain back to the first leaf",
            [](auto&, auto& index, const Tree& t) {
                put32(index, nodeField(t.lastLeaf, Node::nextNode), t.firstLeaf);
            },
            walkEnds },
        { "leaf linked to itself",
            [](auto&, auto& index, const Tree& t) {
                put32(index, nodeField(t.firstLeaf, Node::nextNode), t.firstLeaf);
            },
            walkEnds },
        { "leaf chain through empty leaves back to the start",
            [](auto&, auto& index, const Tree& t) {
                // The first leaf is emptied and linked to itself, so a walk finds no record and
                // still never reads -1.
                put16(index, nodeField(t.firstLeaf, Node::count), 0);
                put32(index, nodeField(t.firstLeaf, Node::nextNode), t.firstLeaf);
            },
            walkEnds },
        { "leaf keys out of order",
            [](auto&, auto& index, const Tree& t) { index[nodeEntry(t.firstLeaf, 4, 0) + Node::key] = 'z'; },
            firstFails },
        { "leaf naming a record outside the data file",
            [](auto&, auto& index, const Tree& t) {
                put32(index, nodeEntry(t.firstLeaf, 4, 0) + Node::value.offset, 1 << 30);
            },
            findFails },
        { "leaf naming a negative record",
            [](auto&, auto& index, const Tree& t) {
                put32(index, nodeEntry(t.firstLeaf, 4, 0) + Node::value.offset, -7);
            },
            findFails },
        { "leaf naming a deleted record",
            [](auto& data, auto&, const Tree&) {
                // Marks the first data record deleted while the index still names it; a repairing
                // open keeps the other 299.
                put16(data, recordAt(0, controlRecordSize), RecordFields::deleted);
            },
            findFails, controlCount - 1 },
        { "index free chain outside the file",
            [](auto&, auto& index, const Tree&) { put32(index, freeHeadAt, 99999); }, nullptr },
        { "index free chain on a live node",
            [](auto&, auto& index, const Tree& t) { put32(index, freeHeadAt, t.root); }, nullptr },
        { "data free chain far past the end",
            [](auto& data, auto&, const Tree&) { put32(data, freeHeadAt, -2000000000); },
            [](IControlFile& file) {
                EXPECT_EQ(fileBytes("bad.BYT").size(), fileBytes("good.BYT").size());
                (void)file;
            } },
        { "index file cut in half", [](auto&, auto& index, const Tree&) { index.resize(index.size() / 2); },
            nullptr },
        { "data file cut inside a record",
            [](auto& data, auto&, const Tree&) { data.resize(recordAt(10, controlRecordSize) + 50); },
            nullptr, 10 },
        { "index header only",
            [](auto&, auto& index, const Tree&) { index.resize(RecordFileHeader::subclassArea); }, nullptr },
        { "data header only",
            [](auto& data, auto&, const Tree&) { data.resize(RecordFileHeader::subclassArea); }, findFails,
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = goodData;
        auto index = goodIndex;
        c.damage(data, index, tree);
        // Damage that appears while the files are open is met by the checks
        // of each operation.
        writeBytes("bad.BYT", goodData);
        writeBytes("bad.BYI", goodIndex);
        {
            IControlFile file("bad.BYT", "bad.BYI", 1);
            writeBytes("bad.BYT", data);
            writeBytes("bad.BYI", index);
            if (c.check) {
                c.check(file);
            }
            exercise(file);
        }
        // Opening the files that this left repairs them.
        {
            // Reopening what the damaged run left must succeed, and checkFiles must give an empty
            // text both before and after a further exercise.
            IControlFile file("bad.BYT", "bad.BYI", 1);
            EXPECT_FALSE(file.failed());
            EXPECT_EQ(file.checkFiles(), "");
            exercise(file);
            EXPECT_EQ(file.checkFiles(), "");
        }
        // Opening the damaged files keeps every control the damage left whole.
        writeBytes("bad.BYT", data);
        writeBytes("bad.BYI", index);
        IControlFile file("bad.BYT", "bad.BYI", 1);
        EXPECT_TRUE(file.repairReport().repaired);
        EXPECT_EQ(file.checkFiles(), "");
        // Forward on index 0 and backward on index 1 must count the same survivors; for the data
        // file cut at record 10 plus 50 bytes, records 0 to 9 are whole and both walks give 10.
        EXPECT_EQ(walk(file, 0, true), c.keeps);
        EXPECT_EQ(walk(file, 1, false), c.keeps);
        // When nothing was lost, each number still finds its own title, Knob n.
        if (c.keeps == controlCount) {
            for (int n = 1; n <= controlCount; ++n) {
                ASSERT_EQ(findNumber(file, n), 0) << n;
                EXPECT_EQ(fieldText(file.controlTitle), "Knob " + std::to_string(n));
            }
        }
    }
}
