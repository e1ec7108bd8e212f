#include "pagesession.hpp"

#include "dosfile.hpp"
#include "icontrolfile.hpp"
#include "ikeyedfile.hpp"
#include "ipagefile.hpp"
#include "winsys.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        + "\" did not agree, as a program that ends in the middle of a change or a file cut short leaves"
          " them. They were repaired.";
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

bool fileExists(const std::string& name)
{
    struct stat status { };
    return ::lstat(name.c_str(), &status) == 0;
}

std::array<const std::string*, 4> allOf(const PageFileNames& names)
{
    return { &names.page, &names.pageIndex, &names.controls, &names.controlIndex };
}

enum class Writable { yes, readOnly, readOnlyFileSystem };

// Whether this user may write the file or folder, by the rights the system
// checks for it (those of a changed file-system user too).
Writable writable(const std::string& path)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return Writable::yes;
    if (errno == EROFS)
        return Writable::readOnlyFileSystem;
    return errno == EACCES || errno == EPERM ? Writable::readOnly : Writable::yes;
}

// What of a page may be read but not written, for the user: its files that
// are read-only and its folder when that is ("its file "N.PGE" is
// read-only, ..."); empty when this user may write all of them.
std::string readOnlyText(const PageFileNames& names)
{
    const std::filesystem::path folder = std::filesystem::path(names.page).parent_path();
    std::vector<std::string> files;
    bool folderReadOnly = false;
    for (const std::string* name : allOf(names)) {
        switch (fileExists(*name) ? writable(*name) : Writable::yes) {
        case Writable::readOnly:
            files.push_back("\"" + std::filesystem::path(*name).filename().string() + "\"");
            break;
        case Writable::readOnlyFileSystem:
            folderReadOnly = true;
            break;
        case Writable::yes:
            break;
        }
    }
    folderReadOnly = folderReadOnly || writable(folder.empty() ? "." : folder.string()) != Writable::yes;
    const std::string folderText = "its folder \"" + folder.string() + "\"";
    if (files.empty())
        return folderReadOnly ? folderText + " is read-only, and the page cannot be changed there." : "";
    std::string text = files.size() == 1 ? "its file " : "its files ";
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
    text += files.size() == 1 ? " is read-only" : " are read-only";
    if (folderReadOnly)
        return text + ", and so is " + folderText + ": the page cannot be changed there.";
    return text + ", and the page cannot be changed.";
}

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
    // What the operation did: read the file, or change it.
    PageFileAccess access = PageFileAccess::reading;
    // The file the system refused, for the user: the data file ("N.BYT"),
    // or its index.
    std::string file;
};

// The data file when its own open or transfer failed, else its index: the
// engine tells no more than that of which file failed.
std::string refusedFileOf(const IKeyedFile& file)
{
    const std::string name = "\"" + std::filesystem::path(file.name()).filename().string() + "\"";
    if (!file.isOpen() || file.transferFailed())
        return name;
    return "the index of " + name;
}

Cause causeOf(const IKeyedFile& file, PageFileAccess access)
{
    return { file.lastFailure(), file.lastError(), access, refusedFileOf(file) };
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
        {
            // A file grown past its limit was written, whatever the
            // operation was (a read repairs a half-changed file first).
            const bool written = cause.access == PageFileAccess::writing || cause.error == EFBIG;
            return "the system refused to " + std::string(written ? "write " : "read ") + cause.file
                + (cause.error != 0 ? " (" + std::string(std::strerror(cause.error)) + ")" : "");
        }
    default:
        return "the page's files are damaged";
    }
}

} // namespace

std::string pageFileFailure(const IKeyedFile& file, PageFileAccess access)
{
    return reasonOf(causeOf(file, access));
}

namespace {

// What the user can do about controls that were not stored, by their causes,
// before trying `again`.
std::string remedyOf(const std::vector<Cause>& causes, const std::string& again)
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
    return text.empty() ? again : text + " and " + again;
}

} // namespace

std::string quotedTitle(const IString& title)
{
    return title.empty() ? "(no title)" : "\"" + std::string(title) + "\"";
}

PageSession::PageSession()
    : numbers(std::make_shared<ControlNumbering>())
{
}

PageSession::~PageSession()
{
    releaseFiles();
}

std::string PageSession::pageTitle() const
{
    return pages ? fieldText(pages->pageTitle) : std::string();
}

PageSession::Panel PageSession::panel() const
{
    if (!pages)
        return {};
    return { pages->octave, pages->volume, pages->controllerRow, pages->controllerValue };
}

std::string PageSession::openElsewhereText(const std::string& pageFile, const std::string& outcome)
{
    return "The page \"" + std::filesystem::path(pageFile).stem().string() + "\" (" + pageFile
        + ") is open in another copy of MIDI Velkora, so " + outcome
        + "\nA page can be open in one copy at a time: close it there first.";
}

void PageSession::releaseFiles()
{
    openNames.reset();
    openIdentities.clear();
    delete controls;
    controls = nullptr;
    delete pages;
    pages = nullptr;
    open = false;
}

void PageSession::close()
{
    releaseFiles();
    lock.release();
}

void PageSession::abandon()
{
    reading.reset();
    opening.reset();
    existedBefore.clear();
    lock.release();
}

// ---- creating

bool PageSession::holdNew(const PageFileNames& names, std::string& refusal)
{
    if (lock.take(names.page) == PageLock::Result::heldElsewhere) {
        refusal
            = openElsewhereText(names.page, "no new page of that name was made: its files are as they were.");
        return false;
    }
    return true;
}

bool PageSession::pageExists(const PageFileNames& names)
{
    return fileExists(names.page) || fileExists(names.pageIndex);
}

std::string PageSession::deleteOld(const PageFileNames& names)
{
    // The old page's files go first, without a further question for its
    // control file; one that stays would be taken for the new page's.
    for (const std::string* file : allOf(names)) {
        const APIRET rc = DosDelete(file->c_str());
        if (rc != 0 && rc != ERROR_FILE_NOT_FOUND)
            return "The old file \"" + *file + "\" could not be deleted, so the page was not created.";
    }
    return {};
}

bool PageSession::create(
    const PageFileNames& names, const std::string& title, const std::string& dataPath, std::string& refusal)
{
    pages = new IPageFile(names.page.c_str(), names.pageIndex.c_str(), 1);
    pages->clearFields();
    setBoundedText(pages->pageTitle, title);
    const bool pageAdded = pages->add() == 0;
    controls = new IControlFile(names.controls.c_str(), names.controlIndex.c_str(), 1);
    const auto files = allOf(names);
    const bool created = pageAdded
        && std::all_of(files.begin(), files.end(), [](const std::string* file) { return fileExists(*file); });
    if (!created) {
        releaseFiles();
        for (const std::string* file : allOf(names))
            ::unlink(file->c_str());
        refusal = "The files of the page could not be created in the data directory \"" + dataPath + "\".";
        return false;
    }
    open = true;
    noteWhereFilesAre(names);
    return true;
}

// ---- opening

std::string PageSession::openFailureText(const std::string& pageFile, bool ofPageFile) const
{
    // A page in a folder it may not be changed in, or that the system refused,
    // is named so; any other failure to find its page record, or a walk of
    // its controls that does not end at the last one, means a damaged page or
    // a file of another kind.
    const IKeyedFile& file = ofPageFile ? static_cast<const IKeyedFile&>(*pages) : *controls;
    if (file.lastFailure() != IKeyedFile::Failure::ioFailure)
        return kCorrupted;
    const std::string page = "The page \"" + pageFile + "\" could not be opened: ";
    // A file that could not be made in a read-only folder is reported as
    // missing (ENOENT).
    const int error = file.lastError();
    if (file.openFault() == IRecordFile::OpenFault::readOnly || error == EROFS || error == EACCES
        || error == EPERM || error == ENOENT) {
        const std::string readOnly = readOnlyText(*opening);
        if (!readOnly.empty())
            return page + readOnly;
    }
    return page + "the system refused its files"
        + (file.lastError() != 0 ? " (" + std::string(std::strerror(file.lastError())) + ")." : ".");
}

bool PageSession::beginOpen(const PageFileNames& names, std::string& refusal)
{
    // Held before the engine opens (and may repair) the files.
    if (lock.take(names.page) == PageLock::Result::heldElsewhere) {
        refusal = openElsewhereText(names.page, "it was not opened here.");
        return false;
    }
    // A page that is refused keeps its files as they were: what opening them
    // repaired is put back, and a file the opening created is removed.
    opening = names;
    existedBefore.clear();
    for (const std::string* name : allOf(names))
        existedBefore.push_back(fileExists(*name));
    reading.emplace();
    pages = new IPageFile(names.page.c_str(), names.pageIndex.c_str(), 1);
    if (pages->perform(IKeyedFile::opFirst, 0, 1) != 0) {
        refusal = refuse(openFailureText(names.page, true));
        return false;
    }
    return true;
}

std::string PageSession::openControls()
{
    controls = new IControlFile(opening->controls.c_str(), opening->controlIndex.c_str(), 1);
    return repairText(std::filesystem::path(opening->page).stem().string(), pages->repairReport(),
        controls->repairReport());
}

namespace {

// A record added for a new control holds its number and nothing else; every
// control that was stored says at least whether it is a knob.
bool neverFilledIn(const IControlFile& file)
{
    const auto zero = [](const auto& field) {
        return std::all_of(std::begin(field), std::end(field), [](char c) { return c == 0; });
    };
    return zero(file.controlTitle) && zero(file.sysExBytes) && file.is14Bit == 0 && file.isSlider == 0
        && file.range1 == 0 && file.range2 == 0 && file.sliderValue == 0;
}

} // namespace

bool PageSession::skipUnfilled(bool found)
{
    while (found && neverFilledIn(*controls)) {
        unfilled.emplace_back(
            controls->controlNumber, strnlen(controls->controlNumber, sizeof controls->controlNumber));
        found = controls->perform(IKeyedFile::opNext, 0, 1) == 0;
    }
    return found;
}

bool PageSession::firstControl()
{
    unfilled.clear();
    controls->clearFields();
    return skipUnfilled(controls->perform(IKeyedFile::opFirst, 0, 1) == 0);
}

bool PageSession::nextControl()
{
    return skipUnfilled(controls->perform(IKeyedFile::opNext, 0, 1) == 0);
}

bool PageSession::walkedToEnd() const
{
    return controls->lastFailure() == IKeyedFile::Failure::endOfOrder;
}

std::string PageSession::refuseOpen()
{
    return refuse(openFailureText(opening->page, false));
}

std::string PageSession::refuse(std::string text)
{
    reading.reset();
    bool restored = true;
    for (IKeyedFile* file : { static_cast<IKeyedFile*>(controls), static_cast<IKeyedFile*>(pages) })
        if (file && file->undoRepair() != 0)
            restored = false;
    releaseFiles();
    std::size_t i = 0;
    for (const std::string* name : allOf(*opening))
        if (!existedBefore[i++])
            ::unlink(name->c_str());
    opening.reset();
    existedBefore.clear();
    unfilled.clear();
    if (!restored)
        text += "\nWhat opening it repaired could not be undone in every file.";
    return text;
}

std::string PageSession::finishOpen()
{
    reading.reset();
    noteWhereFilesAre(*opening);
    opening.reset();
    existedBefore.clear();
    open = true;

    // The program ended while these controls were made, before they were
    // saved: their records hold nothing of them and give their numbers back.
    std::string text;
    for (const std::string& number : unfilled) {
        IControlFile& file = *controls;
        file.clearFields();
        std::memcpy(
            file.controlNumber, number.data(), std::min(number.size(), sizeof file.controlNumber - 1));
        const bool removed
            = file.perform(IKeyedFile::opFind, 0, 1) == 0 && file.reread() == 0 && file.remove() == 0;
        text += (text.empty() ? "" : "\n") + std::string("Control ") + number
            + " was being made when the program ended, before it was saved: it was not kept.";
        if (!removed)
            text += " Its number stays taken: " + reasonOf(causeOf(file, PageFileAccess::writing)) + ".";
    }
    unfilled.clear();
    return text;
}

// ---- storing

void PageSession::noteWhereFilesAre(const PageFileNames& names)
{
    openNames = names;
    openIdentities.clear();
    for (const std::string* name : allOf(names)) {
        struct stat status { };
        ::stat(name->c_str(), &status);
        openIdentities.emplace_back(status.st_dev, status.st_ino);
    }
}

namespace {

// The fields of one control record.
struct ControlFields {
    char number[sizeof IControlFile::controlNumber];
    char title[sizeof IControlFile::controlTitle];
    char sysEx[sizeof IControlFile::sysExBytes];
    char is14Bit, isSlider;
    std::int32_t range1, range2, sliderValue;
};

ControlFields fieldsOf(const IControlFile& file)
{
    ControlFields f {};
    std::memcpy(f.number, file.controlNumber, sizeof f.number);
    std::memcpy(f.title, file.controlTitle, sizeof f.title);
    std::memcpy(f.sysEx, file.sysExBytes, sizeof f.sysEx);
    f.is14Bit = file.is14Bit;
    f.isSlider = file.isSlider;
    f.range1 = file.range1;
    f.range2 = file.range2;
    f.sliderValue = file.sliderValue;
    return f;
}

void putFields(IControlFile& file, const ControlFields& f)
{
    file.clearFields();
    std::memcpy(file.controlNumber, f.number, sizeof f.number);
    std::memcpy(file.controlTitle, f.title, sizeof f.title);
    std::memcpy(file.sysExBytes, f.sysEx, sizeof f.sysEx);
    file.is14Bit = f.is14Bit;
    file.isSlider = f.isSlider;
    file.range1 = f.range1;
    file.range2 = f.range2;
    file.sliderValue = f.sliderValue;
}

} // namespace

bool PageSession::keepFilesInPlace(std::string& problem, std::string& notice)
{
    if (!openNames)
        return true;
    const auto files = allOf(*openNames);
    bool inPlace = true;
    bool anyThere = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat status { };
        const bool there = ::stat(files[i]->c_str(), &status) == 0;
        anyThere = anyThere || there;
        if (!there || status.st_dev != openIdentities[i].first || status.st_ino != openIdentities[i].second)
            inPlace = false;
    }
    if (inPlace)
        return true;

    const std::filesystem::path folder = std::filesystem::path(openNames->page).parent_path();
    const std::string page = "\"" + std::filesystem::path(openNames->page).stem().string() + "\"";
    if (anyThere) {
        // Other files stand where the page's were: they are not overwritten.
        problem = "The files of the page " + page + " are no longer in \"" + folder.string()
            + "\", and other files stand in their place there. Nothing was stored.";
        return false;
    }

    // Everything the open files hold, read while they are still open.
    IPageFile& pageFile = *pages;
    if (pageFile.perform(IKeyedFile::opFirst, 0, 1) != 0 || pageFile.reread() != 0) {
        problem = "The files of the page " + page + " are no longer in \"" + folder.string()
            + "\", and the page record could not be read to write them there again: "
            + reasonOf(causeOf(pageFile, PageFileAccess::reading)) + ". Nothing was stored.";
        return false;
    }
    std::vector<ControlFields> records;
    IControlFile& controlFile = *controls;
    controlFile.clearFields();
    for (controlFile.perform(IKeyedFile::opFirst, 0, 1); controlFile.lastResult == 0;
         controlFile.perform(IKeyedFile::opNext, 0, 1))
        records.push_back(fieldsOf(controlFile));
    if (controlFile.lastFailure() != IKeyedFile::Failure::endOfOrder) {
        problem = "The files of the page " + page + " are no longer in \"" + folder.string()
            + "\", and its controls could not be read to write them there again: "
            + reasonOf(causeOf(controlFile, PageFileAccess::reading)) + ". Nothing was stored.";
        return false;
    }

    // Written anew where the page lives, then taken up by the open files.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    std::string failure;
    {
        IPageFile newPage(openNames->page.c_str(), openNames->pageIndex.c_str(), 1);
        newPage.clearFields();
        std::memcpy(newPage.pageTitle, pageFile.pageTitle, sizeof newPage.pageTitle);
        newPage.octave = pageFile.octave;
        newPage.volume = pageFile.volume;
        newPage.controllerRow = pageFile.controllerRow;
        newPage.controllerValue = pageFile.controllerValue;
        if (newPage.add() != 0)
            failure = reasonOf(causeOf(newPage, PageFileAccess::writing));
        IControlFile newControls(openNames->controls.c_str(), openNames->controlIndex.c_str(), 1);
        for (const ControlFields& record : records) {
            if (!failure.empty())
                break;
            putFields(newControls, record);
            if (newControls.add() != 0)
                failure = reasonOf(causeOf(newControls, PageFileAccess::writing));
        }
    }
    if (failure.empty())
        for (const std::string* file : files)
            if (!fileExists(*file))
                failure = made ? made.message() : "its files could not be made";
    if (!failure.empty()) {
        for (const std::string* file : files)
            ::unlink(file->c_str());
        problem = "The files of the page " + page + " are no longer in \"" + folder.string()
            + "\", and they could not be written there again: " + failure + ". Nothing was stored.";
        return false;
    }
    for (IKeyedFile* file : { static_cast<IKeyedFile*>(pages), static_cast<IKeyedFile*>(controls) }) {
        file->closeAll();
        file->openAll();
    }
    if (!pages->isOpen() || !controls->isOpen() || !pages->indexFileOpen() || !controls->indexFileOpen()) {
        problem = "The files of the page " + page + " were written again in \"" + folder.string()
            + "\", but could not be opened there. Nothing more was stored.";
        return false;
    }
    lock.take(openNames->page);
    noteWhereFilesAre(*openNames);
    notice = "The files of the page " + page + " were no longer in \"" + folder.string()
        + "\" (the folder was removed or renamed): the page was written there again.";
    return true;
}

bool PageSession::savePanel(const Panel& panel)
{
    IPageFile& file = *pages;
    if (file.perform(IKeyedFile::opFirst, 0, 1) != 0 || file.reread() != 0)
        return false;
    file.octave = panel.octave;
    file.volume = panel.volume;
    file.controllerRow = panel.controllerRow;
    file.controllerValue = panel.controllerValue;
    return file.update() == 0;
}

PageSession::Stored PageSession::store(
    const Panel& panel, const std::vector<IMidiControl*>& onPage, const std::string& again)
{
    Stored stored;
    if (!open)
        return stored;
    std::string notice;
    std::string moved;
    if (!keepFilesInPlace(moved, notice)) {
        stored.panelStored = false;
        stored.unstored = onPage;
        stored.text = moved + "\nThe page stays open with its controls: " + again
            + " once the folder can be written.";
        return stored;
    }
    std::vector<std::string> problems;
    if (!notice.empty())
        problems.push_back(notice);
    stored.panelStored = savePanel(panel);
    const Cause panelCause = causeOf(*pages, PageFileAccess::writing);
    if (!stored.panelStored)
        problems.push_back("The panel settings of the page were not stored: " + reasonOf(panelCause) + ".");

    // A control that takes over the title another one gives up further down
    // the list is refused on the first pass and stored on the next.
    std::vector<IMidiControl*>& unstored = stored.unstored;
    unstored = onPage;
    std::map<const IMidiControl*, Cause> why;
    for (std::size_t before = unstored.size() + 1; !unstored.empty() && unstored.size() < before;) {
        before = unstored.size();
        std::erase_if(unstored, [&](IMidiControl* control) {
            if (control->save() == 0)
                return true;
            why[control] = causeOf(*controls, PageFileAccess::writing);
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

    if (!problems.empty()) {
        for (const std::string& line : problems)
            stored.text += line + "\n";
        std::vector<Cause> causes;
        for (const IMidiControl* control : unstored)
            causes.push_back(why[control]);
        if (!unstored.empty())
            stored.text += "They stay on the page: " + remedyOf(causes, again) + ".";
        else if (!stored.panelStored)
            stored.text += "The page stays open: " + remedyOf({ panelCause }, again) + ".";
        else
            stored.text.pop_back();
    }
    return stored;
}

// ---- numbering

unsigned long PageSession::nextControlNumber(const std::vector<IMidiControl*>& onPage)
{
    IControlFile& file = *controls;
    unsigned long highest = 0;
    if (file.perform(IKeyedFile::opLast, 0, 1) == 0)
        highest = numberOf(file.controlNumber, sizeof file.controlNumber);
    for (const IMidiControl* control : onPage)
        highest = std::max(highest, control->number());
    if (highest < IMidiControl::highestNumber)
        return highest + 1;

    // The top number is taken: the lowest one neither stored nor on the page.
    std::set<unsigned long> used;
    file.clearFields();
    for (file.perform(IKeyedFile::opFirst, 0, 1); file.lastResult == 0;
         file.perform(IKeyedFile::opNext, 0, 1))
        used.insert(numberOf(file.controlNumber, sizeof file.controlNumber));
    for (const IMidiControl* control : onPage)
        used.insert(control->number());
    for (unsigned long number = 1; number <= IMidiControl::highestNumber; ++number)
        if (!used.contains(number))
            return number;
    return 0;
}

std::string PageSession::addControlRecord(const std::vector<IMidiControl*>& onPage)
{
    const unsigned long number = nextControlNumber(onPage);
    // Numbered without the stored controls, the new control could take the
    // number of one and overwrite it when saved.
    const Cause cause = causeOf(*controls, PageFileAccess::reading);
    if (cause.failure != IKeyedFile::Failure::none && cause.failure != IKeyedFile::Failure::endOfOrder)
        return "A new control cannot be added now: " + reasonOf(cause) + ".";
    if (number == 0)
        return "This page holds 999 controls, the most a page can hold.";
    controls->clearFields();
    // Three digits: the number lies between 1 and 999.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%.03lu", number);
    std::memcpy(controls->controlNumber, digits, sizeof controls->controlNumber - 1);
    // Any refusal (another control of the page still has an empty title, a
    // full disk) is told when the page is saved, which adds the record then.
    controls->add();
    return {};
}
