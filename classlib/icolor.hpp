// Colours: the sixteen numbered colours of the class library and any
// red/green/blue value.
#pragma once

class QColor;

class IColor {
public:
    enum Color {
        white = 0,
        blue = 1,
        red = 2,
        pink = 3,
        green = 4,
        cyan = 5,
        yellow = 6,
        black = 7,
        darkGray = 8,
        darkBlue = 9,
        darkRed = 10,
        darkPink = 11,
        darkGreen = 12,
        darkCyan = 13,
        brown = 14,
        paleGray = 15
    };

    // A numbered colour; numbers outside 0 to 15 give black.
    IColor(Color number = black);
    constexpr IColor(unsigned char red, unsigned char green, unsigned char blue)
        : r_(red)
        , g_(green)
        , b_(blue)
    {
    }

    unsigned char redMix() const { return r_; }
    unsigned char greenMix() const { return g_; }
    unsigned char blueMix() const { return b_; }
    unsigned long asRGBLong() const { return (unsigned long)r_ << 16 | (unsigned long)g_ << 8 | b_; }
    bool operator==(const IColor&) const = default;

    QColor asQColor() const;
    static IColor fromQColor(const QColor& color);

private:
    unsigned char r_ = 0, g_ = 0, b_ = 0;
};
