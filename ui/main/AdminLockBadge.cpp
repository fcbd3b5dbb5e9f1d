#include "ui/main/AdminLockBadge.h"

#include "app/EmbeddedResources.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;

    AdminLockBadge::AdminLockBadge()
    {
        setInterceptsMouseClicks (false, false);
        setVisible (false);
    }

    AdminLockBadge::~AdminLockBadge()
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);
    }

    void AdminLockBadge::attachTo (juce::Component& newParent)
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);
        parent = &newParent;
        newParent.addChildComponent (this);
        newParent.addComponentListener (this);
        place();
    }

    void AdminLockBadge::setLocked (bool locked)
    {
        setVisible (locked);
        // Under the other children, as if the window painted it itself: the OSC lamp and the
        // status line in that corner stay readable over it.
        if (locked)
            toBack();
    }

    void AdminLockBadge::componentMovedOrResized (juce::Component&, bool, bool wasResized)
    {
        if (wasResized)
            place();
    }

    void AdminLockBadge::place()
    {
        if (parent != nullptr)
            setBounds (10, parent->getHeight() - 40, 30, 30);
    }

    void AdminLockBadge::paint (juce::Graphics& g)
    {
        g.setColour (juce::Colour (lightThemeFlag != 0 ? 0xb20066ccu : 0xb24a90e2u));
        g.fillEllipse (getLocalBounds().toFloat());

        // The padlock is the embedded icon rather than an emoji, which the fonts of a desktop may lack.
        const int theme = lightThemeFlag != 0 ? 1 : 0;
        if (icon == nullptr || iconTheme != theme)
        {
            iconTheme = theme;
            int size = 0;
            if (auto* data = getNamedResource ("locksolidfull_svg", size))
                icon = juce::Drawable::createFromImageData (data, (size_t) size);
            if (icon != nullptr)
            {
                icon->replaceColour (juce::Colours::black, Theme::text());
                icon->replaceColour (juce::Colours::white, Theme::text());
            }
        }
        if (icon != nullptr)
            icon->drawWithin (g, getLocalBounds().toFloat().reduced (8.0f), juce::RectanglePlacement::centred, 1.0f);
    }
}
