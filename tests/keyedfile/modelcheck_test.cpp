// The engine against a plain model: fixed cases that once lost keys, and
// seeded random runs on a page file and a control file.
//
// KELVORAN_KEYEDFILE_SEEDS (a count: seeds 1 to N) and KELVORAN_KEYEDFILE_OPS
// (operations per run) make the random runs longer than CI's default
// (bench/keyedfile/model sets them).
#include "keyedmodel.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace keyedmodel;

namespace {

int fromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

std::string title(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "k%05d", n);
    return text;
}

// The steps that lost a key: an internal node whose last child holds a key
// above the child's separator splits while it is not its parent's last
// entry. Page titles, 18 entries per node.
void loseKeyOnce(PageSubject& page, Model& model)
{
    auto add = [&](const std::string& t) { ASSERT_EQ(addRecord(page, model, { { t }, 1 }), ""); };
    // Three levels deep.
    for (int n = 0; n <= 1610; n += 10) {
        add(title(n));
    }
    // The nine titles of the last leaf under the root's first child: the leaf
    // is freed, and the title added again lands above its child's separator.
    for (int n = 720; n <= 800; n += 10) {
        ASSERT_EQ(removeRecord(page, model, model.index(0).at(title(n))), "");
    }
    add(title(720));
    // Titles between k00000 and k00010 split the first leaf, then its parent.
    for (int n = 0; n < 90; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "k%08d", n);
        add(text);
    }
}

} // namespace

// The upper half's separator must still cover the keys above the last
// separator.
TEST(ModelCheck, InternalSplitKeepsKeysAboveTheLastSeparator)
{
    PageSubject page("p");
    Model model(1);
    std::mt19937 random(1);
    loseKeyOnce(page, model);
    EXPECT_EQ(findByKey(page, 0, title(720)), 0);
    EXPECT_EQ(addRecord(page, model, { { title(720) }, 2 }), "");
    EXPECT_EQ(checkAll(page, model, random), "");
    page.reopen();
    EXPECT_EQ(checkAll(page, model, random), "");
}

namespace {

// Lowers each separator of the root that lies above everything its child
// holds to the child's own last key or separator: what the split rule wrote
// before the mend.
int lowerRootSeparators(const std::string& indexFile, int keySize)
{
    auto bytes = kftest::fileBytes(indexFile);
    const std::int32_t root
        = kftest::int32At(bytes, kftest::descriptorField(0, IndexDescriptorLayout::rootNode));
    const int count = kftest::int16At(bytes, kftest::nodeField(root, IndexNodeLayout::count));
    int lowered = 0;
    for (int i = 0; i + 1 < count; ++i) {
        unsigned char* entry = bytes.data() + kftest::nodeEntry(root, keySize, i);
        const std::int32_t child = lebytes::get(entry, IndexNodeLayout::value);
        const int childCount = kftest::int16At(bytes, kftest::nodeField(child, IndexNodeLayout::count));
        const unsigned char* childLast
            = bytes.data() + kftest::nodeEntry(child, keySize, childCount - 1) + IndexNodeLayout::key;
        unsigned char* separator = entry + IndexNodeLayout::key;
        if (std::memcmp(separator, childLast, static_cast<std::size_t>(keySize)) > 0) {
            std::memcpy(separator, childLast, static_cast<std::size_t>(keySize));
            ++lowered;
        }
    }
    kftest::writeBytes(indexFile, bytes);
    return lowered;
}

} // namespace

// A page written before the mend holds a key that no descent reaches. While
// it is open the engine answers as for any damaged file; opening it repairs
// it.
TEST(ModelCheck, PageFromBeforeTheMendIsDamagedAndOpeningRepairsIt)
{
    Model model(1);
    PageSubject page("p");
    loseKeyOnce(page, model);
    ASSERT_EQ(lowerRootSeparators("p.PGI", IPageFile::titleKeySize), 1);
    IKeyedFile& file = page.file();
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    const Case cases[] = {
        { "find of the key no descent reaches", [&] { return findByKey(page, 0, title(720)); } },
        { "find of a key in the same leaf", [&] { return findByKey(page, 0, title(700)); } },
        { "add of the key again",
            [&] {
                page.load({ { title(720) }, 2 });
                return file.add();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), -1);
        EXPECT_EQ(file.lastFailure(), IKeyedFile::Failure::damagedFile);
    }
    page.reopen();
    EXPECT_TRUE(page.file().repairReport().repaired);
    EXPECT_TRUE(page.file().repairReport().indexesRebuilt);
    EXPECT_TRUE(page.file().repairReport().dropped.empty());
    std::mt19937 random(1);
    EXPECT_EQ(checkAll(page, model, random), "");
}

namespace {

struct RunCase {
    const char* kind;
    unsigned seed;
    int operations;
    int stopAfter = -1;
};

Finding runCase(const RunCase& c, std::string* summary = nullptr)
{
    const std::string base = std::string(c.kind) + "-" + std::to_string(c.seed);
    std::unique_ptr<Subject> subject;
    if (std::string(c.kind) == "page") {
        subject = std::make_unique<PageSubject>(base);
    } else {
        subject = std::make_unique<ControlSubject>(base);
    }
    RandomRun run(*subject, c.seed, c.operations, 300, c.stopAfter);
    Finding f = run.run();
    if (summary != nullptr) {
        *summary = std::to_string(c.operations) + " operations, " + std::to_string(run.checks())
            + " checks, at most " + std::to_string(run.largest()) + " records, levels";
        for (int depth : run.depths()) {
            *summary += " " + std::to_string(depth);
        }
    }
    return f;
}

} // namespace

// Runs that lost keys (or met the damage the lost keys leave) before the
// upper half of a split internal node kept its parent's separator.
TEST(ModelCheck, RunsThatOnceLostKeys)
{
    const RunCase cases[] = {
        { "page", 17, 20000, 2400 },
        { "page", 19, 20000, 2800 },
        { "page", 14, 20000, 3100 },
        { "control", 8, 20000, 1300 },
        { "control", 2, 20000, 5000 },
    };
    for (const RunCase& c : cases) {
        EXPECT_EQ(runCase(c), "") << c.kind;
    }
}

TEST(ModelCheck, RandomRunsAgreeWithTheModel)
{
    const int seeds = fromEnvironment("KELVORAN_KEYEDFILE_SEEDS", 2);
    const int operations = fromEnvironment("KELVORAN_KEYEDFILE_OPS", 8000);
    for (const char* kind : { "page", "control" }) {
        for (int seed = 1; seed <= seeds; ++seed) {
            std::string summary;
            RunCase c { kind, static_cast<unsigned>(seed), operations };
            EXPECT_EQ(runCase(c, &summary), "") << kind;
            std::printf("%s file, seed %d: %s\n", kind, seed, summary.c_str());
        }
    }
}
