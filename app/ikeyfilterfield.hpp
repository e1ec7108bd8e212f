// An entry field that filters the characters typed into it: in digits-only
// mode only "0" to "9" get through; otherwise lower-case letters "a" to "z"
// reach the field as upper-case ones. Only typed keys that carry a character
// are looked at (not Backspace, Tab, Break, cursor or function keys); pasted
// text is not filtered.
#pragma once

#include "icontrols.hpp"
#include "ievent.hpp"

#include <cstdint>

class IKeyFilterField : public IEntryField, public IKeyboardHandler {
public:
    // The filter word's bit for digits-only mode; without it the field upper-cases.
    static constexpr std::uint32_t digitsOnly = 2;

    IKeyFilterField(unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect = IRectangle(),
        const IEntryField::Style& style = IEntryField::defaultStyle());
    ~IKeyFilterField() override;

    // Takes effect with the next key.
    IKeyFilterField& setFilter(std::uint32_t filter);
    std::uint32_t filter() const { return filter_; }

protected:
    // True when the key is dropped before the field sees it.
    bool key(IKeyboardEvent& event) override;

private:
    std::uint32_t filter_ = 0;
};
