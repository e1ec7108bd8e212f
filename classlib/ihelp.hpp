// The help window of a frame: a help library, the help table that maps
// window ids to help panels, a title, and the windows it serves. Showing
// help opens the library when its file is found, and otherwise tells the
// user plainly that the help library is missing. The window opens over the
// frame it serves and always wholly on the desktop; Esc closes it, as its
// close button does.
#pragma once

#include "iresource.hpp"
#include "iwindow.hpp"

class IFrameWindow;
class QWidget;

class IHelpWindow {
public:
    enum HelpType { general, index, usingHelp, keys };

    // What a help request asked for, as the desktop services receive it.
    struct Request {
        IString libraries; // the libraries as added, blank separated
        IString title;
        unsigned long helpTableId = 0;
        HelpType type = general;
        unsigned long panelId = 0; // a panel asked for by id; 0 for the types
        bool libraryFound = false;
    };

    IHelpWindow(const IResourceId& helpTableId, IFrameWindow* owner);
    ~IHelpWindow();
    IHelpWindow(const IHelpWindow&) = delete;
    IHelpWindow& operator=(const IHelpWindow&) = delete;

    // Blank-separated file names, looked up in the current directory and
    // then beside the program.
    IHelpWindow& addLibraries(const char* libraries);
    IString libraries() const { return libraries_; }
    IHelpWindow& setHelpTable(const IResourceId& helpTableId);
    unsigned long helpTable() const { return table_; }
    IHelpWindow& setTitle(const IString& title);
    IString title() const { return title_; }
    IHelpWindow& setActiveWindow(IWindow* window);
    // The frame whose help requests (F1, the help menu's system commands)
    // this help window answers.
    IHelpWindow& setAssociatedWindow(IWindow* window);
    IWindow* associatedWindow() const { return associated_; }

    IHelpWindow& show(HelpType type);
    IHelpWindow& show(const IResourceId& panelId);
    IHelpWindow& hide();
    // The help library file found on disk, or empty.
    IString libraryPath() const;
    // The window that shows the help; none before the first request.
    QWidget* handle() const { return window_; }

    // The help window that answers for a frame, or none.
    static IHelpWindow* helpWindowFor(const IWindow* frame);

private:
    friend class IDesktopServices;
    // Hands the request to the desktop services, which show it with showText.
    void present(Request request);
    void showText(const Request& request);
    IFrameWindow* owner_;
    IWindow* associated_ = nullptr;
    IWindow* active_ = nullptr;
    IString libraries_;
    IString title_;
    unsigned long table_ = 0;
    QWidget* window_ = nullptr;
    class QObject* shortcut_ = nullptr;
};
