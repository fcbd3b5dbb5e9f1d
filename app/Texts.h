#pragma once

#include <juce_core/juce_core.h>

namespace zentrel::app
{
    // The interface texts by key, in the language `languageFlag` names at the moment of the call.
    // A key the tables lack yields the key itself; the empty key yields the empty text.
    juce::String getText (const juce::String& key);
    juce::String getEnglishText (const juce::String& key);
    juce::String getSwedishText (const juce::String& key);

    // Every key the tables hold, in table order (used to check the tables themselves).
    juce::StringArray getTextKeys();
}
