// kelvoran's start as main() does it, up to the first paint of the main window.
#include "firstpaint.hpp"

#include "imidivelkora.hpp"
#include "mainframe.hpp"

#include "iapplication.hpp"

#include <QWidget>

int main(int argc, char* argv[])
{
    IApplication::current().setArgs(argc, argv);
    IApplication::current().setUserResourceLibrary(nullptr);
    IMidiVelkora* frame = buildMainFrame();
    if (!frame)
        return 1;
    FirstPaintReporter reporter;
    frame->handle()->installEventFilter(&reporter);
    frame->setAutoDeleteObject();
    frame->show();
    QCoreApplication::exec();
    return 0;
}
