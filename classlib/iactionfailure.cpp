/*
 * Shows a failed action to the user in an error message box, and turns any caught exception into
 * the sentence shown there. The exception_ptr overload reduces the failure to text through
 * actionFailureText, wraps it in an IException and hands it to the window overload. That overload
 * anchors the box on the window if it still lives, or on the desktop otherwise, and titles it with
 * the text of the nearest frame found walking up the parents.
 */
#include "iguardedconn.hpp"

#include "iexception.hpp"
#include "imsgbox.hpp"
#include "iwindow.hpp"
#include "iwindowregistry.hpp"

#include <new>
#include <string>

void showActionFailure(IWindow* window, const IException& failure)
{
    // The action may have deleted its window (a frame closed by its own
    // command): the pointer is only compared, never followed, until it is
    // known to live.
    if (!window || !isLiveWindow(window))
        window = IWindow::desktopWindow();
    IString title;
    // With no frame between the window and the desktop, the title stays empty.
    for (IWindow* frame = window; frame && frame != IWindow::desktopWindow(); frame = frame->parent())
        if (frame->isFrameWindow()) {
            title = frame->text();
            break;
        }
    IMessageBox box(window);
    box.setTitle(title);
    box.show(failure.text(),
        IMessageBox::okButton | IMessageBox::defButton1 | IMessageBox::errorIcon
            | IMessageBox::applicationModal | IMessageBox::moveable);
}

std::string actionFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const IException& known) {
        return known.text();
    } catch (const std::bad_alloc&) {
        return "There was not enough memory to finish the action.";
    } catch (const std::exception& other) {
        const std::string what = other.what() ? other.what() : "";
        if (what.empty())
            return "The action failed, and no reason was given.";
        // A full stop is added only when the text lacks one, so "disk full" becomes "The action
        // failed: disk full."
        return "The action failed: " + what + (what.back() == '.' ? "" : ".");
    } catch (...) {
        return "The action failed for a reason that cannot be told.";
    }
}

void showActionFailure(IWindow* window, std::exception_ptr failure)
{
    showActionFailure(window, IException(actionFailureText(failure).c_str()));
}
