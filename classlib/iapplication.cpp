#include "iapplication.hpp"

#include "winsys.hpp"

#include <QApplication>

IApplication& IApplication::current()
{
    static IApplication application;
    return application;
}

IApplication& IApplication::setArgs(int argc, char** argv)
{
    argc_ = argc;
    argv_ = argv;
    if (!QCoreApplication::instance()) {
        // The toolkit keeps references to the count and the vector for the
        // life of the program.
        static int count;
        count = argc;
        new QApplication(count, argv);
    }
    // Beeps sound where the desktop offers a beep.
    setBeepSound([](ULONG, ULONG) { QApplication::beep(); });
    return *this;
}

IApplication& IApplication::setUserResourceLibrary(const char*)
{
    library_ = IResourceLibrary();
    return *this;
}

IApplication& IApplication::setUserResourceLibrary(const IResourceLibrary& library)
{
    library_ = library;
    return *this;
}

int IApplication::run()
{
    if (!QCoreApplication::instance())
        return 0;
    // Closing frames ends the loop through the frames themselves (the last
    // frame without an owner), not through the toolkit's window count.
    QApplication::setQuitOnLastWindowClosed(false);
    running_ = true;
    int code = QCoreApplication::exec();
    running_ = false;
    return code;
}

void IApplication::exit(int code)
{
    QCoreApplication::exit(code);
}
