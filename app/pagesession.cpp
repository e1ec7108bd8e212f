/*
 * Carries one page through creating, opening, storing and closing it, with raw `pages` and
 * `controls` files that only `releaseFiles` deletes. Opening runs in a fixed order: `beginOpen`,
 * `openControls`, `firstControl` and `nextControl` until false, then `walkedToEnd` picks
 * `finishOpen` or `refuseOpen`. Until then `opening` and `existedBefore` record what the files
 * looked like, so that `refuse` can undo repairs and remove files the engine created. After a page
 * opens or is created, `noteWhereFilesAre` records each file's device and inode, and `store`
 * compares against them to notice a moved folder. The lock is taken by `holdNew` or `beginOpen`
 * and let go only by `close` or `abandon`.
 */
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

// The text for any opening failure that the file did not report as an i/o failure.
const char* const kCorrupted = "Invalid file type or file corrupted";

// Copies text into a fixed-width field, cut where a character begins when
// the field is too narrow, and clears the rest of the field.
template <std::size_t N> void setBoundedText(char (&field)[N], const std::string& text)
{
    // Example with N = 4 and the text "ab" followed by a two-byte character (0xC3 0xA9): length
    // starts at 3, text[3] is 0xA9, a continuation byte, so length drops to 2 and only "ab" is
    // copied; the guard on length > 0 stops at an empty field.
    std::size_t length = std::min(text.size(), N - 1);
    while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    // Zeroing the whole field first leaves the copied text terminated and no bytes of an earlier
    // value behind it.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), length);
}

} // namespace

// The numbering exists from construction on, so `numbering()` never dereferences an empty pointer,
// with or without a page.
PageSession::PageSession()
    : numbers(std::make_shared<ControlNumbering>())
{
}

PageSession::~PageSession()
{
    // Only the files are closed here; the lock member lets the page go when it is destroyed after
    // this body.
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

// Leaves the lock and the state of an opening alone: `close`, `refuse` and `create` each decide
// what else goes.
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

// Closes no files: used for a page that was held while its files were never kept open.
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
    // Only a hold by another copy refuses; `unavailable` (a folder that takes no locks) goes on
    // without the hold.
    if (lock.take(names.page) == PageLock::Result::heldElsewhere) {
        refusal
            = openElsewhereText(names.page, "no new page of that name was made: its files are as they were.");
        return false;
    }
    return true;
}

bool PageSession::pageExists(const PageFileNames& names)
{
    // Only the page file and its index decide; leftover control files alone do not count as a
    // page.
    return pathExists(names.page) || pathExists(names.pageIndex);
}

std::string PageSession::deleteOld(const PageFileNames& names)
{
    // The old page's files go first, without a further question for its
    // control file; one that stays would be taken for the new page's.
    for (const std::string* file : names.all()) {
        // A file that is already gone counts as deleted; the first other failure stops the loop,
        // so the files after it are left untouched.
        const APIRET rc = DosDelete(file->c_str());
        if (rc != 0 && rc != ERROR_FILE_NOT_FOUND)
            return "The old file \"" + *file + "\" could not be deleted, so the page was not created.";
    }
    return {};
}

bool PageSession::create(
    const PageFileNames& names, const std::string& title, const std::string& dataPath, std::string& refusal)
{
    // Whether the engine made each file is judged afterwards by the files on disk, since only the
    // page record's `add` gives a result here.
    pages = new IPageFile(names.page.c_str(), names.pageIndex.c_str(), 1);
    pages->clearFields();
    setBoundedText(pages->pageTitle, title);
    const bool pageAdded = pages->add() == 0;
    controls = new IControlFile(names.controls.c_str(), names.controlIndex.c_str(), 1);
    const auto files = names.all();
    const bool created = pageAdded
        && std::all_of(files.begin(), files.end(), [](const std::string* file) { return pathExists(*file); });
    // On failure all four files are unlinked, including any the engine did make, so no half-made
    // page is later taken for a real one.
    if (!created) {
        releaseFiles();
        for (const std::string* file : names.all())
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
    // Any failure other than `ioFailure` (a record missing, the wrong kind of file) is told as a
    // damaged or foreign file.
    if (file.lastFailure() != IKeyedFile::Failure::ioFailure)
        return kCorrupted;
    const std::string page = "The page \"" + pageFile + "\" could not be opened: ";
    // A file that could not be made in a read-only folder is reported as
    // missing (ENOENT).
    const int error = file.lastError();
    // Needs `opening` set; `beginOpen` sets it before the first read. When `readOnlyText` finds
    // nothing read-only, the general refusal below is used instead.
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
    // One flag per file, in the order of `names.all()`; `refuse` walks `opening->all()` in the
    // same order and indexes these flags by position.
    existedBefore.clear();
    for (const std::string* name : names.all())
        existedBefore.push_back(pathExists(*name));
    reading.emplace();
    pages = new IPageFile(names.page.c_str(), names.pageIndex.c_str(), 1);
    // Reading the first page record is the test that the page file is usable; any failure refuses
    // the page and undoes what the engine did.
    if (pages->perform(IKeyedFile::opFirst, 0, 1) != 0) {
        refusal = refuse(openFailureText(names.page, true));
        return false;
    }
    return true;
}

std::string PageSession::openControls()
{
    // Needs a successful `beginOpen`: `opening` names the files and `pages` is open, whose repair
    // report is told together with the one of the control file.
    controls = new IControlFile(opening->controls.c_str(), opening->controlIndex.c_str(), 1);
    return repairText(std::filesystem::path(opening->page).stem().string(), pages->repairReport(),
        controls->repairReport());
}

bool PageSession::skipUnfilled(bool found, ControlValues& record)
{
    // Each record found is either returned, when filled in, or its number (up to the first NUL of
    // the field) is kept in `unfilled` and the walk moves on; false once `perform` fails, whether
    // at the end or at damage.
    for (; found; found = controls->perform(IKeyedFile::opNext, 0, 1) == 0) {
        record = ControlValues::of(*controls);
        if (!record.neverFilledIn())
            return true;
        unfilled.emplace_back(record.number, strnlen(record.number, sizeof record.number));
    }
    return false;
}

bool PageSession::firstControl(ControlValues& record)
{
    // Cleared so that a walk that starts again does not remove the same records twice in
    // `finishOpen`.
    unfilled.clear();
    controls->clearFields();
    return skipUnfilled(controls->perform(IKeyedFile::opFirst, 0, 1) == 0, record);
}

bool PageSession::nextControl(ControlValues& record)
{
    return skipUnfilled(controls->perform(IKeyedFile::opNext, 0, 1) == 0, record);
}

bool PageSession::walkedToEnd() const
{
    // Any failure other than reaching the end of the order, such as an i/o failure or a damaged
    // record, counts as a walk that did not end.
    return controls->lastFailure() == IKeyedFile::Failure::endOfOrder;
}

std::string PageSession::refuseOpen()
{
    return refuse(openFailureText(opening->page, false));
}

std::string PageSession::refuse(std::string text)
{
    // Repairs are undone while both files are still open; `controls` is null when the page file
    // was already refused in `beginOpen`, and is skipped.
    reading.reset();
    bool restored = true;
    for (IKeyedFile* file : { static_cast<IKeyedFile*>(controls), static_cast<IKeyedFile*>(pages) })
        if (file && file->undoRepair() != 0)
            restored = false;
    releaseFiles();
    // Only files that did not exist before the opening are unlinked, so a refused page is left as
    // the user had it.
    std::size_t i = 0;
    for (const std::string* name : opening->all())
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
    // The identities are noted from `opening` before it is reset.
    reading.reset();
    noteWhereFilesAre(*opening);
    opening.reset();
    existedBefore.clear();
    open = true;

    // The program ended while these controls were made, before they were
    // saved: their records hold nothing of them and give their numbers back.
    std::string text;
    // Each passed-over record is found again by its number, copied in at most one byte short of
    // the field so the cleared terminator stays, then read and removed.
    for (const std::string& number : unfilled) {
        IControlFile& file = *controls;
        file.clearFields();
        std::memcpy(
            file.controlNumber, number.data(), std::min(number.size(), sizeof file.controlNumber - 1));
        const bool removed
            = file.perform(IKeyedFile::opFind, 0, 1) == 0 && file.reread() == 0 && file.remove() == 0;
        text += (text.empty() ? "" : "\n") + std::string("Control ") + number
            + " was being made when the program ended, before it was saved: it was not kept.";
        // A record that could not be removed still holds its number, so the next number given out
        // skips it.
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
    for (const std::string* name : names.all()) {
        // A file that cannot be stat'ed is noted as device 0 and inode 0, so a later check will
        // not find it in place.
        struct stat status { };
        ::stat(name->c_str(), &status);
        openIdentities.emplace_back(status.st_dev, status.st_ino);
    }
}

bool PageSession::keepFilesInPlace(std::string& problem, std::string& notice)
{
    if (!openNames)
        return true;
    const auto files = openNames->all();
    bool inPlace = true;
    bool anyThere = false;
    // A file is in place only when it exists with the same device and inode noted; a rename of the
    // folder or a file put in its place both fail this check.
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
    // The page is written again only when none of its four files stands there; one file present is
    // enough to refuse, so nothing there is overwritten.
    if (anyThere) {
        // Other files stand where the page's were: they are not overwritten.
        problem = "The files of the page " + page + " are no longer in \"" + folder.string()
            + "\", and other files stand in their place there. Nothing was stored.";
        return false;
    }

    // Everything the open files hold, read while they are still open.
    IPageFile& pageFile = *pages;
    // The open handles still reach the old files after their folder is renamed or removed, so
    // every record is read from them before anything is written.
    if (pageFile.perform(IKeyedFile::opFirst, 0, 1) != 0 || pageFile.reread() != 0) {
        problem = "The files of the page " + page + " are no longer in \"" + folder.string()
            + "\", and the page record could not be read to write them there again: "
            + reasonOf(causeOf(pageFile, PageFileAccess::reading)) + ". Nothing was stored.";
        return false;
    }
    std::vector<ControlValues> records;
    IControlFile& controlFile = *controls;
    controlFile.clearFields();
    // The loop stops at any failure, and the check below tells the end of the order apart from a
    // read that failed.
    for (controlFile.perform(IKeyedFile::opFirst, 0, 1); controlFile.lastResult == 0;
         controlFile.perform(IKeyedFile::opNext, 0, 1))
        records.push_back(ControlValues::of(controlFile));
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
        for (const ControlValues& record : records) {
            if (!failure.empty())
                break;
            record.putInto(newControls);
            if (newControls.add() != 0)
                failure = reasonOf(causeOf(newControls, PageFileAccess::writing));
        }
    }
    if (failure.empty())
        for (const std::string* file : files)
            if (!pathExists(*file))
                failure = made ? made.message() : "its files could not be made";
    if (!failure.empty()) {
        for (const std::string* file : files)
            ::unlink(file->c_str());
        problem = "The files of the page " + page + " are no longer in \"" + folder.string()
            + "\", and they could not be written there again: " + failure + ". Nothing was stored.";
        return false;
    }
    // Closing and opening again by name makes `pages` and `controls` use the files just written
    // instead of the old ones.
    for (IKeyedFile* file : { static_cast<IKeyedFile*>(pages), static_cast<IKeyedFile*>(controls) }) {
        file->closeAll();
        file->openAll();
    }
    if (!pages->isOpen() || !controls->isOpen() || !pages->indexFileOpen() || !controls->indexFileOpen()) {
        problem = "The files of the page " + page + " were written again in \"" + folder.string()
            + "\", but could not be opened there. Nothing more was stored.";
        return false;
    }
    // The old hold is on the folder that was there before; the page is held again in its folder as
    // it is now, and a refusal is not acted on.
    lock.take(openNames->page);
    noteWhereFilesAre(*openNames);
    notice = "The files of the page " + page + " were no longer in \"" + folder.string()
        + "\" (the folder was removed or renamed): the page was written there again.";
    return true;
}

bool PageSession::savePanel(const Panel& panel)
{
    IPageFile& file = *pages;
    // The one page record is found and read first, so the update changes only the panel values and
    // keeps the title as stored.
    if (file.perform(IKeyedFile::opFirst, 0, 1) != 0 || file.reread() != 0)
        return false;
    file.octave = panel.octave;
    file.volume = panel.volume;
    file.controllerRow = panel.controllerRow;
    file.controllerValue = panel.controllerValue;
    return file.update() == 0;
}

PageSession::Stored PageSession::store(
    const Panel& panel, const std::vector<ControlValues>& onPage, const std::string& again)
{
    Stored stored;
    if (!open)
        return stored;
    std::vector<std::size_t>& unstored = stored.unstored;
    // Every control starts as unstored and leaves the list once stored, so an early return reports
    // all of them.
    for (std::size_t i = 0; i < onPage.size(); ++i)
        unstored.push_back(i);
    std::string notice;
    std::string moved;
    if (!keepFilesInPlace(moved, notice)) {
        stored.panelStored = false;
        stored.text = moved + "\nThe page stays open with its controls: " + again
            + " once the folder can be written.";
        return stored;
    }
    std::vector<std::string> problems;
    if (!notice.empty())
        problems.push_back(notice);
    stored.panelStored = savePanel(panel);
    // Taken at once, before storing the controls changes the file's last failure.
    const PageFileCause panelCause = causeOf(*pages, PageFileAccess::writing);
    if (!stored.panelStored)
        problems.push_back("The panel settings of the page were not stored: " + reasonOf(panelCause) + ".");

    // A control that takes over the title another one gives up further down
    // the list is refused on the first pass and stored on the next.
    std::map<std::size_t, PageFileCause> why;
    // Passes repeat while the previous one stored at least one control; `before` starts one above
    // the size so the first pass runs. Example: if A takes the title that B, later in the list,
    // gives up, pass one stores B, pass two stores A. `why` keeps the cause of each control's
    // latest failure.
    for (std::size_t before = unstored.size() + 1; !unstored.empty() && unstored.size() < before;) {
        before = unstored.size();
        std::erase_if(unstored, [&](std::size_t i) {
            if (storeControl(*controls, onPage[i]) == 0)
                return true;
            why[i] = causeOf(*controls, PageFileAccess::writing);
            return false;
        });
    }
    // Example: 13 unstored controls give 10 named lines and "3 further controls were not stored."
    for (std::size_t n = 0; n < unstored.size() && n < listedControls; ++n) {
        const ControlValues& control = onPage[unstored[n]];
        problems.push_back("Control " + std::string(fieldText(control.number)) + " "
            + quotedTitle(fieldText(control.title)) + " was not stored: " + reasonOf(why[unstored[n]]) + ".");
    }
    if (unstored.size() > listedControls)
        problems.push_back(
            std::to_string(unstored.size() - listedControls) + " further controls were not stored.");

    if (!problems.empty()) {
        for (const std::string& line : problems)
            stored.text += line + "\n";
        std::vector<PageFileCause> causes;
        for (std::size_t i : unstored)
            causes.push_back(why[i]);
        // The remedy follows the controls' causes when any are left, else the panel's; when only
        // the moved-files notice was told, the trailing newline is dropped.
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

unsigned long PageSession::nextControlNumber(const std::vector<unsigned long>& onPage)
{
    IControlFile& file = *controls;
    unsigned long highest = 0;
    // Records come in number order, so the last one holds the highest stored number; if the read
    // fails, `highest` stays 0 and `addControlRecord` reports the failure.
    if (file.perform(IKeyedFile::opLast, 0, 1) == 0)
        highest = ControlValues::of(file).numberValue();
    for (unsigned long number : onPage)
        highest = std::max(highest, number);
    // Example: 41 stored and 57 on the page give 58.
    if (highest < ControlValues::highestNumber)
        return highest + 1;

    // The top number is taken: the lowest one neither stored nor on the page.
    std::set<unsigned long> used(onPage.begin(), onPage.end());
    file.clearFields();
    // A full scan ends with the end of the order as the last failure, which `addControlRecord`
    // accepts.
    for (file.perform(IKeyedFile::opFirst, 0, 1); file.lastResult == 0;
         file.perform(IKeyedFile::opNext, 0, 1))
        used.insert(ControlValues::of(file).numberValue());
    for (unsigned long number = 1; number <= ControlValues::highestNumber; ++number)
        if (!used.contains(number))
            return number;
    return 0;
}

std::string PageSession::addControlRecord(const std::vector<unsigned long>& onPage, ControlValues& added)
{
    const unsigned long number = nextControlNumber(onPage);
    // Numbered without the stored controls, the new control could take the
    // number of one and overwrite it when saved.
    const PageFileCause cause = causeOf(*controls, PageFileAccess::reading);
    // The end of the order is the normal outcome of the full scan in `nextControlNumber`, so only
    // other failures refuse.
    if (cause.failure != IKeyedFile::Failure::none && cause.failure != IKeyedFile::Failure::endOfOrder)
        return "A new control cannot be added now: " + reasonOf(cause) + ".";
    if (number == 0)
        return "This page holds 999 controls, the most a page can hold.";
    added = ControlValues();
    // Three digits: the number lies between 1 and 999.
    char digits[24];
    // A precision of 3 pads with zeros: 7 becomes "007".
    std::snprintf(digits, sizeof digits, "%.03lu", number);
    std::memcpy(added.number, digits, sizeof added.number - 1);
    added.putInto(*controls);
    // Any refusal (another control of the page still has an empty title, a
    // full disk) is told when the page is saved, which adds the record then.
    controls->add();
    return {};
}
