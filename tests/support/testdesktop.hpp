// The desktop of the test programs: system services and desktop services that
// stand in for the program's own (the seams SystemServices in system/winsys.hpp
// and IDesktopServices in classlib/idesktopservices.hpp), and what a test sets
// and reads through them.
//
// The test driver (itestdriver.hpp) is built on them and lives in the same
// library. The Qt test main makes them stand in from the start; in other
// programs the first of these calls does. Without an override or a hook, each
// call goes on to the program's own services: the primary screen, version
// 20.45, the real message box, file dialog and help window, the beep sounded.
// The program links none of it.
#pragma once

#include "ifiledlg.hpp"
#include "iframe.hpp"
#include "ihelp.hpp"
#include "imsgbox.hpp"
#include "winsys.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace kelvoran_test {

// Makes the tests' system and desktop services the process's, for the rest of
// the program (a second call changes nothing).
void standInForTheDesktop();

} // namespace kelvoran_test

// ---- system services

// WinQuerySysValue reports this desktop size instead of the screen's, so a test
// can run a window on a desktop of any size; clear...() goes back to the screen.
void overrideDesktopSize(LONG width, LONG height);
void clearDesktopSizeOverride();
// DosQuerySysInfo reports this version; reset...() goes back to 20.45.
void setSystemVersion(ULONG major, ULONG minor);
void resetSystemVersion();

struct DosBeepCall {
    ULONG frequency = 0;
    ULONG duration = 0;
    bool operator==(const DosBeepCall&) const = default;
};

// Every DosBeep call since the tests' desktop stood in (the start of a test
// program with windows) or the last clear, oldest first.
std::vector<DosBeepCall> recordedBeeps();
void clearRecordedBeeps();

// ---- desktop services

// While set, every message box goes to the hook instead of the screen and the
// hook gives the answer.
void setMessageBoxAnswerHook(std::function<IMessageBox::Response(const IMessageBox::Record&)> hook);
// While set, the hook answers the file dialog in place of the user, a file
// name for OK, none for Cancel.
void setFileDialogAnswerHook(
    std::function<std::optional<IString>(IWindow* owner, const IFileDialog::Settings&)> hook);
// While set, runs once each time any frame starts a modal run, inside the run;
// the test driver uses it to act on modal windows.
void setModalStartHook(std::function<void(IFrameWindow&)> hook);
// While set, every help request goes to the hook instead of opening a window.
void setHelpRequestHook(std::function<void(const IHelpWindow::Request&)> hook);
