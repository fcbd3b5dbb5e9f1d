#include "app/Texts.h"

// Placeholder tables until the full English and Swedish texts land.
juce::String getEnglishText (const juce::String& key) { return key; }
juce::String getSwedishText (const juce::String& key) { return key; }
