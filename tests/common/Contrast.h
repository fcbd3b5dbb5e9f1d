#pragma once

#include <juce_graphics/juce_graphics.h>
#include <cmath>

namespace zentrel::test
{
    // How far apart two colours read, as the usual accessibility rules measure it: 1 for the same
    // colour, 21 for black on white; text needs about 4.5 to be read at once.
    inline double contrastRatio (juce::Colour a, juce::Colour b)
    {
        auto luminance = [] (juce::Colour c)
        {
            auto channel = [] (juce::uint8 v)
            {
                const double s = v / 255.0;
                return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
        };
        const auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
}
