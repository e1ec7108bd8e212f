// A font request: the face name and point size the program asks for, with
// its attributes. The request is kept as asked (tests read it); the face is
// resolved to an installed one only when the font is applied to a window.
#pragma once

#include "istring.hpp"

class QFont;

class IFont {
public:
    IFont(const char* faceName = "Helv", unsigned long pointSize = 10, bool useFixedFont = false,
        bool useVectorOnly = false);

    const IString& name() const { return name_; }
    unsigned long pointSize() const { return points_; }
    IFont& setName(const char* faceName)
    {
        name_ = faceName;
        return *this;
    }
    IFont& setPointSize(unsigned long pointSize)
    {
        points_ = pointSize;
        return *this;
    }

    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }
    bool isUnderscore() const { return underscore_; }
    bool isStrikeout() const { return strikeout_; }
    bool isOutline() const { return outline_; }
    bool isVectorOnly() const { return vectorOnly_; }
    IFont& setBold(bool on = true)
    {
        bold_ = on;
        return *this;
    }
    IFont& setItalic(bool on = true)
    {
        italic_ = on;
        return *this;
    }
    IFont& setUnderscore(bool on = true)
    {
        underscore_ = on;
        return *this;
    }
    IFont& setStrikeout(bool on = true)
    {
        strikeout_ = on;
        return *this;
    }
    IFont& setOutline(bool on = true)
    {
        outline_ = on;
        return *this;
    }
    // Ask for a scalable outline font of the face only.
    IFont& useVectorOnly(bool on = true)
    {
        vectorOnly_ = on;
        return *this;
    }

    bool operator==(const IFont&) const = default;

    // The installed face that stands in for the requested one: sans-serif
    // faces for "Helv", "WarpSans", "Arial" and "System VIO", serif faces for
    // "Tms Rmn" and "Times New Roman"; italic where the name says so.
    static IString resolvedFamily(const IString& faceName);
    QFont asQFont() const;

private:
    IString name_;
    unsigned long points_;
    bool bold_ = false, italic_ = false, underscore_ = false, strikeout_ = false, outline_ = false;
    bool vectorOnly_ = false;
};
