#include "ikeyfilterfield.hpp"

IKeyFilterField::IKeyFilterField(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
    const IEntryField::Style& style)
    : IEntryField(id, parent, owner, rect, style)
{
    handleEventsFor(this);
}

IKeyFilterField::~IKeyFilterField()
{
    stopHandlingEventsFor(this);
}

IKeyFilterField& IKeyFilterField::setFilter(std::uint32_t filter)
{
    filter_ = filter;
    return *this;
}

bool IKeyFilterField::key(IKeyboardEvent& event)
{
    if (!event.isCharacter() || event.isUpTransition())
        return false;
    const IKeyboardEvent::VirtualKey virtualKey = event.virtualKey();
    if (virtualKey == IKeyboardEvent::vkBackspace || virtualKey == IKeyboardEvent::vkTab
        || virtualKey == IKeyboardEvent::vkBreak)
        return false;

    if (filter_ & digitsOnly)
        return !(event.character() >= '0' && event.character() <= '9');

    // The upper-case letter goes to the field as a key of its own, which
    // passes this filter again; the typed one is dropped.
    const IString text = event.mixedCharacter();
    if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
        sendEvent(event.withCharacter(static_cast<unsigned short>(text[0] - 'a' + 'A')));
        return true;
    }
    return false;
}
