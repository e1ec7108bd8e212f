// The shape every window part of the program shares, written once.
//
// A part is built from (part id, parent, owner, rectangle, style, title);
// its creator passes the part's defaultFramingSpec, defaultStyle and
// defaultTitle back in. initializePart wires the part (makeConnections) and
// then tells its observers the part's readyId. What the part creates (child
// windows, connections, fly-over help, help window) it keeps in one
// IVPartOwner, which deletes all of it when the part goes.
#pragma once

#include "iframe.hpp"
#include "igeometry.hpp"
#include "istring.hpp"
#include "istyle.hpp"

#include <functional>
#include <vector>

class IFlyOverHelpHandler;
class IVBFlyText;

// The string table keeps two texts for a window of id n: its fly-over text
// at n + flyOverStringOffset and its long text at n + longTextStringOffset.
inline constexpr long flyOverStringOffset = 5000;
inline constexpr long longTextStringOffset = 10000;

// Deletes what a part created, when the part goes or its construction
// failed. The wiring (connections, handlers) goes first, so that no action
// runs and no handler watches while windows go; then everything else in the
// order it was kept. Kept in creation order, a canvas goes before the
// windows placed in it and never lays out a child that is already gone.
class IVPartOwner {
public:
    IVPartOwner() = default;
    IVPartOwner(const IVPartOwner&) = delete;
    IVPartOwner& operator=(const IVPartOwner&) = delete;
    ~IVPartOwner() { release(); }

    // Keeps a child window or another object of the part; returns it.
    template <class T> T* own(T* object)
    {
        keep(objects_, [object] { delete object; });
        return object;
    }
    // Keeps a connection or a handler: deleted before every other object.
    template <class T> T* ownWiring(T* object)
    {
        keep(wiring_, [object] { delete object; });
        return object;
    }

    // Gives the frame its fly-over help: one text window and one handler
    // with both delays 1000 ms, the fly-over texts at flyOverStringOffset
    // and, when longTexts is set, the long texts at longTextStringOffset in
    // the long-text control (none: an empty default text). The handler is
    // wiring; it lets the frame go before it is deleted.
    enum class FlyOverTexts { flyOverOnly, flyOverAndLong };
    struct FlyOverHelp {
        IVBFlyText* text;
        IFlyOverHelpHandler* handler;
    };
    FlyOverHelp addFlyOverHelp(
        IWindow& frame, unsigned long flyTextId, IWindow* longTextControl, FlyOverTexts texts);

    // Deletes the wiring, then the other objects, each in the order kept,
    // and forgets them; the owner can keep objects again afterwards.
    void release();

private:
    void keep(std::vector<std::function<void()>>& list, std::function<void()> destroy);

    std::vector<std::function<void()>> wiring_;
    std::vector<std::function<void()>> objects_;
};

// A window part on a class-library window (a frame, a canvas): its
// initializePart, and the owner of what it creates. Derived declares
// `static const INotificationId readyId` and `bool makeConnections()`.
template <class Derived, class Base> class IVPart : public Base {
public:
    // Wires the part, then tells its observers that it is ready.
    virtual Derived& initializePart()
    {
        Derived& part = static_cast<Derived&>(*this);
        part.makeConnections();
        this->notifyObservers(Derived::readyId);
        return part;
    }

protected:
    using Base::Base;

    IVPartOwner parts;
};

// Where a frame part opens, its style and its title: one row per part class.
struct IVPartDefaults {
    // The desktop edge the frame's left coordinate is counted from.
    enum class Edge { left, right };
    Edge edge;
    // The frame's lower-left corner: left from the edge (inwards), bottom
    // this far below the desktop's top.
    long left;
    long belowTop;
    long width;
    long height;
    // Flags taken from, then added to, the class library's frame style.
    IStyle without;
    IStyle with;
    const char* title;
};

// The frame rectangle of a row, on the desktop as it is now: the defaults
// follow the screen the part opens on.
IRectangle ivPartFramingSpec(const IVPartDefaults& row);

// A frame part: its three defaults come from Derived's table `partDefaults`.
template <class Derived> class IVFramePart : public IVPart<Derived, IFrameWindow> {
public:
    static IRectangle defaultFramingSpec() { return ivPartFramingSpec(Derived::partDefaults); }
    static IFrameWindow::Style defaultStyle()
    {
        const IVPartDefaults& row = Derived::partDefaults;
        return (IFrameWindow::defaultStyle() & ~row.without) | row.with;
    }
    static IString defaultTitle() { return Derived::partDefaults.title; }

protected:
    using IVPart<Derived, IFrameWindow>::IVPart;
};
