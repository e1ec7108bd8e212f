// Points, sizes, rectangles and ranges in the program's coordinates: the
// origin lies at the lower left and y grows upward. Windows convert to the
// toolkit's top-left origin where they place themselves.
#pragma once

class ISize {
public:
    constexpr ISize(long width = 0, long height = 0)
        : w_(width)
        , h_(height)
    {
    }
    constexpr long width() const { return w_; }
    constexpr long height() const { return h_; }
    ISize& setWidth(long w)
    {
        w_ = w;
        return *this;
    }
    ISize& setHeight(long h)
    {
        h_ = h;
        return *this;
    }
    constexpr bool operator==(const ISize&) const = default;

private:
    long w_, h_;
};

class IPoint {
public:
    constexpr IPoint(long x = 0, long y = 0)
        : x_(x)
        , y_(y)
    {
    }
    constexpr long x() const { return x_; }
    constexpr long y() const { return y_; }
    IPoint& setX(long x)
    {
        x_ = x;
        return *this;
    }
    IPoint& setY(long y)
    {
        y_ = y;
        return *this;
    }
    constexpr bool operator==(const IPoint&) const = default;

private:
    long x_, y_;
};

// A rectangle from its lower-left corner (x1, y1) to its upper-right corner
// (x2, y2), exclusive of the upper-right edge: (0, 0)-(20, 20) is 20 x 20.
class IRectangle {
public:
    constexpr IRectangle() = default;
    constexpr IRectangle(long x1, long y1, long x2, long y2)
        : x1_(x1)
        , y1_(y1)
        , x2_(x2)
        , y2_(y2)
    {
    }
    constexpr IRectangle(const IPoint& origin, const ISize& size)
        : x1_(origin.x())
        , y1_(origin.y())
        , x2_(origin.x() + size.width())
        , y2_(origin.y() + size.height())
    {
    }
    constexpr IRectangle(const IPoint& a, const IPoint& b)
        : x1_(a.x())
        , y1_(a.y())
        , x2_(b.x())
        , y2_(b.y())
    {
    }

    constexpr long left() const { return x1_; }
    constexpr long bottom() const { return y1_; }
    constexpr long right() const { return x2_; }
    constexpr long top() const { return y2_; }
    constexpr long width() const { return x2_ - x1_; }
    constexpr long height() const { return y2_ - y1_; }
    constexpr IPoint bottomLeft() const { return IPoint(x1_, y1_); }
    constexpr IPoint topRight() const { return IPoint(x2_, y2_); }
    constexpr ISize size() const { return ISize(width(), height()); }
    constexpr bool isEmpty() const { return width() <= 0 || height() <= 0; }
    constexpr bool operator==(const IRectangle&) const = default;

private:
    long x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

// An inclusive range of values.
class IRange {
public:
    constexpr IRange(long low = 0, long high = 0)
        : low_(low)
        , high_(high)
    {
    }
    constexpr long lowerBound() const { return low_; }
    constexpr long upperBound() const { return high_; }
    constexpr bool includes(long v) const { return v >= low_ && v <= high_; }
    constexpr bool operator==(const IRange&) const = default;

private:
    long low_, high_;
};
