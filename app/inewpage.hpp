// The new-page dialog: the small modal window, titled "New MIDIVelkora
// Page", in which the user names a new page: the file name its files are
// named from and the page's title.
//
// It checks nothing and creates nothing. Ok copies the two texts into the
// caller's two buffers and ends the modal run with 1; Cancel ends it with 0
// and leaves the buffers as they were. What the texts mean is the caller's
// to decide.
#pragma once

#include "iguardedconn.hpp"

#include "iframe.hpp"
#include "inotify.hpp"
#include "istring.hpp"
#include "ivpart.hpp"

#include <cstddef>

class IEntryField;
class IMultiCellCanvas;
class IMultiLineEdit;
class IPushButton;
class ISetCanvas;
class IStaticText;

enum : unsigned long {
    ID_NEW_PAGE = 15210,
    // The help sub-table of the dialog's fields (help table 15068 names it).
    HELPSUBTABLE_NEW_PAGE = 15219
};

// The dialog's child windows: each one's id is the dialog's part id plus its
// offset here (the main window builds it with ID_NEW_PAGE).
namespace newpage {
inline constexpr unsigned long kPromptText = 1;
inline constexpr unsigned long kButtonCanvas = 2;
inline constexpr unsigned long kOkButton = 3;
inline constexpr unsigned long kCancelButton = 4;
inline constexpr unsigned long kFileNameLabel = 5;
inline constexpr unsigned long kPageTitleLabel = 6;
inline constexpr unsigned long kFileNameField = 7;
inline constexpr unsigned long kPageTitleField = 8;
// Characters each field takes.
inline constexpr unsigned long kTextLimit = 30;
} // namespace newpage

class INewPage;
// The dialog's two connections, Ok and Cancel.
using INewPageConn = IActionConn<INewPage>;

class INewPage : public IVFramePart<INewPage> {
public:
    static const INotificationId readyId; // "INewPage::readyId"
    static const IVPartDefaults partDefaults;

    // The size each of the caller's buffers must have: a field's 30
    // characters in UTF-8 (at most three bytes each) and the NUL.
    static constexpr std::size_t bufferSize = 3 * newpage::kTextLimit + 1;

    // fileName and pageTitle: the caller's two buffers of bufferSize bytes,
    // written only by Ok. The window is built but not shown.
    INewPage(unsigned long id, IWindow* parent, IWindow* owner, char* fileName, char* pageTitle,
        const IRectangle& rect, const IFrameWindow::Style& style, const char* title);

    bool makeConnections();

    // Ok: both texts into the buffers, then the run ends with 1.
    void acceptInput();
    // Cancel: the run ends with 0.
    void cancel();

private:
    void setFonts();

    char* fileNameBuffer;
    char* pageTitleBuffer;

    IMultiCellCanvas* clientCanvas = nullptr;
    IMultiLineEdit* promptText = nullptr;
    ISetCanvas* buttonCanvas = nullptr;
    IPushButton* okButton = nullptr;
    IPushButton* cancelButton = nullptr;
    IStaticText* fileNameLabel = nullptr;
    IStaticText* pageTitleLabel = nullptr;
    IEntryField* fileNameField = nullptr;
    IEntryField* pageTitleField = nullptr;
    INewPageConn* okConnection = nullptr;
    INewPageConn* cancelConnection = nullptr;
    unsigned long desktopWidth = 0;
};
