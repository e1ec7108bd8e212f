// The file dialog: the user picks a file to open. The initial file name
// may be a pattern ("*.pge"), which then filters the files shown.
#pragma once

#include "iwindow.hpp"

class IFileDialog {
public:
    class Settings {
    public:
        Settings& setTitle(const IString& title)
        {
            title_ = title;
            return *this;
        }
        Settings& setFileName(const IString& fileName)
        {
            fileName_ = fileName;
            return *this;
        }
        Settings& setOKButtonText(const IString& text)
        {
            okText_ = text;
            return *this;
        }
        const IString& title() const { return title_; }
        const IString& fileName() const { return fileName_; }
        const IString& okButtonText() const { return okText_; }

    private:
        IString title_, fileName_, okText_;
    };

    // Shows the dialog modally (through the desktop services) and returns
    // when the user is done.
    IFileDialog(IWindow* parent, IWindow* owner, const Settings& settings = Settings());

    // True when the user chose a file with OK.
    bool pressedOK() const { return ok_; }
    // The chosen file's full name.
    IString fileName() const { return fileName_; }

private:
    bool ok_ = false;
    IString fileName_;
};
