// Window events as handlers see them, and the handlers themselves.
//
// An event carries the window it is for, an event id and two 32-bit
// parameters. Handlers attached to a window see its events, the most
// recently attached first; a handler returns true to say it handled the
// event. Command events that no handler takes travel on to the owner
// window, up the owner chain, until a frame window has seen them.
#pragma once

#include "igeometry.hpp"
#include "istring.hpp"

#include <vector>

class IWindow;

class IEventParameter1 {
public:
    constexpr IEventParameter1(unsigned long value = 0)
        : v_(value)
    {
    }
    constexpr IEventParameter1(unsigned short low, unsigned short high)
        : v_((unsigned long)high << 16 | low)
    {
    }
    constexpr unsigned long asUnsignedLong() const { return v_; }
    constexpr unsigned short number1() const { return static_cast<unsigned short>(v_ & 0xFFFF); }
    constexpr unsigned short number2() const { return static_cast<unsigned short>((v_ >> 16) & 0xFFFF); }
    constexpr unsigned char char1() const { return static_cast<unsigned char>(v_ & 0xFF); }
    constexpr unsigned char char2() const { return static_cast<unsigned char>((v_ >> 8) & 0xFF); }
    constexpr unsigned char char3() const { return static_cast<unsigned char>((v_ >> 16) & 0xFF); }
    constexpr unsigned char char4() const { return static_cast<unsigned char>((v_ >> 24) & 0xFF); }

private:
    unsigned long v_;
};
using IEventParameter2 = IEventParameter1;

class IEvent {
public:
    // Event ids of the window system that the program posts or sends.
    enum : unsigned long {
        command = 0x0020,
        help = 0x0022,
        control = 0x0030,
        mouseClick = 0x0071,
        character = 0x007A,
        contextMenu = 0x0410
    };

    IEvent(IWindow* window, unsigned long eventId, IEventParameter1 p1 = 0, IEventParameter2 p2 = 0)
        : window_(window)
        , id_(eventId)
        , p1_(p1)
        , p2_(p2)
    {
    }
    virtual ~IEvent() = default;

    IWindow* window() const { return window_; }
    // The window the event started from (the same as window() except for
    // events passed up the owner chain).
    IWindow* dispatchingWindow() const { return dispatching_ ? dispatching_ : window_; }
    IEvent& setDispatchingWindow(IWindow* window)
    {
        dispatching_ = window;
        return *this;
    }
    unsigned long eventId() const { return id_; }
    IEventParameter1 parameter1() const { return p1_; }
    IEventParameter2 parameter2() const { return p2_; }
    IEvent& setResult(unsigned long result)
    {
        result_ = result;
        return *this;
    }
    unsigned long result() const { return result_; }

private:
    IWindow* window_;
    IWindow* dispatching_ = nullptr;
    unsigned long id_;
    IEventParameter1 p1_;
    IEventParameter2 p2_;
    unsigned long result_ = 0;
};

// A command: the low 16 bits of the first parameter are the command id.
class ICommandEvent : public IEvent {
public:
    enum Source { unknown = 0, pushButton = 1, menu = 2, accelerator = 3 };
    ICommandEvent(const IEvent& event)
        : IEvent(event)
    {
    }
    unsigned short commandId() const { return parameter1().number1(); }
    Source source() const { return static_cast<Source>(parameter2().number1()); }
};

class IMouseClickEvent : public IEvent {
public:
    enum MouseNumber { button1 = 1, button2 = 2, button3 = 3 };
    enum MouseAction { click, doubleClick, down, up };
    IMouseClickEvent(IWindow* window, MouseNumber button, MouseAction action, const IPoint& position)
        : IEvent(window, IEvent::mouseClick)
        , button_(button)
        , action_(action)
        , position_(position)
    {
    }
    MouseNumber mouseNumber() const { return button_; }
    MouseAction mouseAction() const { return action_; }
    // In the window's own coordinates, origin at the lower left.
    IPoint mousePosition() const { return position_; }

private:
    MouseNumber button_;
    MouseAction action_;
    IPoint position_;
};

// A pop-up (context) menu request for a window.
class IMenuEvent : public IEvent {
public:
    IMenuEvent(IWindow* window, const IPoint& position)
        : IEvent(window, IEvent::contextMenu)
        , position_(position)
    {
    }
    // Where the request happened, in the window's own coordinates.
    IPoint mousePosition() const { return position_; }

private:
    IPoint position_;
};

// A key event in the window system's character-message form:
//   parameter 1: key flags (bits 0-15), repeat count (16-23), scan code (24-31)
//   parameter 2: character (bits 0-15), virtual key (16-31)
class IKeyboardEvent : public IEvent {
public:
    // Key flags.
    enum : unsigned short {
        charFlag = 0x0001,
        virtualKeyFlag = 0x0002,
        scanCodeFlag = 0x0004,
        shiftFlag = 0x0008,
        ctrlFlag = 0x0010,
        altFlag = 0x0020,
        keyUpFlag = 0x0040,
        previousDownFlag = 0x0080,
        lonekeyFlag = 0x0100,
        deadKeyFlag = 0x0200,
        compositeFlag = 0x0400,
        invalidCompFlag = 0x0800
    };
    // Virtual keys the filters look at.
    enum VirtualKey : unsigned short {
        vkNone = 0,
        vkBreak = 0x04,
        vkBackspace = 0x05,
        vkTab = 0x06,
        vkBacktab = 0x07,
        vkNewline = 0x08,
        vkShift = 0x09,
        vkCtrl = 0x0A,
        vkAlt = 0x0B,
        vkEsc = 0x0F,
        vkSpace = 0x10,
        vkPageUp = 0x11,
        vkPageDown = 0x12,
        vkEnd = 0x13,
        vkHome = 0x14,
        vkLeft = 0x15,
        vkUp = 0x16,
        vkRight = 0x17,
        vkDown = 0x18,
        vkInsert = 0x1A,
        vkDelete = 0x1B,
        vkEnter = 0x1E,
        vkF1 = 0x20
    };

    IKeyboardEvent(IWindow* window, IEventParameter1 p1, IEventParameter2 p2)
        : IEvent(window, IEvent::character, p1, p2)
    {
    }
    IKeyboardEvent(const IEvent& event)
        : IEvent(event)
    {
    }

    unsigned short flags() const { return parameter1().number1(); }
    unsigned char repeatCount() const { return parameter1().char3(); }
    unsigned char scanCode() const { return parameter1().char4(); }
    bool isCharacter() const { return flags() & charFlag; }
    bool isVirtual() const { return flags() & virtualKeyFlag; }
    bool isUpTransition() const { return flags() & keyUpFlag; }
    bool isShiftDown() const { return flags() & shiftFlag; }
    bool isCtrlDown() const { return flags() & ctrlFlag; }
    bool isAltDown() const { return flags() & altFlag; }
    // The character; 0 when the key carries none.
    unsigned short character() const { return isCharacter() ? parameter2().number1() : 0; }
    // The character as text: one byte, or two for a double-byte character.
    IString mixedCharacter() const;
    VirtualKey virtualKey() const { return isVirtual() ? VirtualKey(parameter2().number2()) : vkNone; }

    // The same key with another character: same flags, repeat count, scan
    // code and virtual key.
    IKeyboardEvent withCharacter(unsigned short character) const
    {
        return IKeyboardEvent(window(), parameter1(), IEventParameter2(character, parameter2().number2()));
    }
};

// A circular slider's changed value (a completed change, not the drag).
class IControlEvent : public IEvent {
public:
    IControlEvent(IWindow* window, unsigned long controlId)
        : IEvent(window, IEvent::control)
        , controlId_(controlId)
    {
    }
    unsigned long controlId() const { return controlId_; }
    IWindow* controlWindow() const { return window(); }

private:
    unsigned long controlId_;
};

// The handler base: attach it to windows to see their events.
class IHandler {
public:
    IHandler() = default;
    IHandler(const IHandler&) = delete;
    IHandler& operator=(const IHandler&) = delete;
    // Detaches from every window it still handles.
    virtual ~IHandler();

    virtual IHandler& handleEventsFor(IWindow* window);
    virtual IHandler& stopHandlingEventsFor(IWindow* window);
    IHandler& enable(bool on = true)
    {
        enabled_ = on;
        return *this;
    }
    IHandler& disable() { return enable(false); }
    bool isEnabled() const { return enabled_; }

    // Called with every event of a handled window; true when handled.
    virtual bool dispatchHandlerEvent(IEvent& event) = 0;

private:
    friend class IWindow;
    std::vector<IWindow*> windows_;
    bool enabled_ = true;
};

class ICommandHandler : public IHandler {
public:
    bool dispatchHandlerEvent(IEvent& event) override;

protected:
    // Commands from menus, pop-up menus and posted command events.
    virtual bool command(ICommandEvent& event) = 0;
};

class IMouseClickHandler : public IHandler {
public:
    bool dispatchHandlerEvent(IEvent& event) override;

protected:
    // Every click, double click, press and release on the window itself.
    // Return false so the window still processes the mouse action.
    virtual bool mouseClicked(IMouseClickEvent& event) = 0;
};

class IPopUpMenuHandler : public IHandler {
public:
    bool dispatchHandlerEvent(IEvent& event) override;

protected:
    // The window system's context-menu request; true when a menu was shown.
    virtual bool makePopUpMenu(IMenuEvent& event) = 0;
};

class IKeyboardHandler : public IHandler {
public:
    bool dispatchHandlerEvent(IEvent& event) override;

protected:
    // Every key press and release; true consumes the key, so the window
    // never sees it.
    virtual bool key(IKeyboardEvent& event) = 0;
};

class ICircularSliderHandler : public IHandler {
public:
    bool dispatchHandlerEvent(IEvent& event) override;

protected:
    // A completed change of a circular slider's value (end of a drag, a
    // button, a key, a point selection); never the values passed through
    // while the arm is dragged.
    virtual bool sliderChanged(IControlEvent& event) = 0;
};
