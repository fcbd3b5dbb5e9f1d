/*
 * Works out how large a dialog may be and makes its middle scroll when it gets less than its full
 * size. screenRoomFor gives the room for a desktop window, fitInto turns that or a parent's area
 * into bounds, and ScrollingBody::place compares the dialog's size with the full size. The dialog
 * therefore needs its bounds before place runs.
 */
#include "ui/settings/DialogFit.h"

namespace zentrel::ui::settings
{
    juce::Rectangle<int> fitInto (juce::Rectangle<int> room, juce::Point<int> fullSize)
    {
        // A full size of 600 x 400 in a 500 x 800 room at the origin gives 500 x 400 at y 200.
        const auto width = juce::jmax (0, juce::jmin (fullSize.x, room.getWidth()));
        const auto height = juce::jmax (0, juce::jmin (fullSize.y, room.getHeight()));
        return juce::Rectangle<int> (width, height).withCentre (room.getCentre()).constrainedWithin (room);
    }

    juce::Rectangle<int> screenRoomFor (const juce::Component* near)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const juce::Displays::Display* display = nullptr;
        if (near != nullptr && near->isShowing())
            display = displays.getDisplayForRect (near->getScreenBounds());
        // Also reached when no display was found for the component's bounds; with no display at
        // all the empty rectangle makes fitInto return size 0.
        if (display == nullptr)
            display = displays.getPrimaryDisplay();
        return display != nullptr ? display->userArea : juce::Rectangle<int>();
    }

    ScrollingBody::ScrollingBody (juce::Component& owner, juce::Point<int> full)
        : dialog (owner), fullSize (full)
    {
        // False keeps the viewport from deleting the body, which is a member here.
        viewport.setViewedComponent (&body, false);
        viewport.setScrollBarsShown (true, true);
        // The fields inside take the focus; the view itself is no stop of the Tab key.
        viewport.setWantsKeyboardFocus (false);
        dialog.addAndMakeVisible (viewport);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ScrollingBody::~ScrollingBody()
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        viewport.setViewedComponent (nullptr, false);
    }

    juce::Rectangle<int> ScrollingBody::place (juce::Rectangle<int> area)
    {
        // What the dialog lacks is added back to the area, on the premise that title and buttons
        // keep their size. A 600 x 400 dialog of full size 600 x 500 with a 300 high area gets a
        // body 400 high.
        const auto missingWidth = juce::jmax (0, fullSize.x - dialog.getWidth());
        const auto missingHeight = juce::jmax (0, fullSize.y - dialog.getHeight());
        auto width = area.getWidth() + missingWidth;
        const auto height = area.getHeight() + missingHeight;
        // Scrolled only up and down, the bar takes its room from the body's width rather than
        // needing a second bar across.
        if (missingHeight > 0 && missingWidth == 0)
            width = juce::jmax (0, width - viewport.getScrollBarThickness());

        viewport.setBounds (area);
        body.setSize (width, height);
        return body.getLocalBounds();
    }

    void ScrollingBody::globalFocusChanged (juce::Component* focused)
    {
        // The listener hears focus changes of the whole desktop, so those outside this body are
        // dropped.
        if (focused == nullptr || ! body.isParentOf (focused))
            return;

        const auto wanted = body.getLocalArea (focused, focused->getLocalBounds());
        const auto view = viewport.getViewArea();
        if (view.contains (wanted))
            return;

        auto position = view.getPosition();
        // Moves no further than needed. The top is tested after the bottom, so a control taller
        // than the view shows its top: with a 300 high view at 0, one from 320 to 720 gives 420,
        // then 320.
        if (wanted.getBottom() > view.getBottom()) position.y = wanted.getBottom() - view.getHeight();
        if (wanted.getY() < position.y)            position.y = wanted.getY();
        if (wanted.getRight() > view.getRight())   position.x = wanted.getRight() - view.getWidth();
        if (wanted.getX() < position.x)            position.x = wanted.getX();
        viewport.setViewPosition (position);
    }
}
