/*
 * Interns nine window-manager atom names on an X connection of its own, which a static pointer
 * then holds for the life of the process.
 */
#include "lumbrex/DisplayAtoms.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace lumbrex
{
    void prepareDisplayForWindows()
    {
        static Display* keeper = nullptr;
        // A failed open leaves keeper null, so a later call tries again.
        if (keeper != nullptr || std::getenv ("DISPLAY") == nullptr)
            return;

        keeper = XOpenDisplay (nullptr);
        if (keeper == nullptr)
            return;

        char* names[] = { (char*) "WM_PROTOCOLS", (char*) "WM_TAKE_FOCUS", (char*) "WM_DELETE_WINDOW",
                          (char*) "_NET_WM_PING", (char*) "WM_CHANGE_STATE", (char*) "WM_STATE",
                          (char*) "_NET_WM_WINDOW_TYPE", (char*) "_NET_WM_STATE", (char*) "_NET_WM_STATE_HIDDEN" };
        Atom atoms[sizeof (names) / sizeof (names[0])] {};
        // False also creates missing names.
        XInternAtoms (keeper, names, (int) (sizeof (names) / sizeof (names[0])), False, atoms);
        XSync (keeper, False);
    }
}
