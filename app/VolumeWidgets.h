#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::app
{
    // The main window's mute toggle. Draws a lock while the admin lock holds the main volume.
    class MuteButton : public juce::TextButton
    {
    public:
        MuteButton() : juce::TextButton (juce::String()) {}

        void setMuted (bool shouldBeMuted);
        void setLocked (bool shouldBeLocked);
        bool isMuted() const { return muted; }
        bool isLocked() const { return locked; }

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void drawIcon (juce::Graphics&, juce::Rectangle<float> area);

        // The name of the icon resource the button draws in its present state.
        juce::String iconName() const;

        bool muted = false;
        bool locked = false;
    };

    // The look of the vertical master volume slider, with an optional percent scale.
    class VolumeSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        VolumeSliderLookAndFeel();

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

        bool showMarkings = false;
    };

    // The percent scale under a 0 to 200 % slot volume slider. Takes no input.
    class VolumeSliderMarkings : public juce::Component
    {
    public:
        VolumeSliderMarkings() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override;
    };
}
