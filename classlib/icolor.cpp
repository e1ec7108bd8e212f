/*
 * Builds colours from the sixteen numbered entries of a table, or from red, green and blue, and
 * converts them to and from QColor.
 */
#include "icolor.hpp"

#include <QColor>

namespace {
struct Rgb {
    unsigned char r, g, b;
};
constexpr Rgb numbered[16] = {
    { 255, 255, 255 },
    { 0, 0, 255 },
    { 255, 0, 0 },
    { 255, 0, 255 },
    { 0, 255, 0 },
    { 0, 255, 255 },
    { 255, 255, 0 },
    { 0, 0, 0 },
    { 131, 131, 131 },
    { 0, 0, 170 },
    { 128, 0, 0 },
    { 170, 0, 170 },
    { 0, 146, 0 },
    { 0, 146, 170 },
    { 128, 128, 0 },
    { 204, 204, 204 },
};
} // namespace

// The enum number indexes the table. A number outside 0 to 15 skips the table, so all three mixes
// keep their zero defaults.
IColor::IColor(Color number)
{
    int n = static_cast<int>(number);
    if (n >= 0 && n < 16) {
        r_ = numbered[n].r;
        g_ = numbered[n].g;
        b_ = numbered[n].b;
    }
}

QColor IColor::asQColor() const
{
    return QColor(r_, g_, b_);
}

// Only red, green and blue are copied, so alpha is dropped. Each QColor component is 0 to 255, so
// the casts keep the value.
IColor IColor::fromQColor(const QColor& color)
{
    return IColor(static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.green()),
        static_cast<unsigned char>(color.blue()));
}
