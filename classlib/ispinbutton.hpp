// Spin buttons: a field of numbers stepped by arrows or typed. The user's
// changes (and spinTo, spinUp, spinDown) notify IBaseSpinButton::value;
// values set from code notify nobody.
#pragma once

#include "iwindow.hpp"

class IBaseSpinButton : public IControl {
public:
    static const INotificationId valueId; // "IBaseSpinButton::value"
    enum Alignment { left, center, right };
    static constexpr Style readOnly = istyle::bit(16);
    static constexpr Style noBorder = istyle::bit(17);
    static constexpr Style fastSpin = istyle::bit(18);
    static constexpr Style leftAlign = istyle::bit(19);
    static constexpr Style centerAlign = istyle::bit(20);
    static constexpr Style rightAlign = istyle::bit(21);
    static constexpr Style classDefaultStyle = IWindow::visible | leftAlign;
    static Style defaultStyle() { return classDefaultStyle; }

    IBaseSpinButton& setAlignment(Alignment alignment);
    Alignment alignment() const { return alignment_; }
    // The most digits the field shows and takes.
    IBaseSpinButton& setLimit(unsigned long limit);
    unsigned long limit() const { return limit_; }
    // Spin by one step as the user does (notifies).
    virtual IBaseSpinButton& spinUp(unsigned long steps = 1) = 0;
    virtual IBaseSpinButton& spinDown(unsigned long steps = 1) = 0;

protected:
    using IControl::IControl;
    Alignment alignment_ = left;
    unsigned long limit_ = 0;
};

class INumericSpinButton : public IBaseSpinButton {
public:
    INumericSpinButton(unsigned long id, IWindow* parent, IWindow* owner,
        const IRectangle& rect = IRectangle(), const Style& style = defaultStyle());
    ~INumericSpinButton() override;

    INumericSpinButton& setRange(const IRange& range);
    IRange range() const;
    // Set the value from code: nobody is notified. Values outside the
    // range are brought into it.
    INumericSpinButton& setValue(long value);
    long value() const;
    // Spin to a value as the user would: observers hear valueId.
    INumericSpinButton& spinTo(long value);
    IBaseSpinButton& spinUp(unsigned long steps = 1) override;
    IBaseSpinButton& spinDown(unsigned long steps = 1) override;
    IString text() const override;

private:
    friend class INumericSpinWidget;
    void userChanged();
    bool fromCode_ = false;
};
