/*
 * Styles and wires the controls that the integration editors share, and puts those editors on the
 * screen. The style functions copy the current Theme colours into each control, so a control
 * follows a theme change only when it is styled again. The show functions build on them and add
 * the control to its parent, while the place functions only set bounds. Numbers typed into fields
 * go through integerValueOf, which both the port check and SpinField use. Editors get their bounds
 * from fitInto, either within a parent or within a display's user area.
 */
#include "ui/settings/IntegrationWidgets.h"

#include "app/DialogForm.h"
#include "app/EmbeddedResources.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/settings/DialogFit.h"

#include <limits>

namespace zentrel::ui::settings::integration
{
    using namespace zentrel::app;

    // Reading stops at the first character that is no digit, so " -12abc" gives -12, while "abc"
    // and "- 5" give 0.
    int integerValueOf (const juce::String& text)
    {
        auto p = text.getCharPointer();
        while (*p == ' ' || *p == '\t')
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = (*p++ == '-');

        juce::int64 value = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = value * 10 + (int) (*p++ - '0');
            // Capping after each digit keeps the 64-bit value from overflowing however long the
            // text is. The cap is 2147483648, one above the int maximum, because its negative is
            // exactly the int minimum; the final limit brings the positive case down to
            // 2147483647.
            if (value > (juce::int64) std::numeric_limits<int>::max() + 1)
                value = (juce::int64) std::numeric_limits<int>::max() + 1;
        }

        if (negative)
            value = -value;

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), value);
    }

    juce::String portProblem (const juce::String& text)
    {
        const auto trimmed = text.trim();
        // The digit test has to come first, since integerValueOf alone would read "80abc" as 80.
        // Signs are refused here too, while leading zeros pass.
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
            return getText ("integration_port_invalid");

        // An overlong number saturates instead of wrapping round, so "99999999999" still fails the
        // range test.
        const auto value = integerValueOf (trimmed);
        if (value < 1 || value > 65535)
            return getText ("integration_port_invalid");

        return {};
    }

    void styleLabel (juce::Label& label, float height, bool bold)
    {
        label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
        label.setColour (juce::Label::textColourId, Theme::text());
    }

    void styleEditor (juce::TextEditor& editor)
    {
        editor.setColour (juce::TextEditor::backgroundColourId, Theme::secondaryBackground());
        editor.setColour (juce::TextEditor::textColourId, Theme::text());
        editor.setColour (juce::TextEditor::outlineColourId, Theme::border());
        editor.setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent());
        editor.setColour (juce::TextEditor::highlightColourId, Theme::accent().withAlpha (0.3f));
        editor.setColour (juce::TextEditor::highlightedTextColourId, Theme::text());
        // The text colour set above applies to text inserted from then on; this recolours what the
        // editor already holds.
        editor.applyColourToAllText (Theme::text());
    }

    void styleCombo (juce::ComboBox& combo)
    {
        combo.setColour (juce::ComboBox::backgroundColourId, Theme::secondaryBackground());
        combo.setColour (juce::ComboBox::textColourId, Theme::text());
        combo.setColour (juce::ComboBox::arrowColourId, Theme::text());
        combo.setColour (juce::ComboBox::outlineColourId, Theme::border());
    }

    void showField (juce::Component& parent, juce::Label& caption, const juce::String& captionText, juce::TextEditor& editor,
                    const juce::String& text, int maxLength, const juce::String& allowed)
    {
        DialogForm::addCaption (parent, caption, captionText);
        editor.setText (text, juce::dontSendNotification);
        // With maxLength 0 the editor stays unrestricted and `allowed` has no effect.
        if (maxLength > 0)
            editor.setInputRestrictions (maxLength, allowed);
        styleEditor (editor);
        parent.addAndMakeVisible (editor);
    }

    void wireOkCancel (juce::Button& ok, juce::Button& cancel, const std::function<void()>& onSave,
                       const std::function<void()>& onCancel, std::function<bool()> check)
    {
        // onSave and onCancel are captured by reference, so callbacks assigned after this call are
        // the ones used. Both must therefore outlive the buttons' handlers, and a temporary must
        // not be passed. `check` is moved into the handler, and when it returns false nothing is
        // saved.
        ok.onClick = [&onSave, check = std::move (check)]
        {
            if ((! check || check()) && onSave)
                onSave();
        };
        cancel.onClick = [&onCancel] { if (onCancel) onCancel(); };
    }

    juce::Rectangle<int> placeEnableRow (juce::Rectangle<int> area, juce::Component& toggle, juce::Component& label)
    {
        // `area` is a copy that shrinks with each cut. From 400 x 300 the toggle gets 30 x 40, the
        // label 360 x 40, and the returned area is 400 x 240.
        auto top = area.removeFromTop (40);
        toggle.setBounds (top.removeFromLeft (30));
        top.removeFromLeft (10);
        label.setBounds (top);
        area.removeFromTop (20);
        return area;
    }

    void paintBoxRow (juce::Graphics& g, int width, int height, bool selected, bool enabled, const juce::String& text)
    {
        if (selected)
            g.fillAll (selectedRowColour());

        g.setColour (Theme::border());
        // The box spans x 5 to 21, within the 25 pixels that toggleOnBoxClick accepts, so moving
        // or widening it means changing that limit too. In a 30 pixel row it runs from y 7 to 23,
        // and the fill leaves 3 pixels on each side.
        g.drawRect (5, height / 2 - 8, 16, 16, 1);
        if (enabled)
        {
            g.setColour (Theme::accent());
            g.fillRect (8, height / 2 - 5, 10, 10);
        }

        g.setColour (Theme::text());
        g.setFont (juce::Font (14.0f));
        g.drawText (text, 30, 0, width - 30, height, juce::Justification::centredLeft, true);
    }

    void showToggle (juce::Component& parent, juce::ToggleButton& toggle, const juce::String& text, bool on)
    {
        toggle.setButtonText (text);
        // Showing the initial state must not look like a click, so no notification goes out.
        toggle.setToggleState (on, juce::dontSendNotification);
        styleToggle (toggle);
        parent.addAndMakeVisible (toggle);
    }

    void styleToggle (juce::ToggleButton& toggle)
    {
        toggle.setColour (juce::ToggleButton::textColourId, Theme::text());
        toggle.setColour (juce::ToggleButton::tickColourId, Theme::accent());
        toggle.setColour (juce::ToggleButton::tickDisabledColourId, Theme::pick (0xffaaaaaa, 0xff666666));
    }

    void styleListBox (juce::ListBox& list)
    {
        list.setRowHeight (30);
        list.setColour (juce::ListBox::backgroundColourId, Theme::secondaryBackground());
        list.setColour (juce::ListBox::outlineColourId, Theme::border());
        list.setOutlineThickness (1);
    }

    void styleSmallTextButton (juce::TextButton& button)
    {
        button.setColour (juce::TextButton::buttonColourId, Theme::panelBackground());
        button.setColour (juce::TextButton::textColourOffId, Theme::text());
        button.setColour (juce::TextButton::textColourOnId, Theme::text());
    }

    std::unique_ptr<juce::Drawable> makeIcon (const char* resourceName, juce::Colour colour)
    {
        int size = 0;
        auto* data = getNamedResource (resourceName, size);
        if (data == nullptr)
            return {};

        // Data that JUCE can't read as an image gives null as well, so callers have to expect null
        // even for a resource that exists.
        auto icon = juce::Drawable::createFromImageData (data, (size_t) size);
        if (icon != nullptr)
        {
            // Only pure black and white are swapped; other colours in the artwork stay as they
            // are.
            icon->replaceColour (juce::Colours::black, colour);
            icon->replaceColour (juce::Colours::white, colour);
        }
        return icon;
    }

    void setIconImages (juce::DrawableButton& button, const char* resourceName)
    {
        // The colour is part of the drawable, so each state needs its own. If either can't be
        // made, the button keeps the images it had.
        auto normal = makeIcon (resourceName, Theme::text());
        auto hover = makeIcon (resourceName, Theme::accent());
        if (normal != nullptr && hover != nullptr)
            button.setImages (normal.get(), hover.get(), hover.get());   // the button keeps copies

        button.setColour (juce::DrawableButton::backgroundColourId, Theme::panelBackground());
        button.setColour (juce::DrawableButton::backgroundOnColourId, Theme::accent().withAlpha ((juce::uint8) 0x1a));
    }

    void showListButtons (juce::Component& parent, juce::TextButton& add, juce::TextButton& remove, juce::DrawableButton& edit,
                          juce::LookAndFeel& iconLook, juce::LookAndFeel* textLook)
    {
        for (auto* b : { &add, &remove })
        {
            // A button stores only a pointer to its look, so textLook and iconLook must outlive
            // the buttons or be unset first.
            if (textLook != nullptr)
                b->setLookAndFeel (textLook);
            else
                styleSmallTextButton (*b);
            parent.addAndMakeVisible (*b);
        }
        setIconImages (edit, "pentosquaresolidfull_svg");
        edit.setLookAndFeel (&iconLook);
        parent.addAndMakeVisible (edit);
    }

    void placeListButtons (juce::Rectangle<int> strip, juce::Component& add, juce::Component& edit, juce::Component& remove, int gap)
    {
        // Cutting from the right fixes the order. A strip from 0 to 200 with gap 5 puts add at
        // 160, edit at 115 and remove at 70.
        add.setBounds (strip.removeFromRight (40));
        strip.removeFromRight (gap);
        edit.setBounds (strip.removeFromRight (40));
        strip.removeFromRight (gap);
        remove.setBounds (strip.removeFromRight (40));
    }

    // The cast picks the 8-bit overload of withAlpha, where 0x4c is about 30 percent; a plain int
    // would be ambiguous with the float one.
    juce::Colour selectedRowColour() { return Theme::accent().withAlpha ((juce::uint8) 0x4c); }

    SpinField::SpinField (const juce::String& upName, const juce::String& downName)
        : up (upName, juce::DrawableButton::ImageOnButtonBackground),
          down (downName, juce::DrawableButton::ImageOnButtonBackground)
    {
    }

    // The range binds only the two buttons; typed text and setValue are not clamped. With a
    // maximum of 127, a typed 200 ignores up, and down steps it to 199. An empty field counts as
    // 0, so with a minimum of 1 the up button gives 1.
    void SpinField::setup (juce::Component& parent, int maxLength, const juce::String& allowed, int minValue, int maxValue)
    {
        minimum = minValue;
        maximum = maxValue;
        styleEditor (editor);
        editor.setInputRestrictions (maxLength, allowed);
        setIconImages (up, "chevronupsolidfull_svg");
        setIconImages (down, "chevrondownsolidfull_svg");

        up.onClick = [this]
        {
            const auto v = value();
            if (v < maximum)
            {
                // Unlike setValue's default this notifies, so the editor's listeners learn of a
                // step as they do of typing. The text is already changed when onStep runs, so
                // value() returns the new number there.
                setValue (v + 1, juce::sendNotification);
                if (onStep) onStep();
            }
        };
        down.onClick = [this]
        {
            const auto v = value();
            if (v > minimum)
            {
                setValue (v - 1, juce::sendNotification);
                if (onStep) onStep();
            }
        };

        parent.addAndMakeVisible (editor);
        parent.addAndMakeVisible (up);
        parent.addAndMakeVisible (down);
    }

    void SpinField::setBounds (juce::Rectangle<int> editorArea, int gap, int downHeight)
    {
        editor.setBounds (editorArea);
        // Both buttons hang off the editor's top right corner: for an editor at 100, 20 and 60
        // wide with gap 2, up sits at 162, 20 and down at 162, 35.
        up.setBounds (editorArea.getRight() + gap, editorArea.getY(), 15, 15);
        down.setBounds (editorArea.getRight() + gap, editorArea.getY() + 15, 15, downHeight);
    }

    void SpinField::setVisible (bool shouldShow)
    {
        editor.setVisible (shouldShow);
        up.setVisible (shouldShow);
        down.setVisible (shouldShow);
    }

    void SpinField::setValue (int v, juce::NotificationType n)
    {
        editor.setText (juce::String (v), n);
    }

    void showCentredChild (juce::Component& parent, juce::Component& dialog, int width, int height)
    {
        parent.addAndMakeVisible (dialog);
        dialog.setBounds (fitInto (parent.getLocalBounds(), { width, height }));
        // Comes last because JUCE gives the keyboard focus only to a component that is showing.
        // The bounds are worked out once, so a later resize of the parent needs its own fitting.
        dialog.toFront (true);
    }

    void showAsWindow (juce::Component& dialog, int width, int height, const juce::Component* near)
    {
        // Without a title bar the window manager may leave it where it is put: it must start
        // inside the screen, or its title and buttons are out of reach.
        dialog.setBounds (fitInto (screenRoomFor (near), { width, height }));
        // Set before the window exists, so that it is created on top; some platforms can't change
        // this on an open window and JUCE would have to build a new one.
        dialog.setAlwaysOnTop (true);
        dialog.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
        dialog.setVisible (true);
        dialog.toFront (true);
    }
}
