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

IString firstInstalled(std::initializer_list<const char*> families, bool& known)
{
    const QStringList installed = QFontDatabase::families();
    known = !installed.isEmpty();
    for (const char* family : families)
        if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive))
            return family;
    return *families.begin();
}

// The installed face for serif or sans-serif requests. Listing the installed
// families costs more than making the widget the font is for, so each is
// looked up once, as soon as the font database can answer.
const IString& standIn(bool serif)
{
    static IString found[2];
    static bool known[2] = { false, false };
    if (!known[serif])
        found[serif] = serif ? firstInstalled({ "Liberation Serif", "DejaVu Serif" }, known[serif])
                             : firstInstalled({ "Liberation Sans", "DejaVu Sans" }, known[serif]);
    return found[serif];
}
} // namespace

IString IFont::resolvedFamily(const IString& faceName)
{
    IString face = lower(faceName);
    bool serif = face.find("tms rmn") != IString::npos || face.find("times") != IString::npos;
    return standIn(serif);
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
