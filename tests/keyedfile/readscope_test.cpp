// A page read in one read scope: its files are read from copies taken when it
// was opened. Another program's changes made after that are seen once the
// scope ends; a change of the reader's own is always made from the files as
// they are; a change under way when the copies would be taken is waited for,
// never half in them.
#include "killharness.hpp"
#include "readscope.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace killharness;

namespace {

// Runs `work` in a thread of its own: another program as far as the engine
// can tell (its own handles and locks, no scope of this thread).
template <typename Work> void elsewhere(Work&& work)
{
    std::thread other(std::forward<Work>(work));
    other.join();
}

// The control files `base` made anew by another program, with controls 1 to
// `count`, and the model of what they hold.
struct SharedPage {
    SharedPage(const std::string& base, int count)
        : other(removed(base))
    {
        for (int n = 1; n <= count; ++n) {
            const keyedmodel::Finding f = keyedmodel::addRecord(other, files, control(n));
            if (!f.empty()) {
                ADD_FAILURE() << f;
            }
        }
    }
    static std::string removed(const std::string& base)
    {
        std::remove((base + ".BYT").c_str());
        std::remove((base + ".BYI").c_str());
        return base;
    }

    keyedmodel::ControlSubject other;
    keyedmodel::Model files { 2 };
};

// The reader's view: every key of both indexes found with its record and
// both walk directions of both indexes equal to `model`. Only reads.
keyedmodel::Finding checkReads(keyedmodel::Subject& reader, const keyedmodel::Model& model)
{
    for (int index = 0; index < 2; ++index) {
        for (bool forward : { true, false }) {
            if (auto f = keyedmodel::checkWalk(reader, model, index, forward); !f.empty()) {
                return f;
            }
        }
    }
    for (const auto& [id, record] : model.records()) {
        if (keyedmodel::findByKey(reader, 1, record.keys[1]) != 0 || !(reader.fields() == record)) {
            return "control " + record.keys[0] + " is not found by its title";
        }
    }
    return {};
}

} // namespace

// A seeded run of a reader and another program on one page, checked against
// two models: the files as they are, and the files as the reader's scope
// copied them. Scopes begin and end, the page is opened again in and out of
// them, the other program adds, retitles and removes, and the reader changes
// the page in the middle of a scope.
TEST(ReadScope, RandomRunsAgreeWithTheFilesAsTheScopeFoundThem)
{
    for (unsigned seed : { 1U, 2U, 3U }) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SharedPage page("scoped", 40);
        keyedmodel::ControlSubject& other = page.other;
        keyedmodel::Model& files = page.files;
        keyedmodel::ControlSubject reader("scoped");
        std::optional<keyedmodel::Model> copied;
        std::optional<ReadScope> scope;
        // The reader changed the page in this scope: it copies nothing more.
        bool ownChange = false;
        std::mt19937 random(seed);
        int nextNumber = 41;
        auto anyRecord = [&] {
            auto at = files.records().begin();
            std::advance(at, static_cast<long>(random() % files.records().size()));
            return at->first;
        };
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const unsigned what = random() % 10;
            keyedmodel::Finding f;
            if (what <= 2) {
                // The other program changes the page.
                elsewhere([&] {
                    if (what == 0 || files.size() < 10) {
                        f = keyedmodel::addRecord(other, files, control(nextNumber++));
                    } else if (what == 1) {
                        const int id = anyRecord();
                        f = keyedmodel::retitle(other, files, id, "Moved " + std::to_string(step));
                    } else {
                        f = keyedmodel::removeRecord(other, files, anyRecord());
                    }
                });
            } else if (what == 3) {
                // The page is opened again: in a scope, from new copies.
                if (!scope) {
                    scope.emplace();
                }
                reader.reopen();
                copied.reset();
                if (!ownChange) {
                    copied = files;
                }
            } else if (what == 4) {
                scope.reset();
                copied.reset();
                ownChange = false;
            } else if (what == 5) {
                reader.reopen();
                copied.reset();
                if (scope && !ownChange) {
                    copied = files;
                }
            } else if (what == 6) {
                // The reader's own change is made from the files as they are.
                copied.reset();
                ownChange = scope.has_value();
                if (random() % 2 == 0 || files.size() < 10) {
                    f = keyedmodel::addRecord(reader, files, control(nextNumber++));
                } else {
                    f = keyedmodel::removeRecord(reader, files, anyRecord());
                }
            } else {
                f = checkReads(reader, copied ? *copied : files);
            }
            ASSERT_EQ(f, "");
        }
        scope.reset();
        ASSERT_EQ(checkReads(reader, files), "");
        std::mt19937 checks(seed);
        EXPECT_EQ(keyedmodel::checkAll(reader, files, checks), "");
    }
}

// The reader's change inside a scope, after another program changed the
// page: the change is made from the files as they are, so that the free
// chain and the index the other program left are neither reused nor lost.
TEST(ReadScope, AChangeInTheScopeKeepsWhatAnotherProgramChangedAfterTheCopy)
{
    SharedPage page("change", 30);
    keyedmodel::ControlSubject& other = page.other;
    keyedmodel::Model& files = page.files;
    ASSERT_EQ(keyedmodel::removeRecord(other, files, files.records().begin()->first), "");
    const ReadScope scope;
    keyedmodel::ControlSubject reader("change");
    keyedmodel::Finding f;
    // The other program takes the record the removal freed.
    elsewhere([&] { f = keyedmodel::addRecord(other, files, control(31)); });
    ASSERT_EQ(f, "");
    // The copy still says it is free: were the add made from it, control 31
    // would be overwritten.
    ASSERT_EQ(keyedmodel::addRecord(reader, files, control(32)), "");
    EXPECT_EQ(checkReads(reader, files), "");
    std::mt19937 checks(1);
    EXPECT_EQ(keyedmodel::checkAll(reader, files, checks), "");
}

// Opening in a scope while another program's change holds the data file:
// the opening waits for the change to end and then copies the page, so that
// what that program writes later is not seen in the scope.
TEST(ReadScope, AChangeUnderWayWhenOpenedIsWaitedFor)
{
    SharedPage page("held", 20);
    keyedmodel::ControlSubject& other = page.other;
    keyedmodel::Model& files = page.files;
    const keyedmodel::Model copied = files;
    // A wait far longer than the change, so that the test does not depend
    // on how fast the machine is.
    const long wait = killseam::setChangeLockWait(600000);
    const int holder = ::open("held.BYT", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::thread change([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(holder);
    });
    {
        const ReadScope scope;
        keyedmodel::ControlSubject reader("held");
        change.join();
        keyedmodel::Finding f;
        elsewhere([&] { f = keyedmodel::addRecord(other, files, control(21)); });
        ASSERT_EQ(f, "");
        EXPECT_EQ(checkReads(reader, copied), "");
    }
    killseam::setChangeLockWait(wait);
}

// A change that outlasts the wait: the opening goes on without a copy, so
// the page reads as it is, and what that program then writes is seen at
// once, in the scope.
TEST(ReadScope, AChangeOutlastingTheWaitLeavesThePageReadAsItIs)
{
    SharedPage page("held", 20);
    keyedmodel::ControlSubject& other = page.other;
    keyedmodel::Model& files = page.files;
    const long wait = killseam::setChangeLockWait(20);
    const int holder = ::open("held.BYT", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const ReadScope scope;
    keyedmodel::ControlSubject reader("held");
    ::close(holder);
    killseam::setChangeLockWait(wait);
    EXPECT_FALSE(reader.file().failed());
    keyedmodel::Finding f;
    elsewhere([&] { f = keyedmodel::addRecord(other, files, control(21)); });
    ASSERT_EQ(f, "");
    EXPECT_EQ(checkReads(reader, files), "");
}

// Another program cuts the data file short while the page is read in a
// scope: the scope reads its copy whole, and once it ends the page reads as
// the shorter file, as outside any scope.
TEST(ReadScope, AFileCutDuringTheScopeIsSeenWhenItEnds)
{
    SharedPage page("cutin", 200);
    keyedmodel::ControlSubject reader("cutin");
    {
        const ReadScope scope;
        reader.reopen();
        elsewhere([] { ASSERT_EQ(::truncate("cutin.BYT", RecordFileHeader::size), 0); });
        EXPECT_EQ(checkReads(reader, page.files), "");
    }
    EXPECT_NE(keyedmodel::findByKey(reader, 0, controlNumber(150)), 0);
}
