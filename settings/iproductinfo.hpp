// The product information window: the product name with its version, a
// picture, and in the group "Real Time MIDI Information" the versions of the
// MIDI service's library and of its driver, as the MIDI link reports them.
// A small modal frame closed with its Ok button.
#pragma once

#include "idismissconn.hpp"
#include "iframe.hpp"
#include "inotify.hpp"
#include "ivpart.hpp"

class IBitmapControl;
class IMultiCellCanvas;
class IProductInfoConn;
class IPushButton;
class IRealTimeMidi;
class ISetCanvas;
class IStaticText;

class IProductInfo : public IVFramePart<IProductInfo> {
public:
    static const INotificationId readyId; // "IProductInfo::readyId"
    static const IVPartDefaults partDefaults;

    // Builds the window and reads both versions from the MIDI link. When the
    // service cannot report them, the link's exception leaves the
    // constructor and no window is built.
    IProductInfo(IRealTimeMidi* midi, unsigned long id, IWindow* parent, IWindow* owner,
        const IRectangle& rect, const IFrameWindow::Style& style, const char* title);

    bool makeConnections();

private:
    void build(unsigned long id);
    // Gives a text line its minimum size, or the size its text needs when
    // that is larger.
    static void fitText(IStaticText* text, const ISize& minimum);

    IMultiCellCanvas* clientCanvas = nullptr;
    IStaticText* productLine = nullptr;
    IBitmapControl* picture = nullptr;
    IPushButton* okButton = nullptr;
    ISetCanvas* group = nullptr;
    IStaticText* libraryLine = nullptr;
    IStaticText* driverLine = nullptr;
    IProductInfoConn* okConnection = nullptr;
    IRealTimeMidi* midi = nullptr;
};

// Dismisses the product information window when its Ok button is clicked.
class IProductInfoConn : public IDismissConn { };
