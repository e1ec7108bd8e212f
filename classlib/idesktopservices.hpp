// Where the program meets its user: the message boxes and the file dialog that
// wait for an answer, the start of each modal run, and help requests.
//
// The class library hands each of them to the process's desktop services: the
// one made last of those that still exist, and the library's own when none
// does. The program makes none, so its user sees the box, the dialog or the
// help window and answers. Tests make services of their own that answer from
// a script and record what was asked (tests/support/testdesktop.cpp); they may
// pass a call on to these members to reach the user's desktop after all.
#pragma once

#include "ifiledlg.hpp"
#include "ihelp.hpp"
#include "imsgbox.hpp"
#include "standins.hpp"

#include <optional>

class IFrameWindow;

class IDesktopServices {
public:
    static IDesktopServices& current();

    virtual ~IDesktopServices() = default;

    // Shows the box, waits and gives the user's answer (imsgbox.cpp).
    virtual IMessageBox::Response showMessageBox(const IMessageBox::Record& box);
    // Shows the dialog and waits: the chosen file for OK, none for Cancel
    // (ifiledlg.cpp).
    virtual std::optional<IString> showFileDialog(IWindow* owner, const IFileDialog::Settings& settings);
    // Runs once inside each modal run of a frame, as it starts; does nothing.
    virtual void modalRunStarted(IFrameWindow& frame);
    // Shows the help window's text for the request (ihelp.cpp).
    virtual void showHelp(IHelpWindow& help, const IHelpWindow::Request& request);

protected:
    // Services made stand in for the library's own while they exist.
    IDesktopServices()
        : standIn_(this)
    {
    }

private:
    struct Own { };
    explicit IDesktopServices(Own)
        : standIn_(nullptr)
    {
    }
    StandIns<IDesktopServices>::Membership standIn_;
};
