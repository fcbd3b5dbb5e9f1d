#pragma once

#include "app/SlotPaletteEntries.h"
#include <juce_graphics/juce_graphics.h>

namespace zentrel::app
{
    namespace SlotPalette
    {
        // Colour at a 0-based index; indexes outside the palette give the first colour.
        inline juce::Colour colour (int index)
        {
            if (index < 0 || index >= size)
                index = 0;
            return juce::Colour (entries()[(size_t) index].argb);
        }
    }
}
