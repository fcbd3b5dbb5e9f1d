#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zentrel::app
{
    // A one-pixel line between groups of toolbar controls.
    class VerticalDivider : public juce::Component
    {
    public:
        VerticalDivider();

        void paint (juce::Graphics&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalDivider)
    };

    // A protocol activity lamp ("OSC", "MIDI", "MQTT") that lights for 150 ms whenever a message of
    // its protocol goes out. Message thread only.
    class IndicatorLabel : public juce::Component,
                           private juce::Timer
    {
    public:
        explicit IndicatorLabel (const juce::String& text);
        ~IndicatorLabel() override;

        // Lights the lamp; a flash while lit starts the 150 ms again.
        void flash();

        bool isLit() const noexcept { return lit; }
        const juce::String& getText() const noexcept { return text; }

        // Called on every mouse press on the label when set.
        std::function<void()> onClick;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        void timerCallback() override;

        static constexpr int flashMilliseconds = 150;

        juce::String text;
        bool lit = false;
        double litUntil = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndicatorLabel)
    };

    // The button that opens the main menu: an ordinary text button drawn as "☰".
    class HamburgerButton : public juce::TextButton
    {
    public:
        HamburgerButton();

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void colourChanged() override;

        // The fill for a state: brighter when hovered, brighter still when pressed.
        juce::Colour getFillColour (bool highlighted, bool down) const;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HamburgerButton)
    };
}
