#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <initializer_list>
#include <memory>

namespace zentrel::ui::slot_editor
{
    // The icons of the slot editor, made from the embedded SVG documents. Black and white in the
    // document are replaced by the colour given, so an icon reads on either theme.
    namespace SlotEditIcons
    {
        // resourceName is the embedded name, for example "plussolidfull_svg"; null when it is unknown.
        std::unique_ptr<juce::Drawable> make (const char* resourceName, juce::Colour colour);
        // A button with the icon on its background, named and coloured as the editor's buttons are.
        void setUp (juce::DrawableButton& button, const char* resourceName, juce::Colour onBackground);

        // The row of icon buttons beside a list (add, remove, edit, move up, move down): each one
        // made into `buttons`, set up as above with the editor's button look, shown in `parent`
        // and wired to its action. The owner lets go of the look before it goes.
        struct ListButton
        {
            const char* name;
            const char* resourceName;
            std::function<void()> action;
        };
        void addListButtons (juce::Component& parent, juce::OwnedArray<juce::DrawableButton>& buttons, juce::LookAndFeel& look,
                             juce::Colour onBackground, std::initializer_list<ListButton> row);

        // The five buttons of a message list (Add, Remove, Edit, MoveUp, MoveDown), as above.
        void addMessageListButtons (juce::Component& parent, juce::OwnedArray<juce::DrawableButton>& buttons, juce::LookAndFeel& look,
                                    std::function<void()> add, std::function<void()> remove, std::function<void()> edit,
                                    std::function<void()> moveUp, std::function<void()> moveDown);

        // Those buttons enabled for the selected row (-1: none) of a list of `count` rows; all
        // but Add are off without a selection, and every one while the messages are locked.
        void enableMessageListButtons (juce::OwnedArray<juce::DrawableButton>& buttons, bool locked, int selected, int count);

        // A list's buttons left to right from the left of `row`, 40 wide and 10 apart.
        void placeListButtons (juce::Rectangle<int> row, juce::OwnedArray<juce::DrawableButton>& buttons);

        // The slot's option toggles (single playback, loop, fade in, fade out) with their texts and
        // colours, shown in `parent`; the fades start on, as a new slot's do.
        void showSlotOptionToggles (juce::Component& parent, juce::ToggleButton& singlePlayback, juce::ToggleButton& loop,
                                    juce::ToggleButton& fadeIn, juce::ToggleButton& fadeOut);

        // The look of the editor's lists: 30-pixel rows on the secondary background, outlined.
        void styleList (juce::ListBox& list);
    }
}
