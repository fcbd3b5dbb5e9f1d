/*
 * Draws and runs the page tabs on top of JUCE's tabbed component: a look-and-feel paints the strip
 * and its buttons, and the component paints the rounded panel behind the pages and the outline
 * over them. JUCE calls createTabButton() for each added tab, and the button made there passes
 * right clicks back to the component's callback. resized() insets the tab bar by 12 pixels a side,
 * and paint() relies on that same inset to colour the gaps.
 */
#include "ui/main/CustomTabbedComponent.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;

    //==============================================================================
    CustomTabLookAndFeel::CustomTabLookAndFeel()
    {
        applyThemeColours();
    }

    // setColour() stores values rather than a link to the theme, so this has to run again after a
    // theme switch.
    void CustomTabLookAndFeel::applyThemeColours()
    {
        const auto background = Theme::windowBackground();
        setColour (juce::TabbedComponent::backgroundColourId, background);
        setColour (juce::TabbedComponent::outlineColourId, background);
        setColour (juce::TabbedButtonBar::tabOutlineColourId, background);
        setColour (juce::TabbedButtonBar::frontOutlineColourId, background);
    }

    int CustomTabLookAndFeel::getTabButtonBestWidth (juce::TabBarButton&, int)
    {
        return 120;
    }

    juce::Rectangle<int> CustomTabLookAndFeel::getTabButtonExtraComponentBounds (const juce::TabBarButton&,
                                                                                 juce::Rectangle<int>&, juce::Component&)
    {
        // Leaves the text area untouched and gives an extra component no room.
        return {};
    }

    void CustomTabLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
    {
        const auto area = button.getLocalBounds().toFloat().reduced (1.0f);
        auto colour = button.getTabBackgroundColour();
        // darker (x) divides each channel by 1 + x, so a channel of 210 becomes about 140 under
        // the mouse and 120 otherwise.
        if (! button.isFrontTab())
            colour = colour.darker (isMouseOver ? 0.5f : 0.75f);
        g.setColour (colour);
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f));
        g.drawText (button.getButtonText(), area.toNearestInt(), juce::Justification::centred, true);
    }

    void CustomTabLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics& g)
    {
        g.fillAll (Theme::windowBackground());
    }

    //==============================================================================
    namespace
    {
        // A framework tab button that reports right clicks with the mouse's screen position.
        class RightClickTabButton : public juce::TabBarButton
        {
        public:
            RightClickTabButton (const juce::String& name, juce::TabbedButtonBar& bar, CustomTabbedComponent& ownerToUse)
                : juce::TabBarButton (name, bar), owner (ownerToUse) {}

            void mouseDown (const juce::MouseEvent& e) override
            {
                if (e.mods.isRightButtonDown())
                {
                    if (owner.onTabRightClicked)
                    {
                        const auto screen = e.getScreenPosition();
                        owner.onTabRightClicked (getIndex(), screen.x, screen.y);
                    }
                    // Skipping the base class keeps the button from going down, so a right click
                    // never selects the tab, even with no callback set.
                    return;
                }
                juce::TabBarButton::mouseDown (e);
            }

        private:
            CustomTabbedComponent& owner;
        };
    }

    CustomTabbedComponent::CustomTabbedComponent()
        : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
    {
        setOpaque (true);
    }

    CustomTabbedComponent::~CustomTabbedComponent()
    {
        // The pages belong to the page list: take them out without deleting them.
        clearTabs();
    }

    void CustomTabbedComponent::paint (juce::Graphics& g)
    {
        // Opaque, so the corners outside the rounded frame get the window background.
        g.fillAll (Theme::windowBackground());
        g.setColour (Theme::panelBackground());
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 9.0f);

        // Undoes the inset from resized(): at width 800 the bar spans 12 to 788, this area 0 to
        // 800, and the two strips filled are 0 to 12 and 788 to 800.
        auto barArea = getTabbedButtonBar().getBounds().expanded (12, 0);
        if (! barArea.isEmpty() && getTabBarDepth() > 0)
        {
            g.setColour (Theme::windowBackground());
            g.fillRect (barArea.removeFromLeft (12));
            g.fillRect (barArea.removeFromRight (12));
        }
    }

    void CustomTabbedComponent::paintOverChildren (juce::Graphics& g)
    {
        g.setColour (Theme::border());
        // The half-pixel offset puts the 1-pixel line exactly on the outermost pixels; jmax keeps
        // the size from going negative at zero width or height.
        g.drawRoundedRectangle ({ 0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0), (float) juce::jmax (getHeight() - 1, 0) },
                                9.0f, 1.0f);
    }

    void CustomTabbedComponent::resized()
    {
        // The base class sets the bar to full width first, so the inset doesn't add up over
        // repeated calls.
        juce::TabbedComponent::resized();
        auto& bar = getTabbedButtonBar();
        bar.setOpaque (false);
        bar.setBounds (bar.getBounds().reduced (12, 0));
    }

    void CustomTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String&)
    {
        // The index is -1 when no tab is left, which clearTabs() in the destructor can also
        // report.
        if (onCurrentTabChanged)
            onCurrentTabChanged (newCurrentTabIndex);
    }

    juce::TabBarButton* CustomTabbedComponent::createTabButton (const juce::String& tabName, int)
    {
        // The tab bar takes ownership of the returned button.
        return new RightClickTabButton (tabName, getTabbedButtonBar(), *this);
    }
}
