#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace zentrel::ui
{
    // One page tab: in the visible strip and in the overflow panel.
    class PageTabButton : public juce::Component
    {
    public:
        PageTabButton (const juce::String& name, int index);
        ~PageTabButton() override = default;

        std::function<void (int index)> onClick;
        std::function<void (int index, int screenX, int screenY)> onRightClick;

        juce::String name;
        int index = 0;
        bool isActive = false;
        bool isHovered = false;
        juce::Colour colour;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageTabButton)
    };

    // The list of tabs that do not fit in the strip, shown in a call-out box.
    class PageOverflowPanel : public juce::Component
    {
    public:
        PageOverflowPanel();
        ~PageOverflowPanel() override = default;

        std::function<void (int index)> onTabSelected;
        std::function<void (int index, int screenX, int screenY)> onTabRightClicked;
        juce::OwnedArray<PageTabButton> items;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageOverflowPanel)
    };

    // The visible strip of page tabs: as many tabs as fit, kept centred on the active one, and an
    // overflow button that lists the hidden tabs. It paints nothing itself.
    class PageTabBar : public juce::Component
    {
    public:
        class OverflowButton : public juce::Component
        {
        public:
            OverflowButton() = default;
            ~OverflowButton() override = default;

            std::function<void()> onClick;
            bool isHovered = false;
            std::unique_ptr<juce::Drawable> icon;

            void mouseEnter (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;
        };

        PageTabBar();
        ~PageTabBar() override;

        std::function<void (int index)> onTabSelected;
        std::function<void (int index, int screenX, int screenY)> onTabRightClicked;

        // Replaces the tabs by count fresh ones named "Page n" in the accent colour, none active.
        void rebuildTabs (int count);
        void setActiveTab (int index);
        void setTabName (int index, const juce::String& name);
        void setTabColour (int index, juce::Colour colour);
        // Opens the call-out panel with the hidden tabs.
        void showOverflowPanel();
        // The panel listing the tabs hidden at this moment, wired to this bar; closeCallOut is run
        // after a tab of it was selected.
        std::unique_ptr<PageOverflowPanel> createOverflowPanel (std::function<void()> closeCallOut);

        int getActiveTabIndex() const noexcept { return activeTabIndex; }
        int getNumTabs() const noexcept { return tabButtons.size(); }
        PageTabButton* getTabButton (int index) const { return tabButtons[index]; }
        OverflowButton& getOverflowButton() noexcept { return overflowButton; }

        void resized() override;

    private:
        juce::OwnedArray<PageTabButton> tabButtons;
        OverflowButton overflowButton;
        int activeTabIndex = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageTabBar)
    };
}
