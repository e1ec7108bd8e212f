// Inside the class library: what the canvases share about their children.
#pragma once

// Set on the widget of a child that a canvas hid because it has no place in
// its layout (a child of a multi-cell canvas in no cell). The child still
// counts as shown, and is shown again once it is given a place.
inline constexpr const char* hiddenByCanvas = "kelvoranHiddenByCanvas";
