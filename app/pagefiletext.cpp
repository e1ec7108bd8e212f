/*
 * Turns page-file states into text for the user. repairText reports what a repair of the page and
 * control files dropped, and readOnlyText names the read-only files and folder. causeOf, reasonOf
 * and remedyOf turn an IKeyedFile failure into a reason and into steps to take. Each failure is
 * first captured as a PageFileCause (failure kind, errno, access and the file to blame), so causes
 * can be collected and their remedies merged before any text is built.
 */
#include "pagefiletext.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::string repairText(const std::string& pageName, const IKeyedFile::RepairReport& page,
    const IKeyedFile::RepairReport& controls)
{
    // The result is empty when neither report shows a repair.
    if (!page.repaired && !controls.repaired)
        return {};
    std::string text = "The files of the page \"" + pageName
        + "\" did not agree, as a program that ends in the middle of a change or a file cut short leaves"
          " them. They were repaired.";
    using Why = IKeyedFile::RepairReport::DroppedRecord::Why;
    std::size_t listed = 0;
    for (const IKeyedFile::RepairReport::DroppedRecord& dropped : controls.dropped) {
        // Only the first listedControls drops are described: with 3 allowed and 5 dropped, the
        // fourth ends the loop and the count line adds "2 further controls".
        if (listed++ == listedControls)
            break;
        // The first key is taken as the control's number and the second as its title; a missing
        // key gives an empty string.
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
    if (controls.dropped.size() > listedControls)
        text += "\n" + std::to_string(controls.dropped.size() - listedControls)
            + " further controls were lost or removed.";
    // Every page drop is listed, with no cap; only a duplicate that has a key is named by its
    // title.
    for (const IKeyedFile::RepairReport::DroppedRecord& dropped : page.dropped)
        text += dropped.why == Why::duplicateKey && !dropped.keys.empty()
            ? "\nA second page record titled \"" + dropped.keys[0] + "\" was removed."
            : "\nA page record that could not be read was removed.";
    return text;
}

namespace {

enum class Writable { yes, readOnly, readOnlyFileSystem };

// Whether this user may write the file or folder, by the rights the system
// checks for it (those of a changed file-system user too).
Writable writable(const std::string& path)
{
    // AT_EACCESS makes the test use the effective ids rather than the real ones.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return Writable::yes;
    if (errno == EROFS)
        return Writable::readOnlyFileSystem;
    // Any other error, such as ENOENT, counts as writable, so only a definite refusal marks a path
    // read-only.
    return errno == EACCES || errno == EPERM ? Writable::readOnly : Writable::yes;
}

} // namespace

std::string readOnlyText(const PageFileNames& names)
{
    const std::filesystem::path folder = std::filesystem::path(names.page).parent_path();
    std::vector<std::string> files;
    bool folderReadOnly = false;
    for (const std::string* name : names.all()) {
        // A file that does not exist is counted as writable.
        switch (pathExists(*name) ? writable(*name) : Writable::yes) {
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
    // The folder is tested too; an empty parent path, from a bare file name, stands for the
    // current folder.
    folderReadOnly = folderReadOnly || writable(folder.empty() ? "." : folder.string()) != Writable::yes;
    const std::string folderText = "its folder \"" + folder.string() + "\"";
    // With no read-only file, the text is empty unless the folder is read-only.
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

namespace {

// The data file when its own open or transfer failed, else its index: the
// engine tells no more than that of which file failed.
std::string refusedFileOf(const IKeyedFile& file)
{
    const std::string name = "\"" + std::filesystem::path(file.name()).filename().string() + "\"";
    // A closed file or a failed transfer blames the data file itself; otherwise the failure is
    // placed at its index.
    if (!file.isOpen() || file.transferFailed())
        return name;
    return "the index of " + name;
}

bool diskFull(const PageFileCause& cause)
{
    // ENOSPC and EDQUOT both count as a full disk.
    return cause.failure == IKeyedFile::Failure::ioFailure
        && (cause.error == ENOSPC || cause.error == EDQUOT);
}

} // namespace

PageFileCause causeOf(const IKeyedFile& file, PageFileAccess access)
{
    return { file.lastFailure(), file.lastError(), access, refusedFileOf(file) };
}

std::string reasonOf(const PageFileCause& cause)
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
            // The errno text is appended only when an error number was kept; e.g. a write failing
            // with EIO adds "(Input/output error)" after the file name.
            return "the system refused to " + std::string(written ? "write " : "read ") + cause.file
                + (cause.error != 0 ? " (" + std::string(std::strerror(cause.error)) + ")" : "");
        }
    default:
        // Every other failure kind is reported as damage.
        return "the page's files are damaged";
    }
}

std::string pageFileFailure(const IKeyedFile& file, PageFileAccess access)
{
    return reasonOf(causeOf(file, access));
}

std::string remedyOf(const std::vector<PageFileCause>& causes, const std::string& again)
{
    const auto any = [&](auto&& test) { return std::any_of(causes.begin(), causes.end(), test); };
    std::vector<std::string> steps;
    if (any([](const PageFileCause& c) { return c.failure == IKeyedFile::Failure::duplicateKey; }))
        steps.emplace_back("give each control a title of its own");
    // A full disk gives only its own step, not the general step as well, although both are I/O
    // failures.
    if (any([](const PageFileCause& c) { return diskFull(c); }))
        steps.emplace_back("free space on the disk");
    else if (any([](const PageFileCause& c) { return c.failure == IKeyedFile::Failure::ioFailure; }))
        steps.emplace_back("mend what the system reported");
    std::string text;
    for (const std::string& step : steps)
        text += (text.empty() ? "" : ", ") + step;
    // With no steps the text is just again; e.g. a duplicate plus a full disk gives "give each
    // control a title of its own, free space on the disk and " followed by again.
    return text.empty() ? again : text + " and " + again;
}

std::string quotedTitle(const std::string& title)
{
    // An empty title is shown as "(no title)" without quotes.
    return title.empty() ? "(no title)" : "\"" + title + "\"";
}
