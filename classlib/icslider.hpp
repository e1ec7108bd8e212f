// The circular slider: a knob with an arm that the user turns, optional
// decrement and increment buttons, its value number and a title text.
//
// Notifications: "ICircularSlider::value" for a completed change (the end
// of an arm drag, a button, a key, a click on the dial with point
// selection); "ICircularSlider::track" for each value passed while the arm
// is dragged. Setting the value from code notifies nobody. Attached
// ICircularSliderHandlers see the completed changes only.
#pragma once

#include "iwindow.hpp"

class ICircularSlider : public IControl {
public:
    static const INotificationId valueId; // "ICircularSlider::value"
    static const INotificationId trackId; // "ICircularSlider::track"

    // Turn features of the default knob off or extra features on.
    static constexpr Style noText = istyle::bit(16); // no title text
    static constexpr Style noButtons = istyle::bit(17); // no decrement/increment buttons
    static constexpr Style noNumber = istyle::bit(18); // no value number
    static constexpr Style pointSelect = istyle::bit(19); // a click on the dial sets the value there
    static constexpr Style circularThumb = istyle::bit(20); // a circular value indicator
    static constexpr Style midPointTick = istyle::bit(21); // a longer tick at the middle value
    static constexpr Style noTicks = istyle::bit(22);
    static constexpr Style full360 = istyle::bit(23); // the arm turns the full circle
    static constexpr Style classDefaultStyle = IWindow::visible;
    static Style defaultStyle() { return classDefaultStyle; }

    ICircularSlider(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~ICircularSlider() override;

    // The values the arm covers; the value is brought into the new range.
    ICircularSlider& setArmRange(const IRange& range);
    IRange armRange() const;
    // The class default range is 0 to 100 and the default value 0.
    ICircularSlider& setValue(short value);
    short value() const;
    ICircularSlider& setRotationIncrement(unsigned long increment);
    unsigned long rotationIncrement() const;
    // The title text drawn under the dial (unless noText).
    IWindow& setText(const IString& text) override;
    IString text() const override;
    Style style() const { return style_; }

    // The value at a point of the dial, in widget pixels (top-left origin),
    // or -1 when the point is off the dial.
    long valueFromPoint(long x, long y) const;
    // Where the arm points for a value, and the middle of the decrement or
    // increment button, in widget pixels (top-left origin); a button point
    // is (-1, -1) when the knob has no buttons.
    IPoint pointForValue(long value) const;
    IPoint buttonPoint(bool increment) const;

private:
    friend class IKnobWidget;
    void valueCompleted();
    void valueTracked();
    Style style_;
    IString title_;
};
