/*
 * Builds the numeric spin button on a QSpinBox subclass that calls its owner's userChanged on each
 * valueChanged signal. The owner's fromCode_ flag is raised around range and value changes made
 * from code, so those never reach observers. User edits and stepping notify valueId with the new
 * value.
 */
#include "ispinbutton.hpp"

#include "itoolkittext.hpp"

#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>

const INotificationId IBaseSpinButton::valueId = "IBaseSpinButton::value";

using itoolkittext::is;
using itoolkittext::qs;

class INumericSpinWidget : public QSpinBox {
public:
    INumericSpinWidget(QWidget* parent, INumericSpinButton* owner)
        : QSpinBox(parent)
        , owner_(owner)
    {
        // With keyboard tracking off (set in the constructor), typing emits this only when the
        // edit is finished, not at each keystroke.
        QObject::connect(this, &QSpinBox::valueChanged, [this](int) { owner_->userChanged(); });
    }
    // The most digits the user may type; a value of the range is always
    // shown whole.
    void setTypingLimit(unsigned long limit)
    {
        limit_ = limit;
        // The length never drops below the wider bound's text. For a range of -100 to 50 and a
        // limit of 2, the field still takes 4 characters; a limit of 0 leaves the line edit's
        // default of 32767.
        int widest = std::max(QString::number(minimum()).size(), QString::number(maximum()).size());
        lineEdit()->setMaxLength(
            limit_ ? std::max(int(std::min<unsigned long>(limit_, 32767)), widest) : 32767);
    }
    void rangeChanged() { setTypingLimit(limit_); }

private:
    INumericSpinButton* owner_;
    unsigned long limit_ = 0;
};

IBaseSpinButton& IBaseSpinButton::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(handle()))
        spin->setAlignment(alignment == right ? Qt::AlignRight | Qt::AlignVCenter
                : alignment == center         ? Qt::AlignCenter
                                              : Qt::AlignLeft | Qt::AlignVCenter);
    return *this;
}

IBaseSpinButton& IBaseSpinButton::setLimit(unsigned long limit)
{
    limit_ = limit;
    // Only the numeric widget keeps a typing limit; for another handle the limit is just stored.
    if (auto* spin = dynamic_cast<INumericSpinWidget*>(handle()))
        spin->setTypingLimit(limit);
    return *this;
}

INumericSpinButton::INumericSpinButton(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IBaseSpinButton(id, parent, owner)
{
    auto* spin = new INumericSpinWidget(parentWidget(parent), this);
    // Raised while the starting range and value are set, so making the button notifies nobody.
    fromCode_ = true;
    spin->setRange(0, 100);
    spin->setValue(0);
    fromCode_ = false;
    spin->setReadOnly(style.has(readOnly));
    spin->setFrame(!style.has(noBorder));
    spin->setKeyboardTracking(false);
    initialize(spin, style);
    applyControlStyle(style);
    setAlignment(style.has(rightAlign) ? right : style.has(centerAlign) ? center : left);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

INumericSpinButton::~INumericSpinButton() = default;

void INumericSpinButton::userChanged()
{
    if (!fromCode_)
        notifyObservers(valueId, IEventData(static_cast<unsigned long>(value())));
}

INumericSpinButton& INumericSpinButton::setRange(const IRange& range)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle())) {
        // Setting the range can move the current value into it and emit valueChanged. The flag
        // keeps that silent, and the typing length is worked out again for the new bounds.
        fromCode_ = true;
        spin->setRange(int(range.lowerBound()), int(range.upperBound()));
        fromCode_ = false;
        if (auto* numeric = dynamic_cast<INumericSpinWidget*>(spin))
            numeric->rangeChanged();
    }
    return *this;
}

IRange INumericSpinButton::range() const
{
    auto* spin = qobject_cast<QSpinBox*>(handle());
    return spin ? IRange(spin->minimum(), spin->maximum()) : IRange();
}

INumericSpinButton& INumericSpinButton::setValue(long value)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle())) {
        fromCode_ = true;
        spin->setValue(int(value));
        fromCode_ = false;
    }
    return *this;
}

long INumericSpinButton::value() const
{
    auto* spin = qobject_cast<QSpinBox*>(handle());
    return spin ? spin->value() : 0;
}

INumericSpinButton& INumericSpinButton::spinTo(long value)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle())) {
        // QSpinBox emits no valueChanged when the value stays the same, so observers are told
        // directly here; otherwise the signal reaches them through userChanged.
        if (spin->value() == value)
            notifyObservers(valueId, IEventData(static_cast<unsigned long>(value)));
        else
            spin->setValue(int(value));
    }
    return *this;
}

IBaseSpinButton& INumericSpinButton::spinUp(unsigned long steps)
{
    // stepBy changes the value with fromCode_ down, so the user-change path notifies observers.
    if (auto* spin = qobject_cast<QSpinBox*>(handle()))
        spin->stepBy(int(steps));
    return *this;
}

IBaseSpinButton& INumericSpinButton::spinDown(unsigned long steps)
{
    if (auto* spin = qobject_cast<QSpinBox*>(handle()))
        spin->stepBy(-int(steps));
    return *this;
}

IString INumericSpinButton::text() const
{
    auto* spin = qobject_cast<QSpinBox*>(handle());
    return spin ? is(spin->text()) : IString();
}
