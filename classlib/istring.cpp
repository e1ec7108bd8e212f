/*
 * Converts the text's leading decimal number with strtol or strtoul, turning a negative number
 * into 0 for the unsigned case, and tests whether the text holds only digits.
 */
#include "istring.hpp"

#include <cstdlib>

long IString::asInt() const
{
    return std::strtol(c_str(), nullptr, 10);
}

unsigned long IString::asUnsignedLong() const
{
    const char* p = c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '-')
        return 0;
    return std::strtoul(p, nullptr, 10);
}

bool IString::isDigits() const
{
    if (empty())
        return false;
    for (char c : *this)
        if (c < '0' || c > '9')
            return false;
    return true;
}
