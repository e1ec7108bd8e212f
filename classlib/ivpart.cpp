#include "ivpart.hpp"

#include "iflyover.hpp"
#include "winsys.hpp"

#include <utility>

void IVPartOwner::keep(std::vector<std::function<void()>>& list, std::function<void()> destroy)
{
    try {
        list.push_back(std::move(destroy));
    } catch (...) {
        // Not kept: deleted at once, so the object is never lost.
        destroy();
        throw;
    }
}

IVPartOwner::FlyOverHelp IVPartOwner::addFlyOverHelp(
    IWindow& frame, unsigned long flyTextId, IWindow* longTextControl, FlyOverTexts texts)
{
    IVBFlyText* text = own(new IVBFlyText(flyTextId, &frame));
    auto* handler = new IFlyOverHelpHandler(text, longTextControl, 1000, 1000);
    keep(wiring_, [handler, &frame] {
        handler->stopHandlingEventsFor(&frame);
        delete handler;
    });
    handler->setFlyTextStringTableOffset(flyOverStringOffset);
    if (texts == FlyOverTexts::flyOverAndLong) {
        handler->setLongStringTableOffset(longTextStringOffset);
        handler->setDefaultText("");
    }
    handler->handleEventsFor(&frame);
    return { text, handler };
}

void IVPartOwner::release()
{
    // Taken out first: a destructor that runs here may ask the owner to
    // release again (a part deleted from inside its own release).
    for (std::vector<std::function<void()>>* list : { &wiring_, &objects_ }) {
        std::vector<std::function<void()>> kept = std::move(*list);
        list->clear();
        for (std::function<void()>& destroy : kept)
            destroy();
    }
}

IRectangle ivPartFramingSpec(const IVPartDefaults& row)
{
    const long width = static_cast<long>(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
    const long height = static_cast<long>(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    const long x = row.edge == IVPartDefaults::Edge::left ? row.left : width - row.left;
    return IRectangle(IPoint(x, height - row.belowTop), ISize(row.width, row.height));
}
