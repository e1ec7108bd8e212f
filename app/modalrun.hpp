// Runs a modal window part from making it to deleting it: the one way the
// program opens a modal window (the control editor, the new-page dialog, the
// settings notebook, the product information and the error window).
#pragma once

#include <memory>
#include <utility>

// Makes the window from `args`, lets `prepare` set it up, wires it
// (initializePart), runs it modally and deletes it, however the run ends or
// fails; the result of the modal run. The opener deletes the window: closing
// it while it runs ends the run and leaves it to be deleted here.
template <class Window, class Prepare, class... Args>
unsigned long runModal(Prepare&& prepare, Args&&... args)
{
    const std::unique_ptr<Window> window = std::make_unique<Window>(std::forward<Args>(args)...);
    std::forward<Prepare>(prepare)(*window);
    window->initializePart();
    return window->showModally();
}

// The `prepare` of a window that needs no setting up before it is wired.
inline constexpr auto noPreparation = [](auto&) {};
