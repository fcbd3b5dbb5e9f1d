#pragma once

#include "app/OneShotTask.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

namespace zentrel::ui
{
    // The full-window component under a dialog: it paints nothing and takes every click aimed at
    // the window behind the dialog.
    class DialogOverlay : public juce::Component
    {
    public:
        DialogOverlay();

    private:
        JUCE_DECLARE_NON_COPYABLE (DialogOverlay)
    };

    // Shows one dialog at a time over a parent component (the main window), above an overlay that
    // takes every click aimed at the window behind it. Dialogs close themselves from their own
    // button callbacks, so a closed dialog is taken off the screen at once but deleted only after
    // the callback that closed it has returned.
    class DialogHost
    {
    public:
        // Where a dialog goes in the parent's bounds, given its own bounds as set before showing.
        using Placement = std::function<juce::Rectangle<int> (juce::Rectangle<int> parent, juce::Rectangle<int> dialog)>;

        explicit DialogHost (juce::Component& parent);
        ~DialogHost();

        // Replaces the dialog shown (closing it without asking) by this one. A dialog without a
        // size gets 420 x 200; without a placement it is centred and placed again when the parent
        // changes size.
        void show (std::unique_ptr<juce::Component> dialog, Placement placement = {});
        // Takes the dialog and its overlay away; nothing happens when none is shown.
        void close();
        // Closes and deletes at once every dialog this host still holds (for the owner's teardown,
        // never from a dialog's own callback).
        void closeAndDeleteNow();

        juce::Component* getDialog() const noexcept { return dialog.get(); }
        juce::Component* getOverlay() const noexcept { return overlay.get(); }
        bool isShowing (const juce::Component* candidate) const noexcept { return candidate != nullptr && candidate == dialog.get(); }

        // Keeps the overlay and the dialog placed after the parent changed size.
        void layOut();

    private:
        juce::Component& parent;
        std::unique_ptr<juce::Component> overlay, dialog;
        Placement placement;

        // Closed dialogs wait here until the callback that closed them has returned.
        std::vector<std::unique_ptr<juce::Component>> closed;
        zentrel::app::OneShotTask deleteClosed;

        JUCE_DECLARE_NON_COPYABLE (DialogHost)
    };
}
