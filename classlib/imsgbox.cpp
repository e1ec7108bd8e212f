#include "imsgbox.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace {
std::function<IMessageBox::Response(const IMessageBox::Record&)>& answerHook()
{
    static std::function<IMessageBox::Response(const IMessageBox::Record&)> hook;
    return hook;
}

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
    return buttons[std::min(index, buttons.size() - 1)];
}

void IMessageBox::setAnswerHook(std::function<Response(const Record&)> hook)
{
    answerHook() = std::move(hook);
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
    if (answerHook())
        return answerHook()(record);

    QWidget* parent = owner_ && owner_->handle() ? owner_->handle()->window() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(title_));
    box.setText(QString::fromStdString(record.text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(style.has(errorIcon)     ? QMessageBox::Critical
            : style.has(warningIcon)     ? QMessageBox::Warning
            : style.has(queryIcon)       ? QMessageBox::Question
            : style.has(informationIcon) ? QMessageBox::Information
                                         : QMessageBox::NoIcon);
    box.setWindowModality(style.has(systemModal) || style.has(applicationModal) || !parent
            ? Qt::ApplicationModal
            : Qt::WindowModal);
    std::vector<std::pair<QPushButton*, Response>> buttons;
    for (Response r : record.buttons) {
        QPushButton* button = box.addButton(QString::fromLatin1(buttonText(r)),
            r == cancel || r == no ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        buttons.emplace_back(button, r);
        if (r == record.defaultButton)
            box.setDefaultButton(button);
    }
    box.exec();
    for (auto& [button, r] : buttons)
        if (box.clickedButton() == button)
            return r;
    // Closed without a button (Esc, the window's close): Cancel where the box
    // has one, otherwise the only answer it offers.
    for (Response r : record.buttons)
        if (r == cancel)
            return cancel;
    return record.buttons.size() == 1 ? record.buttons.front() : unknown;
}
