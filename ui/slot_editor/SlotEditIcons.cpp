/*
 * Builds and lays out the slot editor's icon buttons and gives its option toggles and lists their
 * look. An icon starts as embedded SVG data, is parsed into a drawable and recoloured, then handed
 * to a button. The list functions work in sequence on one caller-owned button array: adding fills
 * it, enabling addresses it by position, and placing walks it from left to right. The functions
 * keep no state of their own, so the selection, row count and lock are passed in on each update.
 */
#include "ui/slot_editor/SlotEditIcons.h"

#include "app/EmbeddedResources.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;

    namespace SlotEditIcons
    {
        std::unique_ptr<juce::Drawable> make (const char* resourceName, juce::Colour colour)
        {
            int size = 0;
            const char* data = getNamedResource (resourceName, size);
            if (data == nullptr || size <= 0)
                return {};
            // The byte count is passed along, so the data need not end in a null. Text that isn't
            // well-formed XML gives a null here and ends in an empty result.
            auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
            if (xml == nullptr)
                return {};
            auto drawable = juce::Drawable::createFromSVG (*xml);
            if (drawable == nullptr)
                return {};
            // Only exact black and white are swapped; other colours in the drawing, such as greys,
            // stay as they are.
            drawable->replaceColour (juce::Colours::black, colour);
            drawable->replaceColour (juce::Colours::white, colour);
            return drawable;
        }

        void setUp (juce::DrawableButton& button, const char* resourceName, juce::Colour onBackground)
        {
            // The button keeps its own copy of the drawable, so the icon can go at the end of this
            // statement. Without an icon the button still gets its background colours.
            if (auto icon = make (resourceName, Theme::text()))
                button.setImages (icon.get());
            button.setColour (juce::DrawableButton::backgroundColourId, Theme::secondaryBackground());
            button.setColour (juce::DrawableButton::backgroundOnColourId, onBackground);
        }

        void addListButtons (juce::Component& parent, juce::OwnedArray<juce::DrawableButton>& buttons, juce::LookAndFeel& look,
                             juce::Colour onBackground, std::initializer_list<ListButton> row)
        {
            for (auto& def : row)
            {
                // The array owns the button and the parent only shows it, so clearing the array
                // deletes the buttons.
                auto* b = buttons.add (new juce::DrawableButton (def.name, juce::DrawableButton::ImageOnButtonBackground));
                setUp (*b, def.resourceName, onBackground);
                b->setLookAndFeel (&look);
                b->onClick = def.action;
                parent.addAndMakeVisible (b);
            }
        }

        void addMessageListButtons (juce::Component& parent, juce::OwnedArray<juce::DrawableButton>& buttons, juce::LookAndFeel& look,
                                    std::function<void()> add, std::function<void()> remove, std::function<void()> edit,
                                    std::function<void()> moveUp, std::function<void()> moveDown)
        {
            // The order of these entries is a contract: enableMessageListButtons finds the buttons
            // by index. The alpha 0x4c is 76 of 255, about 30 % opacity.
            addListButtons (parent, buttons, look, Theme::accent().withAlpha ((juce::uint8) 0x4c),
                            {
                                { "Add", "plussolidfull_svg", std::move (add) },
                                { "Remove", "minussolidfull_svg", std::move (remove) },
                                { "Edit", "pentosquaresolidfull_svg", std::move (edit) },
                                { "MoveUp", "chevronupsolidfull_svg", std::move (moveUp) },
                                { "MoveDown", "chevrondownsolidfull_svg", std::move (moveDown) } });
        }

        void enableMessageListButtons (juce::OwnedArray<juce::DrawableButton>& buttons, bool locked, int i, int n)
        {
            const bool valid = i >= 0 && i < n;
            // Needs the five message buttons at indexes 0 to 4, so the array must have been empty
            // before they were added.
            buttons[0]->setEnabled (! locked);
            buttons[1]->setEnabled (! locked && valid);
            buttons[2]->setEnabled (! locked && valid);
            buttons[3]->setEnabled (! locked && valid && i > 0);
            // With three rows, row 0 can only move down, row 2 only up, and row 1 both ways.
            buttons[4]->setEnabled (! locked && valid && i < n - 1);
        }

        void placeListButtons (juce::Rectangle<int> row, juce::OwnedArray<juce::DrawableButton>& buttons)
        {
            for (auto* b : buttons)
            {
                // The row is a local copy that shrinks with each cut: buttons start at 0, 50, 100
                // and so on from its left. In a row 100 wide the third button gets no width.
                b->setBounds (row.removeFromLeft (40));
                row.removeFromLeft (10);
            }
        }

        void showSlotOptionToggles (juce::Component& parent, juce::ToggleButton& singlePlayback, juce::ToggleButton& loop,
                                    juce::ToggleButton& fadeIn, juce::ToggleButton& fadeOut)
        {
            const std::pair<juce::ToggleButton*, const char*> toggles[] = {
                { &singlePlayback, "slot_single_playback" }, { &loop, "slot_loop" },
                { &fadeIn, "slot_use_fade_in" }, { &fadeOut, "slot_use_fade_out" } };
            for (auto& [toggle, key] : toggles)
            {
                toggle->setButtonText (getText (key));
                toggle->setColour (juce::ToggleButton::textColourId, Theme::text());
                toggle->setColour (juce::ToggleButton::tickColourId, Theme::accent());
                toggle->setColour (juce::ToggleButton::tickDisabledColourId, Theme::pick (0xffaaaaaa, 0xff666666));
                parent.addAndMakeVisible (*toggle);
            }
            // Set without notification, so no click handler runs. A stored fade setting has to be
            // applied after this call, or it is overwritten.
            fadeIn.setToggleState (true, juce::dontSendNotification);
            fadeOut.setToggleState (true, juce::dontSendNotification);
        }

        void styleList (juce::ListBox& list)
        {
            list.setRowHeight (30);
            list.setColour (juce::ListBox::backgroundColourId, Theme::secondaryBackground());
            list.setColour (juce::ListBox::outlineColourId, Theme::border());
        }
    }
}
