#include "lumbrex/DisplayConnection.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace lumbrex
{
    namespace DisplayConnection
    {
        namespace
        {
            juce::String connect()
            {
                // Without DISPLAY the framework would try :0.0, a display the user did not name,
                // whose window-manager atoms nothing has prepared; like other X programs, none is
                // opened then.
                const char* name = std::getenv ("DISPLAY");
                if (name == nullptr || *name == 0)
                    return "cannot open display: DISPLAY is not set";

                // Kept open for the life of the process.
                auto* connection = XOpenDisplay (name);
                if (connection == nullptr)
                    return "cannot open display " + juce::String::fromUTF8 (name);

                char* names[] = { (char*) "WM_PROTOCOLS", (char*) "WM_TAKE_FOCUS", (char*) "WM_DELETE_WINDOW",
                                  (char*) "_NET_WM_PING", (char*) "WM_CHANGE_STATE", (char*) "WM_STATE",
                                  (char*) "_NET_WM_WINDOW_TYPE", (char*) "_NET_WM_STATE", (char*) "_NET_WM_STATE_HIDDEN" };
                Atom atoms[sizeof (names) / sizeof (names[0])] {};
                XInternAtoms (connection, names, (int) (sizeof (names) / sizeof (names[0])), False, atoms);
                XSync (connection, False);
                return {};
            }
        }

        juce::String open()
        {
            static const auto failure = connect();
            return failure;
        }
    }
}
