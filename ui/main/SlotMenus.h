#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace zentrel::ui
{
    // The look of the slot and page menus and the small dialogs a slot button opens.
    namespace SlotMenus
    {
        // The shared look-and-feel of the slot context and colour menus.
        juce::LookAndFeel& lookAndFeel();

        // Fills a fresh alert window with the "name" field holding the title and the OK / Cancel
        // buttons (results 1 and 0), coloured for the current theme.
        void styleRenameWindow (juce::AlertWindow& window, const juce::String& currentTitle);

        // Asks whether the slot is to be cleared; calls onYes when the user confirms. The dialog lies
        // over the window that holds the button.
        void showClearConfirmation (juce::Component& button, std::function<void()> onYes);
    }
}
