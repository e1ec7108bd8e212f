#include "testdesktop.hpp"
#include "winsys.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(WinQuerySysValue, GivesThePrimaryScreensSizeUnlessOverridden)
{
    // On the offscreen platform the primary screen still reports a size, which the ASSERT
    // requires.
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_GT(screen.width(), 0);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), screen.width());
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), screen.height());
    // An index other than the two screen sizes gives 0, as does any window handle other than
    // HWND_DESKTOP.
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, 22), 0);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP + 1, SV_CXSCREEN), 0);

    overrideDesktopSize(1024, 768);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
    clearDesktopSizeOverride();
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), screen.width());
}

TEST(DosQuerySysInfo, GivesTheVersionItemsAskedFor)
{
    struct Case {
        ULONG first;
        ULONG last;
        std::size_t size;
        APIRET result;
        std::vector<ULONG> written; // the first values of the buffer afterwards
    };
    // A buffer starting {99, 99} shows what was written. Major..minor needs 8 bytes, so 7
    // overflows and writes nothing; a single item fills only the first slot; a first item of 10, a
    // last of 13 or a reversed range gets 87 and writes nothing.
    const std::vector<Case> cases = {
        { QSV_VERSION_MAJOR, QSV_VERSION_MINOR, 8, 0, { 20, 45 } },
        { QSV_VERSION_MINOR, QSV_VERSION_MINOR, 4, 0, { 45, 99 } },
        { QSV_VERSION_MAJOR, QSV_VERSION_MAJOR, 8, 0, { 20, 99 } },
        { QSV_VERSION_MAJOR, QSV_VERSION_MINOR, 7, ERROR_BUFFER_OVERFLOW, { 99, 99 } },
        { 10, QSV_VERSION_MINOR, 16, 87, { 99, 99 } },
        { QSV_VERSION_MAJOR, 13, 16, 87, { 99, 99 } },
        { QSV_VERSION_MINOR, QSV_VERSION_MAJOR, 16, 87, { 99, 99 } },
    };
    for (const Case& c : cases) {
        ULONG buffer[2] = { 99, 99 };
        EXPECT_EQ(DosQuerySysInfo(c.first, c.last, buffer, c.size), c.result) << c.first << ".." << c.last;
        EXPECT_EQ(std::vector<ULONG>(buffer, buffer + 2), c.written) << c.first << ".." << c.last;
    }
    EXPECT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, nullptr, 8), 87u);
}

TEST(DosQuerySysInfo, ReportsTheVersionATestSets)
{
    // Changes only the reported version; resetSystemVersion() restores minor 45 so later tests are
    // not affected.
    setSystemVersion(20, 40);
    ULONG minor = 0;
    EXPECT_EQ(DosQuerySysInfo(QSV_VERSION_MINOR, QSV_VERSION_MINOR, &minor, sizeof minor), 0u);
    EXPECT_EQ(minor, 40u);
    resetSystemVersion();
    EXPECT_EQ(DosQuerySysInfo(QSV_VERSION_MINOR, QSV_VERSION_MINOR, &minor, sizeof minor), 0u);
    EXPECT_EQ(minor, 45u);
}

// Services made stand in while they exist, the one made last of those that
// still exist answering, whichever of them goes first.
TEST(SystemServices, TheOneMadeLastOfThoseThatStillExistAnswers)
{
    // Overrides only versionMinor, so merely constructing one changes what DosQuerySysInfo
    // reports.
    struct FixedMinor : SystemServices {
        explicit FixedMinor(ULONG minor)
            : minor(minor)
        {
        }
        ULONG versionMinor() const override { return minor; }
        ULONG minor;
    };
    const auto reported = [] {
        ULONG minor = 0;
        EXPECT_EQ(DosQuerySysInfo(QSV_VERSION_MINOR, QSV_VERSION_MINOR, &minor, sizeof minor), 0u);
        return minor;
    };
    // Kept so the check at the end proves the tests' desktop answers again once both are gone.
    const ULONG before = reported();
    auto first = std::make_unique<FixedMinor>(1);
    EXPECT_EQ(reported(), 1u);
    auto second = std::make_unique<FixedMinor>(2);
    EXPECT_EQ(reported(), 2u);
    first.reset();
    EXPECT_EQ(reported(), 2u) << "the one made last still exists";
    second.reset();
    EXPECT_EQ(reported(), before);
}

TEST(DosBeep, RecordsEveryCallAndSoundsTheValidOnes)
{
    std::vector<DosBeepCall> sounded;
    // The sound callback sees only the beeps that were sounded, while recordedBeeps() sees every
    // call.
    setBeepSound([&](ULONG frequency, ULONG duration) { sounded.push_back({ frequency, duration }); });
    // The record holds beeps from earlier tests too, so it is cleared first.
    clearRecordedBeeps();

    EXPECT_EQ(DosBeep(650, 400), 0u);
    EXPECT_EQ(DosBeep(200, 200), 0u);
    // 36 and 32768 are refused while 37 and 32767 pass, so valid frequencies run from 37 to 32767
    // inclusive; a zero duration is accepted.
    EXPECT_EQ(DosBeep(36, 10), ERROR_INVALID_FREQUENCY);
    EXPECT_EQ(DosBeep(32768, 10), ERROR_INVALID_FREQUENCY);
    EXPECT_EQ(DosBeep(37, 0), 0u);
    EXPECT_EQ(DosBeep(32767, 1), 0u);

    const std::vector<DosBeepCall> all
        = { { 650, 400 }, { 200, 200 }, { 36, 10 }, { 32768, 10 }, { 37, 0 }, { 32767, 1 } };
    EXPECT_EQ(recordedBeeps(), all);
    const std::vector<DosBeepCall> valid = { { 650, 400 }, { 200, 200 }, { 37, 0 }, { 32767, 1 } };
    EXPECT_EQ(sounded, valid);

    // With no sound set the call still succeeds and is still recorded.
    setBeepSound(nullptr);
    EXPECT_EQ(DosBeep(440, 100), 0u); // no sound installed: recorded only
    clearRecordedBeeps();
    EXPECT_TRUE(recordedBeeps().empty());
}

} // namespace
