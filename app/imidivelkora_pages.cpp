// Page management of the main window: creating, opening, saving and closing
// pages, and the control objects of the page.
//
// A page is kept as two keyed files in the data directory: the page file
// (N.PGE, index N.PGI) holds its title and the panel's values, the control
// file (N.BYT, index N.BYI) one record per control. Nothing the user made may
// vanish without a word: a page that cannot be created or opened, and a
// control that cannot be stored, are named to the user, and a page whose
// files are damaged is refused without a change to them.
#include "imidivelkora.hpp"

#include "imidicontrol.hpp"
#include "inewpage.hpp"

#include "dosfile.hpp"
#include "icontrolfile.hpp"
#include "icontrols.hpp"
#include "icslider.hpp"
#include "iexception.hpp"
#include "ifiledlg.hpp"
#include "ipagefile.hpp"
#include "iprofile.hpp"
#include "profilekeys.hpp"
#include "winsys.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kExistsQuestion = " This page already exists!! \n Do you want to overwrite?";
const char* const kCreationCancelled = "Creation of new page cancelled.";
const char* const kNotAPageFile = "Invalid file type - Must be a .PGE file";
const char* const kCorrupted = "Invalid file type or file corrupted";

// Controls named one by one when a save leaves some unstored, or a repair
// drops some; the rest are counted.
constexpr std::size_t kListedControls = 10;

// What opening a page repaired, for the user, once: the engine checks a page's
// files whenever it opens them and mends what a program that ended in the
// middle of a change, or a file cut short, left behind; a control it had to
// drop is named by the number and title its record or the index still holds.
// Empty when neither file needed a repair.
std::string repairText(const std::string& pageName, const IKeyedFile::RepairReport& page,
    const IKeyedFile::RepairReport& controls)
{
    if (!page.repaired && !controls.repaired)
        return {};
    std::string text = "The files of the page \"" + pageName
        + "\" did not agree, as a program that ends in the middle of a change leaves them. They were"
          " repaired.";
    using Why = IKeyedFile::RepairReport::DroppedRecord::Why;
    std::size_t listed = 0;
    for (const IKeyedFile::RepairReport::DroppedRecord& dropped : controls.dropped) {
        if (listed++ == kListedControls)
            break;
        const std::string number = dropped.keys.empty() ? std::string() : dropped.keys[0];
        const std::string title = dropped.keys.size() > 1 ? dropped.keys[1] : std::string();
        switch (dropped.why) {
        case Why::duplicateKey:
            text += "\nControl " + number + " \"" + title
                + "\" was removed: another control of the page has its number or title.";
            break;
        case Why::missingRecord:
            text += "\nControl " + number + " \"" + title
                + "\" was lost: its record is missing from the file.";
            break;
        case Why::unknownStatus:
            text += "\nA control record that could not be read was removed.";
            break;
        }
    }
    if (controls.dropped.size() > kListedControls)
        text += "\n" + std::to_string(controls.dropped.size() - kListedControls)
            + " further controls were lost or removed.";
    for (const IKeyedFile::RepairReport::DroppedRecord& dropped : page.dropped)
        text += dropped.why == Why::duplicateKey && !dropped.keys.empty()
            ? "\nA second page record titled \"" + dropped.keys[0] + "\" was removed."
            : "\nA page record that could not be read was removed.";
    return text;
}

const char* const kOpenTitle = "Open a SysEx Page";
const char* const kPagePattern = "*.pge";

const IStyle kInformation = IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::informationIcon
    | IMessageBox::applicationModal | IMessageBox::moveable;
const IStyle kWarning = IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::warningIcon
    | IMessageBox::applicationModal | IMessageBox::moveable;

bool fileExists(const std::string& name)
{
    struct stat status { };
    return ::lstat(name.c_str(), &status) == 0;
}

std::array<const std::string*, 4> allOf(const PageFileNames& names)
{
    return { &names.page, &names.pageIndex, &names.controls, &names.controlIndex };
}

// Which of a page's files existed before it was opened, so that a page that
// is refused leaves no file behind that the opening created.
class FilesBefore {
public:
    explicit FilesBefore(const PageFileNames& names)
        : names_(names)
    {
        for (const std::string* name : allOf(names_))
            existed_.push_back(fileExists(*name));
    }

    void removeCreated() const
    {
        std::size_t i = 0;
        for (const std::string* name : allOf(names_))
            if (!existed_[i++])
                ::unlink(name->c_str());
    }

private:
    PageFileNames names_;
    std::vector<bool> existed_;
};

// Copies text into a fixed-width field, cut where a character begins when
// the field is too narrow, and clears the rest of the field.
template <std::size_t N> void setBoundedText(char (&field)[N], const std::string& text)
{
    std::size_t length = std::min(text.size(), N - 1);
    while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), length);
}

// A buffer the new-page dialog filled: its text, embedded NULs included
// (the buffer starts all zeros, so bytes after the first NUL came from the
// field).
template <std::size_t N> std::string typedText(const char (&buffer)[N])
{
    std::size_t length = N;
    while (length > 0 && buffer[length - 1] == '\0')
        --length;
    return std::string(buffer, length);
}

unsigned long numberOf(const char* text, std::size_t size)
{
    char digits[8] = {};
    std::memcpy(digits, text, std::min(size, sizeof digits - 1));
    return std::strtoul(digits, nullptr, 10);
}

// Why a page file's operation failed, as the file told it.
struct Cause {
    IKeyedFile::Failure failure = IKeyedFile::Failure::none;
    // The system's error number of an i/o failure.
    int error = 0;
};

Cause causeOf(const IKeyedFile& file)
{
    return { file.lastFailure(), file.lastError() };
}

bool diskFull(const Cause& cause)
{
    return cause.failure == IKeyedFile::Failure::ioFailure
        && (cause.error == ENOSPC || cause.error == EDQUOT);
}

// Why a page file's operation failed, in words for the user.
std::string reasonOf(const Cause& cause)
{
    switch (cause.failure) {
    case IKeyedFile::Failure::duplicateKey:
        return "another control of the page has its title";
    case IKeyedFile::Failure::ioFailure:
        if (diskFull(cause))
            return "the disk is full";
        if (cause.error == EROFS)
            return "the page's folder is read-only";
        if (cause.error != 0)
            return "the system refused to write it (" + std::string(std::strerror(cause.error)) + ")";
        return "the system refused to write it";
    default:
        return "the page's files are damaged";
    }
}

// Keeps a canvas hidden while its children are made, and shows it again
// however the making ends.
class HiddenWhileBuilt {
public:
    explicit HiddenWhileBuilt(IWindow* canvas)
        : canvas_(canvas)
        , wasShowing_(canvas->isShowing())
    {
        canvas_->hide();
    }
    ~HiddenWhileBuilt()
    {
        if (wasShowing_)
            canvas_->show();
    }
    HiddenWhileBuilt(const HiddenWhileBuilt&) = delete;
    HiddenWhileBuilt& operator=(const HiddenWhileBuilt&) = delete;

    // Runs what must be seen with the canvas (a message about it) shown.
    template <class Action> void showFor(Action action) const
    {
        if (wasShowing_)
            canvas_->show();
        try {
            action();
        } catch (...) {
            canvas_->hide();
            throw;
        }
        canvas_->hide();
    }

private:
    IWindow* canvas_;
    bool wasShowing_;
};

// What the user can do about controls that were not stored, by their causes.
std::string remedyOf(const std::vector<Cause>& causes)
{
    const auto any = [&](auto&& test) { return std::any_of(causes.begin(), causes.end(), test); };
    std::vector<std::string> steps;
    if (any([](const Cause& c) { return c.failure == IKeyedFile::Failure::duplicateKey; }))
        steps.emplace_back("give each control a title of its own");
    if (any([](const Cause& c) { return diskFull(c); }))
        steps.emplace_back("free space on the disk");
    else if (any([](const Cause& c) { return c.failure == IKeyedFile::Failure::ioFailure; }))
        steps.emplace_back("mend what the system reported");
    std::string text;
    for (const std::string& step : steps)
        text += (text.empty() ? "" : ", ") + step;
    return text.empty() ? "save again" : text + " and save again";
}

std::string quotedTitle(const IString& title)
{
    return title.empty() ? "(no title)" : "\"" + std::string(title) + "\"";
}

// A page that another copy of the program has open, for the user: which page,
// and what was not done because of it.
std::string openElsewhereText(const std::string& pageFile, const std::string& outcome)
{
    return "The page \"" + std::filesystem::path(pageFile).stem().string() + "\" (" + pageFile
        + ") is open in another copy of MIDI Velkora, so " + outcome
        + "\nA page can be open in one copy at a time: close it there first.";
}

} // namespace

IMessageBox::Response IMidiVelkora::tell(const IString& text, const IStyle& style)
{
    IMessageBox box(this);
    box.setTitle(defaultTitle());
    return box.show(text, style);
}

void IMidiVelkora::deleteControls()
{
    std::vector<IMidiControl*> gone;
    gone.swap(controls);
    for (IMidiControl* control : gone)
        delete control;
}

void IMidiVelkora::removeControl(unsigned long number)
{
    IMidiControl* control = IMidiControl::toRemove(controls, number);
    if (!control)
        return;
    controls.erase(std::find(controls.begin(), controls.end(), control));
    delete control;
}

void IMidiVelkora::releasePageFiles()
{
    delete controlFile;
    controlFile = nullptr;
    delete pageFile;
    pageFile = nullptr;
    pageLock.release();
    pageOpen = 0;
    setTitle(defaultTitle());
}

void IMidiVelkora::closePage()
{
    storePage(false);
    deleteControls();
    if (pageOpen)
        releasePageFiles();
    pageOpen = 0;
}

bool IMidiVelkora::savePanel()
{
    IPageFile& file = *pageFile;
    if (file.perform(IKeyedFile::opFirst, 0, 1) != 0 || file.reread() != 0)
        return false;
    file.octave = static_cast<std::int32_t>(octaveSpin->value());
    file.volume = static_cast<std::int32_t>(volumeKnob->value());
    file.controllerRow = static_cast<std::int32_t>(controllerList->selection());
    file.controllerValue = static_cast<std::int32_t>(controllerValueSpin->value());
    return file.update() == 0;
}

void IMidiVelkora::savePage()
{
    storePage(true);
}

void IMidiVelkora::storePage(bool keepUnstored)
{
    if (!pageOpen)
        return;
    std::vector<std::string> problems;
    if (!savePanel())
        problems.push_back(
            "The panel settings of the page were not stored: " + reasonOf(causeOf(*pageFile)) + ".");

    // A control that takes over the title another one gives up further down
    // the list is refused on the first pass and stored on the next.
    std::vector<IMidiControl*> unstored = controls;
    std::map<const IMidiControl*, Cause> why;
    for (std::size_t before = unstored.size() + 1; !unstored.empty() && unstored.size() < before;) {
        before = unstored.size();
        std::erase_if(unstored, [&](IMidiControl* control) {
            if (control->save() == 0)
                return true;
            why[control] = causeOf(*controlFile);
            return false;
        });
    }
    for (std::size_t i = 0; i < unstored.size() && i < kListedControls; ++i)
        problems.push_back("Control " + std::string(unstored[i]->numberText()) + " "
            + quotedTitle(unstored[i]->shownTitle()) + " was not stored: " + reasonOf(why[unstored[i]])
            + ".");
    if (unstored.size() > kListedControls)
        problems.push_back(
            std::to_string(unstored.size() - kListedControls) + " further controls were not stored.");

    // The stored controls leave the page; those not stored stay on it when
    // the page stays open, so that the user can mend them and save again.
    std::vector<IMidiControl*> kept;
    for (IMidiControl* control : controls)
        if (keepUnstored && std::find(unstored.begin(), unstored.end(), control) != unstored.end())
            kept.push_back(control);
        else
            delete control;
    controls = std::move(kept);

    if (!problems.empty()) {
        std::string text;
        for (const std::string& line : problems)
            text += line + "\n";
        std::vector<Cause> causes;
        for (const IMidiControl* control : unstored)
            causes.push_back(why[control]);
        if (!unstored.empty())
            text += keepUnstored ? "They stay on the page: " + remedyOf(causes) + "." : "They are not kept.";
        tell(text, kWarning);
    }
}

void IMidiVelkora::restorePanel()
{
    const IPageFile& file = *pageFile;
    octaveSpin->setValue(std::clamp<long>(file.octave, 1, 8));
    const long lastRow = static_cast<long>(controllerList->count()) - 1;
    controllerList->select(static_cast<unsigned long>(std::clamp<long>(file.controllerRow, 0, lastRow)));
    controllerValueSpin->spinTo(std::clamp<long>(file.controllerValue, 0, 127));
}

void IMidiVelkora::createNewPage()
{
    if (pageOpen)
        closePage();
    else
        deleteControls();

    char fileName[INewPage::bufferSize] = {};
    char pageTitle[INewPage::bufferSize] = {};
    INewPage* dialog = new INewPage(ID_NEW_PAGE, desktopWindow(), this, fileName, pageTitle,
        INewPage::defaultFramingSpec(), INewPage::defaultStyle(), INewPage::defaultTitle().c_str());
    unsigned long result = 0;
    try {
        dialog->initializePart();
        result = dialog->showModally();
    } catch (...) {
        delete dialog;
        throw;
    }
    delete dialog;
    if (result != 1)
        return;

    std::string dataPath;
    try {
        dataPath = IProfile(profilekeys::fileName)
                       .elementWithKey(profilekeys::dataPath.key, profilekeys::dataPath.application);
    } catch (const IException&) {
        tell("No data directory is set: the profile KELVORAN.INI holds no \"Data Path\".\n"
             "Choose a data path in the settings.",
            kWarning);
        return;
    }
    const std::string name = typedText(fileName);
    std::string problem = pageNameProblem(name);
    if (problem.empty())
        problem = dataDirectoryProblem(dataPath);
    const PageFileNames names = newPageFileNames(dataPath, name);
    if (problem.empty())
        problem = fileNameLengthProblem(names);
    if (!problem.empty()) {
        tell(problem, kWarning);
        return;
    }

    // The page is held before its files are looked at: one that another copy
    // has open is neither asked about nor overwritten.
    PageLock lock;
    if (lock.take(names.page) == PageLock::Result::heldElsewhere) {
        tell(openElsewhereText(names.page, "no new page of that name was made: its files are as they were."),
            kWarning);
        return;
    }
    if (fileExists(names.page) || fileExists(names.pageIndex)) {
        DosBeep(200, 200);
        if (tell(kExistsQuestion,
                IMessageBox::yesNoButton | IMessageBox::defButton1 | IMessageBox::queryIcon
                    | IMessageBox::applicationModal | IMessageBox::moveable)
            != IMessageBox::yes) {
            tell(kCreationCancelled, kInformation);
            return;
        }
    }
    // The old page's files go first, without a further question for its
    // control file; one that stays would be taken for the new page's.
    for (const std::string* file : allOf(names)) {
        const APIRET rc = DosDelete(file->c_str());
        if (rc != 0 && rc != ERROR_FILE_NOT_FOUND) {
            tell("The old file \"" + *file + "\" could not be deleted, so the page was not created.",
                kWarning);
            return;
        }
    }

    pageFile = new IPageFile(names.page.c_str(), names.pageIndex.c_str(), 1);
    pageFile->clearFields();
    setBoundedText(pageFile->pageTitle, typedText(pageTitle));
    const bool pageAdded = pageFile->add() == 0;
    controlFile = new IControlFile(names.controls.c_str(), names.controlIndex.c_str(), 1);
    const auto files = allOf(names);
    const bool created = pageAdded
        && std::all_of(files.begin(), files.end(), [](const std::string* file) { return fileExists(*file); });
    if (!created) {
        releasePageFiles();
        for (const std::string* file : allOf(names))
            ::unlink(file->c_str());
        tell("The files of the page could not be created in the data directory \"" + dataPath + "\".",
            kWarning);
        return;
    }
    setTitle("MIDI Velkora - " + fieldText(pageFile->pageTitle));
    pageLock = std::move(lock);
    pageOpen = 1;
}

void IMidiVelkora::loadPage()
{
    IFileDialog::Settings settings;
    settings.setTitle(kOpenTitle).setFileName(kPagePattern);
    IFileDialog dialog(desktopWindow(), this, settings);
    if (!dialog.pressedOK())
        return;
    const std::optional<PageFileNames> names = openedPageFileNames(dialog.fileName());
    if (!names) {
        tell(kNotAPageFile, kWarning);
        return;
    }

    if (pageOpen)
        closePage();
    else
        deleteControls();

    // Held before the engine opens (and may repair) the files.
    PageLock lock;
    if (lock.take(names->page) == PageLock::Result::heldElsewhere) {
        tell(openElsewhereText(names->page, "it was not opened here."), kWarning);
        return;
    }
    // A page that is refused keeps its files as they were: what opening them
    // repaired is put back, and a file the opening created is removed.
    const FilesBefore before(*names);
    const auto refuse = [&](std::string text) {
        deleteControls();
        bool restored = true;
        for (IKeyedFile* file : { static_cast<IKeyedFile*>(controlFile), static_cast<IKeyedFile*>(pageFile) })
            if (file && file->undoRepair() != 0)
                restored = false;
        releasePageFiles();
        before.removeCreated();
        if (!restored)
            text += "\nWhat opening it repaired could not be undone in every file.";
        tell(text, kWarning);
    };
    // A page in a folder it may not be changed in, or that the system refused,
    // is named so; any other failure to find its page record, or a walk of its
    // controls that does not end at the last one, means a damaged page or a
    // file of another kind.
    const auto failureText = [&](const IKeyedFile& file) {
        if (file.lastFailure() != IKeyedFile::Failure::ioFailure)
            return std::string(kCorrupted);
        const std::string page = "The page \"" + names->page + "\" could not be opened: ";
        if (file.openFault() == IRecordFile::OpenFault::readOnly || file.lastError() == EROFS)
            return page + "its folder \"" + std::filesystem::path(names->page).parent_path().string()
                + "\" is read-only, and the page cannot be changed there.";
        return page + "the system refused its files"
            + (file.lastError() != 0 ? " (" + std::string(std::strerror(file.lastError())) + ")." : ".");
    };
    pageFile = new IPageFile(names->page.c_str(), names->pageIndex.c_str(), 1);
    if (pageFile->perform(IKeyedFile::opFirst, 0, 1) != 0)
        return refuse(failureText(*pageFile));
    controlFile = new IControlFile(names->controls.c_str(), names->controlIndex.c_str(), 1);
    const std::string repaired = repairText(std::filesystem::path(names->page).stem().string(),
        pageFile->repairReport(), controlFile->repairReport());
    if (!repaired.empty())
        tell(repaired, kInformation);
    controlFile->clearFields();
    controlFile->perform(IKeyedFile::opFirst, 0, 1);
    {
        // The page canvas is laid out once, when the whole page stands, not
        // again for every control added to it.
        const HiddenWhileBuilt building(pageCanvas);
        while (controlFile->lastResult == 0) {
            try {
                controls.push_back(
                    new IMidiControl(ID_CONTROL, pageCanvas, pageCanvas, midiLink, 0, controlFile));
            } catch (const IException& failure) {
                // The user reads the failure beside the controls built so far.
                building.showFor([&] { tell(failure.text(), kWarning); });
            }
            controlFile->perform(IKeyedFile::opNext, 0, 1);
        }
    }
    if (controlFile->lastFailure() != IKeyedFile::Failure::endOfOrder)
        return refuse(failureText(*controlFile));

    pageLock = std::move(lock);
    pageOpen = 1;
    restorePanel();
    setTitle("MIDI Velkora - " + fieldText(pageFile->pageTitle));
}

unsigned long IMidiVelkora::nextControlNumber()
{
    IControlFile& file = *controlFile;
    unsigned long highest = 0;
    if (file.perform(IKeyedFile::opLast, 0, 1) == 0)
        highest = numberOf(file.controlNumber, sizeof file.controlNumber);
    for (const IMidiControl* control : controls)
        highest = std::max(highest, control->number());
    if (highest < IMidiControl::highestNumber)
        return highest + 1;

    // The top number is taken: the lowest one neither stored nor on the page.
    std::set<unsigned long> used;
    file.clearFields();
    for (file.perform(IKeyedFile::opFirst, 0, 1); file.lastResult == 0;
         file.perform(IKeyedFile::opNext, 0, 1))
        used.insert(numberOf(file.controlNumber, sizeof file.controlNumber));
    for (const IMidiControl* control : controls)
        used.insert(control->number());
    for (unsigned long number = 1; number <= IMidiControl::highestNumber; ++number)
        if (!used.contains(number))
            return number;
    return 0;
}

void IMidiVelkora::createNewControl()
{
    try {
        if (pageOpen) {
            const unsigned long number = nextControlNumber();
            // Numbered without the stored controls, the new control could
            // take the number of one and overwrite it when saved.
            const Cause cause = causeOf(*controlFile);
            if (cause.failure != IKeyedFile::Failure::none
                && cause.failure != IKeyedFile::Failure::endOfOrder) {
                tell("A new control cannot be added now: " + reasonOf(cause) + ".", kWarning);
                return;
            }
            if (number == 0) {
                tell("This page holds 999 controls, the most a page can hold.", kWarning);
                return;
            }
            controlFile->clearFields();
            // Three digits: the number lies between 1 and 999.
            char digits[24];
            std::snprintf(digits, sizeof digits, "%.03lu", number);
            std::memcpy(controlFile->controlNumber, digits, sizeof controlFile->controlNumber - 1);
            // Refused while another control of the page still has an empty
            // title; the control's record is then added when the page is saved.
            controlFile->add();
            controls.push_back(
                new IMidiControl(ID_CONTROL, pageCanvas, pageCanvas, midiLink, 1, controlFile));
        } else {
            controls.push_back(new IMidiControl(ID_CONTROL, pageCanvas, pageCanvas, midiLink, 1, nullptr));
        }
    } catch (const IException& failure) {
        tell(failure.text(), kWarning);
    }
}
