#include "ifont.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cctype>

IFont::IFont(const char* faceName, unsigned long pointSize, bool, bool vectorOnly)
    : name_(faceName)
    , points_(pointSize)
    , vectorOnly_(vectorOnly)
{
}

namespace {
IString lower(const IString& text)
{
    IString out = text;
    std::transform(
        out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

QString firstInstalled(std::initializer_list<const char*> families)
{
    const QStringList installed = QFontDatabase::families();
    for (const char* family : families)
        if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive))
            return QString::fromLatin1(family);
    return QString::fromLatin1(*families.begin());
}
} // namespace

IString IFont::resolvedFamily(const IString& faceName)
{
    IString face = lower(faceName);
    bool serif = face.find("tms rmn") != IString::npos || face.find("times") != IString::npos;
    if (serif)
        return firstInstalled({ "Liberation Serif", "DejaVu Serif" }).toStdString();
    return firstInstalled({ "Liberation Sans", "DejaVu Sans" }).toStdString();
}

QFont IFont::asQFont() const
{
    QFont font(QString::fromStdString(resolvedFamily(name_)));
    font.setPointSize(static_cast<int>(std::max(1ul, points_)));
    font.setBold(bold_);
    font.setItalic(italic_ || lower(name_).find("italic") != IString::npos);
    font.setUnderline(underscore_);
    font.setStrikeOut(strikeout_);
    if (vectorOnly_)
        font.setStyleStrategy(QFont::ForceOutline);
    return font;
}
