// The control objects on the main window's page canvas, in the order they
// were added: the one owner of them. Read, the list gives plain control
// pointers; a control that leaves it is deleted.
#pragma once

#include "imidicontrol.hpp"

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

class PageControls {
    using Owned = std::vector<std::unique_ptr<IMidiControl>>;

public:
    // Reads the list as control pointers.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::forward_iterator_tag;
        using value_type = IMidiControl*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = IMidiControl*;

        const_iterator() = default;
        explicit const_iterator(Owned::const_iterator at)
            : at_(at)
        {
        }
        IMidiControl* operator*() const { return at_->get(); }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        Owned::const_iterator at_;
    };

    PageControls() = default;
    PageControls(const PageControls&) = delete;
    PageControls& operator=(const PageControls&) = delete;

    const_iterator begin() const { return const_iterator(controls_.begin()); }
    const_iterator end() const { return const_iterator(controls_.end()); }
    std::size_t size() const { return controls_.size(); }
    bool empty() const { return controls_.empty(); }
    IMidiControl* operator[](std::size_t i) const { return controls_[i].get(); }
    IMidiControl* front() const { return controls_.front().get(); }
    IMidiControl* back() const { return controls_.back().get(); }

    void reserve(std::size_t room) { controls_.reserve(room); }
    // Appends a control; the list owns it from now on.
    IMidiControl* add(std::unique_ptr<IMidiControl> control)
    {
        controls_.push_back(std::move(control));
        return controls_.back().get();
    }
    // Takes the control out of the list and deletes it; false when it is not
    // in the list.
    bool remove(const IMidiControl* control)
    {
        for (auto at = controls_.begin(); at != controls_.end(); ++at)
            if (at->get() == control) {
                std::unique_ptr<IMidiControl> gone = std::move(*at);
                controls_.erase(at);
                return true;
            }
        return false;
    }
    // Deletes every control, first to last; the list is empty while they go.
    void clear() { deleteInOrder(std::exchange(controls_, {})); }
    // Keeps the controls at the given places (ascending) and deletes the
    // others, first to last, once they have left the list.
    void keepOnly(const std::vector<std::size_t>& places)
    {
        Owned kept;
        Owned gone;
        std::size_t next = 0;
        for (std::size_t i = 0; i < controls_.size(); ++i)
            if (next < places.size() && places[next] == i) {
                kept.push_back(std::move(controls_[i]));
                ++next;
            } else {
                gone.push_back(std::move(controls_[i]));
            }
        controls_ = std::move(kept);
        deleteInOrder(std::move(gone));
    }

private:
    static void deleteInOrder(Owned gone)
    {
        for (std::unique_ptr<IMidiControl>& control : gone)
            control.reset();
    }

    Owned controls_;
};
