/*
 * Builds and runs the new-page dialog. The constructor creates every child window, gives ownership
 * to parts, lays the children out on a multi-cell canvas and sizes them. makeConnections must then
 * be called to enable notification and to wire Ok and Cancel to acceptInput and cancel. Ok copies
 * both field texts into the caller's buffers, each cut to fit bufferSize, and dismisses with 1;
 * Cancel dismisses with 0. Fonts are chosen once, from the desktop width read at construction.
 */
#include "inewpage.hpp"

#include "iapplication.hpp"
#include "icanvas.hpp"
#include "icolor.hpp"
#include "icontrols.hpp"
#include "ifont.hpp"
#include "winsys.hpp"

#include <algorithm>
#include <cstring>

const INotificationId INewPage::readyId = "INewPage::readyId";

namespace {

using namespace newpage;

const char* const kPrompt = "Enter the name of the new MIDI SysEx page to be created.  The file name will be "
                            "appended with the extension .PGE";

template <typename Window> Window* sized(Window* window, const ISize& minimum)
{
    window->setMinimumSize(minimum);
    return window;
}

// Copies a field's text with its NUL into a buffer of INewPage::bufferSize
// bytes; a field never holds more, and a longer text is cut where a
// character begins rather than overrunning the buffer.
void copyText(const IString& text, char* buffer)
{
    // This keeps room for the NUL: with bufferSize 91, at most 90 bytes are copied.
    std::size_t length = std::min(text.size(), INewPage::bufferSize - 1);
    // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx), so no
    // character is split; e.g. for a 95-byte text whose byte 90 continues a character begun at
    // byte 89, length goes from 90 to 89 and 89 bytes are copied.
    while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

const IVPartDefaults INewPage::partDefaults = { IVPartDefaults::Edge::left, 139, 277, 407, 177,
    IFrameWindow::systemMenu | IFrameWindow::menuBar | IFrameWindow::minimizeButton
        | IFrameWindow::maximizeButton | IFrameWindow::hideButton | IFrameWindow::horizontalScroll
        | IFrameWindow::shellPosition,
    IFrameWindow::autoIcon | IFrameWindow::dialogBorder | IWindow::visible, "New MIDIVelkora Page" };

INewPage::INewPage(unsigned long id, IWindow* parent, IWindow* owner, char* fileName, char* pageTitle,
    const IRectangle& rect, const IFrameWindow::Style& style, const char* title)
    : IVFramePart(
        IResourceId(id, IApplication::current().userResourceLibrary()), parent, owner, rect, style, title)
    , fileNameBuffer(fileName)
    , pageTitleBuffer(pageTitle)
    , desktopWidth(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN))
{
    // Each child's id is the dialog's own id plus its newpage offset, so a dialog with id 15210
    // gives the Ok button 15213.
    const unsigned long a = this->id();
    const IWindow::Style tabStop = IWindow::visible | IControl::tabStop;
    // parts owns every child and both connections, so nothing here deletes them; setClient at the
    // end makes this canvas the frame's client.
    clientCanvas = parts.own(new IMultiCellCanvas(FID_CLIENT, this, this));
    // The two buttons sit on their own set canvas, which then takes one cell range of the client
    // canvas.
    buttonCanvas = parts.own(new ISetCanvas(a + kButtonCanvas, clientCanvas, clientCanvas));
    fileNameLabel = parts.own(new IStaticText(a + kFileNameLabel, clientCanvas, clientCanvas));
    pageTitleLabel = parts.own(new IStaticText(a + kPageTitleLabel, clientCanvas, clientCanvas));
    fileNameField = parts.own(new IEntryField(
        a + kFileNameField, clientCanvas, clientCanvas, IRectangle(), IEntryField::defaultStyle() | tabStop));
    pageTitleField = parts.own(new IEntryField(a + kPageTitleField, clientCanvas, clientCanvas, IRectangle(),
        IEntryField::defaultStyle() | tabStop));
    okButton = parts.own(new IPushButton(
        a + kOkButton, buttonCanvas, buttonCanvas, IRectangle(), IPushButton::defaultStyle() | tabStop));
    cancelButton = parts.own(new IPushButton(
        a + kCancelButton, buttonCanvas, buttonCanvas, IRectangle(), IPushButton::defaultStyle() | tabStop));
    // A read-only multi-line edit with no border or scroll bars, so the prompt wraps like static
    // text.
    promptText = parts.own(new IMultiLineEdit(a + kPromptText, clientCanvas, clientCanvas, IRectangle(),
        (IMultiLineEdit::defaultStyle() & ~IMultiLineEdit::border & ~IMultiLineEdit::verticalScroll
            & ~IMultiLineEdit::horizontalScroll)
            | IMultiLineEdit::readOnly));
    // The connections are only created here; makeConnections attaches them to the buttons.
    okConnection = parts.ownWiring(new INewPageConn(&INewPage::acceptInput));
    cancelConnection = parts.ownWiring(new INewPageConn(&INewPage::cancel));

    // setFonts relies on desktopWidth from the member-init list and on the labels, fields and
    // prompt created above.
    setFonts();

    // The arguments are column, row, column span and row span: the prompt spans columns 2 to 23 of
    // row 2, and the buttons columns 24 to 28 over rows 2 and 3.
    clientCanvas->addToCell(promptText, 2, 2, 22, 1);
    clientCanvas->addToCell(buttonCanvas, 24, 2, 5, 2);
    clientCanvas->addToCell(fileNameLabel, 2, 4, 1, 2);
    clientCanvas->addToCell(fileNameField, 4, 4, 19, 1);
    clientCanvas->addToCell(pageTitleLabel, 2, 7, 1, 2);
    clientCanvas->addToCell(pageTitleField, 4, 7, 21, 1);
    clientCanvas->setColumnWidth(29, IMultiCellCanvas::defaultCell().width());
    clientCanvas->setRowHeight(8, IMultiCellCanvas::defaultCell().height());

    promptText->setText(kPrompt);
    promptText->setMinimumSize(ISize(264, 59));
    promptText->setBackgroundColor(IColor(0, 255, 255));
    buttonCanvas->setMargin(ISize(6, 2));
    buttonCanvas->setDeckOrientation(ISetCanvas::verticalDecks);
    buttonCanvas->setPad(ISize(6, 2));
    buttonCanvas->setMinimumSize(ISize(75, 67));
    okButton->setText("Ok");
    okButton->setMinimumSize(ISize(63, 30));
    cancelButton->setText("Cancel");
    cancelButton->setMinimumSize(ISize(63, 30));
    fileNameLabel->setText("File Name");
    fileNameLabel->setMinimumSize(ISize(68, 21));
    pageTitleLabel->setText("Page Title");
    pageTitleLabel->setMinimumSize(ISize(71, 21));
    // The 30-character limit is what bufferSize is sized for, at three bytes a character plus the
    // NUL.
    fileNameField->setLimit(kTextLimit);
    fileNameField->setMinimumSize(ISize(213, 21));
    pageTitleField->setLimit(kTextLimit);
    pageTitleField->setMinimumSize(ISize(261, 21));

    // The frame takes focus first, then the file name field, so typing starts in that field.
    setFocus();
    fileNameField->setFocus();
    setAutoDeleteObject();
    setClient(clientCanvas);
    // Enter activates Ok and Esc activates Cancel.
    setDefaultButton(okButton);
    setCancelButton(cancelButton);
}

void INewPage::setFonts()
{
    // Above 800 pixels the labels and fields get 8-point fonts and the prompt System VIO 6;
    // otherwise all three use 10-point fonts.
    const bool wide = desktopWidth > 800;
    const IFont labelFont("Tms Rmn", wide ? 8 : 10);
    fileNameLabel->setFont(labelFont);
    pageTitleLabel->setFont(labelFont);
    const IFont fieldFont("Helv", wide ? 8 : 10);
    fileNameField->setFont(fieldFont);
    pageTitleField->setFont(fieldFont);
    promptText->setFont(wide ? IFont("System VIO", 6) : IFont("Helv", 10));
}

bool INewPage::makeConnections()
{
    // Enables notification on the frame and on each child, then attaches Ok and Cancel to this
    // dialog; there is no failure path, so it always returns true.
    enableNotification();
    for (IWindow* part : std::initializer_list<IWindow*> { clientCanvas, promptText, buttonCanvas, okButton,
             cancelButton, fileNameLabel, pageTitleLabel, fileNameField, pageTitleField })
        part->enableNotification();
    okConnection->connect(*okButton, *this);
    cancelConnection->connect(*cancelButton, *this);
    return true;
}

void INewPage::acceptInput()
{
    // The buffers are written only here, so Cancel leaves both as they were.
    copyText(fileNameField->text(), fileNameBuffer);
    copyText(pageTitleField->text(), pageTitleBuffer);
    // The 1 becomes the result of the modal run.
    dismiss(1);
}

void INewPage::cancel()
{
    dismiss(0);
}
