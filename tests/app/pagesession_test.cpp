// The page session without a window: a page's files made, stored, closed and
// opened again; the numbers new controls get; and the texts of refused pages.
#include "pagesession.hpp"

#include "icontrolfile.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace {

PageFileNames namesOf(const std::string& name)
{
    return newPageFileNames(std::filesystem::current_path().string(), name);
}

std::string contentOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A session with a new page named "Song" open.
void createSong(PageSession& session, const std::string& title = "My Song")
{
    std::string refusal;
    ASSERT_TRUE(session.holdNew(namesOf("Song"), refusal)) << refusal;
    ASSERT_TRUE(session.create(namesOf("Song"), title, "data", refusal)) << refusal;
    ASSERT_TRUE(session.isOpen());
}

// Adds a stored control of the given number to the open page.
void storeControl(PageSession& session, unsigned long number)
{
    IControlFile& file = *session.controlFile();
    file.clearFields();
    std::snprintf(file.controlNumber, sizeof file.controlNumber, "%.03lu", number);
    std::snprintf(file.controlTitle, sizeof file.controlTitle, "Control %lu", number);
    ASSERT_EQ(file.add(), 0);
}

} // namespace

// Stores a new page with its panel values, closes it, then opens it again in a fresh session and
// checks that the title and every panel value came back.
TEST(PageSession, StoredPageOpensWithItsTitleAndPanel)
{
    // These names are built once and used by both sessions, so the second session opens exactly
    // the files the first one made.
    const PageFileNames names = namesOf("Song");
    {
        PageSession session;
        createSong(session);
        // All four files exist as soon as create returns, before anything is stored.
        for (const std::string& file : { names.page, names.pageIndex, names.controls, names.controlIndex })
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(session.pageTitle(), "My Song");
        // The four panel values are read back at the end in this order: octave 5, volume 100,
        // controller row 7, controller value 64. An empty text means the store succeeded.
        const PageSession::Stored stored = session.store({ 5, 100, 7, 64 }, {}, "save again");
        EXPECT_TRUE(stored.text.empty()) << stored.text;
        session.close();
        EXPECT_FALSE(session.isOpen());
        // After close the title reads empty, not the last page's title.
        EXPECT_EQ(session.pageTitle(), "");
    }

    PageSession session;
    std::string refusal;
    // Opening takes four steps in this order: beginOpen, openControls, a walk over the controls,
    // and finishOpen. The page reports open only after the last step.
    ASSERT_TRUE(session.beginOpen(names, refusal)) << refusal;
    EXPECT_EQ(session.openControls(), "") << "nothing needed a repair";
    ControlValues record;
    // On a page with no control, firstControl returns false and the walk still counts as having
    // reached the end.
    EXPECT_FALSE(session.firstControl(record)) << "the page holds no control";
    EXPECT_TRUE(session.walkedToEnd());
    session.finishOpen();
    EXPECT_TRUE(session.isOpen());
    EXPECT_EQ(session.pageTitle(), "My Song");
    const PageSession::Panel panel = session.panel();
    EXPECT_EQ(panel.octave, 5);
    EXPECT_EQ(panel.volume, 100);
    EXPECT_EQ(panel.controllerRow, 7);
    EXPECT_EQ(panel.controllerValue, 64);
}

TEST(PageSession, ControlsAreWalkedInNumberOrder)
{
    {
        PageSession session;
        createSong(session);
        // The controls are stored out of order (5, 1, 2), so the walk below shows the order of the
        // stored numbers, not the order they were added.
        for (unsigned long number : { 5ul, 1ul, 2ul })
            storeControl(session, number);
        session.close();
    }
    PageSession session;
    std::string refusal;
    ASSERT_TRUE(session.beginOpen(namesOf("Song"), refusal)) << refusal;
    session.openControls();
    std::vector<std::string> walked;
    ControlValues record;
    // The walk starts with firstControl and calls nextControl until it returns false. storeControl
    // wrote each number as three digits, which is why the records read "001" and not "1".
    for (bool more = session.firstControl(record); more; more = session.nextControl(record))
        walked.emplace_back(record.number);
    EXPECT_TRUE(session.walkedToEnd());
    EXPECT_EQ(walked, (std::vector<std::string> { "001", "002", "005" }));
}

// The next number is one above the highest stored, or the lowest free one
// once 999 is taken; none is left when all 999 are taken. Checked against
// that rule over seeded random sets of stored numbers.
TEST(PageSession, NewControlGetsTheNextFreeNumber)
{
    // The fixed seed gives the same twelve sets on every run, so any failing round can be run
    // again.
    std::mt19937 random(23);
    for (int round = 0; round < 12; ++round) {
        std::set<unsigned long> stored;
        // Between 0 and 40 draws are made, and repeats fall together in the set. A round can
        // therefore store fewer numbers than it drew, or none at all.
        const int count = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < count; ++i)
            stored.insert(std::uniform_int_distribution<unsigned long>(1, 999)(random));
        // Rounds 2, 5, 8 and 11 always hold 999, so the wrap to the lowest free number is always
        // tested.
        if (round % 3 == 2)
            stored.insert(999);
        // For example, {3, 17, 998} gives 999. {1, 2, 999} gives 1000, which is over 999, so the
        // scan from 1 gives 3. At most 41 numbers are stored, so the scan always finds a free one.
        unsigned long expected = stored.empty() ? 1 : *stored.rbegin() + 1;
        if (expected > 999)
            for (expected = 1; stored.contains(expected); ++expected) { }

        PageSession session;
        createSong(session);
        for (unsigned long number : stored)
            storeControl(session, number);
        // The empty argument is passed the same way as in addControlRecord below.
        EXPECT_EQ(session.nextControlNumber({}), expected) << "round " << round;
        ControlValues added;
        // An empty text means the record was added. The record given back holds the number it was
        // stored under.
        EXPECT_EQ(session.addControlRecord({}, added), "");
        EXPECT_EQ(std::string(added.number), [&] {
            char digits[8];
            // The expected number is formatted the same way as in storeControl, as three
            // zero-padded digits.
            std::snprintf(digits, sizeof digits, "%.03lu", expected);
            return std::string(digits);
        }()) << "the new record is given back";
        session.close();
        // The files are removed so that the next round's createSong starts a page named "Song"
        // with no controls left from this round.
        for (const char* file : { "Song.PGE", "Song.PGI", "Song.BYT", "Song.BYI" })
            std::filesystem::remove(file);
    }
}

TEST(PageSession, PageWithAllNumbersTakenTakesNoFurtherControl)
{
    PageSession session;
    createSong(session);
    // Stores every number from 1 to 999 in ascending order, filling the page.
    for (unsigned long number = 1; number <= 999; ++number)
        storeControl(session, number);
    // Zero is returned when no number is free, since no control is ever stored as 0.
    EXPECT_EQ(session.nextControlNumber({}), 0u);
    ControlValues added;
    EXPECT_EQ(session.addControlRecord({}, added), "This page holds 999 controls, the most a page can hold.");
}

TEST(PageSession, FileWithoutPageRecordIsRefusedAndLeftAsItWas)
{
    const PageFileNames names = namesOf("Empty");
    // Three bytes cannot hold a page record.
    std::ofstream(names.page, std::ios::binary) << std::string(3, 'x');
    // The bytes are kept to show that the refused open did not change the file.
    const std::string before = contentOf(names.page);

    PageSession session;
    std::string refusal;
    EXPECT_FALSE(session.beginOpen(names, refusal));
    EXPECT_EQ(refusal, "Invalid file type or file corrupted");
    // abandon is called after the refused beginOpen to drop whatever the session had begun.
    session.abandon();
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(contentOf(names.page), before);
    // No other file of the page may have been created by the failed open.
    for (const std::string& made : { names.pageIndex, names.controls, names.controlIndex })
        EXPECT_FALSE(std::filesystem::exists(made)) << made << " was left behind";
}

TEST(PageSession, PageOpenInAnotherSessionIsNeitherOpenedNorMadeAgain)
{
    // The first session keeps the page held for the whole test until close.
    PageSession first;
    createSong(first);
    const PageFileNames names = namesOf("Song");
    // The refusal texts for opening and for making a new page share this start and the closing
    // hint. Only the middle part differs.
    const std::string text
        = "The page \"Song\" (" + names.page + ") is open in another copy of MIDI Velkora, so ";
    const std::string hint = "\nA page can be open in one copy at a time: close it there first.";

    PageSession second;
    std::string refusal;
    EXPECT_FALSE(second.beginOpen(names, refusal));
    EXPECT_EQ(refusal, text + "it was not opened here." + hint);
    EXPECT_FALSE(second.holdNew(names, refusal));
    EXPECT_EQ(refusal, text + "no new page of that name was made: its files are as they were." + hint);

    // Closing the page in the first session releases it, so the same call that was refused just
    // before now succeeds.
    first.close();
    EXPECT_TRUE(second.beginOpen(names, refusal)) << "closed there, the page opens here";
}

TEST(PageSession, NumberingCountsControlsAfterTheSessionIsGone)
{
    // The pointer kept here outlives the session that handed it out.
    std::shared_ptr<const ControlNumbering> kept;
    {
        PageSession session;
        kept = session.sharedNumbering();
        // enter returns the running count, 1 and then 2. leave brings it back to 1, which the kept
        // pointer still reads after the session is destroyed.
        EXPECT_EQ(session.numbering().enter(), 1);
        EXPECT_EQ(session.numbering().enter(), 2);
        session.numbering().leave();
    }
    EXPECT_EQ(kept->count(), 1);
}

// A file of the page that the system refuses is named, with what was being
// done to it: read or written, the control file itself or its index.
TEST(PageSession, ARefusedFileIsNamedWithTheAccessThatFailed)
{
    struct Case {
        // Naming a folder "Refused.BYT" or "Refused.BYI" makes any file access on that name fail.
        const char* refused; // the file that is a folder, so that the system refuses it
        PageFileAccess access;
        const char* told;
    };
    // The first two cases fail on the same folder, so the wording comes from the access passed in,
    // not from the failure itself. The third case shows that a refused index is named through its
    // control file.
    for (const Case& c : { Case { ".BYT", PageFileAccess::reading,
                               "the system refused to read \"Refused.BYT\" (Is a directory)" },
             Case { ".BYT", PageFileAccess::writing,
                 "the system refused to write \"Refused.BYT\" (Is a directory)" },
             Case { ".BYI", PageFileAccess::reading,
                 "the system refused to read the index of \"Refused.BYT\" (Is a directory)" } }) {
        // remove_all is used because the previous case left a folder, not a file.
        std::filesystem::remove_all("Refused.BYT");
        std::filesystem::remove_all("Refused.BYI");
        std::filesystem::create_directory(std::string("Refused") + c.refused);
        IControlFile file("Refused.BYT", "Refused.BYI", 1);
        file.clearFields();
        // The read must fail for there to be a failure to describe.
        ASSERT_NE(file.perform(IKeyedFile::opFirst, 0, 1), 0) << c.refused;
        EXPECT_EQ(pageFileFailure(file, c.access), c.told);
    }
}

// The same files reached through a symbolic link, to their folder or to the
// page file itself, are the same page.
TEST(PageLock, IsTakenWhereThePageReallyIs)
{
    namespace fs = std::filesystem;
    // The same page file is reached three ways: directly, through "linked", a link to its folder,
    // and through "other/Alias.PGE", a link to the file itself.
    fs::create_directory("real");
    std::ofstream("real/Song.PGE") << "x";
    fs::create_directory_symlink(fs::absolute("real"), "linked");
    fs::create_directory("other");
    fs::create_symlink(fs::absolute("real/Song.PGE"), "other/Alias.PGE");

    PageLock first;
    ASSERT_EQ(first.take("real/Song.PGE"), PageLock::Result::held);
    // The three paths go through the folder link, the file link and a ".." step, and all of them
    // end at real/Song.PGE.
    for (const char* way : { "linked/Song.PGE", "other/Alias.PGE", "./real/../real/Song.PGE" }) {
        PageLock second;
        EXPECT_EQ(second.take(way), PageLock::Result::heldElsewhere) << way;
    }
    // A new page that does not exist yet is held through the link as well.
    ASSERT_EQ(first.take("real/New.PGE"), PageLock::Result::held);
    PageLock second;
    // New.PGE does not exist yet, so the lock must match the path itself, with the link followed,
    // rather than an existing file.
    EXPECT_EQ(second.take("linked/New.PGE"), PageLock::Result::heldElsewhere);
    first.release();
    // Once the first lock is released, the same path that was refused is taken.
    EXPECT_EQ(second.take("linked/New.PGE"), PageLock::Result::held);
}
