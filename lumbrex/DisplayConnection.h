#pragma once

#include <juce_core/juce_core.h>

namespace lumbrex
{
    // The tool's own connection to the X display that its window opens on: the one DISPLAY names
    // (an unset or empty DISPLAY names none, and nothing is opened then).
    namespace DisplayConnection
    {
        // Opens it, once per process, and returns why the display cannot be reached, as one line
        // for the user ("cannot open display :1"); empty when it answers. Later calls give the
        // first call's answer.
        //
        // On an X server without a window manager (a bare Xvfb, a kiosk) the window-manager atoms
        // may not exist yet, and the framework then sends them as 0 and the server ends the
        // program. So they are made on this connection before the framework opens the display,
        // and it stays open so that the server keeps them.
        juce::String open();
    }
}
