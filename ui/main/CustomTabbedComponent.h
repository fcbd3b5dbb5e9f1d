#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace zentrel::ui
{
    // The look of the page tabs' framework parts. Their strip has zero depth, so little of it shows.
    class CustomTabLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        CustomTabLookAndFeel();

        // Sets the tab and outline colour ids to the window background of the current theme.
        void applyThemeColours();

        int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
        juce::Rectangle<int> getTabButtonExtraComponentBounds (const juce::TabBarButton&, juce::Rectangle<int>& textArea,
                                                               juce::Component& extraComp) override;
        void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
        void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
    };

    // Holds one tab per page with the page as content, decides which page is shown and draws the
    // rounded frame around the page area. The pages are owned elsewhere.
    class CustomTabbedComponent : public juce::TabbedComponent
    {
    public:
        CustomTabbedComponent();
        ~CustomTabbedComponent() override;

        std::function<void (int index, int screenX, int screenY)> onTabRightClicked;
        std::function<void (int index)> onCurrentTabChanged;

        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
        juce::TabBarButton* createTabButton (const juce::String& tabName, int tabIndex) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTabbedComponent)
    };
}
