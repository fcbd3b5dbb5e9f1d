#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "TestSupport.h"
#include "app/Theme.h"

using namespace zentrel::app;

namespace slots_test
{
    // A mouse event on the component at a position in its coordinates.
    inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<int> position,
                                        juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const auto now = juce::Time::getCurrentTime();
        const auto pos = position.toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &c, &c, now, pos, now, 1, false);
    }

    inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }
    inline juce::ModifierKeys ctrlLeft()
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    }

    // Paints the component (and its children) into a fresh image.
    inline juce::Image paintToImage (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    // Sets the theme for the life of the object.
    struct ScopedTheme
    {
        explicit ScopedTheme (bool light) : previous (lightThemeFlag) { lightThemeFlag = light ? 1 : 0; }
        ~ScopedTheme() { lightThemeFlag = previous; }
        int previous;
    };

    // A small existing file with an audio name (its content does not matter to the widgets).
    inline juce::File makeFile (const zentrel::test::TempFolder& folder, const juce::String& name)
    {
        auto f = folder.file (name);
        f.replaceWithText ("not really audio");
        return f;
    }

    // Whether any pixel of the image is close to the colour.
    inline bool imageContainsColour (const juce::Image& image, juce::Colour colour, int tolerance = 8)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = data.getPixelColour (x, y);
                if (std::abs (p.getRed() - colour.getRed()) <= tolerance
                    && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                    && std::abs (p.getBlue() - colour.getBlue()) <= tolerance
                    && p.getAlpha() > 200)
                    return true;
            }
        return false;
    }
}
