/*
 * Builds the product information window. The constructor first lays out every child on a
 * multi-cell canvas through build. Only when a MIDI link was given does it fill the two version
 * lines from that link. After that it sizes the three text lines with fitText, because the size
 * they need depends on the fonts build chose and on the text just set. makeConnections must run
 * afterwards to switch notification on and wire the Ok button to the window.
 */
#include "iproductinfo.hpp"

#include "iapplication.hpp"
#include "icanvas.hpp"
#include "icolor.hpp"
#include "icontrols.hpp"
#include "ifont.hpp"
#include "realmidi.hpp"
#include "winsys.hpp"

#include <algorithm>
#include <cstdio>

const INotificationId IProductInfo::readyId = "IProductInfo::readyId";

namespace {

constexpr unsigned long kPictureResource = 550;
constexpr unsigned long kProductLineId = 1;
constexpr unsigned long kPictureId = 2;
constexpr unsigned long kOkButtonId = 3;
constexpr unsigned long kGroupId = 9;
constexpr unsigned long kLibraryLineId = 10;
constexpr unsigned long kDriverLineId = 11;

// One version line: the format filled with what the MIDI link reports for
// the library (0) or the driver (1).
IString versionLine(IRealTimeMidi& midi, int which, const char* format)
{
    // Both buffers start zeroed, so a link that writes nothing gives an empty version. snprintf
    // cuts the finished line at 127 characters. Example: format "Dll Version: %s" with version
    // "2.1" gives "Dll Version: 2.1".
    char version[64] = {};
    midi.version(version, which);
    char line[128] = {};
    std::snprintf(line, sizeof line, format, version);
    return line;
}

} // namespace

const IVPartDefaults IProductInfo::partDefaults = { IVPartDefaults::Edge::left, 77, 502, 566, 385,
    IFrameWindow::minimizeButton | IFrameWindow::maximizeButton | IFrameWindow::systemMenu
        | IFrameWindow::windowList,
    IFrameWindow::dialogBackground | IFrameWindow::dialogBorder, "Product Information" };

IProductInfo::IProductInfo(IRealTimeMidi* midiLink, unsigned long id, IWindow* parent, IWindow* owner,
    const IRectangle& rect, const IFrameWindow::Style& style, const char* title)
    : IVFramePart(id, parent, owner, rect, style, title)
    , midi(midiLink)
{
    // A failure leaves the constructor; what was built goes with the part.
    build(id);
    // Without a link the two version lines keep no text, and fitText then gives them at least the
    // minimum passed to it.
    if (midi) {
        libraryLine->setText(versionLine(*midi, 0, "Dll Version: %s"));
        driverLine->setText(versionLine(*midi, 1, "MIDI.SYS Version: %s"));
    }
    fitText(productLine, ISize(214, 31));
    fitText(libraryLine, ISize(190, 20));
    fitText(driverLine, ISize(190, 20));
    setFocus();
    setClient(clientCanvas);
    // Ok is the window's one button: Enter and Esc both close it.
    setDefaultButton(okButton);
    setCancelButton(okButton);
    setAutoDeleteObject();
}

void IProductInfo::build(unsigned long id)
{
    // The desktop width is read once, only to choose the font sizes at the end of build.
    const long screenWidth = static_cast<long>(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));

    clientCanvas = parts.own(new IMultiCellCanvas(FID_CLIENT, this, this));
    productLine = parts.own(new IStaticText(id + kProductLineId, clientCanvas, clientCanvas));
    picture = parts.own(new IBitmapControl(id + kPictureId, clientCanvas, clientCanvas,
        IResourceId(kPictureResource, IApplication::current().userResourceLibrary())));
    okButton = parts.own(new IPushButton(id + kOkButtonId, clientCanvas, clientCanvas));
    group = parts.own(new ISetCanvas(id + kGroupId, clientCanvas, clientCanvas));
    libraryLine = parts.own(new IStaticText(id + kLibraryLineId, group, group));
    driverLine = parts.own(new IStaticText(id + kDriverLineId, group, group));
    okConnection = parts.ownWiring(new IProductInfoConn);

    // Each child is placed by column, row, columns spanned and rows spanned. The picture covers
    // columns 5 to 16 and rows 2 to 28, the Ok button rows 30 and 31 of the same columns, and the
    // group rows 21 to 30 of columns 2 and 3.
    clientCanvas->addToCell(productLine, 2, 2, 2, 4);
    clientCanvas->addToCell(picture, 5, 2, 12, 27);
    clientCanvas->addToCell(okButton, 5, 30, 12, 2);
    clientCanvas->addToCell(group, 2, 21, 2, 10);
    const ISize cell = IMultiCellCanvas::defaultCell();
    // Column 16 and row 31, the last ones used, get the default cell size and do not grow. Column
    // 5 is made the one that takes extra width when the frame widens.
    clientCanvas->setColumnWidth(16, cell.width(), false);
    clientCanvas->setRowHeight(31, cell.height(), false);
    clientCanvas->setColumnWidth(5, cell.width(), true);

    productLine->setAlignment(IStaticText::centerCenter);
    productLine->setText("Midi Velkora 1.31");
    picture->setMinimumSize(ISize(300, 300));
    okButton->setText("Ok");
    okButton->setMinimumSize(ISize(300, 24));
    group->setMinimumSize(ISize(220, 85));
    group->setText("Real Time MIDI Information");
    group->setDeckOrientation(ISetCanvas::verticalDecks);
    // Both version lines get the same left-centred alignment and red text.
    for (IStaticText* line : { libraryLine, driverLine }) {
        line->setAlignment(IStaticText::centerLeft);
        line->setForegroundColor(IColor(255, 0, 0));
    }

    const bool wide = screenWidth > 800;
    productLine->setFont(IFont("Times New Roman Italic", wide ? 22 : 24).useVectorOnly());
    const IFont versionFont = IFont("Times New Roman", wide ? 8 : 10).useVectorOnly();
    libraryLine->setFont(versionFont);
    driverLine->setFont(versionFont);
}

void IProductInfo::fitText(IStaticText* text, const ISize& minimum)
{
    // The larger fonts of a narrow desktop need more room than the given
    // minimum: a text is never cut.
    const ISize needed = text->minimumSize();
    // Width and height are chosen separately. A minimum of 190 by 20 with a needed size of 240 by
    // 16 gives 240 by 20.
    text->setMinimumSize(
        ISize(std::max(minimum.width(), needed.width()), std::max(minimum.height(), needed.height())));
}

bool IProductInfo::makeConnections()
{
    // Notification is switched on for the frame and all seven of its child windows before the Ok
    // connection is wired.
    for (IStandardNotifier* notifier : std::initializer_list<IStandardNotifier*> {
             this, clientCanvas, productLine, picture, okButton, group, libraryLine, driverLine })
        notifier->enableNotification();
    okConnection->connect(*okButton, *this);
    return true;
}
