// Window, menu and command ids of a page's controls, shared by the control
// and the main window that places, numbers and removes the controls.
#pragma once

enum : unsigned long {
    // The control's window and its parts.
    ID_CONTROL = 1000,
    ID_CONTROL_TRANSMIT = 1001,
    ID_CONTROL_SLIDER = 1002,
    ID_CONTROL_TITLE = 1003,
    // Its pop-up menu and the menu's commands.
    ID_CONTROL_POPUP = 1010,
    CMD_EDIT_SETTINGS = 1011,
    CMD_DELETE_CONTROL = 1012,
    // A control asks the main window to remove it, once the user deleted it
    // (the control's number in the high 16 bits of the first parameter).
    CMD_REMOVE_CONTROL = 1900
};
