// Fly-over help: a small text window that appears beside the mouse when it
// rests on a window, and a long text shown in another window (usually the
// frame's information line) at once.
//
// The texts of a window with id n come from the string table: the fly-over
// text is string n + the fly-over offset, the long text string n + the long
// offset. A window without a string shows no fly-over text, and the long
// text control then shows the default text.
#pragma once

#include "ievent.hpp"
#include "iwindow.hpp"

class IFlyText : public IWindow {
public:
    IFlyText(unsigned long id, IWindow* owner);
    ~IFlyText() override;

    IWindow& setText(const IString& text) override;
    IString text() const override;
    // Show the text with its top-left corner at a desktop point (toolkit
    // pixels, top-left origin).
    IFlyText& showAt(long x, long y);
};

class IFlyOverHelpHandler : public IHandler {
public:
    IFlyOverHelpHandler(IFlyText* flyText, IWindow* longTextControl = nullptr,
        unsigned long initialDelay = 1000, unsigned long delay = 1000);
    ~IFlyOverHelpHandler() override;

    IFlyOverHelpHandler& setFlyTextStringTableOffset(long offset);
    IFlyOverHelpHandler& setLongStringTableOffset(long offset);
    long flyTextStringTableOffset() const { return flyOffset_; }
    long longStringTableOffset() const { return longOffset_; }
    IFlyOverHelpHandler& setDefaultText(const IString& text);
    IString defaultText() const { return defaultText_; }
    IFlyOverHelpHandler& setLongTextControl(IWindow* control);
    IWindow* longTextControl() const { return longText_; }
    IFlyText* flyTextControl() const { return flyText_; }
    IFlyOverHelpHandler& setInitialDelayTime(unsigned long ms)
    {
        initialDelay_ = ms;
        return *this;
    }
    IFlyOverHelpHandler& setDelayTime(unsigned long ms)
    {
        delay_ = ms;
        return *this;
    }
    unsigned long initialDelayTime() const { return initialDelay_; }
    unsigned long delayTime() const { return delay_; }

    // The texts of a window (empty when the string table has none).
    IString flyOverText(const IWindow* window) const;
    IString longText(const IWindow* window) const;

    // Watches the mouse over every window inside the handled frame.
    IHandler& handleEventsFor(IWindow* window) override;
    IHandler& stopHandlingEventsFor(IWindow* window) override;
    bool dispatchHandlerEvent(IEvent&) override { return false; }

    // The mouse came to rest on a window / left it (called by the watcher).
    void mouseOver(IWindow* window, long desktopX, long desktopY);
    void mouseLeft();

private:
    IFlyText* flyText_;
    IWindow* longText_;
    unsigned long initialDelay_, delay_;
    long flyOffset_ = 0, longOffset_ = 0;
    IString defaultText_;
    std::vector<IWindow*> frames_;
    class QObject* watcher_ = nullptr;
    class QTimer* timer_ = nullptr;
    unsigned long pendingId_ = 0;
    long pendingX_ = 0, pendingY_ = 0;
    bool shownOnce_ = false;
};

// The fly-over text window as visual parts use it: it hands its long-text
// control on to every fly-over handler that shows text in it.
class IVBFlyText : public IFlyText {
public:
    using IFlyText::IFlyText;
    IVBFlyText& setLongTextControl(IWindow* control);
};
