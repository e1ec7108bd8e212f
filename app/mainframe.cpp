/*
 * Builds the main frame in a loop. When construction or initializePart throws, the failure's text
 * is shown with Retry and Cancel; Retry starts a fresh frame and Cancel returns null.
 */
#include "mainframe.hpp"

#include "imidivelkora.hpp"

#include "iexception.hpp"
#include "imsgbox.hpp"

#include <memory>

IMidiVelkora* buildMainFrame()
{
    for (;;) {
        try {
            auto frame = std::make_unique<IMidiVelkora>(ID_MAIN_FRAME, IWindow::desktopWindow(), nullptr,
                IMidiVelkora::defaultFramingSpec(), IMidiVelkora::defaultStyle(),
                IMidiVelkora::defaultTitle().c_str());
            frame->initializePart();
            // release hands ownership to the caller; a throw before this point lets unique_ptr
            // delete the half-built frame.
            return frame.release();
        } catch (const IException& failure) {
            IMessageBox box(IWindow::desktopWindow());
            IMessageBox::Response answer = box.show(failure.text(),
                IMessageBox::retryCancelButton | IMessageBox::defButton1 | IMessageBox::errorIcon
                    | IMessageBox::applicationModal | IMessageBox::moveable);
            if (answer != IMessageBox::retry)
                return nullptr;
        }
    }
}
