// Message boxes: a text with a title, one of the button sets, a default
// button, an icon and a modality. show() returns the user's answer.
#pragma once

#include "istyle.hpp"
#include "iwindow.hpp"

#include <vector>

class IMessageBox {
public:
    // Answers, numbered as the program stores them.
    enum Response {
        enter = 0,
        ok = 1,
        cancel = 2,
        abort = 3,
        retry = 4,
        ignore = 5,
        yes = 6,
        no = 7,
        unknown = 8
    };

    using Style = IStyle;
    // Button sets.
    static constexpr Style okButton = istyle::bit(0);
    static constexpr Style okCancelButton = istyle::bit(1);
    static constexpr Style retryCancelButton = istyle::bit(2);
    static constexpr Style yesNoButton = istyle::bit(3);
    static constexpr Style yesNoCancelButton = istyle::bit(4);
    static constexpr Style abortRetryIgnoreButton = istyle::bit(5);
    static constexpr Style enterButton = istyle::bit(6);
    static constexpr Style cancelButton = istyle::bit(7);
    // Default button.
    static constexpr Style defButton1 = istyle::bit(10);
    static constexpr Style defButton2 = istyle::bit(11);
    static constexpr Style defButton3 = istyle::bit(12);
    // Icons.
    static constexpr Style noIcon = istyle::bit(16);
    static constexpr Style informationIcon = istyle::bit(17);
    static constexpr Style warningIcon = istyle::bit(18);
    static constexpr Style errorIcon = istyle::bit(19);
    static constexpr Style queryIcon = istyle::bit(20);
    // Modality.
    static constexpr Style applicationModal = istyle::bit(24);
    static constexpr Style systemModal = istyle::bit(25);
    static constexpr Style moveable = istyle::bit(26);

    static constexpr Style defaultStyle()
    {
        return okButton | defButton1 | informationIcon | applicationModal | moveable;
    }

    // What one box shows, as the desktop services receive it, with the answer.
    struct Record {
        IWindow* owner = nullptr;
        IString title;
        IString text;
        std::vector<Response> buttons;
        Response defaultButton = ok;
        Style style;
        Response answer = unknown;
    };

    explicit IMessageBox(IWindow* owner);
    IMessageBox& setTitle(const IString& title);
    IString title() const { return title_; }

    // Show the box and wait for the answer (through the desktop services).
    Response show(const char* text, const Style& style = defaultStyle());
    Response show(const IString& text, const Style& style = defaultStyle())
    {
        return show(text.c_str(), style);
    }

    // The buttons a style shows, left to right, and its default button.
    static std::vector<Response> buttonsOf(const Style& style);
    static Response defaultButtonOf(const Style& style);

private:
    IWindow* owner_;
    IString title_;
};
