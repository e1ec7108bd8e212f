// Entry point of kelvoran: starts the Qt application and leaves when it is done.
#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("MIDI Velkora");
    return 0;
}
