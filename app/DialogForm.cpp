/*
 * Styles and places controls that belong to the calling dialog; only the alert is created here.
 * The set-up functions give labels and buttons their texts, fonts, colours and looks, and the
 * placing functions only set bounds, so they can run again at each resize. `Rows` works on the
 * caller's own rectangle through a reference: each cut shrinks it, and what remains afterwards is
 * the caller's to use, for instance as the strip for the buttons.
 */
#include "app/DialogForm.h"

#include "app/Theme.h"

namespace zentrel::app::DialogForm
{
    void paintPanel (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        g.setColour (Theme::panelBackground());
        g.fillRoundedRectangle (bounds.toFloat(), 10.0f);
        g.setColour (Theme::border());
        // Half a pixel inwards, so the whole width of the line falls inside `bounds`.
        g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f), 10.0f, 1.0f);
    }

    void setUpTitle (juce::Label& title, const juce::String& text, float height)
    {
        title.setText (text, juce::dontSendNotification);
        title.setFont (juce::Font (height, juce::Font::bold));
        title.setColour (juce::Label::textColourId, Theme::text());
        title.setJustificationType (juce::Justification::centred);
    }

    void addCaption (juce::Component& parent, juce::Label& caption, const juce::String& text)
    {
        caption.setText (text, juce::dontSendNotification);
        caption.setFont (juce::Font (14.0f));
        caption.setColour (juce::Label::textColourId, Theme::text());
        parent.addAndMakeVisible (caption);
    }

    void setUpErrorLine (juce::Label& line, juce::Justification justification)
    {
        line.setFont (juce::Font (12.0f));
        line.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
        line.setJustificationType (justification);
    }

    void showButtonPair (juce::Component& parent,
                         juce::TextButton& ok, const juce::String& okText, juce::LookAndFeel& okLook,
                         juce::TextButton& cancel, const juce::String& cancelText, juce::LookAndFeel& cancelLook)
    {
        ok.setButtonText (okText);
        // The button stores only this pointer, so the owner has to detach it before the look is
        // destroyed.
        ok.setLookAndFeel (&okLook);
        parent.addAndMakeVisible (ok);
        cancel.setButtonText (cancelText);
        cancel.setLookAndFeel (&cancelLook);
        parent.addAndMakeVisible (cancel);
    }

    void showAlert (const juce::String& title, const juce::String& message, const juce::String& buttonText)
    {
        auto* alert = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon);
        alert->setColour (juce::AlertWindow::backgroundColourId, Theme::panelBackground());
        alert->setColour (juce::AlertWindow::textColourId, Theme::text());
        alert->setColour (juce::AlertWindow::outlineColourId, Theme::border());
        alert->addButton (buttonText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        // The button is reached through the window's children, so this has to come after
        // `addButton`; children of other types are skipped.
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                button->setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
                button->setColour (juce::TextButton::textColourOffId, Theme::text());
                button->setColour (juce::TextButton::textColourOnId, Theme::text());
            }
        // Returns at once, without waiting for the answer. The last argument hands the window over
        // for deletion on dismissal, and with no callback the button's result of 1 goes nowhere.
        alert->enterModalState (true, nullptr, true);
    }

    void placeButtonsRight (juce::Rectangle<int> strip, juce::Component& ok, juce::Component& cancel, int width, int gap)
    {
        // `strip` is a copy, so the caller's rectangle stays whole. In a strip 300 wide, with
        // width 100 and gap 10, Cancel starts at 200 and OK at 90; in one too narrow, OK gets what
        // is left.
        cancel.setBounds (strip.removeFromRight (width));
        strip.removeFromRight (gap);
        ok.setBounds (strip.removeFromRight (width));
    }

    void placeButtonsCentred (juce::Rectangle<int> strip, juce::Component& ok, juce::Component& cancel, int width, int gap)
    {
        // For a strip 300 wide at x = 0, with width 100 and gap 10, this gives 45, so OK starts at
        // 45 and Cancel at 155. A strip narrower than the pair gives a negative offset, and the
        // buttons stick out on both sides.
        const int x = strip.getX() + (strip.getWidth() - (2 * width + gap)) / 2;
        ok.setBounds (x, strip.getY(), width, strip.getHeight());
        cancel.setBounds (x + width + gap, strip.getY(), width, strip.getHeight());
    }

    juce::Rectangle<int> Rows::next (int height, int gap)
    {
        // Cuts stop at the end of the area: from 100 pixels, rows of 30 with a gap of 10 start at
        // 0, 40 and 80, and the third is only 20 high.
        auto row = area.removeFromTop (height);
        area.removeFromTop (gap);
        return row;
    }

    juce::Rectangle<int> Rows::captioned (juce::Component* caption, int height, int gap)
    {
        auto row = next (height, gap);
        if (caption != nullptr)
        {
            // With a caption width of 80 and a spacing of 10, a row 300 wide leaves 210 for the
            // field. Without a caption nothing is cut, so the field gets the full width.
            caption->setBounds (row.removeFromLeft (width));
            row.removeFromLeft (spacing);
        }
        return row;
    }
}
