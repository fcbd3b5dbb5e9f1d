#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zentrel::app
{
    // Process-wide interface choices, read by every component when it is built or painted.
    // Written on the message thread only.
    extern int languageFlag;    // 1 = Swedish, anything else = English
    extern int lightThemeFlag;  // non-zero = light theme, 0 = dark theme

    namespace Theme
    {
        juce::Colour windowBackground();
        juce::Colour panelBackground();
        juce::Colour border();
        juce::Colour text();
        juce::Colour accent();
        juce::Colour secondaryBackground();

        // Picks the light or the dark value by the current theme.
        inline juce::Colour pick (juce::uint32 light, juce::uint32 dark) { return juce::Colour (lightThemeFlag != 0 ? light : dark); }
    }
}
