/*
 * Creates the tooltip window on pointer use and schedules its removal; moves and presses both end
 * in used().
 */
#include "app/HoverTooltips.h"

namespace zentrel::app
{
    HoverTooltips::HoverTooltips (juce::Component& w, int idle) : window (w), idleMs (idle)
    {
        window.addMouseListener (this, true);
    }

    HoverTooltips::~HoverTooltips()
    {
        window.removeMouseListener (this);
    }

    void HoverTooltips::moved (const juce::MouseEvent& e)
    {
        const auto where = e.getScreenPosition().toFloat();
        // Screen coordinates compare across child components, and an empty lastPosition equals no
        // point, so the first move counts.
        if (lastPosition == where)
            return;
        lastPosition = where;
        used();
    }

    void HoverTooltips::used()
    {
        if (tips == nullptr)
            tips = std::make_unique<juce::TooltipWindow> (&window);
        takeDown.run (idleMs, [this] { tips.reset(); });
    }
}
