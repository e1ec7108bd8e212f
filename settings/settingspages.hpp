// The three pages of the settings notebook: "Message Threads" (PageOne: the
// priority class and level of the sending and of the receiving threads),
// "Path" (PageTwo: the folder of the page files) and "Connections"
// (IPageThree: the hardware instance opened at the next start).
//
// Each page is a canvas part built with the part id 15000; its children have
// the ids 15000 + k and the positions below, origin at the page's lower left.
// The settings window fills the pages from the profile and reads them back
// when the user applies.
#pragma once

#include "icanvas.hpp"
#include "ifont.hpp"
#include "inotify.hpp"
#include "ivpart.hpp"

class IBaseListBox;
class IEntryField;
class IGroupBox;
class IListBox;
class INumericSpinButton;
class IRadioButton;
class IStaticText;

// The font of a page's texts, radio buttons and entry field: "Helv" 8 on a
// desktop wider than 800 pixels, else "Helv" 10.
IFont settingsPageFont(long screenWidth);

class PageOne : public IVPart<PageOne, ICanvas> {
public:
    static const INotificationId readyId; // "PageOne::readyId"
    // Child ids: the part id plus these.
    static constexpr unsigned long sendGroupId = 1;
    static constexpr unsigned long sendClassTextId = 2;
    static constexpr unsigned long sendIdleRadioId = 3;
    static constexpr unsigned long sendRegularRadioId = 4;
    static constexpr unsigned long sendCriticalRadioId = 5;
    static constexpr unsigned long sendLevelTextId = 6;
    static constexpr unsigned long sendLevelSpinId = 7;
    static constexpr unsigned long receiveCanvasId = 8;
    static constexpr unsigned long receiveGroupId = 9;
    static constexpr unsigned long receiveClassTextId = 10;
    static constexpr unsigned long receiveIdleRadioId = 11;
    static constexpr unsigned long receiveRegularRadioId = 12;
    static constexpr unsigned long receiveCriticalRadioId = 13;
    static constexpr unsigned long receiveLevelSpinId = 14;
    static constexpr unsigned long receiveLevelTextId = 15;

    PageOne(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = defaultFramingSpec(),
        const Style& style = defaultStyle());

    static IRectangle defaultFramingSpec();
    bool makeConnections();

    // The class of the selected button of a thread: 1 idle time, 2 regular,
    // 3 time critical, 0 when none is selected.
    unsigned long sendClass() const;
    unsigned long receiveClass() const;
    // Select the button of a class 1 to 3; another class leaves the
    // selection as it is.
    PageOne& selectSendClass(long priorityClass);
    PageOne& selectReceiveClass(long priorityClass);
    long sendLevel() const;
    long receiveLevel() const;
    PageOne& setSendLevel(long level);
    PageOne& setReceiveLevel(long level);

private:
    // A window at the part id plus offset, on the page or its receive canvas.
    template <class Window> Window* child(unsigned long offset, IWindow* parent, const IRectangle& rect);

    IGroupBox* sendGroup = nullptr;
    IStaticText* sendClassText = nullptr;
    IRadioButton* sendIdleRadio = nullptr;
    IRadioButton* sendRegularRadio = nullptr;
    IRadioButton* sendCriticalRadio = nullptr;
    IStaticText* sendLevelText = nullptr;
    INumericSpinButton* sendLevelSpin = nullptr;
    ICanvas* receiveCanvas = nullptr;
    IGroupBox* receiveGroup = nullptr;
    IStaticText* receiveClassText = nullptr;
    IRadioButton* receiveIdleRadio = nullptr;
    IRadioButton* receiveRegularRadio = nullptr;
    IRadioButton* receiveCriticalRadio = nullptr;
    INumericSpinButton* receiveLevelSpin = nullptr;
    IStaticText* receiveLevelText = nullptr;
    long screenWidth = 0;
};

class PageTwo : public IVPart<PageTwo, ICanvas> {
public:
    static const INotificationId readyId; // "PageTwo::readyId"
    static constexpr unsigned long pathTextId = 1;
    static constexpr unsigned long pathFieldId = 2;

    PageTwo(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = defaultFramingSpec(),
        const Style& style = defaultStyle());

    static IRectangle defaultFramingSpec();
    bool makeConnections();

    IEntryField* pathEntry() const { return pathField; }

private:
    IStaticText* pathText = nullptr;
    IEntryField* pathField = nullptr;
    long screenWidth = 0;
};

class IPageThree : public IVPart<IPageThree, ICanvas> {
public:
    static const INotificationId readyId; // "IPageThree::readyId"
    static constexpr unsigned long instanceListId = 1;
    static constexpr unsigned long restartText1Id = 2;
    static constexpr unsigned long restartText2Id = 3;

    IPageThree(unsigned long id, IWindow* parent, IWindow* owner,
        const IRectangle& rect = defaultFramingSpec(), const Style& style = defaultStyle());

    static IRectangle defaultFramingSpec();
    bool makeConnections();

    IBaseListBox* instances() const;

private:
    IListBox* instanceList = nullptr;
    IStaticText* restartText1 = nullptr;
    IStaticText* restartText2 = nullptr;
    long screenWidth = 0;
};
