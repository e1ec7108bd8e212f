/*
 * Builds a circular slider control on a toolkit abstract slider. A private knob widget draws the
 * dial, an optional -/+ button pair with the value between them, and a title, and it turns mouse,
 * key and wheel input into value changes. The control reaches that widget through its handle and
 * passes range, value and step settings to it. The widget keeps a back pointer to the control: it
 * calls valueTracked while a drag moves the arm, and valueCompleted when a drag, button click, key
 * or wheel step leaves a changed value. The control's own setters call neither, so their changes
 * reach no observer.
 */
#include "icslider.hpp"

#include "iroutedwidget.hpp"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

// Observers get valueId after each completed change and trackId for each move during a drag; both
// carry the value as unsigned long.
const INotificationId ICircularSlider::valueId = "ICircularSlider::value";
const INotificationId ICircularSlider::trackId = "ICircularSlider::track";

// The knob: a slider whose arm turns around a dial, drawn by the style as
// a dial, with optional -/+ buttons and the value number beneath it and a
// title text at the bottom.
class IKnobWidget : public IRouted<QAbstractSlider> {
public:
    // knob is the control that owns this widget, used for its title and to raise notifications;
    // the style is copied so later flag tests need nothing from the control.
    IKnobWidget(QWidget* parent, ICircularSlider* knob, const IStyle& style)
        : IRouted<QAbstractSlider>(parent)
        , knob_(knob)
        , style_(style)
    {
        // Default range until setArmRange replaces it.
        setRange(0, 100);
        setFocusPolicy(Qt::StrongFocus);
        setTracking(true);
    }

    // The arm's angle for a value, as the style draws it (degrees,
    // counter-clockwise from the right).
    double angleOf(long value) const
    {
        // A span of at least one stops a range with min equal to max from dividing by zero.
        // Example, range 0 to 100 without full360: value 50 gives 240 - 0.5*300 = 90, the top; 0
        // gives 240, the lower left; 100 gives -60, the lower right.
        double span = std::max(1, maximum() - minimum());
        double fraction = std::clamp((value - minimum()) / span, 0.0, 1.0);
        return style_.has(ICircularSlider::full360) ? 270.0 - fraction * 360.0 : 240.0 - fraction * 300.0;
    }
    static double normalized(double degrees)
    {
        // fmod keeps the sign, so -30 becomes 330 on the next line.
        degrees = std::fmod(degrees, 360.0);
        return degrees < 0 ? degrees + 360.0 : degrees;
    }

    QSize sizeHint() const override { return QSize(64, 64 + rowHeight() + titleHeight()); }
    QSize minimumSizeHint() const override { return QSize(24, 24 + rowHeight() + titleHeight()); }

    // Parts of the widget, top to bottom: dial, button row, title.
    int titleHeight() const { return style_.has(ICircularSlider::noText) ? 0 : fontMetrics().height() + 2; }
    int rowHeight() const
    {
        bool buttons = !style_.has(ICircularSlider::noButtons),
             number = !style_.has(ICircularSlider::noNumber);
        // One row serves both the buttons and the number; it is at least 16 pixels tall and four
        // more than the font height.
        return buttons || number ? std::max(fontMetrics().height() + 4, 16) : 0;
    }
    QRect dialRect() const
    {
        int h = height() - titleHeight() - rowHeight();
        // The dial is the largest square that fits above the row and title, centred across the
        // width; its side is zero when the widget is too small.
        int side = std::max(0, std::min(width(), h));
        return QRect((width() - side) / 2, 0, side, side);
    }
    QRect rowRect() const { return QRect(0, dialRect().bottom() + 1, width(), rowHeight()); }
    QRect buttonRect(bool increment) const
    {
        if (style_.has(ICircularSlider::noButtons))
            return QRect();
        // The buttons sit under the dial's left and right edges, so a knob
        // wider than its dial keeps them in sight.
        QRect row = rowRect(), dial = dialRect();
        int side = row.height();
        int left = std::max(0, dial.left()),
            right = std::min(width() - 1, std::max(dial.right(), left + 3 * side));
        return increment ? QRect(right - side + 1, row.top(), side, side)
                         : QRect(left, row.top(), side, side);
    }

    long valueFromPoint(const QPoint& p) const
    {
        QRect dial = dialRect();
        if (dial.isEmpty())
            return -1;
        double dx = p.x() - dial.center().x(), dy = dial.center().y() - p.y();
        double radius = dial.width() / 2.0;
        // A point slightly outside the circle still counts (5% of the squared radius, about 2.5%
        // of the radius); farther points give -1.
        if (dx * dx + dy * dy > radius * radius * 1.05)
            return -1;
        // dy was flipped above, so angles run as in angleOf.
        double angle = std::atan2(dy, dx) * 180.0 / M_PI; // 0 right, counter-clockwise
        double span = maximum() - minimum();
        double fraction;
        if (style_.has(ICircularSlider::full360)) {
            // Minimum at the bottom, clockwise round the whole circle.
            fraction = normalized(270.0 - angle) / 360.0;
        } else {
            // Minimum at the lower left, clockwise over 300 degrees to the
            // lower right; the gap at the bottom goes to the nearer end.
            double fromStart = normalized(240.0 - angle);
            // Points in the 60-degree gap at the bottom snap to an end: beyond 330 back to the
            // minimum, otherwise to the maximum. Example, range 0 to 100: a point straight right
            // of centre has angle 0, fromStart 240, fraction 0.8, value 80; a point straight below
            // gives exactly 330 and so the maximum.
            if (fromStart > 300.0)
                fromStart = fromStart > 330.0 ? 0.0 : 300.0;
            fraction = fromStart / 300.0;
        }
        return minimum() + std::lround(fraction * span);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionSlider option;
        initStyleOption(option);
        // The style places its tick marks from the option's size alone, so
        // the dial is drawn at the origin of a painter moved onto it.
        const QRect dial = dialRect();
        option.rect = QRect(QPoint(0, 0), dial.size());
        option.subControls = QStyle::SC_DialGroove | QStyle::SC_DialHandle;
        if (!style_.has(ICircularSlider::noTicks)) {
            option.subControls |= QStyle::SC_DialTickmarks;
            // The tick spacing follows the dial's radius and is worked out again on each paint.
            option.tickInterval = tickInterval(dial.width() / 2);
        }
        painter.save();
        painter.translate(dial.topLeft());
        style()->drawComplexControl(QStyle::CC_Dial, &option, &painter, this);
        painter.restore();
        if (style_.has(ICircularSlider::midPointTick) && !dial.isEmpty()) {
            QPointF c = QRectF(dial).center();
            double r = dial.width() / 2.0;
            // The middle value lies at the top (screen angles, y downward).
            double a = -angleOf((minimum() + maximum()) / 2) * M_PI / 180.0;
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawLine(QPointF(c.x() + std::cos(a) * r * 0.95, c.y() + std::sin(a) * r * 0.95),
                QPointF(c.x() + std::cos(a) * r * 0.75, c.y() + std::sin(a) * r * 0.75));
        }
        for (bool increment : { false, true }) {
            QRect r = buttonRect(increment);
            if (r.isEmpty())
                continue;
            QStyleOptionButton button;
            button.initFrom(this);
            button.rect = r;
            button.text = increment ? QStringLiteral("+") : QStringLiteral("-");
            // pressedButton_ is -1 for the minus button and 1 for plus; a button held down is
            // drawn sunken.
            if (pressedButton_ == (increment ? 1 : -1))
                button.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_PushButton, &button, &painter, this);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        if (!style_.has(ICircularSlider::noNumber)) {
            QRect row = rowRect();
            // The box starts at the dial's left edge and is at least three row heights wide,
            // matching buttonRect's span, so the number sits between the buttons.
            painter.drawText(QRect(dialRect().left(), row.top(),
                                 std::max(dialRect().width(), 3 * row.height()), row.height()),
                Qt::AlignCenter, QString::number(value()));
        }
        if (titleHeight())
            painter.drawText(QRect(0, height() - titleHeight(), width(), titleHeight()), Qt::AlignCenter,
                QString::fromStdString(knob_->title_));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // A press on a button only records it; the value changes on release.
        QPoint p = event->position().toPoint();
        for (bool increment : { false, true })
            if (buttonRect(increment).contains(p)) {
                pressedButton_ = increment ? 1 : -1;
                update();
                return;
            }
        long v = valueFromPoint(p);
        // Presses outside the dial are ignored so they pass on to the parent.
        if (v < 0) {
            event->ignore();
            return;
        }
        dragging_ = true;
        // Remembered so the release can tell whether the drag changed anything.
        startValue_ = value();
        setSliderDown(true);
        // With pointSelect the arm jumps to the pressed point at once; otherwise it moves with the
        // first mouse move.
        if (style_.has(ICircularSlider::pointSelect))
            moveArm(int(v));
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_)
            return;
        long v = valueFromPoint(event->position().toPoint());
        if (v >= 0)
            moveArm(int(v));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QPoint p = event->position().toPoint();
        if (pressedButton_) {
            bool increment = pressedButton_ > 0;
            pressedButton_ = 0;
            update();
            // The step happens only when the release lands on the button that was pressed, so
            // sliding off it cancels.
            if (buttonRect(increment).contains(p))
                step(increment ? 1 : -1);
            return;
        }
        if (!dragging_)
            return;
        dragging_ = false;
        setSliderDown(false);
        // A drag that ends where it began raises no completed notification, even if tracked ones
        // went out along the way.
        if (value() != startValue_)
            knob_->valueCompleted();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // A tenth of the span, at least one: a range of 0 to 100 gives 10, 0 to 5 gives 1.
        int pageStep = std::max(1, (maximum() - minimum()) / 10);
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
            step(1);
            break;
        case Qt::Key_Down:
        case Qt::Key_Left:
            step(-1);
            break;
        case Qt::Key_PageUp:
            step(pageStep);
            break;
        case Qt::Key_PageDown:
            step(-pageStep);
            break;
        case Qt::Key_Home:
            setTo(minimum());
            break;
        case Qt::Key_End:
            setTo(maximum());
            break;
        default:
            // Other keys go on to the parent.
            event->ignore();
            return;
        }
    }

    void wheelEvent(QWheelEvent* event) override
    {
        int delta = event->angleDelta().y();
        // One step per wheel event whatever its size; the event is accepted even with no vertical
        // delta, so a parent does not scroll.
        if (delta)
            step(delta > 0 ? 1 : -1);
        event->accept();
    }

private:
    // Used during drags: a track notification goes out only when the value really changes.
    void moveArm(int v)
    {
        if (v == value())
            return;
        setValue(v);
        knob_->valueTracked();
    }
    void step(int by) { setTo(value() + by); }
    // Clamping before setValue lets the before and after values show the real change, so a step
    // past either end notifies nobody.
    void setTo(int v)
    {
        int before = value();
        setValue(std::clamp(v, minimum(), maximum()));
        if (value() != before)
            knob_->valueCompleted();
    }
    // Values between two tick marks: whole steps, about 3.7 pixels apart on
    // the arc of a dial of that radius (the toolkit's own dial's spacing).
    int tickInterval(int radius) const
    {
        // Example: radius 32 on the 300-degree arc gives 32*5/3*π ≈ 167.6 pixels; a span of 100
        // gives 1.676 pixels per value, and 3.7/1.676 ≈ 2.2 rounds up to a tick every 3 values.
        // The 1e-6 floor keeps a zero radius from dividing by zero.
        const double span = std::max(1, maximum() - minimum());
        const double arc = radius * (style_.has(ICircularSlider::full360) ? 2.0 : 5.0 / 3.0) * M_PI;
        const double perValue = arc / span;
        return std::max(1, static_cast<int>(std::ceil(3.7 / std::max(perValue, 1e-6))));
    }

    void initStyleOption(QStyleOptionSlider& option) const
    {
        option.initFrom(this);
        option.minimum = minimum();
        option.maximum = maximum();
        option.sliderPosition = value();
        option.sliderValue = value();
        option.singleStep = 1;
        // The same tenth-of-span page step that the keys use.
        option.pageStep = std::max(1, (maximum() - minimum()) / 10);
        // Values grow clockwise, as angleOf has them (the style's dial).
        option.upsideDown = true;
        option.notchTarget = 3.7;
        option.dialWrapping = style_.has(ICircularSlider::full360);
        option.orientation = Qt::Horizontal;
        if (isSliderDown())
            option.activeSubControls = QStyle::SC_DialHandle;
    }

    // A back pointer to the owning control; the widget does not delete it.
    ICircularSlider* knob_;
    IStyle style_;
    // True from a press on the dial until the left button is released.
    bool dragging_ = false;
    int startValue_ = 0;
    // -1 while the minus button is held, 1 for plus, 0 for none.
    int pressedButton_ = 0;
};

ICircularSlider::ICircularSlider(
    unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect, const Style& style)
    : IControl(id, parent, owner)
    , style_(style)
{
    // The widget is built on the parent's widget and handed to initialize; the casts of handle()
    // below rely on it being this type.
    auto* knob = new IKnobWidget(parentWidget(parent), this, style);
    // This replaces the strong focus set in the widget's constructor: without tabStop the knob
    // takes focus only when clicked.
    knob->setFocusPolicy(style.has(tabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    initialize(knob, style);
    if (!rect.isEmpty())
        moveSizeTo(rect);
}

ICircularSlider::~ICircularSlider() = default;

ICircularSlider& ICircularSlider::setArmRange(const IRange& range)
{
    if (auto* knob = static_cast<QAbstractSlider*>(handle()))
        knob->setRange(int(range.lowerBound()), int(range.upperBound()));
    return *this;
}

IRange ICircularSlider::armRange() const
{
    auto* knob = static_cast<QAbstractSlider*>(handle());
    return knob ? IRange(knob->minimum(), knob->maximum()) : IRange();
}

ICircularSlider& ICircularSlider::setValue(short value)
{
    // No notification goes out; only user input reaches handlers and observers.
    if (auto* knob = static_cast<QAbstractSlider*>(handle()))
        knob->setValue(value);
    return *this;
}

short ICircularSlider::value() const
{
    auto* knob = static_cast<QAbstractSlider*>(handle());
    // Gives 0 when there is no widget.
    return knob ? static_cast<short>(knob->value()) : 0;
}

ICircularSlider& ICircularSlider::setRotationIncrement(unsigned long increment)
{
    if (auto* knob = static_cast<QAbstractSlider*>(handle()))
        knob->setSingleStep(int(std::max(1ul, increment)));
    return *this;
}

unsigned long ICircularSlider::rotationIncrement() const
{
    auto* knob = static_cast<QAbstractSlider*>(handle());
    return knob ? static_cast<unsigned long>(knob->singleStep()) : 1;
}

IWindow& ICircularSlider::setText(const IString& text)
{
    title_ = text;
    // The title is drawn from title_ in paintEvent, so the widget must be repainted.
    refresh();
    return *this;
}

IString ICircularSlider::text() const
{
    return title_;
}

long ICircularSlider::valueFromPoint(long x, long y) const
{
    auto* knob = static_cast<IKnobWidget*>(handle());
    // Coordinates are relative to the knob widget; the result is -1 when there is no widget or the
    // point lies outside the dial.
    return knob ? knob->valueFromPoint(QPoint(int(x), int(y))) : -1;
}

IPoint ICircularSlider::pointForValue(long value) const
{
    auto* knob = static_cast<IKnobWidget*>(handle());
    if (!knob)
        return IPoint(-1, -1);
    QRect dial = knob->dialRect();
    // The point lies 70% of the way out along the arm (0.35 of the dial width), with the sine
    // subtracted because y grows downward.
    double a = knob->angleOf(value) * M_PI / 180.0, r = dial.width() * 0.35;
    return IPoint(
        std::lround(dial.center().x() + std::cos(a) * r), std::lround(dial.center().y() - std::sin(a) * r));
}

IPoint ICircularSlider::buttonPoint(bool increment) const
{
    auto* knob = static_cast<IKnobWidget*>(handle());
    QRect r = knob ? knob->buttonRect(increment) : QRect();
    // The button's centre, or (-1, -1) under noButtons or when there is no widget.
    return r.isEmpty() ? IPoint(-1, -1) : IPoint(r.center().x(), r.center().y());
}

void ICircularSlider::valueCompleted()
{
    unsigned long v = static_cast<unsigned long>(value());
    IControlEvent event(this, id());
    // Handlers get the control event before observers get valueId.
    dispatchToHandlers(event);
    notifyObservers(valueId, IEventData(v));
}

void ICircularSlider::valueTracked()
{
    // Raised only from drags, and only after the value has changed.
    notifyObservers(trackId, IEventData(static_cast<unsigned long>(value())));
}
