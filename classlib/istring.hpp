// Text of the class library: a std::string with the few conversions the
// program uses (numbers to text and back).
#pragma once

#include <string>

class IString : public std::string {
public:
    using std::string::string;
    IString() = default;
    IString(const std::string& text)
        : std::string(text)
    {
    }
    IString(std::string&& text)
        : std::string(std::move(text))
    {
    }
    IString(const char* text)
        : std::string(text ? text : "")
    {
    }
    // Decimal text of a number.
    explicit IString(int number)
        : std::string(std::to_string(number))
    {
    }
    explicit IString(long number)
        : std::string(std::to_string(number))
    {
    }
    explicit IString(unsigned long number)
        : std::string(std::to_string(number))
    {
    }

    // The leading decimal number of the text (after blanks, with an optional
    // sign); 0 when the text does not start with one. Never throws.
    long asInt() const;
    unsigned long asUnsignedLong() const;
    // True when the text is not empty and holds only the digits 0 to 9.
    bool isDigits() const;

    IString subString(size_type start, size_type count = npos) const
    {
        return start >= size() ? IString() : IString(substr(start, count));
    }
};
