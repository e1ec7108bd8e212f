/*
 * Turns a message box style into a record of its text, buttons, default button and flags, and
 * hands the record to the desktop services. There, showMessageBox shows a modal QMessageBox and
 * maps the clicked button back to a Response. The style's button flags are tested in a fixed
 * order, so the first set that matches wins.
 */
#include "imsgbox.hpp"

#include "idesktopservices.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace {
const char* buttonText(IMessageBox::Response r)
{
    switch (r) {
    case IMessageBox::enter:
        return "Enter";
    case IMessageBox::ok:
        return "OK";
    case IMessageBox::cancel:
        return "Cancel";
    case IMessageBox::abort:
        return "Abort";
    case IMessageBox::retry:
        return "Retry";
    case IMessageBox::ignore:
        return "Ignore";
    case IMessageBox::yes:
        return "Yes";
    case IMessageBox::no:
        return "No";
    default:
        return "?";
    }
}
} // namespace

IMessageBox::IMessageBox(IWindow* owner)
    : owner_(owner)
{
}

IMessageBox& IMessageBox::setTitle(const IString& title)
{
    title_ = title;
    return *this;
}

std::vector<IMessageBox::Response> IMessageBox::buttonsOf(const Style& style)
{
    // If a style holds several button flags, the earliest test wins: okCancel before yesNo. A
    // style with none gets a single OK.
    if (style.has(okCancelButton))
        return { ok, cancel };
    if (style.has(retryCancelButton))
        return { retry, cancel };
    if (style.has(yesNoCancelButton))
        return { yes, no, cancel };
    if (style.has(yesNoButton))
        return { yes, no };
    if (style.has(abortRetryIgnoreButton))
        return { abort, retry, ignore };
    if (style.has(enterButton))
        return { enter };
    if (style.has(cancelButton))
        return { cancel };
    return { ok };
}

IMessageBox::Response IMessageBox::defaultButtonOf(const Style& style)
{
    std::vector<Response> buttons = buttonsOf(style);
    size_t index = style.has(defButton3) ? 2 : style.has(defButton2) ? 1 : 0;
    // The index is clamped to the buttons present: defButton3 with yes and no gives index 1, the
    // No button.
    return buttons[std::min(index, buttons.size() - 1)];
}

IMessageBox::Response IMessageBox::show(const char* text, const Style& style)
{
    Record record;
    record.owner = owner_;
    record.title = title_;
    record.text = text ? text : "";
    record.buttons = buttonsOf(style);
    record.defaultButton = defaultButtonOf(style);
    record.style = style;
    return IDesktopServices::current().showMessageBox(record);
}

IMessageBox::Response IDesktopServices::showMessageBox(const IMessageBox::Record& record)
{
    const IMessageBox::Style& style = record.style;
    // The box is parented to the owner's top-level window, not to the control itself.
    QWidget* parent = record.owner && record.owner->handle() ? record.owner->handle()->window() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(record.title));
    box.setText(QString::fromStdString(record.text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(style.has(IMessageBox::errorIcon)     ? QMessageBox::Critical
            : style.has(IMessageBox::warningIcon)     ? QMessageBox::Warning
            : style.has(IMessageBox::queryIcon)       ? QMessageBox::Question
            : style.has(IMessageBox::informationIcon) ? QMessageBox::Information
                                                      : QMessageBox::NoIcon);
    // Without a parent, window modality has nothing to block, so the box is application modal.
    box.setWindowModality(
        style.has(IMessageBox::systemModal) || style.has(IMessageBox::applicationModal) || !parent
            ? Qt::ApplicationModal
            : Qt::WindowModal);
    std::vector<std::pair<QPushButton*, IMessageBox::Response>> buttons;
    for (IMessageBox::Response r : record.buttons) {
        // Cancel and No take the reject role, and every other answer the accept role.
        QPushButton* button = box.addButton(QString::fromLatin1(buttonText(r)),
            r == IMessageBox::cancel || r == IMessageBox::no ? QMessageBox::RejectRole
                                                             : QMessageBox::AcceptRole);
        buttons.emplace_back(button, r);
        if (r == record.defaultButton)
            box.setDefaultButton(button);
    }
    // exec blocks in its own event loop until the box closes.
    box.exec();
    for (auto& [button, r] : buttons)
        if (box.clickedButton() == button)
            return r;
    // Closed without a button (Esc, the window's close): Cancel where the box
    // has one, otherwise the only answer it offers.
    for (IMessageBox::Response r : record.buttons)
        if (r == IMessageBox::cancel)
            return IMessageBox::cancel;
    // Yes and No closed without a choice give unknown, since there is no Cancel and more than one
    // answer.
    return record.buttons.size() == 1 ? record.buttons.front() : IMessageBox::unknown;
}
