#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::app
{
    // The tables are filled in TextTables.cpp.
    juce::String getText (const juce::String& key)
    {
        return languageFlag == 1 ? getSwedishText (key) : getEnglishText (key);
    }
}
