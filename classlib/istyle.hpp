// Window styles: a set of flags. Each window class publishes its own flags
// as static members (IWindow::visible, IFrameWindow::titleBar, ...); a
// class's flags combine with the flags of its bases. Bits 0 to 15 belong to
// every window, the higher bits to one class at a time.
#pragma once

#include <cstdint>

class IStyle {
public:
    constexpr IStyle() = default;
    constexpr explicit IStyle(std::uint64_t bits)
        : bits_(bits)
    {
    }
    constexpr std::uint64_t asUnsignedLong() const { return bits_; }
    constexpr IStyle operator|(const IStyle& o) const { return IStyle(bits_ | o.bits_); }
    constexpr IStyle operator&(const IStyle& o) const { return IStyle(bits_ & o.bits_); }
    constexpr IStyle operator~() const { return IStyle(~bits_); }
    IStyle& operator|=(const IStyle& o)
    {
        bits_ |= o.bits_;
        return *this;
    }
    IStyle& operator&=(const IStyle& o)
    {
        bits_ &= o.bits_;
        return *this;
    }
    constexpr bool operator==(const IStyle&) const = default;
    // True when every flag of the other style is set here.
    constexpr bool has(const IStyle& o) const { return o.bits_ != 0 && (bits_ & o.bits_) == o.bits_; }

private:
    std::uint64_t bits_ = 0;
};

namespace istyle {
constexpr IStyle bit(int n)
{
    return IStyle(std::uint64_t(1) << n);
}
} // namespace istyle
