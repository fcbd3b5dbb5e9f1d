#pragma once

#include <juce_core/juce_core.h>

// How the value text of an outgoing message becomes an OSC argument. User text may hold anything:
// numbers out of range and words give defined results, never undefined behaviour.
namespace zentrel::control::valuetext
{
    // Like C atoi (leading blanks, optional sign, digits, the rest ignored; nothing gives 0), but
    // a number beyond the int range is clamped to it.
    int toInt (const juce::String& text);

    // The leading decimal number of the text (0 when there is none); clamped to the float range,
    // and 0 for what is not finite ("nan", "inf").
    float toFloat (const juce::String& text);

    // Trimmed and lower-cased "true", "1", "yes", "on" give true; "false", "0", "no", "off" give
    // false; anything else is true when toInt of the text is not 0.
    bool toBool (const juce::String& text);
}
