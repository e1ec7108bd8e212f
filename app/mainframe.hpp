// Building the main window at start-up, with the user's choice to try again.
#pragma once

class IMidiVelkora;

// Builds and initializes the main frame. When that fails, the failure's
// first text line is shown with Retry and Cancel: Retry builds a new frame
// from the start, Cancel gives none (the program then ends).
IMidiVelkora* buildMainFrame();
