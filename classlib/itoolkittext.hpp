// Inside the class library: text between the program's strings and the
// toolkit's.
#pragma once

#include "istring.hpp"

#include <QString>

namespace itoolkittext {
inline QString qs(const IString& text)
{
    return QString::fromStdString(text);
}
inline IString is(const QString& text)
{
    return text.toStdString();
}
} // namespace itoolkittext
