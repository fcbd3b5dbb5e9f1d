#include "app/DisplayCheck.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace zentrel::app
{
    namespace
    {
        juce::String askTheDisplay()
        {
            // Without DISPLAY the framework would try :0.0, a display the user did not name, whose
            // window-manager atoms nothing has prepared; like other X programs, none is opened then.
            const char* name = std::getenv ("DISPLAY");
            if (name == nullptr || *name == 0)
                return "cannot open display: DISPLAY is not set";

            if (auto* connection = XOpenDisplay (name))
            {
                XCloseDisplay (connection);
                return {};
            }
            return "cannot open display " + juce::String::fromUTF8 (name);
        }
    }

    juce::String displayOpenFailure()
    {
        // Asked before the splash and again before the main window: the display is asked once.
        static const auto failure = askTheDisplay();
        return failure;
    }
}
