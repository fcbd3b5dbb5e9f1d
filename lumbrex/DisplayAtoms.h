#pragma once

namespace lumbrex
{
    // On an X server without a window manager (a bare Xvfb, a kiosk) the window-manager atoms
    // may not exist yet, and the framework then sends them as 0 and the server ends the program.
    // Interns them once, before the framework opens the display, and keeps that connection open
    // so that the server keeps them. Does nothing without a DISPLAY.
    void prepareDisplayForWindows();
}
