// Inside the class library: which window objects exist.
#pragma once

class IWindow;

// True while the window object exists. The pointer is only compared, never
// followed, so a window that has been deleted may be asked about.
bool isLiveWindow(IWindow* window);
