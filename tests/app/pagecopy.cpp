// A second copy of the program for the tests of two copies on one page: the
// main window on the profile of the current directory, driven as a user does,
// one command a line on standard input:
//
//   open FILE    File > Open, with FILE chosen in the file dialog
//   add TITLE    File > New > Control, set up in its editor and saved
//   save         the tool bar's "Close current page" (the page stays open)
//   close        File > Close
//
// Each command is answered with a line "open=0" or "open=1" (whether a page
// is open afterwards) and " boxes=N", followed by the texts of the N message
// boxes it showed, one a line, their line breaks written as "\n". The program
// ends, without closing its page, at the end of its input.
#include "editcontrol.hpp"
#include "imidivelkora.hpp"
#include "mainframe.hpp"
#include "testdesktop.hpp"

#include "itestdriver.hpp"

#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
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
        } else {
            std::cerr << "unknown command: " << line << "\n";
            return 2;
        }
        ITestDriver::processEvents();
        const auto& boxes = driver.messageBoxes();
        std::cout << "open=" << (frame->isPageOpen() ? 1 : 0) << " boxes=" << boxes.size() - seen << "\n";
        for (; seen < boxes.size(); ++seen)
            std::cout << oneLine(boxes[seen].text) << "\n";
        std::cout.flush();
    }
    delete frame;
    return 0;
}
