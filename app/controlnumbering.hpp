// The count of the control objects that exist: each control counts itself in
// while it exists, and a control made without a file takes the count, itself
// included, as its number. The main window's page session keeps one for all
// its controls; the count is touched only on the main thread.
#pragma once

#include <cstdint>

class ControlNumbering {
public:
    ControlNumbering() = default;
    ControlNumbering(const ControlNumbering&) = delete;
    ControlNumbering& operator=(const ControlNumbering&) = delete;

    std::int32_t count() const { return existing; }
    // Counts one more control in and gives the new count.
    std::int32_t enter() { return ++existing; }
    void leave() { --existing; }

    // One control, counted in for as long as the entry lives.
    class Entry {
    public:
        explicit Entry(ControlNumbering& numbering)
            : numbering_(numbering)
            , count_(numbering.enter())
        {
        }
        ~Entry() { numbering_.leave(); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // The count, this control included, when it was counted in.
        std::int32_t countAtEntry() const { return count_; }

    private:
        ControlNumbering& numbering_;
        std::int32_t count_;
    };

private:
    std::int32_t existing = 0;
};
