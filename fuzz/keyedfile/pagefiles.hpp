// Shared by the fuzz target and its seed maker: how one fuzz input holds the
// four files of a page, and the operations it runs on them.
//
// Input layout: four little-endian uint16 lengths, then the bytes of N.PGE,
// N.PGI, N.BYT and N.BYI of those lengths (each cut to what is left), then a
// script of two-byte steps. A length of 0xFFFF means the file is missing.
#pragma once

#include "icontrolfile.hpp"
#include "ipagefile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pagefuzz {

inline const char* const fileSuffixes[4] = { ".PGE", ".PGI", ".BYT", ".BYI" };

inline void setControl(IControlFile& controls, int number, int title)
{
    controls.clearFields();
    std::snprintf(controls.controlNumber, sizeof controls.controlNumber, "%.03d", number);
    std::snprintf(controls.controlTitle, sizeof controls.controlTitle, "Knob %d", title);
    std::snprintf(controls.sysExPlace(0), 3, "F0");
    std::snprintf(controls.sysExPlace(1), 3, "##");
    std::snprintf(controls.sysExPlace(2), 3, "F7");
    controls.isSlider = (number % 2) != 0 ? 'Y' : 'N';
    controls.is14Bit = 'N';
    controls.range1 = 0;
    controls.range2 = 127;
    controls.sliderValue = number;
}

// Walks every order the files offer: page index, both control indexes both
// ways, and the physical order of the control records.
inline int walkAll(IPageFile& page, IControlFile& controls)
{
    int seen = 0;
    for (int r = page.perform(IKeyedFile::opFirst, 0, 1); r == 0;
         r = page.perform(IKeyedFile::opNext, 0, 1)) {
        ++seen;
    }
    for (int index = 0; index < 2; ++index) {
        controls.setIndex(index);
        for (int r = controls.perform(IKeyedFile::opFirst, -1, 1); r == 0;
             r = controls.perform(IKeyedFile::opNext, -1, 1)) {
            ++seen;
        }
        for (int r = controls.perform(IKeyedFile::opLast, -1, 1); r == 0; r = controls.previous(1)) {
            ++seen;
        }
    }
    controls.setIndex(-1);
    controls.first();
    while (controls.next(1) == 0) {
        ++seen;
    }
    controls.setIndex(0);
    return seen;
}

// Runs the script on the open files: adds, finds, updates, removes.
inline void runScript(IPageFile& page, IControlFile& controls, const std::uint8_t* script, std::size_t length)
{
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        const int op = script[i] % 9;
        const int arg = script[i + 1];
        switch (op) {
        case 0:
            setControl(controls, arg % 40 + 1, arg % 13);
            controls.add();
            break;
        case 1:
            setControl(controls, arg % 40 + 1, 0);
            if (controls.perform(IKeyedFile::opFind, 0, 1) == 0 && controls.reread() == 0) {
                std::snprintf(controls.controlTitle, sizeof controls.controlTitle, "Moved %d", arg % 17);
                controls.sliderValue = arg;
                controls.update();
            }
            break;
        case 2:
            setControl(controls, arg % 40 + 1, 0);
            if (controls.perform(IKeyedFile::opFind, 0, 1) == 0 && controls.reread() == 0) {
                controls.remove();
            }
            break;
        case 3:
            setControl(controls, arg % 40 + 1, 0);
            controls.perform(IKeyedFile::opBelow + arg % 3, 0, 1);
            controls.perform(IKeyedFile::opNext, 0, 0);
            controls.remove();
            break;
        case 4:
            controls.perform((arg & 1) != 0 ? IKeyedFile::opLast : IKeyedFile::opFirst, arg % 2, 1);
            controls.reread();
            controls.update();
            break;
        case 5:
            page.clearFields();
            std::snprintf(page.pageTitle, sizeof page.pageTitle, "Page %d", arg % 30);
            if (page.perform(IKeyedFile::opFind, 0, 1) == 0 && page.reread() == 0) {
                page.volume = arg;
                page.update();
            } else {
                page.add();
            }
            break;
        case 6:
            controls.closeAll();
            controls.openAll();
            break;
        case 7:
            page.perform(IKeyedFile::opFirst, 0, 1);
            if (page.reread() == 0) {
                page.remove();
            }
            break;
        default:
            walkAll(page, controls);
            break;
        }
    }
}

} // namespace pagefuzz
