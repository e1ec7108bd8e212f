// The settings notebook as the user meets it: what it shows from the profile,
// what "Apply" writes and applies, what "Cancel" leaves alone, the instance
// list, a profile it cannot read, its tabs, fonts, layout and help.
#include "brokenprofile.hpp"
#include "settingsfixture.hpp"

#include <QFontMetrics>
#include <QListView>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/fsuid.h>
#include <sys/resource.h>

namespace {

// Reads the integer stored under the key's application and key names, through a new IProfile on
// KELVORAN.INI for each call, so every check after Apply goes through its own profile object.
long storedInteger(const profilekeys::Key& key)
{
    return IProfile("KELVORAN.INI").integerWithKey(key.key, key.application);
}

// Same as storedInteger but returns the stored text; the broken-profile test uses it for numbers
// too, comparing against their decimal form such as "15".
std::string storedText(const profilekeys::Key& key)
{
    return IProfile("KELVORAN.INI").elementWithKey(key.key, key.application);
}

// ---- values shown and written back

TEST_F(SettingsTest, FirstRunValuesAreShown)
{
    // Two instances are listed and the profile names the second, so the expected selection is row
    // 1.
    service->addInstance(101, "Synth Module:In 1");
    service->addInstance(102, "MIDI Velkora Loopback");
    // writeProfile takes the instance name and, here, the data path; the name's trailing blanks
    // are part of what is stored.
    writeProfile("MIDI Velkora Loopback           ", "/home/ann/midi/PAGES/");
    open();
    EXPECT_EQ(ITestDriver::textOf(pathField()), "/home/ann/midi/PAGES/");
    // Each pair is a child's offset on the "Message Threads" page and the value it must show: 1
    // for the selected radio button, 0 for the others, the number for a spin button. These are the
    // first-run values of the FirstRun case below: send Time Critical, receive Regular, both
    // levels 15.
    PageOne* threads = threadsPage();
    const std::pair<unsigned long, long> selections[]
        = { { PageOne::sendIdleRadioId, 0 }, { PageOne::sendRegularRadioId, 0 },
              { PageOne::sendCriticalRadioId, 1 }, { PageOne::sendLevelSpinId, 15 },
              { PageOne::receiveIdleRadioId, 0 }, { PageOne::receiveRegularRadioId, 1 },
              { PageOne::receiveCriticalRadioId, 0 }, { PageOne::receiveLevelSpinId, 15 } };
    // The failure message names the child by its window id, 15000 plus the offset.
    for (auto [offset, value] : selections)
        EXPECT_EQ(ITestDriver::valueOf(child<IWindow>(threads, offset)), value)
            << "window 15000 + " << offset;
    // The stored name, blank-padded as an older profile keeps it, selects its row.
    EXPECT_EQ(instanceList()->selection(), 1u);
    // No message box at all means the profile was read without a complaint.
    EXPECT_TRUE(driver->messageBoxes().empty());
}

// What the profile holds, what the page then shows, and what Apply writes back.
struct ThreadCase {
    // Becomes the test's name suffix through the naming lambda of the instantiation.
    const char* name;
    // Put into the profile before the window opens.
    long sendClass, sendLevel, receiveClass, receiveLevel;
    // What the page must show and what Apply must leave in the profile; they differ from the
    // stored values only where the page cannot use them.
    long writtenSendClass, writtenSendLevel, writtenReceiveClass, writtenReceiveLevel;
};

class ThreadValuesTest : public SettingsTest, public testing::WithParamInterface<ThreadCase> { };

TEST_P(ThreadValuesTest, ApplyWritesWhatThePageShows)
{
    // writeProfile first writes a whole profile; the four thread keys are then replaced, so only
    // they differ between cases.
    const ThreadCase& c = GetParam();
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    IProfile profile("KELVORAN.INI");
    profile.addOrReplaceElementWithKey(
        profilekeys::sendClass.key, c.sendClass, profilekeys::sendClass.application);
    profile.addOrReplaceElementWithKey(
        profilekeys::sendLevel.key, c.sendLevel, profilekeys::sendLevel.application);
    profile.addOrReplaceElementWithKey(
        profilekeys::receiveClass.key, c.receiveClass, profilekeys::receiveClass.application);
    profile.addOrReplaceElementWithKey(
        profilekeys::receiveLevel.key, c.receiveLevel, profilekeys::receiveLevel.application);
    // The values are read when the window opens, so the profile has to be written before this
    // call.
    open();
    // The page is compared with the written class, not the stored one: for SendClassSeven the
    // profile holds 7 and the page must show 3.
    EXPECT_EQ(threadsPage()->sendClass(), static_cast<unsigned long>(c.writtenSendClass));
    EXPECT_EQ(threadsPage()->receiveClass(), static_cast<unsigned long>(c.writtenReceiveClass));

    // Apply with nothing changed must still write all four values, including the ones the page
    // replaced.
    clickApply();
    EXPECT_FALSE(settings->isVisible());
    // Result 1 marks Apply; the Cancel test expects 0.
    EXPECT_EQ(settings->result(), 1u);
    EXPECT_EQ(storedInteger(profilekeys::sendClass), c.writtenSendClass);
    EXPECT_EQ(storedInteger(profilekeys::sendLevel), c.writtenSendLevel);
    EXPECT_EQ(storedInteger(profilekeys::receiveClass), c.writtenReceiveClass);
    EXPECT_EQ(storedInteger(profilekeys::receiveLevel), c.writtenReceiveLevel);
}

// Traced: LevelsOutOfRange stores 40 and -3, the page falls back to 15 for both, and Apply writes
// 15; ClassesZeroAndFour stores 0 and 4, which have no button, so 3 and 2 are written, the same as
// on a first run.
INSTANTIATE_TEST_SUITE_P(Profiles, ThreadValuesTest,
    testing::Values(ThreadCase { "FirstRun", 3, 15, 2, 15, 3, 15, 2, 15 },
        ThreadCase { "IdleAndCritical", 1, 0, 3, 31, 1, 0, 3, 31 },
        ThreadCase { "RegularBoth", 2, 7, 2, 9, 2, 7, 2, 9 },
        // A class the page has no button for leaves the page's own selection.
        ThreadCase { "SendClassSeven", 7, 15, 2, 15, 3, 15, 2, 15 },
        ThreadCase { "ClassesZeroAndFour", 0, 15, 4, 15, 3, 15, 2, 15 },
        // Levels outside 0 to 31 give way to the default level.
        ThreadCase { "LevelsOutOfRange", 3, 40, 2, -3, 3, 15, 2, 15 }),
    [](const testing::TestParamInfo<ThreadCase>& info) { return info.param.name; });

// ---- the data path

struct PathCase {
    // Becomes the test's name suffix.
    const char* name;
    // What the user types; an absolute one is taken below the current directory.
    std::string typed;
    // What Apply must store, with the same base put in front when the typed path is absolute.
    std::string written;
};

class DataPathTest : public SettingsTest, public testing::WithParamInterface<PathCase> { };

TEST_P(DataPathTest, ApplyKeepsTheCaseAndEndsThePathWithASlash)
{
    // Each case types a path and expects it back unchanged except for a closing '/'.
    const PathCase& c = GetParam();
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    // Absolute paths lie below the test's own directory.
    const bool absolute = c.typed.starts_with("/");
    // The folder is made first, without its leading '/', so Apply finds an existing folder and
    // asks nothing; a relative path like "pages" is made as it stands.
    folder(absolute ? c.typed.substr(1) : c.typed);
    // Example: "/data/PAGES/" is typed as the current directory followed by "/data/PAGES/" and
    // must be stored the same way.
    const std::string base = absolute ? std::filesystem::current_path().string() : "";
    open();
    // Emptied first so the typed text is not joined to the path the profile put in the field.
    pathField()->setText("");
    driver->typeText(pathField(), base + c.typed);
    // Asserted so a field that cut the text short, as it would for the Long case, fails here
    // rather than at the stored value.
    ASSERT_EQ(ITestDriver::textOf(pathField()), base + c.typed);
    clickApply();
    EXPECT_EQ(storedText(profilekeys::dataPath), base + c.written);
    // A usable folder raises no box of any kind.
    EXPECT_TRUE(driver->messageBoxes().empty());
}

// 10 + 100 + 1 + 100 = 211 characters.
const std::string kLongPath = "/home/ann/" + std::string(100, 'x') + "/" + std::string(100, 'y');

INSTANTIATE_TEST_SUITE_P(Paths, DataPathTest,
    testing::Values(PathCase { "LowerCase", "/home/ann/midi/pages", "/home/ann/midi/pages/" },
        PathCase { "EndsWithSlash", "/data/PAGES/", "/data/PAGES/" },
        PathCase { "MixedCaseAndBlanks", "/Home/Ann/My Pages", "/Home/Ann/My Pages/" },
        PathCase { "Relative", "pages", "pages/" },
        // Longer than the 200 characters of a fixed buffer: stored whole.
        PathCase { "Long", kLongPath, kLongPath + "/" }),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// The path is written back even when the user did not touch it: as it was,
// a '/' added where it lacked one.
TEST_F(SettingsTest, ApplyWritesAnUneditedPathAsItStands)
{
    // Every stored path is placed below this directory so the folder can be made for real.
    const std::string here = std::filesystem::current_path().string();
    // Each pair is the stored path and what Apply must write back.
    for (const auto& [stored, written] :
        { std::pair<std::string, std::string> { "/home/Ann/Midi/PAGES/", "/home/Ann/Midi/PAGES/" },
            { "/home/Ann/Midi/PAGES", "/home/Ann/Midi/PAGES/" },
            // Longer than the entry field's default limit of 32 characters.
            { "/home/ann/music/instruments/synthesizers/PAGES/",
                "/home/ann/music/instruments/synthesizers/PAGES/" } }) {
        // The leading '/' is dropped so the folder is made below the current directory.
        folder(stored.substr(1));
        // The second argument is the data path put into the profile.
        writeProfile("Synth Module:In 1", here + stored);
        open();
        // Apply with the field untouched: the path still goes through the same check and is
        // written.
        clickApply();
        EXPECT_EQ(storedText(profilekeys::dataPath), here + written);
        // The window is deleted so the next pass opens a new one on the newly written profile.
        delete settings;
        settings = nullptr;
    }
}

// An empty path is refused before anything is applied or written; the user
// is told, the "Path" page comes to the top and its field gets the focus.
TEST_F(SettingsTest, AnEmptyPathIsRefusedAndNothingChanges)
{
    service->addInstance(101, "Synth Module:In 1");
    service->addInstance(102, "USB Keyboard MIDI 1");
    writeProfile("Synth Module:In 1");
    // Starts the link with its sender threads running, so a refused Apply can be shown to leave
    // their scheduling alone.
    link(true);
    // Snapshots of the threads' scheduling and of the profile file, compared after the refusal.
    const std::vector<Scheduling> running = senderScheduling();
    const std::string before = profileText();
    open();
    // A change on each page, so the refusal is shown to hold back all of them, not just the path.
    driver->selectTab(notebook(), 1);
    driver->click(child<IRadioButton>(threadsPage(), PageOne::sendIdleRadioId));
    driver->selectTab(notebook(), 2);
    driver->selectRow(instanceList(), 1);
    pathField()->setText("");

    clickApply();
    // Exactly one box, owned by the window, with only an OK button.
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const IMessageBox::Record& box = driver->messageBoxes()[0];
    EXPECT_EQ(box.owner, settings);
    EXPECT_EQ(box.title, "Settings");
    EXPECT_EQ(box.text, "The path for data files is empty.\nType the folder that keeps the pages.");
    EXPECT_EQ(box.buttons, std::vector<IMessageBox::Response> { IMessageBox::ok });
    EXPECT_TRUE(settings->isVisible());
    // Page 0 is the "Path" tab.
    EXPECT_EQ(notebook()->topPage(), 0u);
    EXPECT_EQ(settings->handle()->focusWidget(), pathField()->handle());
    EXPECT_EQ(profileText(), before);
    EXPECT_EQ(senderScheduling(), running);
    // Still class 3: the Idle Time click did not reach the link.
    EXPECT_EQ(link().sendThreadClass(), 3u);

    // Typed in, the path is taken.
    const std::string pages = folder("srv/pages");
    // The field is still empty, so it ends up holding exactly the new folder's path.
    driver->typeText(pathField(), pages);
    clickApply();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(storedText(profilekeys::dataPath), pages);
    // The row picked before the refusal survived it and is written now.
    EXPECT_EQ(storedText(profilekeys::hardwareInstance), "USB Keyboard MIDI 1");
    // Idle Time, class 1, reaches the running link on this second Apply.
    EXPECT_EQ(link().sendThreadClass(), 1u);
}

// A data path that cannot take pages is refused at Apply, with words that
// say why, before anything is applied or written; a missing folder is
// offered to be made. (As root, the read-only case takes an unprivileged
// user's file rights for the Apply, since root may write any folder.)
struct FolderCase {
    // Becomes the test's name through the naming lambda and PrintTo.
    const char* name;
    // Runs before the window opens, in the test's current directory.
    std::function<std::string()> prepare; // makes the case, gives the typed path
    // Left empty when no such question is expected.
    std::optional<IMessageBox::Response> makeIt; // the answer to "Make it now?"
    // True where the case only fails for a user who is not root.
    bool unprivileged;
    // "-" means the user answered No and nothing more is shown.
    std::string told; // the refusal's words after the quoted path; empty: taken
};

// Prints only the name, since the std::function member has nothing to print.
void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class DataFolderTest : public SettingsTest, public testing::WithParamInterface<FolderCase> { };

TEST_P(DataFolderTest, APathThatCannotTakePagesIsRefusedAtApply)
{
    const FolderCase& c = GetParam();
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    const std::string before = profileText();
    // Makes the files or folders of the case and gives the text to type.
    const std::string typed = c.prepare();
    open();
    driver->selectTab(notebook(), 1);
    // Set straight into the field; typing is covered by the data path tests.
    pathField()->setText(typed);
    // Answers are queued before Apply in the order the boxes come: first the Yes/No question, then
    // OK for a refusal.
    if (c.makeIt)
        driver->answerMessageBox(*c.makeIt);
    if (!c.told.empty() && c.told != "-")
        driver->answerMessageBox(IMessageBox::ok);

    // Only root has to drop its file rights, since its checks would pass on any folder.
    const bool root = ::geteuid() == 0;
    // The other user may pass through the test's folder.
    std::filesystem::permissions(std::filesystem::current_path(),
        std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
    // setfsuid changes just the user id for file-rights checks; it is set back to 0 right after
    // Apply so the rest of the test and its cleanup run as root again.
    if (c.unprivileged && root)
        ::setfsuid(65534);
    clickApply();
    if (c.unprivileged && root)
        ::setfsuid(0);

    // A copy, so the question box can be taken off the front and the rest read as the refusal.
    std::vector<IMessageBox::Record> boxes = driver->messageBoxes();
    // The question about making the folder comes first and names the typed path in quotes.
    if (c.makeIt) {
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].text, "The folder \"" + typed + "\" does not exist.\nMake it now?");
        EXPECT_EQ(
            boxes[0].buttons, (std::vector<IMessageBox::Response> { IMessageBox::yes, IMessageBox::no }));
        EXPECT_EQ(boxes[0].owner, settings);
        boxes.erase(boxes.begin());
    }
    // Every box that appeared had an answer queued for it.
    EXPECT_EQ(driver->unscriptedMessageBoxes(), 0u);
    // Taken: the folder now exists and the path is stored with a '/' added if it lacked one;
    // MissingAndMade already ends with '/', so it is stored as typed.
    if (c.told.empty()) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(settings->isVisible());
        EXPECT_TRUE(std::filesystem::is_directory(typed));
        EXPECT_EQ(storedText(profilekeys::dataPath), typed.ends_with("/") ? typed : typed + "/");
        return;
    }
    if (c.told == "-") {
        EXPECT_TRUE(boxes.empty()) << "the user said No: nothing more to tell";
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, settings);
        EXPECT_EQ(boxes[0].title, "Settings");
        // The refusal starts with "The " and carries the quoted path followed directly by the
        // case's words.
        EXPECT_TRUE(boxes[0].text.starts_with("The ")) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("\"" + typed + "\"" + c.told), std::string::npos) << boxes[0].text;
    }
    // Every refusal, including a No, leaves the window open on the "Path" tab with the field
    // focused and the profile as it was.
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(notebook()->topPage(), 0u);
    EXPECT_EQ(settings->handle()->focusWidget(), pathField()->handle());
    EXPECT_EQ(profileText(), before);
}

// Each case sets up a path in a different state; only MissingAndMade is taken.
INSTANTIATE_TEST_SUITE_P(Folders, DataFolderTest,
    testing::Values(FolderCase { "AFile",
                        [] {
                            // A plain file where a folder is expected.
                            std::ofstream("notes.txt") << "not a folder";
                            return std::filesystem::absolute("notes.txt").string();
                        },
                        std::nullopt, false, " is not a folder.\nType the folder that keeps the pages." },
        FolderCase { "BelowAFile",
            [] {
                std::ofstream("notes.txt") << "not a folder";
                // A path that passes through a file, so the system's own reason is reported.
                return std::filesystem::absolute("notes.txt").string() + "/PAGES/";
            },
            std::nullopt, false, " cannot be used: Not a directory." },
        FolderCase { "MissingAndMade", [] { return std::filesystem::absolute("new/PAGES/").string(); },
            IMessageBox::yes, false, "" },
        FolderCase { "MissingAndNotMade", [] { return std::filesystem::absolute("new/PAGES").string(); },
            IMessageBox::no, false, "-" },
        FolderCase { "MissingUnderAReadOnlyFolder",
            [] {
                // The write bits are removed for owner, group and others alike, so no user may
                // create entries in it.
                const std::string locked = SettingsTest::folder("locked");
                std::filesystem::permissions(locked,
                    std::filesystem::perms::owner_write | std::filesystem::perms::group_write
                        | std::filesystem::perms::others_write,
                    std::filesystem::perm_options::remove);
                // A folder that does not yet exist, inside the folder that cannot be written.
                return locked + "PAGES";
            },
            IMessageBox::yes, true, " could not be made: Permission denied." },
        FolderCase { "ReadOnly",
            [] {
                const std::string locked = SettingsTest::folder("locked");
                std::filesystem::permissions(locked,
                    std::filesystem::perms::owner_write | std::filesystem::perms::group_write
                        | std::filesystem::perms::others_write,
                    std::filesystem::perm_options::remove);
                // The folder exists but cannot be written, so pages cannot be stored there.
                return locked;
            },
            std::nullopt, true,
            " cannot be written, so no page can be kept there.\nType another folder, or allow writing to "
            "it." }),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// A profile the system refuses to write (a read-only folder, a full disk; here
// the file size limit, which holds for every user, root too): Apply tells the
// user why in a box of the window, and the window stays open with the
// profile as it was.
TEST_F(SettingsTest, AnApplyThatCannotWriteTheProfileIsToldAndTheWindowStays)
{
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    // Compared after the failed Apply: the profile must be left exactly as it was.
    const std::string before = profileText();
    open();
    pathField()->setText("");
    const std::string pages = folder("srv/pages");
    driver->typeText(pathField(), pages);

    // The limits in force, restored after Apply.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write beyond the size limit fail with an error, reported as "File
    // too large", instead of ending the process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    // With a soft limit of 0, no write may grow a file at all.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    clickApply();
    // Restored straight after Apply, before any ASSERT that could leave the test with the limit
    // still set.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const IMessageBox::Record& box = driver->messageBoxes()[0];
    EXPECT_EQ(box.owner, settings);
    EXPECT_EQ(box.title, "Settings");
    // The text names the profile file and the system's reason.
    EXPECT_NE(box.text.find("KELVORAN.INI could not be written: File too large"), std::string::npos)
        << box.text;
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(profileText(), before);

    // With room again, the same Apply is taken.
    clickApply();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(storedText(profilekeys::dataPath), pages);
    // Still only the one box from the failed try.
    EXPECT_EQ(driver->messageBoxes().size(), 1u);
}

// ---- Cancel and the running threads

TEST_F(SettingsTest, CancelAfterChangesOnEveryPageChangesNothing)
{
    service->addInstance(101, "Synth Module:In 1");
    service->addInstance(102, "USB Keyboard MIDI 1");
    writeProfile("Synth Module:In 1");
    link(true);
    // Two sender threads: the send thread and the SysEx thread.
    ASSERT_EQ(senderThreads.size(), 2u);
    const std::vector<Scheduling> running = senderScheduling();
    const std::string before = profileText();
    open();

    // A change on every page, then Cancel.
    driver->typeText(pathField(), "elsewhere");
    driver->selectTab(notebook(), 1);
    driver->click(child<IRadioButton>(threadsPage(), PageOne::sendRegularRadioId));
    driver->typeValue(child<INumericSpinButton>(threadsPage(), PageOne::sendLevelSpinId), 3);
    driver->click(child<IRadioButton>(threadsPage(), PageOne::receiveIdleRadioId));
    driver->typeValue(child<INumericSpinButton>(threadsPage(), PageOne::receiveLevelSpinId), 30);
    driver->selectTab(notebook(), 2);
    driver->selectRow(instanceList(), 1);
    // Asserted so the Cancel checks below are not passing only because the clicks did nothing.
    ASSERT_EQ(threadsPage()->sendClass(), 2u);
    ASSERT_EQ(threadsPage()->sendLevel(), 3);

    clickCancel();
    EXPECT_FALSE(settings->isVisible());
    // Result 0 marks Cancel; Apply gives 1.
    EXPECT_EQ(settings->result(), 0u);
    EXPECT_EQ(profileText(), before);
    EXPECT_EQ(senderScheduling(), running);
    // The link keeps the class 3 and level 31 it ran with before the window opened.
    EXPECT_EQ(link().sendThreadClass(), 3u);
    EXPECT_EQ(link().sendThreadLevel(), 31u);
}

// May this process give a thread a real-time priority and lower nice values?
bool privileged()
{
    // Tries SCHED_FIFO at priority 1 on the calling thread, then puts back its previous policy and
    // parameters; the result is whether the try succeeded.
    sched_param param { 1 };
    pthread_t self = pthread_self();
    int policy = 0;
    sched_param old {};
    // The current policy and parameters, restored after the try.
    pthread_getschedparam(self, &policy, &old);
    const bool allowed = pthread_setschedparam(self, SCHED_FIFO, &param) == 0;
    pthread_setschedparam(self, policy, &old);
    return allowed;
}

struct PriorityCase {
    // Becomes the test's name suffix.
    const char* name;
    unsigned long radio; // the send class button clicked
    // Typed into the send level spin button.
    long level;
    // What the link must then report as its send thread class.
    unsigned long priorityClass;
    int policy; // what the scheduler then runs the threads with, given the privilege
    // Checked only when the policy is SCHED_FIFO.
    int priority;
    // Checked only for SCHED_OTHER, and only when this process may lower nice values.
    int nice;
};

class SendPriorityTest : public SettingsTest, public testing::WithParamInterface<PriorityCase> { };

// Apply gives the running send and SysEx threads the new class and level at
// once: read back from the scheduler. The receive values are only stored.
TEST_P(SendPriorityTest, ApplyReprioritisesTheRunningSenderThreads)
{
    const PriorityCase& c = GetParam();
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    link(true);
    ASSERT_EQ(senderThreads.size(), 2u);
    open();
    driver->selectTab(notebook(), 1);
    // The receive values are also changed, to show they are stored but not applied to any thread.
    driver->click(child<IRadioButton>(threadsPage(), c.radio));
    driver->typeValue(child<INumericSpinButton>(threadsPage(), PageOne::sendLevelSpinId), c.level);
    driver->click(child<IRadioButton>(threadsPage(), PageOne::receiveCriticalRadioId));
    driver->typeValue(child<INumericSpinButton>(threadsPage(), PageOne::receiveLevelSpinId), 4);
    clickApply();

    EXPECT_EQ(link().sendThreadClass(), c.priorityClass);
    EXPECT_EQ(link().sendThreadLevel(), static_cast<unsigned long>(c.level));
    const bool mayRaise = privileged();
    for (const Scheduling& thread : senderScheduling()) {
        // Without the privilege a Time Critical request leaves the threads on SCHED_OTHER.
        if (c.policy == SCHED_FIFO && !mayRaise) {
            EXPECT_EQ(thread.policy, SCHED_OTHER); // the best it may have
            continue;
        }
        EXPECT_EQ(thread.policy, c.policy);
        if (c.policy == SCHED_FIFO) {
            EXPECT_EQ(thread.priority, c.priority);
        }
        // Without the privilege a negative nice value could not be set, so it is not checked.
        if (c.policy == SCHED_OTHER && mayRaise) {
            EXPECT_EQ(thread.nice, c.nice);
        }
    }
    // Receive Time Critical is stored as class 3 with level 4.
    EXPECT_EQ(storedInteger(profilekeys::receiveClass), 3);
    EXPECT_EQ(storedInteger(profilekeys::receiveLevel), 4);
    EXPECT_EQ(link().receiveThreadClass(), 0u); // the link runs no receive thread of its own
}

// Traced: TimeCritical5 clicks Time Critical with level 5, the link reports class 3 and level 5,
// and privileged threads run SCHED_FIFO at priority 15; Regular20 gives SCHED_OTHER with nice -12.
INSTANTIATE_TEST_SUITE_P(Classes, SendPriorityTest,
    testing::Values(PriorityCase { "IdleTime", PageOne::sendIdleRadioId, 7, 1, SCHED_IDLE, 0, 0 },
        PriorityCase { "Regular20", PageOne::sendRegularRadioId, 20, 2, SCHED_OTHER, 0, -12 },
        PriorityCase { "Regular0", PageOne::sendRegularRadioId, 0, 2, SCHED_OTHER, 0, 0 },
        PriorityCase { "TimeCritical5", PageOne::sendCriticalRadioId, 5, 3, SCHED_FIFO, 15, 0 }),
    [](const testing::TestParamInfo<PriorityCase>& info) { return info.param.name; });

// ---- the instance list

std::vector<std::string> rows(IBaseListBox* list)
{
    // The list's item texts, in row order.
    std::vector<std::string> out;
    for (unsigned long i = 0; i < list->count(); ++i)
        out.push_back(list->itemText(i));
    return out;
}

TEST_F(SettingsTest, EveryListedInstanceCanBeChosen)
{
    std::vector<std::string> names;
    // Forty instances, handles 101 to 140, named "Port 1" to "Port 40".
    for (int i = 1; i <= 40; ++i) {
        names.push_back("Port " + std::to_string(i));
        service->addInstance(100 + i, names.back().c_str());
    }
    writeProfile("Port 37");
    open();
    EXPECT_EQ(rows(instanceList()), names);
    // "Port 37" is row 36, rows counting from 0.
    EXPECT_EQ(instanceList()->selection(), 36u);

    driver->selectTab(notebook(), 2);
    // Row 39, the last, "Port 40", can be chosen and is written by Apply.
    driver->selectRow(instanceList(), 39);
    clickApply();
    EXPECT_EQ(storedText(profilekeys::hardwareInstance), "Port 40");
}

TEST_F(SettingsTest, ANameOfThirtyTwoCharactersShowsWhole)
{
    const std::string name = "Synthesizer Module 2000 : In #12";
    // Exactly 32 characters.
    ASSERT_EQ(name.size(), 32u);
    service->addInstance(101, "Synth Module:In 1");
    service->addInstance(102, name.c_str());
    writeProfile(name);
    // The same check at two desktop widths, both 768 high.
    for (long width : { 800, 1024 }) {
        overrideDesktopSize(width, 768);
        open();
        driver->selectTab(notebook(), 2);
        // Lets the list lay out its rows before they are measured.
        ITestDriver::processEvents();
        EXPECT_EQ(rows(instanceList()), (std::vector<std::string> { "Synth Module:In 1", name }));
        EXPECT_EQ(instanceList()->selection(), 1u);
        auto* view = qobject_cast<QListView*>(instanceList()->handle());
        ASSERT_NE(view, nullptr);
        const QRect row = view->visualRect(view->model()->index(1, 0));
        // The name's width in the list's font must fit in its row, and the row must end inside the
        // viewport, so no part of it is cut off.
        EXPECT_LE(QFontMetrics(view->font()).horizontalAdvance(QString::fromStdString(name)), row.width())
            << "at " << width;
        EXPECT_LE(row.right(), view->viewport()->width());
        clickApply();
        EXPECT_EQ(storedText(profilekeys::hardwareInstance), name);
        // Deleted so the next width opens a new window.
        delete settings;
        settings = nullptr;
    }
}

struct StoredInstanceCase {
    const char* name;
    // Each name is added as an instance, handles from 101 up.
    std::vector<const char*> listed;
    std::string stored;
    // IBaseListBox::notFound when no row matches.
    unsigned long selected;
    // Whatever the selection, Apply with the window as opened writes this.
    std::string written; // by Apply with the selection as opened
};

class StoredInstanceTest : public SettingsTest, public testing::WithParamInterface<StoredInstanceCase> { };

TEST_P(StoredInstanceTest, TheStoredNameIsSelectedOrKept)
{
    const StoredInstanceCase& c = GetParam();
    for (std::size_t i = 0; i < c.listed.size(); ++i)
        service->addInstance(static_cast<MINSTANCE>(101 + i), c.listed[i]);
    writeProfile(c.stored);
    open();
    // Every listed instance is a row, and an unmatched stored name adds none.
    EXPECT_EQ(instanceList()->count(), c.listed.size());
    EXPECT_EQ(instanceList()->selection(), c.selected);
    clickApply();
    EXPECT_EQ(settings->result(), 1u);
    EXPECT_EQ(storedText(profilekeys::hardwareInstance), c.written);
}

const std::vector<const char*> kTwoPorts = { "Synth Module:In 1", "MIDI Velkora Loopback" };

// Only trailing blanks are ignored when matching; a name that matches no row is kept and written
// back as stored.
INSTANTIATE_TEST_SUITE_P(Stored, StoredInstanceTest,
    testing::Values(
        StoredInstanceCase { "Listed", kTwoPorts, "MIDI Velkora Loopback", 1, "MIDI Velkora Loopback" },
        // Trailing blanks do not matter; the name is written without them.
        StoredInstanceCase {
            "Padded", kTwoPorts, "MIDI Velkora Loopback           ", 1, "MIDI Velkora Loopback" },
        StoredInstanceCase { "FewerBlanks", kTwoPorts, "Synth Module:In 1  ", 0, "Synth Module:In 1" },
        // Everything else matters: case, leading blanks.
        StoredInstanceCase {
            "OtherCase", kTwoPorts, "synth module:in 1", IBaseListBox::notFound, "synth module:in 1" },
        StoredInstanceCase {
            "LeadingBlank", kTwoPorts, " Synth Module:In 1", IBaseListBox::notFound, " Synth Module:In 1" },
        // An unplugged port keeps its name until the user picks another.
        StoredInstanceCase {
            "Unplugged", kTwoPorts, "Unplugged Synth", IBaseListBox::notFound, "Unplugged Synth" },
        StoredInstanceCase {
            "NoneAvailable", {}, "None Available", IBaseListBox::notFound, "None Available" }),
    [](const testing::TestParamInfo<StoredInstanceCase>& info) { return info.param.name; });

// ---- a profile value the window cannot use

// What the page shows for the key in place of a value it cannot use.
long shownValue(PageOne* threads, const profilekeys::Key& key)
{
    // Matches the key by name against the four thread keys; any other key is read as the receive
    // class.
    const std::string name = key.key;
    if (name == profilekeys::sendLevel.key)
        return threads->sendLevel();
    if (name == profilekeys::receiveLevel.key)
        return threads->receiveLevel();
    if (name == profilekeys::sendClass.key)
        return static_cast<long>(threads->sendClass());
    return static_cast<long>(threads->receiveClass());
}

struct BrokenProfileCase {
    const char* name;
    // The one key written wrong or left out; the others get valid values.
    profilekeys::Key key;
    // An empty string writes the key with no value.
    const char* value; // none: the key is left out
};

// Prints only the name, so the Key member is never printed.
void PrintTo(const BrokenProfileCase& c, std::ostream* out)
{
    *out << c.name;
}

class BrokenProfileTest : public SettingsTest, public testing::WithParamInterface<BrokenProfileCase> { };

// The window opens all the same: a box names the key and the profile file,
// the page shows the key's default, and Apply writes that default.
TEST_P(BrokenProfileTest, TheKeyIsNamedItsDefaultShownAndApplyStoresIt)
{
    const BrokenProfileCase& c = GetParam();
    service->addInstance(101, "Synth Module:In 1");
    service->addInstance(102, "USB Keyboard MIDI 1");
    // The folder the broken-path cases must fall back to; it is made first so Apply takes it.
    const std::string pages = folder("PAGES");
    // The valid values (classes 1, levels 7, folder "mine", the second instance) all differ from
    // the defaults, so a shown default proves the broken key fell back.
    writeProfileBrokenAt(
        { { profilekeys::dataPath, folder("mine") }, { profilekeys::sendClass, "1" },
            { profilekeys::sendLevel, "7" }, { profilekeys::receiveClass, "1" },
            { profilekeys::receiveLevel, "7" }, { profilekeys::hardwareInstance, "USB Keyboard MIDI 1" } },
        c.key, c.value);
    const std::string before = profileText();

    open();
    // One box when opening, with only an OK button.
    ASSERT_EQ(driver->messageBoxes().size(), 1u);
    const IMessageBox::Record& box = driver->messageBoxes()[0];
    EXPECT_EQ(box.title, "Settings");
    EXPECT_EQ(box.buttons, std::vector<IMessageBox::Response> { IMessageBox::ok });
    // The box names the key in quotes and the profile by its full path.
    EXPECT_NE(box.text.find("\"" + std::string(c.key.key) + "\""), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(std::filesystem::absolute("KELVORAN.INI").string()), std::string::npos)
        << box.text;
    EXPECT_EQ(profileText(), before) << "reading changes nothing";

    const std::string key = c.key.key;
    std::string written;
    if (key == profilekeys::dataPath.key) {
        EXPECT_EQ(ITestDriver::textOf(pathField()), pages);
        written = pages;
    } else if (key == profilekeys::hardwareInstance.key) {
        // The first listed instance stands in.
        EXPECT_EQ(instanceList()->selection(), 0u);
        written = "Synth Module:In 1";
    } else {
        // The expected default follows from the key's name: a level key gives 15, a send class 3,
        // a receive class 2.
        const bool level = key.find("Level") != std::string::npos;
        const bool send = key.find("Send") != std::string::npos;
        const long standIn = level ? 15 : send ? 3 : 2;
        EXPECT_EQ(shownValue(threadsPage(), c.key), standIn);
        written = std::to_string(standIn);
    }
    clickApply();
    EXPECT_FALSE(settings->isVisible());
    // Apply writes the default in place of the broken value, as text.
    EXPECT_EQ(storedText(c.key), written);
}

INSTANTIATE_TEST_SUITE_P(Profiles, BrokenProfileTest,
    testing::Values(BrokenProfileCase { "NoDataPath", profilekeys::dataPath, nullptr },
        BrokenProfileCase { "EmptyDataPath", profilekeys::dataPath, "" },
        BrokenProfileCase { "NoSendClass", profilekeys::sendClass, nullptr },
        BrokenProfileCase { "SendClassText", profilekeys::sendClass, "abc" },
        BrokenProfileCase { "SendClassTooLargeForAnInt", profilekeys::sendClass, "99999999999" },
        BrokenProfileCase { "ReceiveClassEmpty", profilekeys::receiveClass, "" },
        BrokenProfileCase { "NoReceiveClass", profilekeys::receiveClass, nullptr },
        BrokenProfileCase { "NoSendLevel", profilekeys::sendLevel, nullptr },
        BrokenProfileCase { "SendLevelNegative", profilekeys::sendLevel, "-5" },
        BrokenProfileCase { "SendLevelAbove31", profilekeys::sendLevel, "40" },
        BrokenProfileCase { "SendLevelText", profilekeys::sendLevel, "fifteen" },
        BrokenProfileCase { "ReceiveLevelTooLargeForAnInt", profilekeys::receiveLevel, "99999999999" },
        BrokenProfileCase { "ReceiveLevelEmpty", profilekeys::receiveLevel, "" },
        BrokenProfileCase { "NoReceiveLevel", profilekeys::receiveLevel, nullptr },
        BrokenProfileCase { "NoHardwareInstance", profilekeys::hardwareInstance, nullptr },
        BrokenProfileCase { "EmptyHardwareInstance", profilekeys::hardwareInstance, "" },
        BrokenProfileCase { "HardwareInstanceLongerThanAName", profilekeys::hardwareInstance,
            "An instance name far longer than 32" }),
    [](const testing::TestParamInfo<BrokenProfileCase>& info) { return info.param.name; });

// ---- the window itself

TEST_F(SettingsTest, TabsAndFrame)
{
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    EXPECT_EQ(ISettings::defaultTitle(), "Settings");
    // The window's default position (65, 273) and size 400 by 435.
    EXPECT_EQ(ISettings::defaultFramingSpec(), IRectangle(IPoint(65, 273), ISize(400, 435)));
    const IFrameWindow::Style style = ISettings::defaultStyle();
    // Title bar, system menu, sizing border, dialog border and visible are present; the minimize,
    // maximize and hide buttons and the window list are not.
    for (const IFrameWindow::Style& kept : { IFrameWindow::titleBar, IFrameWindow::systemMenu,
             IFrameWindow::sizingBorder, IFrameWindow::dialogBorder, IWindow::visible })
        EXPECT_TRUE(style.has(kept));
    for (const IFrameWindow::Style& removed : { IFrameWindow::minimizeButton, IFrameWindow::maximizeButton,
             IFrameWindow::hideButton, IFrameWindow::windowList })
        EXPECT_FALSE(style.has(removed));

    // (The fonts of every part: tests/app/fonts_test.cpp.)
    open();
    EXPECT_EQ(ITestDriver::textOf(settings), "Settings");
    INotebook* book = notebook();
    // Three tabs: Path, Message Threads, Connections.
    ASSERT_EQ(book->totalPages(), 3u);
    EXPECT_EQ(book->tabText(0), "Path");
    EXPECT_EQ(book->tabText(1), "Message Threads");
    EXPECT_EQ(book->tabText(2), "Connections");
}

struct Placed {
    // Otherwise the notebook page's index.
    int page; // -1: the frame's client
    // Added to 15000 to give the child's window id.
    unsigned long offset;
    IRectangle rect;
    // An empty text is not checked.
    const char* text;
};

TEST_F(SettingsTest, EveryChildHasItsPlaceAndText)
{
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1", "/home/ann/midi/PAGES/");
    open();
    // Builds a rectangle from x, y, width and height.
    auto r = [](long x, long y, long w, long h) { return IRectangle(IPoint(x, y), ISize(w, h)); };
    // Each child with its rectangle within its parent and its text; the frame holds the notebook
    // and the Apply, Cancel and Help buttons.
    const Placed placed[] = {
        { -1, 1, r(4, 29, 380, 375), "" },
        { -1, 2, r(23, 1, 100, 27), "Apply" },
        { -1, 3, r(146, 1, 100, 27), "Cancel" },
        { -1, 4, r(269, 1, 100, 27), "Help" },
        { 1, PageOne::sendGroupId, r(12, 160, 306, 140), "Send Thread" },
        { 1, PageOne::sendClassTextId, r(29, 254, 140, 21), "Thread Priority Class" },
        { 1, PageOne::sendIdleRadioId, r(190, 255, 90, 23), "Idle Time" },
        { 1, PageOne::sendRegularRadioId, r(190, 232, 75, 23), "Regular" },
        { 1, PageOne::sendCriticalRadioId, r(190, 209, 112, 23), "Time Critical" },
        { 1, PageOne::sendLevelTextId, r(29, 177, 140, 21), "Thread Priority Level" },
        { 1, PageOne::sendLevelSpinId, r(190, 184, 53, 20), "15" },
        { 1, PageOne::receiveCanvasId, r(4, 3, 321, 156), "" },
        { 1, PageOne::receiveGroupId, r(7, 11, 306, 140), "Receive Thread" },
        { 1, PageOne::receiveClassTextId, r(24, 103, 140, 21), "Thread Priority Class" },
        { 1, PageOne::receiveIdleRadioId, r(185, 104, 90, 23), "Idle Time" },
        { 1, PageOne::receiveRegularRadioId, r(185, 81, 75, 23), "Regular" },
        { 1, PageOne::receiveCriticalRadioId, r(185, 58, 112, 23), "Time Critical" },
        { 1, PageOne::receiveLevelSpinId, r(185, 31, 53, 20), "15" },
        { 1, PageOne::receiveLevelTextId, r(24, 26, 140, 21), "Thread Priority Level" },
        { 0, PageTwo::pathTextId, r(7, 209, 122, 21), "Path for data files" },
        { 0, PageTwo::pathFieldId, r(132, 215, 186, 16), "/home/ann/midi/PAGES/" },
        { 2, IPageThree::instanceListId, r(36, 45, 256, 159), "" },
        { 2, IPageThree::restartText1Id, r(36, 256, 256, 21), "Connection changes will not be active" },
        { 2, IPageThree::restartText2Id, r(36, 233, 256, 21), "until the program is restarted" },
    };
    for (const Placed& p : placed) {
        // A page is brought to the top before its children are looked up.
        if (p.page >= 0)
            driver->selectTab(notebook(), static_cast<unsigned long>(p.page));
        IWindow* parent = p.page < 0 ? static_cast<IWindow*>(settings) : notebook()->pageWindow(p.page);
        IWindow* window = child<IWindow>(parent, p.offset);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->rect(), p.rect) << "window 15000 + " << p.offset << " on page " << p.page;
        if (*p.text) {
            EXPECT_EQ(ITestDriver::textOf(window), p.text) << "window 15000 + " << p.offset;
        }
    }
    // Both restart lines are centred at the top of their area.
    for (unsigned long offset : { IPageThree::restartText1Id, IPageThree::restartText2Id })
        EXPECT_EQ(child<IStaticText>(connectionsPage(), offset)->alignment(), IStaticText::topCenter);
    // Both levels are limited to 0 through 31.
    for (unsigned long offset : { PageOne::sendLevelSpinId, PageOne::receiveLevelSpinId })
        EXPECT_EQ(child<INumericSpinButton>(threadsPage(), offset)->range(), IRange(0, 31));
    // Each page has id 15000 and a minimum size of 400 by 300.
    for (IWindow* page : { static_cast<IWindow*>(threadsPage()), static_cast<IWindow*>(pathPage()),
             static_cast<IWindow*>(connectionsPage()) }) {
        EXPECT_EQ(page->id(), 15000u);
        EXPECT_EQ(page->minimumSize(), ISize(400, 300));
    }
}

// The class buttons of a thread are one group; the two threads' groups are separate.
TEST_F(SettingsTest, EachThreadHasItsOwnGroupOfClassButtons)
{
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    open();
    driver->selectTab(notebook(), 1);
    // Send Regular does not change the receive class, still 2.
    driver->click(child<IRadioButton>(threadsPage(), PageOne::sendRegularRadioId));
    EXPECT_EQ(threadsPage()->sendClass(), 2u);
    EXPECT_EQ(threadsPage()->receiveClass(), 2u);
    // Receive Idle Time does not change the send class, still 2.
    driver->click(child<IRadioButton>(threadsPage(), PageOne::receiveIdleRadioId));
    EXPECT_EQ(threadsPage()->sendClass(), 2u);
    EXPECT_EQ(threadsPage()->receiveClass(), 1u);
    // Selecting Regular deselected Time Critical within the send group.
    EXPECT_FALSE(child<IRadioButton>(threadsPage(), PageOne::sendCriticalRadioId)->isSelected());
}

TEST_F(SettingsTest, HelpShowsTheNotebooksPanel)
{
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    open();
    // Offset 4 is the Help button.
    driver->click(button(4));
    ASSERT_EQ(driver->helpRequests().size(), 1u);
    const IHelpWindow::Request& request = driver->helpRequests()[0];
    // Help asks for panel 161 through help table 15006 of KELVORAN.HLP.
    EXPECT_EQ(request.panelId, 161u);
    EXPECT_EQ(request.title, "MIDI Velkora");
    EXPECT_EQ(request.libraries, "KELVORAN.HLP");
    EXPECT_EQ(request.helpTableId, 15006u);
    // The help library is not found here, and the window stays open all the same.
    EXPECT_FALSE(request.libraryFound);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_NE(IHelpWindow::helpWindowFor(settings), nullptr); // F1 inside the window asks it too
}

// The notebook shows with its frame, not before. (Every part's ready
// notification: tests/app/ready_test.cpp.)
TEST_F(SettingsTest, TheNotebookShowsWithItsFrame)
{
    service->addInstance(101, "Synth Module:In 1");
    writeProfile("Synth Module:In 1");
    // Made directly rather than through open(), so the notebook can be checked before the window
    // is set up and shown.
    settings = new ISettings(&link(), 15000, IWindow::desktopWindow(), nullptr,
        ISettings::defaultFramingSpec(), ISettings::defaultStyle(), ISettings::defaultTitle().c_str());
    EXPECT_FALSE(notebook()->isVisible());
    // initializePart has to come before show; after show the notebook is visible.
    settings->initializePart();
    settings->show();
    EXPECT_TRUE(notebook()->isVisible());
}

} // namespace
