#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The parts every small editor dialog is built of: the rounded panel it paints, its title,
// captions and validation line, its OK/Cancel pair and its captioned rows. The dialogs keep their
// own sizes and texts; these only say once how each part is made.
namespace zentrel::app::DialogForm
{
    // Rounded panel with a one-pixel border in the theme's panel colours.
    void paintPanel (juce::Graphics& g, juce::Rectangle<int> bounds);

    // A title: the text bold at `height`, in the theme's text colour, centred. Not yet shown.
    void setUpTitle (juce::Label& title, const juce::String& text, float height);

    // A row caption: the text at 14 pt in the theme's text colour, shown in `parent`.
    void addCaption (juce::Component& parent, juce::Label& caption, const juce::String& text);

    // The validation line: 12 pt, red; empty until a problem is shown. Not yet shown.
    void setUpErrorLine (juce::Label& line, juce::Justification justification = juce::Justification::centredLeft);

    // Gives OK and Cancel their texts and looks and shows them in `parent`, OK first. Their
    // actions stay with the owner, which keeps the looks for as long as the buttons use them.
    void showButtonPair (juce::Component& parent,
                         juce::TextButton& ok, const juce::String& okText, juce::LookAndFeel& okLook,
                         juce::TextButton& cancel, const juce::String& cancelText, juce::LookAndFeel& cancelLook);

    // Cancel at the right of `strip`, OK `gap` to its left, each `width` wide and as tall as the strip.
    void placeButtonsRight (juce::Rectangle<int> strip, juce::Component& ok, juce::Component& cancel, int width, int gap);

    // OK then Cancel, each `width` wide, `gap` apart, centred across the strip and as tall as it.
    void placeButtonsCentred (juce::Rectangle<int> strip, juce::Component& ok, juce::Component& cancel, int width, int gap);

    // A validation alert in the dialogs' own colours: title and message as given, no icon, one
    // button (Return presses it). It is modal, takes the keyboard focus and deletes itself when
    // dismissed; nothing else happens then.
    void showAlert (const juce::String& title, const juce::String& message, const juce::String& buttonText);

    // Cuts an area into rows from the top: a row `height` tall, then `gap` left empty below it. A
    // captioned row puts its caption at the left, `captionWidth` wide, then leaves `captionGap`.
    // A row of another height or gap says so where it is cut.
    class Rows
    {
    public:
        Rows (juce::Rectangle<int>& areaToCut, int height, int gap, int captionWidth = 0, int captionGap = 0)
            : area (areaToCut), rowHeight (height), rowGap (gap), width (captionWidth), spacing (captionGap) {}

        juce::Rectangle<int> next() { return next (rowHeight, rowGap); }
        juce::Rectangle<int> next (int height, int gap);

        // What is right of the caption (none is placed when it is null).
        juce::Rectangle<int> captioned (juce::Component* caption) { return captioned (caption, rowHeight, rowGap); }
        juce::Rectangle<int> captioned (juce::Component* caption, int height, int gap);

    private:
        juce::Rectangle<int>& area;
        int rowHeight, rowGap, width, spacing;
    };
}
