// Pages whose files are damaged or of another kind: opening one says so,
// opens no page, keeps the page that was open closed and saved as any other
// opening does, and changes none of the four files nor leaves a new one.
// Files that only disagree, as a program that ends in the middle of a change
// leaves them, are repaired by the engine as they open: the page opens and the
// user is told once what was repaired and which control was dropped.
#include "pagefixture.hpp"

#include <functional>
#include <map>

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

// A sound page "Bad" of two controls, titled "One" and "Two".
void soundPage(const std::string& base)
{
    {
        IPageFile page((base + ".PGE").c_str(), (base + ".PGI").c_str(), 1);
        page.clearFields();
        std::strcpy(page.pageTitle, "Bad");
        page.octave = 1;
        ASSERT_EQ(page.add(), 0);
    }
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
    // An empty page file, as a program killed while it created the page
    // leaves it, is made an empty keyed file when it is opened.
    bool emptyFileMadeAnew = false;
};

class DamagedPageTest : public PageTest, public testing::WithParamInterface<Damage> { };

TEST_P(DamagedPageTest, IsRefusedAndLeftAsItWas)
{
    const std::string base = inData("Bad");
    soundPage(base);
    GetParam().make(base);
    std::map<std::string, std::string> before;
    for (const fs::directory_entry& entry : fs::directory_iterator(dataDir))
        before[entry.path().filename().string()] = bytesOf(entry.path().string());

    ASSERT_TRUE(start());
    newPage("Open", "Open page");
    addControl(knob("Kept"));
    newBoxes();
    openPage(base + ".PGE");

    EXPECT_EQ(newBoxes(), std::vector<std::string> { "Invalid file type or file corrupted" });
    EXPECT_FALSE(frame->isPageOpen());
    EXPECT_EQ(frame->title(), "MIDI Velkora");
    EXPECT_TRUE(frame->pageControls().empty());
    EXPECT_EQ(controlCounter, 0);
    std::map<std::string, std::string> after;
    for (const fs::directory_entry& entry : fs::directory_iterator(dataDir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Open.", 0) != 0)
            after[name] = bytesOf(entry.path().string());
    }
    if (GetParam().emptyFileMadeAnew) {
        EXPECT_EQ(after.size(), before.size()) << "a file was added";
        EXPECT_EQ(bytesOf(base + ".PGE").size(), 6u);
    } else {
        EXPECT_TRUE(after == before) << "the damaged page's files changed, or a file was added";
    }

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
        Damage { "PageFileIsEmpty", [](const std::string& base) { writeBytes(base + ".PGE", ""); }, true },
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
      "a change leaves them. They were repaired.";

INSTANTIATE_TEST_SUITE_P(Files, RepairedPageTest,
    testing::Values(Repair { "ControlFileCutAfterItsFirstRecord",
                        [](const std::string& base) {
                            // The index still names the second record, which is gone.
                            fs::resize_file(
                                base + ".BYT", static_cast<std::uintmax_t>(kHeader + kControlRecord));
                        },
                        kRepaired, { "One" } },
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
