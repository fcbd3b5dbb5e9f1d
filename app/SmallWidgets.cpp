/*
 * Paints a divider, an activity lamp and a menu button. Theme colours are looked up at each paint,
 * so a changed theme shows at the next repaint. The lamp runs on a deadline: flash() sets the lit
 * flag, the deadline and the timer, and timerCallback() clears the flag once that time has passed.
 * Nothing here locks, so flash(), the timer and painting must share the message thread.
 */
#include "app/SmallWidgets.h"
#include "app/Theme.h"

namespace zentrel::app
{
    VerticalDivider::VerticalDivider()
    {
        setSize (1, 40);
    }

    void VerticalDivider::paint (juce::Graphics& g)
    {
        // The cast picks the overload that takes 0 to 255; 0x80 is 128 of 255, about half opaque.
        g.fillAll (Theme::border().withAlpha ((juce::uint8) 0x80));
    }

    //==============================================================================
    IndicatorLabel::IndicatorLabel (const juce::String& labelText)
        : text (labelText)
    {
    }

    IndicatorLabel::~IndicatorLabel()
    {
        stopTimer();
    }

    void IndicatorLabel::flash()
    {
        lit = true;
        litUntil = juce::Time::getMillisecondCounterHiRes() + (double) flashMilliseconds;
        repaint();
        startTimer (flashMilliseconds);
    }

    void IndicatorLabel::timerCallback()
    {
        // The framework's timer may call back early, and restarting a running timer does not
        // always start its period again; so the lamp keeps its own deadline and waits out the rest.
        const auto remaining = litUntil - juce::Time::getMillisecondCounterHiRes();

        if (remaining > 0.0)
        {
            // Rounded up so the next call does not land short of the deadline: with 12.4 ms left
            // it waits 13, where a plain cast would give 12.
            startTimer (juce::jmax (1, (int) std::ceil (remaining)));
            return;
        }

        lit = false;
        repaint();
        stopTimer();
    }

    void IndicatorLabel::paint (juce::Graphics& g)
    {
        const auto bounds = getLocalBounds().toFloat();

        g.setColour (Theme::panelBackground());
        g.fillRoundedRectangle (bounds, 8.0f);

        if (lit)
        {
            // 0x4c is 76 of 255, about 30 %, so the accent only tints the panel colour filled in
            // beneath it.
            g.setColour (Theme::accent().withAlpha ((juce::uint8) 0x4c));
            g.fillRoundedRectangle (bounds, 8.0f);
        }

        g.setColour (Theme::text());
        g.setFont (juce::Font (13.0f));
        g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
    }

    void IndicatorLabel::mouseDown (const juce::MouseEvent&)
    {
        // A copy, in case the handler replaces or clears the member while it runs.
        if (auto handler = onClick)
            handler();
    }

    //==============================================================================
    HamburgerButton::HamburgerButton()
        : juce::TextButton (juce::String(), juce::String())
    {
    }

    juce::Colour HamburgerButton::getFillColour (bool highlighted, bool down) const
    {
        const auto colour = findColour (juce::TextButton::buttonColourId);

        // Pressed is tested first, so a button both hovered and pressed gets the stronger step.
        if (down)
            return colour.brighter (0.2f);

        if (highlighted)
            return colour.brighter (0.1f);

        return colour;
    }

    void HamburgerButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto bounds = getLocalBounds().toFloat();

        g.setColour (getFillColour (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
        g.fillRoundedRectangle (bounds, 8.0f);

        g.setColour (findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (bounds, 8.0f, 1.0f);

        g.setColour (Theme::text());
        g.setFont (juce::Font (28.0f));
        g.drawText (juce::String::fromUTF8 ("\xe2\x98\xb0"), getLocalBounds(), juce::Justification::centred, false);   // ☰
    }

    void HamburgerButton::colourChanged()
    {
        // Fill and outline are looked up while painting, so a new colour needs a repaint to show.
        repaint();
    }
}
