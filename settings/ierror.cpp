/*
 * Builds the error window for one MIDI service return code. The constructor makes a canvas client
 * that holds a picture, an Ok button and two read-only text boxes laid over the picture. It then
 * fills the title box and the cause box from midiErrorText. A caller may append more cause lines
 * with addCause after construction. makeConnections must run before the Ok button does anything:
 * it switches notification on for every part and hands the Ok connection the button and this
 * window.
 */
#include "ierror.hpp"

#include "midierrortext.hpp"

#include "iapplication.hpp"
#include "icanvas.hpp"
#include "icolor.hpp"
#include "icontrols.hpp"
#include "iexception.hpp"
#include "ifont.hpp"

const INotificationId IError::readyId = "IError::readyId";

namespace {

constexpr unsigned long kPictureResource = 550;

// The boxes lie on top of the picture: visible, word-wrapped, read-only,
// without border or scroll bars.
IFrameWindow::Style textBoxStyle()
{
    // Starts from the library's default multi-line edit style, clears the border and both scroll
    // bars, and adds read-only, so the text sits over the picture and cannot be edited.
    return (IMultiLineEdit::defaultStyle() & ~IMultiLineEdit::border & ~IMultiLineEdit::horizontalScroll
               & ~IMultiLineEdit::verticalScroll)
        | IMultiLineEdit::readOnly;
}

IFont boxFont()
{
    return IFont("Arial", 10).useVectorOnly();
}

} // namespace

const IVPartDefaults IError::partDefaults = { IVPartDefaults::Edge::left, 137, 404, 344, 377,
    IFrameWindow::minimizeButton | IFrameWindow::maximizeButton | IFrameWindow::hideButton
        | IFrameWindow::horizontalScroll | IFrameWindow::shellPosition | IFrameWindow::sizingBorder
        | IFrameWindow::windowList,
    IFrameWindow::dialogBorder | IFrameWindow::dialogBackground | IFrameWindow::noMoveWithOwner
        | IWindow::visible,
    "Error Information" };

IError::IError(ULONG errorCode, unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
    const IFrameWindow::Style& style, const char* title)
    : IVFramePart(id, parent, owner, rect, style, title)
{
    canvas = parts.own(new ICanvas(FID_CLIENT, this, this));
    // Child ids are the part id plus the errorwindow offsets: with part id 15000 the picture is
    // 15001 and the cause box 15004.
    picture = parts.own(new IBitmapControl(id + errorwindow::kPicture, canvas, canvas,
        IResourceId(kPictureResource, IApplication::current().userResourceLibrary()),
        IRectangle(IPoint(17, 44), ISize(300, 300))));
    okButton = parts.own(new IPushButton(
        id + errorwindow::kOkButton, canvas, canvas, IRectangle(IPoint(16, 10), ISize(300, 25))));
    // The title box (y 236, height 50) sits directly on top of the cause box (y 114, height 122,
    // so it ends at 236). Both lie at x 50 to 283, inside the picture's area of 17 to 317.
    titleBox = parts.own(new IMultiLineEdit(id + errorwindow::kTitleBox, canvas, canvas,
        IRectangle(IPoint(50, 236), ISize(233, 50)), textBoxStyle()));
    causeBox = parts.own(new IMultiLineEdit(id + errorwindow::kCauseBox, canvas, canvas,
        IRectangle(IPoint(50, 114), ISize(233, 122)), textBoxStyle()));
    okConnection = parts.ownWiring(new IErrorConn);

    okButton->setText("Ok");
    titleBox->setFont(boxFont());
    titleBox->setForegroundColor(IColor(255, 255, 0));
    titleBox->setBackgroundColor(IColor(255, 0, 0));
    causeBox->setFont(boxFont());

    // Each box begins with a blank line.
    titleBox->addLineAsLast(" ");
    causeBox->addLineAsLast(" ");
    // The code gives one title line and any number of cause lines. With no cause lines the cause
    // box holds only its blank first line.
    const MidiErrorText text = midiErrorText(errorCode);
    titleBox->addLineAsLast(text.title);
    for (const std::string& line : text.causes)
        causeBox->addLineAsLast(line);

    setFocus();
    setClient(canvas);
    // Enter and Esc both close the window, as its one button does.
    setDefaultButton(okButton);
    setCancelButton(okButton);
    setAutoDeleteObject();
}

void IError::addCause(const std::string& line)
{
    causeBox->addLineAsLast(line);
}

bool IError::makeConnections()
{
    enableNotification();
    canvas->enableNotification();
    picture->enableNotification();
    okButton->enableNotification();
    titleBox->enableNotification();
    causeBox->enableNotification();
    // Gives the Ok connection the button and this window; before this call a click has no effect.
    okConnection->connect(*okButton, *this);
    return true;
}
