/*
 * Tests whether an X display can be opened and gives the reason as text when it cannot; the trial
 * connection is closed at once.
 */
#include "lumbrex/DisplayCheck.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace lumbrex
{
    juce::String displayOpenFailure()
    {
        const char* name = std::getenv ("DISPLAY");
        // An empty DISPLAY counts as unset.
        const bool named = name != nullptr && *name != 0;

        if (auto* connection = XOpenDisplay (named ? name : ":0.0"))
        {
            XCloseDisplay (connection);
            return {};
        }

        if (! named)
            return "cannot open display: DISPLAY is not set";
        return "cannot open display " + juce::String::fromUTF8 (name);
    }
}
