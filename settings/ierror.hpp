// The error window: explains a MIDI service return code in plain words. A
// small modal frame with a picture, a title box naming the error, a box of
// cause lines and an Ok button.
#pragma once

#include "ibuttonconn.hpp"
#include "iframe.hpp"
#include "inotify.hpp"
#include "ostypes.hpp"

class IBitmapControl;
class ICanvas;
class IErrorConn;
class IMultiLineEdit;
class IPushButton;

class IError : public IFrameWindow {
public:
    static const INotificationId readyId; // "IError::readyId"

    IError(ULONG errorCode, unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
        const IFrameWindow::Style& style, const char* title);
    ~IError() override;

    static IRectangle defaultFramingSpec();
    static IFrameWindow::Style defaultStyle();
    static IString defaultTitle();

    virtual IError& initializePart();
    bool makeConnections();

private:
    ICanvas* canvas = nullptr;
    IBitmapControl* picture = nullptr;
    IPushButton* okButton = nullptr;
    IMultiLineEdit* titleBox = nullptr;
    IMultiLineEdit* causeBox = nullptr;
    IErrorConn* okConnection = nullptr;
};

// Dismisses the error window when its Ok button is clicked.
class IErrorConn : public IDismissConn { };
