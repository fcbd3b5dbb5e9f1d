#include "app/DisplayConnection.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace zentrel::app
{
    namespace DisplayConnection
    {
        namespace
        {
            // The atoms the framework looks up without creating them.
            void makeWindowManagerAtoms (Display* connection)
            {
                const char* const atoms[] = {
                    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_CHANGE_STATE", "WM_STATE",
                    "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                    "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
                };
                for (auto* atom : atoms)
                    XInternAtom (connection, atom, False);
                XSync (connection, False);
            }

            juce::String connect()
            {
                // Without DISPLAY the framework would try :0.0, a display the user did not name,
                // whose window-manager atoms nothing has prepared; like other X programs, none is
                // opened then.
                const char* name = std::getenv ("DISPLAY");
                if (name == nullptr || *name == 0)
                    return "cannot open display: DISPLAY is not set";

                // Kept open for the life of the process (see the header).
                auto* connection = XOpenDisplay (name);
                if (connection == nullptr)
                    return "cannot open display " + juce::String::fromUTF8 (name);

                makeWindowManagerAtoms (connection);
                return {};
            }
        }

        juce::String open()
        {
            // Asked by the entry point before the splash and again before the main window (and by
            // tests before their windows): one connection answers them all.
            static const auto failure = connect();
            return failure;
        }
    }
}
