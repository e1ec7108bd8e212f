// The error window: explains a MIDI service return code in plain words. A
// small modal frame with a picture, a title box naming the error, a box of
// cause lines and an Ok button.
#pragma once

#include "idismissconn.hpp"
#include "iframe.hpp"
#include "inotify.hpp"
#include "ivpart.hpp"
#include "ostypes.hpp"

#include <string>

class IBitmapControl;
class ICanvas;
// The error window's child windows: each one's id is the window's part id
// plus its offset here (the program builds it with ID_MAIN_FRAME).
namespace errorwindow {
inline constexpr unsigned long kPicture = 1;
inline constexpr unsigned long kOkButton = 2;
inline constexpr unsigned long kTitleBox = 3;
inline constexpr unsigned long kCauseBox = 4;
} // namespace errorwindow

class IErrorConn;
class IMultiLineEdit;
class IPushButton;

class IError : public IVFramePart<IError> {
public:
    static const INotificationId readyId; // "IError::readyId"
    static const IVPartDefaults partDefaults;

    IError(ULONG errorCode, unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
        const IFrameWindow::Style& style, const char* title);

    bool makeConnections();
    // Appends a line to the cause box, under the code's own cause lines.
    void addCause(const std::string& line);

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
