// The desktop of the test programs: system services and desktop services that
// stand in for the program's own, with what a test sets and reads through the
// names the program's headers declare for tests only:
//
//   winsys.hpp    overrideDesktopSize, clearDesktopSizeOverride,
//                 setSystemVersion, resetSystemVersion,
//                 recordedBeeps, clearRecordedBeeps
//   imsgbox.hpp   IMessageBox::setAnswerHook
//   ifiledlg.hpp  IFileDialog::setAnswerHook
//   iframe.hpp    IFrameWindow::setModalStartHook
//   ihelp.hpp     IHelpWindow::setRequestHook
//
// The test driver (classlib/itestdriver.hpp) is built on them and lives in the
// same library. The Qt test main makes them stand in from the start; in other
// programs the first of those calls does. Without an override or a hook, each
// call goes on to the program's own services: the primary screen, version
// 20.45, the real message box, file dialog and help window, the beep sounded.
// The program links none of it.
#pragma once

namespace kelvoran_test {

// Makes the tests' system and desktop services the process's, for the rest of
// the program (a second call changes nothing).
void standInForTheDesktop();

} // namespace kelvoran_test
