// Controls: texts, buttons, entry fields, lists, spin buttons, group boxes,
// bitmaps and the notebook. Each is a toolkit widget underneath; each
// notifies its observers (once notification is enabled) of what the user
// did with it. Values set from code notify nobody, except spinTo, which
// spins the button as the user would.
//
// Each family has a header of its own; this one brings them all.
#pragma once

#include "ibutton.hpp"
#include "icombobox.hpp"
#include "ientryfield.hpp"
#include "ilistbox.hpp"
#include "inotebook.hpp"
#include "ispinbutton.hpp"
#include "istatictext.hpp"
