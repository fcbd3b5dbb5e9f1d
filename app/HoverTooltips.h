#pragma once

#include "app/OneShotTask.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

namespace zentrel::app
{
    // The tooltips of a window, present only while the pointer is being used over it.
    //
    // The framework's tooltip window checks the pointer eight times a second, and while it exists
    // the desktop checks the pointer ten times a second as well, whether or not anyone is at the
    // computer. Here the tooltip window is made when the pointer moves, is pressed or scrolls
    // over the window, and is taken down once it has rested for `idleMs` (a tip that shows goes
    // with it), so a program nobody touches checks nothing.
    class HoverTooltips : private juce::MouseListener
    {
    public:
        explicit HoverTooltips (juce::Component& window, int idleMs = 8000);
        ~HoverTooltips() override;

        bool isActive() const noexcept { return tips != nullptr; }

    private:
        void mouseEnter (const juce::MouseEvent& e) override { moved (e); }
        void mouseMove (const juce::MouseEvent& e) override { moved (e); }
        void mouseDown (const juce::MouseEvent&) override { used(); }
        void mouseDrag (const juce::MouseEvent&) override { used(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { used(); }

        // The framework also sends moves when components change under a pointer that rests
        // (a tip that shows or goes is one): only a move to another place counts.
        void moved (const juce::MouseEvent&);
        void used();

        juce::Component& window;
        const int idleMs;
        std::optional<juce::Point<float>> lastPosition;
        std::unique_ptr<juce::TooltipWindow> tips;
        OneShotTask takeDown;

        JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
    };
}
