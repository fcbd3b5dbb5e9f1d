#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How the settings' editors and dialogs fit into less room than their full size: the editor is
// made as large as the room allows, never reaching past it, and its body scrolls while its title
// and its OK and Cancel stay in view.
namespace zentrel::ui::settings
{
    // The bounds of a dialog of `fullSize` centred in `room`: its full size where the room has it,
    // the room's size where not; never starting above or left of the room or reaching past it.
    juce::Rectangle<int> fitInto (juce::Rectangle<int> room, juce::Point<int> fullSize);

    // The screen area a window of its own that belongs with `near` may take: the user area of the
    // display that shows `near` (of the main display when `near` is null or not on the screen).
    juce::Rectangle<int> screenRoomFor (const juce::Component* near);

    // The middle of a dialog, between the title and the buttons that the dialog lays out itself.
    // The controls of the body are added to `content()` and laid out in the area that `place`
    // returns: as large as at the dialog's full size, scrolled when the dialog is smaller. A
    // control that takes the keyboard focus outside the view is scrolled into it.
    class ScrollingBody : private juce::FocusChangeListener
    {
    public:
        // Shows the body in `dialog`, whose full size is `fullSize`.
        ScrollingBody (juce::Component& dialog, juce::Point<int> fullSize);
        ~ScrollingBody() override;

        juce::Component& content() noexcept { return body; }
        juce::Viewport& getViewport() noexcept { return viewport; }
        // The dialog's size from which on the body shows whole without scrolling.
        juce::Point<int> getFullSize() const noexcept { return fullSize; }

        // Shows the body in `area` of the dialog and returns the area to lay its controls out in,
        // in the content's coordinates.
        juce::Rectangle<int> place (juce::Rectangle<int> area);

    private:
        void globalFocusChanged (juce::Component* focused) override;

        juce::Component& dialog;
        const juce::Point<int> fullSize;
        juce::Component body;
        juce::Viewport viewport;

        JUCE_DECLARE_NON_COPYABLE (ScrollingBody)
    };
}
