// Buttons: push buttons, radio buttons and check boxes. A click by the user
// (or by click()) notifies IButton::buttonClick; a push button also posts
// its command to its owner.
#pragma once

#include "iwindow.hpp"

class IButton : public IControl {
public:
    static const INotificationId buttonClickId; // "IButton::buttonClick"
    static constexpr Style noPointerFocus = istyle::bit(20);

    IWindow& setText(const IString& text) override;
    IString text() const override;
    // Click the button as the user does (it notifies buttonClickId).
    IButton& click();

protected:
    using IControl::IControl;
    // Called by the toolkit when the user clicked.
    virtual void clicked();
};

class IPushButton : public IButton {
public:
    static constexpr Style defaultButton = istyle::bit(16);
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    IPushButton(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IPushButton() override;

protected:
    // For derived buttons that make their own widget.
    IPushButton(unsigned long id, IWindow* parent, IWindow* owner, QWidget* widget, const Style& style);
    // Besides notifying, a push button posts a command with its id (from a
    // push button) to its owner, as the window system's push buttons do.
    void clicked() override;
};

// Radio buttons with the same parent form one exclusive group: selecting
// one deselects the others.
class IRadioButton : public IButton {
public:
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    IRadioButton(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~IRadioButton() override;

    IRadioButton& select(bool selected = true);
    IRadioButton& deselect() { return select(false); }
    bool isSelected() const;
};

class ICheckBox : public IButton {
public:
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    ICheckBox(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~ICheckBox() override;

    ICheckBox& select(bool selected = true);
    ICheckBox& deselect() { return select(false); }
    bool isSelected() const;
};
