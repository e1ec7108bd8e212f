// Entry point of kelvoran: builds the main window (offering Retry and Cancel
// when that fails), shows it and runs the message loop until it is closed.
#include "imidivelkora.hpp"
#include "mainframe.hpp"

#include "iapplication.hpp"

int main(int argc, char* argv[])
{
    IApplication::current().setArgs(argc, argv);
    IApplication::current().setUserResourceLibrary(nullptr);

    IMidiVelkora* frame = buildMainFrame();
    if (!frame)
        return 0;

    frame->setAutoDeleteObject();
    IWindow::setFastWindowWithHandleEnabled();
    frame->show();
    IApplication::current().run();
    return 0;
}
