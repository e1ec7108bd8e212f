// The page the main window works on, kept apart from any window: its two
// keyed files, the hold on it against other copies of the program, whether it
// is open, and the numbering of the controls.
//
// A page named N is kept as two keyed files: the page file (N.PGE, index
// N.PGI) holds its title and the panel's values, the control file (N.BYT,
// index N.BYI) one record per control. The session creates, opens, stores and
// closes them; it asks the user nothing and shows nothing: each step gives
// back what happened and, where something went wrong, the text the user is to
// read. Nothing the user made may vanish without a word: a page that cannot be
// created or opened, and a control that cannot be stored, get a text that
// names them, and a page whose files are damaged is refused without a change
// to them.
#pragma once

#include "controlnumbering.hpp"
#include "controlrecord.hpp"
#include "datapath.hpp"
#include "pagefiletext.hpp"
#include "pagelock.hpp"
#include "readscope.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class IControlFile;
class IPageFile;

class PageSession {
public:
    // The General MIDI panel's values that a page keeps.
    struct Panel {
        std::int32_t octave = 0;
        std::int32_t volume = 0;
        std::int32_t controllerRow = 0;
        std::int32_t controllerValue = 0;
    };

    PageSession();
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    bool isOpen() const { return open; }
    // The open page's control file, in which its controls store themselves;
    // none without a page.
    IControlFile* controlFile() const { return controls; }
    // The title the page record holds; empty without a page.
    std::string pageTitle() const;
    // The panel values the page record holds.
    Panel panel() const;

    // Counts the controls that exist (those of the page and those of none);
    // kept alive by whoever holds it, so that it can be read after the
    // session is gone.
    ControlNumbering& numbering() { return *numbers; }
    std::shared_ptr<const ControlNumbering> sharedNumbering() const { return numbers; }

    // ---- creating a page, in steps between which the window asks the user.
    //
    // Holds the page against other copies before its files are looked at;
    // false (with the text for the user) when another copy has it open.
    bool holdNew(const PageFileNames& names, std::string& refusal);
    // True when the page file or its index already exists.
    static bool pageExists(const PageFileNames& names);
    // Deletes the old page's four files (a missing one is no failure); the
    // text for the user when one could not be deleted, else empty.
    static std::string deleteOld(const PageFileNames& names);
    // Creates the page's four files with the page record titled `title`; the
    // page is then open. On failure nothing of it is left and the text names
    // the data directory.
    bool create(const PageFileNames& names, const std::string& title, const std::string& dataPath,
        std::string& refusal);
    // Lets go of a page that was held but not created or opened.
    void abandon();

    // ---- opening a page.
    //
    // Holds the page and opens its page file. False, with the text for the
    // user, when another copy has it open or its page record cannot be read
    // (the page is then refused as it was found).
    bool beginOpen(const PageFileNames& names, std::string& refusal);
    // Opens the control file; what the engine repaired in the two files, for
    // the user, once (empty when nothing needed a repair).
    std::string openControls();
    // Walks the control records in number order: each true answer gives the
    // next record's values. A record that was claimed for a new control and
    // never filled in (the program ended while the control was made) is no
    // control and is passed over.
    bool firstControl(ControlValues& record);
    bool nextControl(ControlValues& record);
    // True when the walk ended at the last control, not at a damaged record.
    bool walkedToEnd() const;
    // Refuses the page being opened after a walk that did not end: its files
    // are put back as they were found and closed. The text for the user.
    std::string refuseOpen();
    // The page being opened is open. The records passed over in the walk
    // are removed; what happened to them, for the user (empty when there
    // were none).
    std::string finishOpen();

    // ---- storing and closing.
    //
    // What storing a page did: the controls that were not stored (their
    // places in the list given), whether the panel values were, and the text
    // for the user (empty when everything was stored).
    struct Stored {
        std::vector<std::size_t> unstored;
        bool panelStored = true;
        std::string text;
        bool complete() const { return unstored.empty() && panelStored; }
    };
    // Stores the panel values and the values of every control of the open
    // page. The text says that the unstored controls stay on the page, and
    // what the user can do before trying `again` ("save again"). Nothing
    // happens without a page.
    Stored store(const Panel& panel, const std::vector<ControlValues>& controls, const std::string& again);
    // Closes the page's files and lets go of the page.
    void close();

    // Adds the record of a new control with the next free number of the page
    // (`onPage`: the numbers of the controls on the page), gives its values
    // in `added` and an empty text; else the text that says why no control
    // can be added now. A record that the control file refuses (another
    // control still has an empty title) is added when the page is saved.
    std::string addControlRecord(const std::vector<unsigned long>& onPage, ControlValues& added);
    // The number the next control of the open page gets: one above the
    // highest of the file and of the numbers on the page, or the lowest one
    // free once 999 is taken; 0 when all 999 are taken.
    unsigned long nextControlNumber(const std::vector<unsigned long>& onPage);

private:
    // A page that another copy of the program has open, for the user: which
    // page, and what was not done because of it.
    static std::string openElsewhereText(const std::string& pageFile, const std::string& outcome);
    // Deletes the page file and the control file: no page is open.
    void releaseFiles();
    bool savePanel(const Panel& panel);
    // Passes over the records never filled in, from the one the control
    // file's fields hold (found) on; the values of the record found.
    bool skipUnfilled(bool found, ControlValues& record);
    std::string openFailureText(const std::string& pageFile, bool ofPageFile) const;
    std::string refuse(std::string text);
    // Notes where the open page's files are, to tell later whether they are
    // still there.
    void noteWhereFilesAre(const PageFileNames& names);
    // Whether the open page's files are still where the page lives. When
    // they are gone (their folder removed or renamed), the page is written
    // there again, the folder made; false, with the words for the user, when
    // that cannot be done. `notice` tells the user what was done.
    bool keepFilesInPlace(std::string& problem, std::string& notice);

    IPageFile* pages = nullptr;
    IControlFile* controls = nullptr;
    bool open = false;
    // Holds the open page, or the one being created or opened, from before
    // its files are first touched until they are closed.
    PageLock lock;
    // The page being opened, and which of its files existed before, so that a
    // refused page leaves no file behind that the opening created.
    std::optional<PageFileNames> opening;
    std::vector<bool> existedBefore;
    // The open page's files, and the device and inode each had when the
    // page was opened or created.
    std::optional<PageFileNames> openNames;
    std::vector<std::pair<dev_t, ino_t>> openIdentities;
    // The numbers of the records passed over while the page was opened.
    std::vector<std::string> unfilled;
    // The page being opened is read as one transaction: its files are copied
    // once, when opened, instead of being mapped page by page.
    std::optional<ReadScope> reading;
    std::shared_ptr<ControlNumbering> numbers;
};
