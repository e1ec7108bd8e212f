// Page files are outside input: a damaged or hostile file must give -1 from
// the operations that meet the damage, never a crash, a hang or a read or
// write outside a buffer.
#include "icontrolfile.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace kftest;

namespace {

constexpr int controlCount = 300;

void setNumber(IControlFile& file, int number)
{
    file.clearFields();
    std::snprintf(file.controlNumber, sizeof file.controlNumber, "%.03d", number);
}

int walk(IControlFile& file, int index, bool forward)
{
    int seen = 0;
    file.setIndex(index);
    int r = file.perform(forward ? IKeyedFile::opFirst : IKeyedFile::opLast, -1, 1);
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
    for (int n : { 1, 150, 300, 999 }) {
        setNumber(file, n);
        for (int op :
            { IKeyedFile::opFind, IKeyedFile::opBelow, IKeyedFile::opAbove, IKeyedFile::opAtOrAbove }) {
            file.perform(op, 0, 1);
        }
    }
    setNumber(file, 120);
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

struct Tree {
    std::int32_t root;
    std::int32_t firstLeaf;
    std::int32_t lastLeaf;
};

Tree treeOfIndexA(const std::vector<unsigned char>& index)
{
    Tree tree { int32At(index, 6), int32At(index, 10), -1 };
    std::int32_t leaf = tree.firstLeaf;
    while (int32At(index, nodeField(leaf, nodeNext)) != -1) {
        leaf = int32At(index, nodeField(leaf, nodeNext));
    }
    tree.lastLeaf = leaf;
    return tree;
}

struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>& data, std::vector<unsigned char>& index, const Tree&)>
        damage;
    std::function<void(IControlFile&)> check;
};

void put32(std::vector<unsigned char>& bytes, std::size_t offset, std::int32_t value)
{
    lebytes::put32(bytes.data() + offset, value);
}

void put16(std::vector<unsigned char>& bytes, std::size_t offset, std::int16_t value)
{
    lebytes::put16(bytes.data() + offset, value);
}

int findNumber(IControlFile& file, int number)
{
    setNumber(file, number);
    return file.perform(IKeyedFile::opFind, 0, 1);
}

} // namespace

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
    ASSERT_NE(tree.root, tree.firstLeaf);

    auto findFails = [](IControlFile& file) { EXPECT_EQ(findNumber(file, 1), -1); };
    auto walkEnds = [](IControlFile& file) { EXPECT_LE(walk(file, 0, true), controlCount); };
    const Case cases[] = {
        { "root count above capacity",
            [](auto&, auto& index, const Tree& t) { put16(index, nodeField(t.root, nodeCount), 500); },
            findFails },
        { "root count negative",
            [](auto&, auto& index, const Tree& t) { put16(index, nodeField(t.root, nodeCount), -3); },
            findFails },
        { "root of unknown kind",
            [](auto&, auto& index, const Tree& t) { put16(index, nodeField(t.root, nodeKind), 7); },
            findFails },
        { "root outside the file", [](auto&, auto& index, const Tree&) { put32(index, 6, 100000); },
            findFails },
        { "negative root", [](auto&, auto& index, const Tree&) { put32(index, 6, -5); }, findFails },
        { "first leaf negative", [](auto&, auto& index, const Tree&) { put32(index, 10, -2); },
            [](IControlFile& file) { EXPECT_EQ(file.perform(IKeyedFile::opFirst, 0, 1), -1); } },
        { "root is a freed node",
            [](auto&, auto& index, const Tree& t) { put16(index, nodeField(t.root, 0), 1); }, findFails },
        { "descent that loops",
            [](auto&, auto& index, const Tree& t) { put32(index, nodeField(t.root, nodeEntries), t.root); },
            findFails },
        { "leaf chain back to the first leaf",
            [](auto&, auto& index, const Tree& t) {
                put32(index, nodeField(t.lastLeaf, nodeNext), t.firstLeaf);
            },
            walkEnds },
        { "leaf linked to itself",
            [](auto&, auto& index, const Tree& t) {
                put32(index, nodeField(t.firstLeaf, nodeNext), t.firstLeaf);
            },
            walkEnds },
        { "leaf chain through empty leaves back to the start",
            [](auto&, auto& index, const Tree& t) {
                put16(index, nodeField(t.firstLeaf, nodeCount), 0);
                put32(index, nodeField(t.firstLeaf, nodeNext), t.firstLeaf);
            },
            walkEnds },
        { "leaf keys out of order",
            [](auto&, auto& index, const Tree& t) { index[nodeField(t.firstLeaf, nodeEntries + 4)] = 'z'; },
            [](IControlFile& file) { EXPECT_EQ(file.perform(IKeyedFile::opFirst, 0, 1), -1); } },
        { "leaf naming a record outside the data file",
            [](auto&, auto& index, const Tree& t) {
                put32(index, nodeField(t.firstLeaf, nodeEntries), 1 << 30);
            },
            findFails },
        { "leaf naming a negative record",
            [](auto&, auto& index, const Tree& t) { put32(index, nodeField(t.firstLeaf, nodeEntries), -7); },
            findFails },
        { "leaf naming a deleted record", [](auto& data, auto&, const Tree&) { put16(data, 1024, 1); },
            findFails },
        { "index free chain outside the file",
            [](auto&, auto& index, const Tree&) { put32(index, 2, 99999); }, nullptr },
        { "index free chain on a live node",
            [](auto&, auto& index, const Tree& t) { put32(index, 2, t.root); }, nullptr },
        { "data free chain far past the end",
            [](auto& data, auto&, const Tree&) { put32(data, 2, -2000000000); },
            [](IControlFile& file) {
                EXPECT_EQ(fileBytes("bad.BYT").size(), fileBytes("good.BYT").size());
                (void)file;
            } },
        { "index file cut in half", [](auto&, auto& index, const Tree&) { index.resize(index.size() / 2); },
            nullptr },
        { "data file cut inside a record",
            [](auto& data, auto&, const Tree&) { data.resize(1024 + 111 * 10 + 50); }, nullptr },
        { "index header only", [](auto&, auto& index, const Tree&) { index.resize(6); }, nullptr },
        { "data header only", [](auto& data, auto&, const Tree&) { data.resize(6); }, findFails },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = goodData;
        auto index = goodIndex;
        c.damage(data, index, tree);
        writeBytes("bad.BYT", data);
        writeBytes("bad.BYI", index);
        IControlFile file("bad.BYT", "bad.BYI", 1);
        if (c.check) {
            c.check(file);
        }
        exercise(file);
    }
}
