/*
 * Draws the volume controls: a mute button, a vertical fader and a percent scale for a slot
 * slider. The button's setters store state and ask for a repaint, and painting derives background
 * and icon from that state. Text, icon and scale colours follow lightThemeFlag at each paint,
 * while the fader's track colours are fixed when its look-and-feel is built. Positions are worked
 * out from the current size at each paint, so nothing has to be kept up to date on a resize.
 */
#include "app/VolumeWidgets.h"
#include "app/Theme.h"
#include <ZentrelBinaryData.h>

namespace zentrel::app
{
    namespace
    {
        // Multiplies red, green and blue and leaves alpha alone. The cast drops the fraction (200
        // at 0.7692308 gives 153), and the limit keeps a factor above 1 from wrapping round in the
        // 8-bit channel.
        juce::Colour scaled (juce::Colour c, float factor)
        {
            return juce::Colour::fromRGBA ((juce::uint8) juce::jlimit (0, 255, (int) (c.getRed() * factor)),
                                           (juce::uint8) juce::jlimit (0, 255, (int) (c.getGreen() * factor)),
                                           (juce::uint8) juce::jlimit (0, 255, (int) (c.getBlue() * factor)),
                                           c.getAlpha());
        }

        juce::Colour themeTextColour()
        {
            return lightThemeFlag != 0 ? juce::Colour (0xff2a2a2a) : juce::Colours::white;
        }
    }

    void MuteButton::setMuted (bool shouldBeMuted)
    {
        // Painting reads this flag, not the toggle state, so both are set together here. The
        // toggle changes without notification, so setting the state from code does not act like a
        // click.
        muted = shouldBeMuted;
        setToggleState (shouldBeMuted, juce::dontSendNotification);
        repaint();
    }

    void MuteButton::setLocked (bool shouldBeLocked)
    {
        locked = shouldBeLocked;
        repaint();
    }

    juce::String MuteButton::iconName() const
    {
        // The lock comes before the mute state, so a locked button shows the lock whether muted or
        // not.
        if (locked)
            return "locksolidfull_svg";
        return muted ? "volumexmarksolidfull_svg" : "volumehighsolidfull_svg";
    }

    void MuteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        const auto onColour = findColour (juce::TextButton::buttonOnColourId);
        juce::Colour background;
        // Pressed and hovered shades both come from the "on" colour, even when unmuted; the
        // factors are 1/1.3 and 1/1.1. Only at rest does the background tell muted from unmuted.
        if (down)
            background = scaled (onColour, 0.7692308f);
        else if (highlighted)
            background = scaled (onColour, 0.9090909f);
        else
            background = muted ? onColour : findColour (juce::TextButton::buttonColourId);

        g.setColour (background);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

        // A 6-pixel margin on each side, to which drawIcon() adds 2 more: a 40 x 40 button leaves
        // 24 x 24 for the icon. The lower limit stops a button under 12 pixels from giving a
        // negative size.
        drawIcon (g, juce::Rectangle<float> (6.0f, 6.0f, juce::jmax (0.0f, (float) getWidth() - 12.0f),
                                             juce::jmax (0.0f, (float) getHeight() - 12.0f)));
    }

    // Looks up and parses the SVG at every paint, so a new state needs no cached icon replaced. If
    // the resource is absent or does not parse, it returns early and the button shows its
    // background alone.
    void MuteButton::drawIcon (juce::Graphics& g, juce::Rectangle<float> area)
    {
        int size = 0;
        const auto* data = ZentrelBinaryData::getNamedResource (iconName().toRawUTF8(), size);
        if (data == nullptr || size <= 0)
            return;

        auto svg = juce::XmlDocument::parse (juce::String::fromUTF8 (data, size));
        if (svg == nullptr)
            return;

        auto drawable = juce::Drawable::createFromSVG (*svg);
        if (drawable == nullptr)
            return;

        // Only parts drawn in plain black take the text colour; an icon with other colours would
        // keep them in both themes.
        drawable->replaceColour (juce::Colours::black, themeTextColour());
        drawable->drawWithin (g, area.reduced (2.0f), juce::RectanglePlacement::centred, 1.0f);
    }

    VolumeSliderLookAndFeel::VolumeSliderLookAndFeel()
    {
        // Read once, here: a later theme change does not reach these three colours unless they are
        // set again or the object is rebuilt.
        const bool light = lightThemeFlag != 0;
        setColour (juce::Slider::thumbColourId, juce::Colour (light ? 0xff0066cc : 0xff4a90e2));
        setColour (juce::Slider::trackColourId, juce::Colour (light ? 0xffd0d0d0 : 0xff444444));
        setColour (juce::Slider::backgroundColourId, juce::Colour (light ? 0xfff5f5f5 : 0xff1a1a1a));
    }

    // Draws the vertical style itself, back to front: track, filled part, thumb, then the optional
    // scale on top. sliderPos is the thumb's centre as a y coordinate, so a smaller value is
    // higher up. Other styles go to the base class.
    void VolumeSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                    float minSliderPos, float maxSliderPos,
                                                    juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        if (style != juce::Slider::LinearVertical)
        {
            juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
            return;
        }

        // A quarter of the width, at most 6 pixels: a width of 20 gives 5, a width of 60 gives 6.
        const float trackWidth = juce::jmin ((float) width * 0.25f, 6.0f);
        const float trackX = (float) x + (float) width * 0.5f - trackWidth * 0.5f;

        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRect (trackX, (float) y, trackWidth, (float) height);
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        // Fills from the thumb's centre to the bottom: with y 0, height 200 and sliderPos 50 it is
        // 150 high.
        g.fillRect (trackX, sliderPos, trackWidth, juce::jmax (0.0f, (float) (y + height) - sliderPos));

        // Centred on the same axis as the track. In an area narrower than 58 the left edge falls
        // outside it: a width of 40 puts it at x - 9.
        const juce::Rectangle<float> thumb ((float) (width - 58) * 0.5f + (float) x, sliderPos - 11.0f, 58.0f, 22.0f);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRoundedRectangle (thumb.translated (0.0f, 2.0f), 4.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe5e5e5), thumb.getX(), thumb.getY(),
                                                 juce::Colour (0xffc8c8c8), thumb.getX(), thumb.getBottom(), false));
        g.fillRoundedRectangle (thumb, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.fillRoundedRectangle (thumb.withHeight (7.7f), 4.0f);

        g.setColour (juce::Colour (0xff909090));
        const auto centre = thumb.getCentre();
        // A grip of 3 rows of 7 dots; taking off 0.75, half a dot, centres each on its grid point.
        for (int row = -1; row <= 1; ++row)
            for (int col = -3; col <= 3; ++col)
                g.fillEllipse (centre.x + (float) col * 3.5f - 0.75f, centre.y + (float) row * 3.0f - 0.75f, 1.5f, 1.5f);

        g.setColour (juce::Colour (0xff989898));
        g.drawRoundedRectangle (thumb, 4.0f, 1.0f);

        if (showMarkings)
        {
            g.setColour (themeTextColour());
            g.setFont (12.0f);
            for (int i = 0; i <= 10; ++i)
            {
                // The top mark stands for 99 %, hence 1 % below the top edge. With y 0 and height
                // 200, the marks for 0, 50 and 99 % lie at 200, 100 and 2.
                const float ly = (float) y + (float) height * (i == 10 ? 0.01f : 1.0f - (float) i / 10.0f);
                g.fillRect (trackX - 10.0f, ly, 7.0f, 1.0f);
                const int boxLeft = (int) std::floor (trackX + trackWidth);
                const int boxRight = x + width - 3;
                g.drawText (juce::String (i == 10 ? 99 : i * 10) + "%", boxLeft, (int) (ly - 8.0f), juce::jmax (0, boxRight - boxLeft), 16,
                            juce::Justification::centredRight, false);
            }
        }
    }

    void VolumeSliderMarkings::paint (juce::Graphics& g)
    {
        const int w = getWidth();
        // The distance from the first tick at 12 to the last at w - 62.
        const int length = w - 74;
        g.setColour (themeTextColour().withAlpha ((juce::uint8) 0xb2));

        // Each tick is its percentage's share of 200: 80 % lies at 0.4 of the length. At a width
        // of 274 the length is 200 and the ticks fall at 12, 62, 92, 112, 162 and 212. The labels
        // below take their places by index, so the order matters.
        const int ticks[] { 12, 12 + length / 4, 12 + (int) std::floor (0.4 * length), 12 + length / 2,
                            12 + (int) std::floor (0.75 * length), w - 62 };
        for (int t : ticks)
            g.drawLine ((float) t, 0.0f, (float) t, 6.0f, 1.5f);

        g.setFont (9.0f);
        const int h = juce::jmax (0, getHeight() - 8);
        // Starts at -3 so that the 30-pixel box is centred on the tick at 12.
        g.drawText ("0%", -3, 8, 30, h, juce::Justification::centred, false);
        g.drawText ("50%", ticks[1] - 15, 8, 30, h, juce::Justification::centred, false);
        g.drawText ("80%", ticks[2] - 15, 8, 30, h, juce::Justification::centred, false);
        g.drawText ("100%", ticks[3] - 20, 8, 40, h, juce::Justification::centred, false);
        g.drawText ("150%", ticks[4] - 20, 8, 40, h, juce::Justification::centred, false);
        g.drawText ("200%", ticks[5] - 20, 8, 40, h, juce::Justification::centred, false);
    }
}
