// A second copy of the program for the tests of two copies on one page: the
// main window on the profile of the current directory, driven as a user does,
// one command a line on standard input:
//
//   open FILE    File > Open, with FILE chosen in the file dialog
//   add TITLE    File > New > Control, set up in its editor and saved
//   cancel       File > New > Control, and Cancel in its editor
//   save         the tool bar's "Close current page" (the page stays open)
//   close        File > Close
//   exit         File > Exit
//   answer A     the next question is answered A ("yes" or "no")
//   copy F T     copies the file F to T (names without blanks)
//   fill DIR N   fills the file system of DIR up to N free blocks
//   free DIR     frees what fill took
//   stored BASE  shows, as message box texts, the records of the control
//                file BASE.BYT as the storage engine reads them
//
// Each command is answered with a line "open=0" or "open=1" (whether a page
// is open afterwards), " boxes=N" and " controls=M", followed by the texts of
// the N message boxes it showed, one a line, their line breaks written as
// "\n", and the titles of the M controls on the page. The program ends,
// without closing its page, at the end of its input.
#include "editcontrol.hpp"
#include "imidivelkora.hpp"
#include "mainframe.hpp"
#include "testdesktop.hpp"

#include "itestdriver.hpp"

#include <QApplication>

#include "icontrolfile.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

// Fills the file system of dir up to `free` free blocks; what went wrong.
std::vector<std::string> fill(const std::string& dir, int free)
{
    const std::string filler = dir + "/filler";
    const int handle = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (handle < 0)
        return { "the filler cannot be made: " + std::string(std::strerror(errno)) };
    const std::vector<char> block(4096, 'x');
    while (::write(handle, block.data(), block.size()) > 0) { }
    struct stat info { };
    std::vector<std::string> fault;
    if (::fstat(handle, &info) != 0
        || ::ftruncate(handle, info.st_size - static_cast<off_t>(block.size()) * free) != 0)
        fault.push_back("the filler cannot leave one block free: " + std::string(std::strerror(errno)));
    ::close(handle);
    return fault;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    kelvoran_test::standInForTheDesktop();
    ITestDriver driver;
    IMidiVelkora* frame = buildMainFrame();
    if (!frame) {
        std::cerr << "the main window could not be built\n";
        return 2;
    }
    frame->show();
    ITestDriver::processEvents();

    std::size_t seen = driver.messageBoxes().size();
    // Texts a command of the test itself gives, shown after the boxes.
    std::vector<std::string> extra;
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (command == "open") {
            driver.answerFileDialog(IString(argument));
            driver.chooseMenuItem(frame->frameMenuBar(), MI_OPEN);
        } else if (command == "add") {
            driver.onModal([&driver, argument](IFrameWindow& editor) {
                fillEditor(
                    driver, editor, { argument, false, false, { "f0", "43", "##", "f7" }, "0", "127" });
            });
            driver.chooseMenuItem(frame->frameMenuBar(), MI_NEW_CONTROL);
        } else if (command == "save") {
            driver.click(ITestDriver::find(frame, ID_MAIN_FRAME + mainwindow::kClosePageButton));
        } else if (command == "close") {
            driver.chooseMenuItem(frame->frameMenuBar(), MI_CLOSE);
        } else if (command == "cancel") {
            driver.onModal([](IFrameWindow& editor) { editor.dismiss(0); });
            driver.chooseMenuItem(frame->frameMenuBar(), MI_NEW_CONTROL);
        } else if (command == "exit") {
            driver.chooseMenuItem(frame->frameMenuBar(), MI_EXIT);
        } else if (command == "answer") {
            driver.answerMessageBox(argument == "yes" ? IMessageBox::yes : IMessageBox::no);
        } else if (command == "copy") {
            const std::size_t to = argument.find(' ');
            std::error_code failed;
            std::filesystem::copy_file(argument.substr(0, to), argument.substr(to + 1),
                std::filesystem::copy_options::overwrite_existing, failed);
            if (failed)
                extra.push_back("copy failed: " + failed.message());
        } else if (command == "fill") {
            const std::size_t blank = argument.rfind(' ');
            extra = fill(argument.substr(0, blank), std::atoi(argument.c_str() + blank + 1));
        } else if (command == "free") {
            ::unlink((argument + "/filler").c_str());
        } else if (command == "stored") {
            IControlFile file((argument + ".BYT").c_str(), (argument + ".BYI").c_str(), 1);
            file.clearFields();
            for (file.perform(IKeyedFile::opFirst, 0, 1); file.lastResult == 0;
                 file.perform(IKeyedFile::opNext, 0, 1))
                extra.push_back(fieldText(file.controlNumber) + " " + fieldText(file.controlTitle));
        } else {
            std::cerr << "unknown command: " << line << "\n";
            return 2;
        }
        ITestDriver::processEvents();
        const auto& boxes = driver.messageBoxes();
        const auto& controls = frame->pageControls();
        std::cout << "open=" << (frame->isPageOpen() ? 1 : 0)
                  << " boxes=" << boxes.size() - seen + extra.size() << " controls=" << controls.size()
                  << "\n";
        for (; seen < boxes.size(); ++seen)
            std::cout << oneLine(boxes[seen].text) << "\n";
        for (const std::string& text : extra)
            std::cout << oneLine(text) << "\n";
        extra.clear();
        for (const IMidiControl* control : controls)
            std::cout << oneLine(std::string(control->shownTitle())) << "\n";
        std::cout.flush();
    }
    delete frame;
    return 0;
}
