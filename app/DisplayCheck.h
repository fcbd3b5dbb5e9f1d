#pragma once

#include <juce_core/juce_core.h>

namespace zentrel::app
{
    // Why the X display that windows would open on cannot be reached, as one line for the
    // operator ("cannot open display :1"); empty when it can. The display is the one DISPLAY names;
    // an unset or empty DISPLAY names none. The first call opens and closes a connection of its own;
    // later calls give the same answer.
    juce::String displayOpenFailure();
}
