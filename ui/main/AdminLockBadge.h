#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::ui
{
    // The badge that shows while the admin lock is on: a tinted circle with a padlock in the bottom
    // left corner of its parent, (10, height - 40), 30 × 30. It follows its parent's size by itself
    // and lets every click through.
    class AdminLockBadge : public juce::Component,
                           private juce::ComponentListener
    {
    public:
        AdminLockBadge();
        ~AdminLockBadge() override;

        // Adds the badge to the parent (below its other children) and keeps it in place.
        void attachTo (juce::Component& parent);
        void setLocked (bool locked);

        void paint (juce::Graphics&) override;

    private:
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void place();

        juce::Component::SafePointer<juce::Component> parent;
        std::unique_ptr<juce::Drawable> icon;
        int iconTheme = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdminLockBadge)
    };
}
