#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::ui
{
    // The embedded icons drawn by the slot buttons, the page tab strip and the playback timeline.
    // Icons are black SVG shapes; they are drawn with their black replaced by the given colour.
    // Parsed documents are cached per name and colour (message thread only).
    namespace SlotIcons
    {
        // Draws the named icon (for example "playsolidfull_svg") centred into the area, keeping its
        // proportions. An area without size draws nothing. When the program carries no such
        // resource, a plain built-in drawing of the same symbol is used instead.
        void draw (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area,
                   juce::Colour colour, float opacity = 1.0f);

        // A new drawable of the named icon with black replaced by the colour (also every path filled
        // with it when `fillAll` is set), or null when neither the resource nor a built-in drawing
        // exists.
        std::unique_ptr<juce::Drawable> create (const juce::String& name, juce::Colour colour, bool fillAll = false);
    }
}
