// Pages whose files are damaged or of another kind: opening one says so,
// opens no page, keeps the page that was open closed and saved as any other
// opening does, and changes none of the four files nor leaves a new one,
// even where the opening repaired a file before the page was refused.
// Files that only disagree, as a program that ends in the middle of a change
// leaves them, are repaired by the engine as they open: the page opens and the
// user is told once what was repaired and which controls were dropped or lost.
// A page in a read-only folder is refused with words that say so, and a
// control whose record the system refuses to write is named with the
// system's reason.
#include "pagefixture.hpp"

#include <csignal>
#include <functional>
#include <map>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kHeader = 1024;
constexpr std::int64_t kControlRecord = 111;

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void patch(const std::string& path, std::int64_t offset, const std::string& bytes)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The page record of a page "Bad".
void pageRecord(const std::string& base)
{
    IPageFile page((base + ".PGE").c_str(), (base + ".PGI").c_str(), 1);
    page.clearFields();
    std::strcpy(page.pageTitle, "Bad");
    page.octave = 1;
    ASSERT_EQ(page.add(), 0);
}

// A sound page "Bad" of two controls, titled "One" and "Two".
void soundPage(const std::string& base)
{
    pageRecord(base);
    IControlFile controls((base + ".BYT").c_str(), (base + ".BYI").c_str(), 1);
    for (const char* title : { "One", "Two" }) {
        controls.clearFields();
        std::strcpy(controls.controlNumber, title[0] == 'O' ? "001" : "002");
        std::strcpy(controls.controlTitle, title);
        std::strcpy(controls.sysExPlace(0), "F0");
        std::strcpy(controls.sysExPlace(1), "F7");
        ASSERT_EQ(controls.add(), 0);
    }
}

struct Damage {
    const char* name;
    std::function<void(const std::string& base)> make;
};

std::string bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::map<std::string, std::string> filesIn(const std::string& folder, const std::string& skip = "Open.")
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(skip, 0) != 0)
            files[name] = bytes(entry.path().string());
    }
    return files;
}

class DamagedPageTest : public PageTest, public testing::WithParamInterface<Damage> { };

TEST_P(DamagedPageTest, IsRefusedAndLeftAsItWas)
{
    const std::string base = inData("Bad");
    soundPage(base);
    GetParam().make(base);
    const std::map<std::string, std::string> before = filesIn(dataDir);

    ASSERT_TRUE(start());
    newPage("Open", "Open page");
    addControl(knob("Kept"));
    newBoxes();
    openPage(base + ".PGE");

    EXPECT_EQ(newBoxes(), std::vector<std::string> { "Invalid file type or file corrupted" });
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora");
    EXPECT_TRUE(frame->pageControls().empty());
    EXPECT_EQ(frame->controlNumbering()->count(), 0);
    EXPECT_TRUE(filesIn(dataDir) == before) << "the damaged page's files changed, or a file was added";

    // The page that was open was saved before the damaged one was tried.
    openPage(inData("Open.PGE"));
    EXPECT_EQ(titles(), std::vector<std::string> { "Kept" });
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPageTest,
    testing::Values(Damage { "PageFileIsAControlFile",
                        [](const std::string& base) {
                            fs::copy_file(base + ".BYT", base + ".PGE", fs::copy_options::overwrite_existing);
                            fs::copy_file(base + ".BYI", base + ".PGI", fs::copy_options::overwrite_existing);
                        } },
        Damage { "PageFileHoldsNoRecord",
            [](const std::string& base) {
                fs::remove(base + ".PGE");
                fs::remove(base + ".PGI");
                IPageFile empty((base + ".PGE").c_str(), (base + ".PGI").c_str(), 1);
            } },
        Damage { "PageFileIsTextAndHasNoIndex",
            [](const std::string& base) {
                writeBytes(base + ".PGE", "These are notes, not a page.\n");
                fs::remove(base + ".PGI");
            } },
        Damage { "PageFileIsEmpty", [](const std::string& base) { writeBytes(base + ".PGE", ""); } },
        // Cut inside the header's unused part and inside the page record: the
        // free chain and the index name a record that is gone.
        Damage { "PageFileCutAt500", [](const std::string& base) { fs::resize_file(base + ".PGE", 500); } },
        Damage { "PageFileCutInsideItsRecord",
            [](const std::string& base) { fs::resize_file(base + ".PGE", 1050); } },
        Damage { "PageIndexCutAndPageFileCut",
            [](const std::string& base) {
                fs::resize_file(base + ".PGE", 1050);
                fs::resize_file(base + ".PGI", 1500);
            } },
        Damage { "AllFourFilesEmpty",
            [](const std::string& base) {
                for (const char* extension : { ".PGE", ".PGI", ".BYT", ".BYI" })
                    writeBytes(base + extension, "");
            } },
        Damage { "ControlFileIsAPageFile",
            [](const std::string& base) {
                fs::copy_file(base + ".PGE", base + ".BYT", fs::copy_options::overwrite_existing);
                fs::copy_file(base + ".PGI", base + ".BYI", fs::copy_options::overwrite_existing);
            } }),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

struct Repair {
    const char* name;
    std::function<void(const std::string& base)> make;
    std::string told;
    std::vector<std::string> titles;
};

class RepairedPageTest : public PageTest, public testing::WithParamInterface<Repair> { };

TEST_P(RepairedPageTest, OpensAndTellsOnceWhatWasRepaired)
{
    const std::string base = inData("Bad");
    soundPage(base);
    GetParam().make(base);

    ASSERT_TRUE(start());
    newBoxes();
    openPage(base + ".PGE");
    EXPECT_EQ(newBoxes(), std::vector<std::string> { GetParam().told });
    EXPECT_TRUE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora - Bad");
    EXPECT_EQ(titles(), GetParam().titles);

    // Closed and opened again: the files agree, nothing more is said.
    driver->chooseMenuItem(frame->frameMenuBar(), MI_CLOSE);
    openPage(base + ".PGE");
    EXPECT_TRUE(newBoxes().empty());
    EXPECT_EQ(titles(), GetParam().titles);
}

const std::string kRepaired
    = "The files of the page \"Bad\" did not agree, as a program that ends in the middle of "
      "a change or a file cut short leaves them. They were repaired.";

INSTANTIATE_TEST_SUITE_P(Files, RepairedPageTest,
    testing::Values(
        Repair { "ControlFileCutAfterItsFirstRecord",
            [](const std::string& base) {
                // The index still names the second record, which is gone.
                fs::resize_file(base + ".BYT", static_cast<std::uintmax_t>(kHeader + kControlRecord));
            },
            kRepaired + "\nControl 002 \"Two\" was lost: its record is missing from the file.", { "One" } },
        Repair { "ControlIndexMissingAndTwoControlsShareATitle",
            [](const std::string& base) {
                // The second control's title made the first's by hand: the
                // lower record keeps the title, the other is dropped and named.
                patch(base + ".BYT", kHeader + kControlRecord + 2 + 4, std::string("One", 3));
                fs::remove(base + ".BYI");
            },
            kRepaired
                + "\nControl 002 \"One\" was removed: another control of the page has its number or title.",
            { "One" } }),
    [](const testing::TestParamInfo<Repair>& info) { return info.param.name; });

} // namespace

namespace {

std::string knobTitle(int n)
{
    char title[24];
    std::snprintf(title, sizeof title, "Knob %02d", n);
    return title;
}

// A page "Bad" of `count` controls, numbered from 001 and titled "Knob 01"
// on, record n - 1 holding control n.
void pageOf(const std::string& base, int count)
{
    pageRecord(base);
    IControlFile controls((base + ".BYT").c_str(), (base + ".BYI").c_str(), 1);
    for (int n = 1; n <= count; ++n) {
        controls.clearFields();
        std::snprintf(controls.controlNumber, sizeof controls.controlNumber, "%03d", n % 1000);
        std::snprintf(controls.controlTitle, sizeof controls.controlTitle, "%s", knobTitle(n).c_str());
        ASSERT_EQ(controls.add(), 0);
    }
}

class CutControlFileTest : public PageTest, public testing::WithParamInterface<std::int64_t> { };

// The control file cut short: the page opens with the controls whose records
// are whole, and the controls lost are named by the number and title the
// index still holds, the first ten by name and the rest counted.
TEST_P(CutControlFileTest, NamesTheControlsLost)
{
    const std::string base = inData("Bad");
    pageOf(base, 30);
    const std::int64_t size = GetParam();
    fs::resize_file(base + ".BYT", static_cast<std::uintmax_t>(size));
    const int whole = size > kHeader ? static_cast<int>((size - kHeader) / kControlRecord) : 0;

    ASSERT_TRUE(start());
    newBoxes();
    openPage(base + ".PGE");

    std::string told = kRepaired;
    for (int n = whole + 1; n <= 30 && n <= whole + 10; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%.03d", n);
        told += "\nControl " + std::string(number) + " \"" + knobTitle(n)
            + "\" was lost: its record is missing from the file.";
    }
    if (30 - whole > 10)
        told += "\n" + std::to_string(30 - whole - 10) + " further controls were lost or removed.";
    EXPECT_EQ(newBoxes(), std::vector<std::string> { told });
    std::vector<std::string> kept;
    for (int n = 1; n <= whole; ++n)
        kept.push_back(knobTitle(n));
    EXPECT_EQ(titles(), kept);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CutControlFileTest, testing::Values(0, 6, 1024, 1100, 2171, 4243));

// A page that may be read but not written is refused with words that name
// what is read-only: its files, its folder, or both; its files stay as they
// were. (As root, the test takes an unprivileged user's file rights for the
// opening, since root may write any file.)
struct ReadOnly {
    const char* name;
    std::vector<const char*> readOnlyFiles; // the rest may be written by anybody
    bool readOnlyFolder;
    const char* removed; // a file missing from the page, or none
    std::string told; // after "could not be opened: "; <folder> stands for the folder
};

class ReadOnlyPageTest : public PageTest, public testing::WithParamInterface<ReadOnly> { };

TEST_P(ReadOnlyPageTest, IsRefusedNamingWhatIsReadOnly)
{
    const ReadOnly& c = GetParam();
    const std::string base = inData("Bad");
    soundPage(base);
    if (c.removed)
        fs::remove(base + c.removed);
    const std::map<std::string, std::string> before = filesIn(dataDir);
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms everybody
        = readable | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (const char* extension : { ".PGE", ".PGI", ".BYT", ".BYI" })
        if (fs::exists(base + extension))
            fs::permissions(base + extension, everybody);
    for (const char* extension : c.readOnlyFiles)
        fs::permissions(base + extension, readable);
    const fs::perms search = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(dataDir, c.readOnlyFolder ? readable | search : everybody | search);
    fs::permissions(fs::current_path(), readable | search | fs::perms::owner_write);

    ASSERT_TRUE(start());
    newBoxes();
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    openPage(base + ".PGE");
    if (root)
        ::setfsuid(0);
    fs::permissions(dataDir, fs::perms::owner_all, fs::perm_options::add);

    std::string told = c.told;
    const std::string folder = fs::path(base).parent_path().string();
    if (const std::size_t at = told.find("<folder>"); at != std::string::npos)
        told.replace(at, 8, folder);
    EXPECT_EQ(newBoxes(),
        std::vector<std::string> { "The page \"" + base + ".PGE\" could not be opened: " + told });
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_TRUE(filesIn(dataDir) == before) << "the read-only page's files changed, or a file was added";
}

INSTANTIATE_TEST_SUITE_P(Pages, ReadOnlyPageTest,
    testing::Values(ReadOnly { "PageFileInAWritableFolder", { ".PGE" }, false, nullptr,
                        "its file \"Bad.PGE\" is read-only, and the page cannot be changed." },
        ReadOnly { "ControlFilesInAWritableFolder", { ".BYT", ".BYI" }, false, nullptr,
            "its files \"Bad.BYT\" and \"Bad.BYI\" are read-only, and the page cannot be changed." },
        ReadOnly { "FolderWithoutTheIndexToBeMade", {}, true, ".PGI",
            "its folder \"<folder>\" is read-only, and the page cannot be changed there." },
        ReadOnly { "FilesAndFolder", { ".PGE", ".PGI", ".BYT", ".BYI" }, true, nullptr,
            "its files \"Bad.PGE\", \"Bad.PGI\", \"Bad.BYT\" and \"Bad.BYI\" are read-only, and so is its "
            "folder \"<folder>\": the page cannot be changed there." }),
    [](const testing::TestParamInfo<ReadOnly>& info) { return info.param.name; });

// Files may not grow past `size` bytes while it lives: a write that would is
// cut short there, as on a full disk, or refused when it starts past it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t size)
        : previous_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(size);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*previous_)(int);
};

// The file size limit is reached while a control is added to a page of 27:
// the title index's leaf splits, its new node is written, the new root is cut
// short. No new control is numbered from the half-changed files, the save
// names the controls it could not store with the system's reason, and once
// the limit is lifted the next save stores every control. (A real full disk
// is the full-disk program test's.)
TEST_F(PageTest, AFileSizeLimitWhileAnIndexSplitsIsToldAndLosesNothing)
{
    const std::string base = inData("Bad");
    pageOf(base, 27);
    ASSERT_TRUE(start());
    openPage(base + ".PGE");
    newBoxes();
    {
        // Room for the new control's record and one index node.
        const FileSizeLimit limit(fs::file_size(base + ".BYT") + kControlRecord);
        addControl(knob("New 28"));
        EXPECT_TRUE(newBoxes().empty());
        command(MI_NEW_CONTROL);
        EXPECT_EQ(newBoxes(),
            std::vector<std::string> {
                "A new control cannot be added now: the system refused to write the index "
                "of \"Bad.BYT\" (File too large)." });
        toolButton(mainwindow::kClosePageButton);
    }
    std::string told;
    for (int n = 1; n <= 10; ++n)
        told += "Control 0" + knobTitle(n).substr(5) + " \"" + knobTitle(n)
            + "\" was not stored: the system refused to write the index of \"Bad.BYT\" (File too large).\n";
    told += "18 further controls were not stored.\nThey stay on the page: mend what the system reported and "
            "save again.";
    EXPECT_EQ(newBoxes(), std::vector<std::string> { told });
    EXPECT_EQ(frame->pageControls().size(), 28u);

    toolButton(mainwindow::kClosePageButton);
    EXPECT_TRUE(newBoxes().empty());
    command(MI_CLOSE);
    openPage(base + ".PGE");
    EXPECT_TRUE(newBoxes().empty());
    std::vector<std::string> all;
    for (int n = 1; n <= 27; ++n)
        all.push_back(knobTitle(n));
    all.emplace_back("New 28");
    EXPECT_EQ(titles(), all);
}

// A control whose record the system refuses to write (here: past the file
// size limit) is named with the system's own reason, and the advice fits the
// cause; once the cause is gone, the next save stores it.
TEST_F(PageTest, AControlTheSystemRefusesIsNamedWithTheSystemsReason)
{
    ASSERT_TRUE(start());
    newPage("Limited", "Limited");
    addControl(knob("One"));
    toolButton(mainwindow::kClosePageButton);
    newBoxes();

    {
        const FileSizeLimit limit(fs::file_size(inData("Limited.BYT")));
        addControl(knob("Two"));
        toolButton(mainwindow::kClosePageButton);
    }

    EXPECT_EQ(newBoxes(),
        std::vector<std::string> {
            "Control 002 \"Two\" was not stored: the system refused to write \"Limited.BYT\" (File too "
            "large).\nThey stay on the page: mend what the system reported and save again." });
    EXPECT_EQ(numbers(), std::vector<std::string> { "002" });
    toolButton(mainwindow::kClosePageButton);
    EXPECT_TRUE(newBoxes().empty());
    command(MI_CLOSE);
    openPage(inData("Limited.PGE"));
    EXPECT_EQ(titles(), (std::vector<std::string> { "One", "Two" }));
}

// Deleting a control whose record the system refuses to remove: the control
// stays on the page and the user is told why, instead of a control that
// vanishes and comes back when the page is opened again. Once the cause is
// gone, the deletion goes through.
TEST_F(PageTest, AControlWhoseRecordCannotBeRemovedStaysAndIsToldWhy)
{
    const std::string base = inData("Bad");
    pageOf(base, 3);
    ASSERT_TRUE(start());
    openPage(base + ".PGE");
    const auto deleteSecond = [&] {
        newBoxes();
        driver->answerMessageBox(IMessageBox::ok);
        driver->contextMenu(frame->pageControls()[1], IPoint(2, 2));
        ASSERT_TRUE(driver->choosePopUpItem(CMD_DELETE_CONTROL));
        for (int turn = 0; turn < 20; ++turn)
            ITestDriver::processEvents(20);
    };
    {
        const FileSizeLimit limit(0);
        deleteSecond();
    }
    const std::vector<std::string> told = newBoxes();
    ASSERT_EQ(told.size(), 2u) << "the question, then the failure";
    EXPECT_EQ(told[1],
        "Control 002 \"Knob 02\" was not deleted: the system refused to write \"Bad.BYT\" (File too large).");
    EXPECT_EQ(titles(), (std::vector<std::string> { "Knob 01", "Knob 02", "Knob 03" }));

    deleteSecond();
    EXPECT_EQ(newBoxes().size(), 1u) << "only the question";
    EXPECT_EQ(titles(), (std::vector<std::string> { "Knob 01", "Knob 03" }));
    command(MI_CLOSE);
    openPage(base + ".PGE");
    EXPECT_EQ(titles(), (std::vector<std::string> { "Knob 01", "Knob 03" }));
}

} // namespace
