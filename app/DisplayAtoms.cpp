/*
 * Interns a fixed list of window-manager atoms, once per process, over an X connection opened just
 * for that.
 */
#include "app/DisplayAtoms.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <mutex>

namespace zentrel::app
{
    namespace DisplayAtoms
    {
        void prepare()
        {
            static std::once_flag once;
            // A caller on another thread waits here until the first has finished. A run that ends
            // early for lack of a display counts too, so it is not tried again.
            std::call_once (once, []
            {
                const char* name = std::getenv ("DISPLAY");
                if (name == nullptr || *name == 0)
                    return;

                static Display* connection = XOpenDisplay (name);
                if (connection == nullptr)
                    return;

                // The atoms the framework looks up without creating them.
                const char* const atoms[] = {
                    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_CHANGE_STATE", "WM_STATE",
                    "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                    "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
                };
                // False for `only_if_exists` makes the server create a missing atom; the returned
                // value is not needed.
                for (auto* atom : atoms)
                    XInternAtom (connection, atom, False);
                XSync (connection, False);
            });
        }
    }
}
