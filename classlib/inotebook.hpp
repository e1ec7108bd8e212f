// The notebook: pages of windows, one shown at a time, turned by tabs.
#pragma once

#include "iwindow.hpp"

// A notebook of pages with major tabs along the top; the notebook sizes
// its pages.
class INotebook : public IControl {
public:
    static constexpr Style majorTabsTop = istyle::bit(16);
    static constexpr Style tabbedDialog = istyle::bit(17);
    static constexpr Style classDefaultStyle = IWindow::visible | majorTabsTop | tabbedDialog;
    static Style defaultStyle() { return classDefaultStyle; }

    class PageSettings {
    public:
        static constexpr unsigned long autoPageSize = 0x0001;
        static constexpr unsigned long majorTab = 0x0002;
        static constexpr unsigned long minorTab = 0x0004;
        static constexpr unsigned long statusTextOn = 0x0008;
        PageSettings(const char* tabText = "", const char* statusText = "",
            unsigned long attributes = autoPageSize | majorTab)
            : tab_(tabText)
            , status_(statusText)
            , attributes_(attributes)
        {
        }
        const IString& tabText() const { return tab_; }
        const IString& statusText() const { return status_; }
        unsigned long attributes() const { return attributes_; }

    private:
        IString tab_, status_;
        unsigned long attributes_;
    };

    INotebook(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const Style& style = defaultStyle());
    ~INotebook() override;

    // Add a page window last; the notebook takes it into its page area.
    INotebook& addLastPage(const PageSettings& settings, IWindow* page);
    unsigned long totalPages() const;
    IString tabText(unsigned long pageIndex) const;
    IWindow* pageWindow(unsigned long pageIndex) const;
    INotebook& turnToPage(unsigned long pageIndex);
    unsigned long topPage() const;
};
