/*
 * Builds the three canvas pages of the settings notebook and gives the settings window access to
 * their values. Each constructor reads the desktop width and creates its children at the part id
 * plus a fixed offset, registering them with parts. It then sets the font from settingsPageFont, a
 * minimum size of 400 by 300, and the initial texts. makeConnections later enables notification on
 * the page and each of its children. PageOne's accessors translate between its buttons and the
 * numbers the profile stores: classes 0 to 3 and levels 0 to 31.
 */
#include "settingspages.hpp"

#include "icontrols.hpp"
#include "winsys.hpp"

const INotificationId PageOne::readyId = "PageOne::readyId";
const INotificationId PageTwo::readyId = "PageTwo::readyId";
const INotificationId IPageThree::readyId = "IPageThree::readyId";

namespace {

const ISize kPageMinimum(400, 300);

long desktopWidth()
{
    // SV_CXSCREEN is the screen width in pixels. Each page asks for it once, in its constructor,
    // and keeps it in screenWidth.
    return static_cast<long>(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
}

IRectangle at(long x, long y, long width, long height)
{
    // The corner is at x, y and the size extends from there, so at(12, 160, 306, 140) spans 12 to
    // 318 across and 160 to 300 up from the page's lower left.
    return IRectangle(IPoint(x, y), ISize(width, height));
}

unsigned long classOf(const IRadioButton* idle, const IRadioButton* regular, const IRadioButton* critical)
{
    // The buttons are tested in the order idle, regular, critical, and the first selected one
    // wins. With none selected the class is 0.
    if (idle->isSelected())
        return 1;
    if (regular->isSelected())
        return 2;
    if (critical->isSelected())
        return 3;
    return 0;
}

void selectClass(long priorityClass, IRadioButton* idle, IRadioButton* regular, IRadioButton* critical)
{
    // Only 1, 2 and 3 select a button; any other class keeps the current selection. A stored class
    // of 7 therefore leaves the constructor's default on show: time critical for sending, regular
    // for receiving.
    switch (priorityClass) {
    case 1:
        idle->select();
        break;
    case 2:
        regular->select();
        break;
    case 3:
        critical->select();
        break;
    default:
        break;
    }
}

void enableNotificationOn(std::initializer_list<IWindow*> windows)
{
    for (IWindow* window : windows)
        window->enableNotification();
}

} // namespace

IFont settingsPageFont(long screenWidth)
{
    // The test is strictly wider than 800: a 1024-pixel desktop gets Helv 8, an 800-pixel one Helv
    // 10.
    return IFont("Helv", screenWidth > 800 ? 8 : 10);
}

// ---- PageOne: "Message Threads"

template <class Window> Window* PageOne::child(unsigned long offset, IWindow* parent, const IRectangle& rect)
{
    // The id is the page's id plus offset, so with part id 15000 the send spin button, offset 7,
    // gets 15007. The given parent also serves as owner.
    return parts.own(new Window(id() + offset, parent, parent, rect));
}

PageOne::PageOne(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IVPart(id, parent, owner, rect, style)
{
    screenWidth = desktopWidth();

    // The send thread's windows lie on the page, the receive thread's on a
    // canvas of their own.
    sendGroup = child<IGroupBox>(sendGroupId, this, at(12, 160, 306, 140));
    sendClassText = child<IStaticText>(sendClassTextId, this, at(29, 254, 140, 21));
    sendIdleRadio = child<IRadioButton>(sendIdleRadioId, this, at(190, 255, 90, 23));
    sendRegularRadio = child<IRadioButton>(sendRegularRadioId, this, at(190, 232, 75, 23));
    sendCriticalRadio = child<IRadioButton>(sendCriticalRadioId, this, at(190, 209, 112, 23));
    sendLevelText = child<IStaticText>(sendLevelTextId, this, at(29, 177, 140, 21));
    sendLevelSpin = child<INumericSpinButton>(sendLevelSpinId, this, at(190, 184, 53, 20));
    // The receive windows are placed relative to this canvas at (4, 3). The receive group at (7,
    // 11) therefore lies at (11, 14) on the page.
    receiveCanvas = child<ICanvas>(receiveCanvasId, this, at(4, 3, 321, 156));
    receiveGroup = child<IGroupBox>(receiveGroupId, receiveCanvas, at(7, 11, 306, 140));
    receiveClassText = child<IStaticText>(receiveClassTextId, receiveCanvas, at(24, 103, 140, 21));
    receiveIdleRadio = child<IRadioButton>(receiveIdleRadioId, receiveCanvas, at(185, 104, 90, 23));
    receiveRegularRadio = child<IRadioButton>(receiveRegularRadioId, receiveCanvas, at(185, 81, 75, 23));
    receiveCriticalRadio = child<IRadioButton>(receiveCriticalRadioId, receiveCanvas, at(185, 58, 112, 23));
    receiveLevelSpin = child<INumericSpinButton>(receiveLevelSpinId, receiveCanvas, at(185, 31, 53, 20));
    receiveLevelText = child<IStaticText>(receiveLevelTextId, receiveCanvas, at(24, 26, 140, 21));

    const IFont font = settingsPageFont(screenWidth);
    // Only the texts and radio buttons get the page font; the group boxes, the canvas and the spin
    // buttons keep their own.
    for (IWindow* window : std::initializer_list<IWindow*> { sendClassText, sendIdleRadio, sendRegularRadio,
             sendCriticalRadio, sendLevelText, receiveClassText, receiveIdleRadio, receiveRegularRadio,
             receiveCriticalRadio, receiveLevelText })
        window->setFont(font);
    setMinimumSize(kPageMinimum);

    sendGroup->setText("Send Thread");
    sendClassText->setText("Thread Priority Class");
    sendIdleRadio->setText("Idle Time");
    sendRegularRadio->setText("Regular");
    sendCriticalRadio->setText("Time Critical");
    // These selections stay on show until a class from 1 to 3 is selected through selectSendClass
    // or selectReceiveClass.
    sendCriticalRadio->select();
    sendLevelText->setText("Thread Priority Level");
    // The range 0 to 31 matches the levels that profilevalues accepts.
    sendLevelSpin->setRange(IRange(0, 31));
    receiveGroup->setText("Receive Thread");
    receiveClassText->setText("Thread Priority Class");
    receiveIdleRadio->setText("Idle Time");
    receiveRegularRadio->setText("Regular");
    receiveRegularRadio->select();
    receiveCriticalRadio->setText("Time Critical");
    receiveCriticalRadio->deselect();
    receiveLevelSpin->setRange(IRange(0, 31));
    receiveLevelText->setText("Thread Priority Level");
}

IRectangle PageOne::defaultFramingSpec()
{
    return at(30, 98, 328, 311);
}

bool PageOne::makeConnections()
{
    // The page itself is listed along with every child. A window added to the page has its
    // notification enabled only if it is listed here too.
    enableNotificationOn({ this, sendGroup, sendClassText, sendIdleRadio, sendRegularRadio, sendCriticalRadio,
        sendLevelText, sendLevelSpin, receiveCanvas, receiveGroup, receiveClassText, receiveIdleRadio,
        receiveRegularRadio, receiveCriticalRadio, receiveLevelSpin, receiveLevelText });
    return true;
}

unsigned long PageOne::sendClass() const
{
    return classOf(sendIdleRadio, sendRegularRadio, sendCriticalRadio);
}

unsigned long PageOne::receiveClass() const
{
    return classOf(receiveIdleRadio, receiveRegularRadio, receiveCriticalRadio);
}

PageOne& PageOne::selectSendClass(long priorityClass)
{
    selectClass(priorityClass, sendIdleRadio, sendRegularRadio, sendCriticalRadio);
    return *this;
}

PageOne& PageOne::selectReceiveClass(long priorityClass)
{
    selectClass(priorityClass, receiveIdleRadio, receiveRegularRadio, receiveCriticalRadio);
    return *this;
}

long PageOne::sendLevel() const
{
    return sendLevelSpin->value();
}

long PageOne::receiveLevel() const
{
    return receiveLevelSpin->value();
}

PageOne& PageOne::setSendLevel(long level)
{
    sendLevelSpin->setValue(level);
    return *this;
}

PageOne& PageOne::setReceiveLevel(long level)
{
    receiveLevelSpin->setValue(level);
    return *this;
}

// ---- PageTwo: "Path"

PageTwo::PageTwo(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IVPart(id, parent, owner, rect, style)
{
    screenWidth = desktopWidth();

    // These windows are built directly at the part id plus offset, with the page as both parent
    // and owner, as PageOne's child helper does.
    pathText = parts.own(new IStaticText(id + pathTextId, this, this, at(7, 209, 122, 21)));
    pathField = parts.own(new IEntryField(id + pathFieldId, this, this, at(132, 215, 186, 16)));

    const IFont font = settingsPageFont(screenWidth);
    pathText->setFont(font);
    pathField->setFont(font);
    setMinimumSize(kPageMinimum);

    pathText->setText("Path for data files");
    // The toolkit's default limit would cut a stored path longer than 32
    // characters, and Apply would then write the cut path back: the field
    // takes as much as a field can hold.
    pathField->setLimit(32767);
    pathField->setFocus();
}

IRectangle PageTwo::defaultFramingSpec()
{
    return at(30, 43, 328, 311);
}

bool PageTwo::makeConnections()
{
    enableNotificationOn({ this, pathText, pathField });
    return true;
}

// ---- IPageThree: "Connections"

IPageThree::IPageThree(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IVPart(id, parent, owner, rect, style)
{
    screenWidth = desktopWidth();

    // The list box uses the default style with only the horizontal scroll bar cleared.
    instanceList = parts.own(new IListBox(id + instanceListId, this, this, at(36, 45, 256, 159),
        IListBox::defaultStyle() & ~IListBox::horizontalScroll));
    restartText1 = parts.own(new IStaticText(id + restartText1Id, this, this, at(36, 256, 256, 21)));
    restartText2 = parts.own(new IStaticText(id + restartText2Id, this, this, at(36, 233, 256, 21)));

    const IFont font = settingsPageFont(screenWidth);
    restartText1->setFont(font);
    restartText2->setFont(font);
    setMinimumSize(kPageMinimum);

    // Two static texts carry one sentence over two lines, each centred at the top of its box.
    restartText1->setText("Connection changes will not be active");
    restartText1->setAlignment(IStaticText::topCenter);
    restartText2->setText("until the program is restarted");
    restartText2->setAlignment(IStaticText::topCenter);
}

IRectangle IPageThree::defaultFramingSpec()
{
    return at(115, 53, 328, 311);
}

bool IPageThree::makeConnections()
{
    enableNotificationOn({ this, instanceList, restartText1, restartText2 });
    return true;
}

IBaseListBox* IPageThree::instances() const
{
    return instanceList;
}
