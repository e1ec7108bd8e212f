// Page management of the main window: the control objects of the page.
#include "imidivelkora.hpp"

#include "imidicontrol.hpp"

#include <algorithm>

void IMidiVelkora::removeControl(unsigned long number)
{
    IMidiControl* control = IMidiControl::toRemove(controls, number);
    if (!control)
        return;
    controls.erase(std::find(controls.begin(), controls.end(), control));
    delete control;
}
