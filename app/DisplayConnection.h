#pragma once

#include <juce_core/juce_core.h>

namespace zentrel::app
{
    // The program's own connection to the X display that windows open on: the one DISPLAY names
    // (an unset or empty DISPLAY names none, and nothing is opened then).
    namespace DisplayConnection
    {
        // Opens it, once per process, and returns why the display cannot be reached, as one line
        // for the operator ("cannot open display :1"); empty when it answers. Later calls give the
        // first call's answer without asking the server again.
        //
        // On an X server without a window manager (a bare Xvfb, a kiosk set-up) the
        // window-manager atoms may not exist yet; the framework then sets window properties with
        // atom 0, which the server refuses (and without the program's error handlers, Xlib ends
        // the process). So the atoms are made on this connection before the first window opens,
        // and it stays open for the life of the process, so a server that resets when its last
        // client leaves keeps them.
        juce::String open();
    }
}
