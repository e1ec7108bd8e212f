// The engine against a plain model: fixed cases that once lost keys, and
// seeded random runs on a page file and a control file.
//
// KELVORAN_KEYEDFILE_SEEDS (a count: seeds 1 to N) and KELVORAN_KEYEDFILE_OPS
// (operations per run) make the random runs longer than CI's default.
#include "keyedmodel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace

// An internal node whose last child holds keys above the child's separator
// splits while it is not its parent's last entry: the upper half's separator
// must still cover those keys. Page titles, 18 entries per node.
TEST(ModelCheck, InternalSplitKeepsKeysAboveTheLastSeparator)
{
    PageSubject page("p");
    Model model(1);
    std::mt19937 random(1);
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
    EXPECT_EQ(findByKey(page, 0, title(720)), 0);
    EXPECT_EQ(addRecord(page, model, { { title(720) }, 2 }), "");
    EXPECT_EQ(checkAll(page, model, random), "");
    page.reopen();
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
