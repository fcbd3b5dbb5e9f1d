#pragma once

namespace zentrel::app
{
    // On an X server without a window manager (a bare Xvfb, a kiosk set-up) the window-manager
    // atoms may not exist yet; the framework then sets window properties with atom 0, which the
    // server refuses (and without the program's error handlers, Xlib ends the process).
    namespace DisplayAtoms
    {
        // Makes those atoms exist before the first window opens. Keeps its own connection to the
        // display open for the life of the process, so a server that resets when its last client
        // leaves keeps them. Does nothing without a display; safe to call more than once.
        void prepare();
    }
}
