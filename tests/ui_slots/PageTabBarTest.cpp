/*
 * Checks how a tab bar sizes its tabs, picks the ones to show when they do not fit and reports
 * clicks, and how a tabbed component shows pages that are owned elsewhere. The bar tests set a
 * size, call rebuildTabs, then setActiveTab where the active tab matters, and read the outcome
 * from bounds and visibility flags, so they need no window. Tabs left out of the strip are reached
 * through the overflow panel, whose clicks come back to the bar's callbacks and active index.
 */
#include <gtest/gtest.h>
#include "SlotTestSupport.h"
#include "ui/main/PageTabBar.h"
#include "ui/main/CustomTabbedComponent.h"
#include "ui/main/Page.h"

using namespace zentrel::app;
using namespace zentrel::ui;

using namespace slots_test;

namespace
{
    // Indices come back in ascending order, so getLast is the rightmost shown tab. The helper
    // reads each tab's own visibility flag, which JUCE keeps even while the bar is not on the
    // desktop.
    juce::Array<int> visibleTabs (PageTabBar& bar)
    {
        juce::Array<int> shown;
        for (int i = 0; i < bar.getNumTabs(); ++i)
            if (bar.getTabButton (i)->isVisible())
                shown.add (i);
        return shown;
    }
}

TEST (PageTabBar, SingleTabIsAtMost120WideWithoutOverflow)
{
    PageTabBar bar;
    bar.setSize (800, 44);
    bar.rebuildTabs (1);
    EXPECT_EQ (bar.getTabButton (0)->getBounds(), juce::Rectangle<int> (0, 0, 120, 44));
    EXPECT_FALSE (bar.getOverflowButton().isVisible());
    EXPECT_EQ (bar.getTabButton (0)->name, "Page 1");
    EXPECT_EQ (bar.getTabButton (0)->colour, Theme::accent());
    // rebuildTabs alone marks no tab active; that takes setActiveTab or a click.
    EXPECT_FALSE (bar.getTabButton (0)->isActive);
}

TEST (PageTabBar, OverflowWindowFollowsTheActiveTab)
{
    PageTabBar bar;
    bar.setSize (800, 44);
    bar.rebuildTabs (12);
    bar.setActiveTab (10);

    // room 749, width 60 raised to 80, 9 fit; centred on tab 10 and pulled back to the end
    EXPECT_EQ (visibleTabs (bar), juce::Array<int> ({ 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    // An 80 px tab plus a 2 px gap gives steps of 82, so tab 11 starts at 8 * 82 = 656 and ends at
    // 736, inside the 749 px room.
    for (int i = 3; i <= 11; ++i)
        EXPECT_EQ (bar.getTabButton (i)->getBounds(), juce::Rectangle<int> ((i - 3) * 82, 0, 80, 44));
    EXPECT_TRUE (bar.getOverflowButton().isVisible());
    EXPECT_EQ (bar.getOverflowButton().getBounds(), juce::Rectangle<int> (737, 0, 44, 44));
    EXPECT_TRUE (bar.getTabButton (10)->isActive);

    bool closed = false;
    auto panel = bar.createOverflowPanel ([&] { closed = true; });
    ASSERT_EQ (panel->items.size(), 3);
    EXPECT_EQ (panel->getHeight(), 132);
    // The last row ends at 88 + 36 = 124, which leaves 8 px below it, the same as at its left.
    EXPECT_EQ (panel->items[2]->getBounds(), juce::Rectangle<int> (8, 88, 104, 36));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (panel->items[k]->index, k);

    // A right click reports and leaves the panel open; a left click selects and closes it.
    juce::Array<int> rightClicked, selected;
    // Both handlers are set after the panel was made, so its rows have to look up the bar's
    // callbacks at the moment of the click.
    bar.onTabRightClicked = [&] (int index, int, int) { rightClicked.add (index); };
    bar.onTabSelected = [&] (int index) { selected.add (index); };
    panel->items[1]->mouseDown (mouseEvent (*panel->items[1], { 5, 5 }, rightButton()));
    EXPECT_EQ (rightClicked, juce::Array<int> ({ 1 }));
    EXPECT_FALSE (closed);
    panel->items[2]->mouseDown (mouseEvent (*panel->items[2], { 5, 5 }));
    EXPECT_EQ (selected, juce::Array<int> ({ 2 }));
    EXPECT_TRUE (closed);
    // A click in the panel changes the bar itself: tab 2, hidden until now, becomes active and the
    // visible window moves to include it.
    EXPECT_EQ (bar.getActiveTabIndex(), 2);
    EXPECT_TRUE (visibleTabs (bar).contains (2));

    // An index past the end marks nothing and shows the last tabs.
    bar.setActiveTab (40);
    EXPECT_EQ (visibleTabs (bar).getLast(), 11);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE (bar.getTabButton (i)->isActive);

    // Names and colours outside the tabs are ignored.
    bar.setTabName (12, "x");
    bar.setTabColour (-1, juce::Colours::red);
    bar.setTabName (0, "Intro");
    bar.setTabColour (0, juce::Colour (0xff16a34a));
    EXPECT_EQ (bar.getTabButton (0)->name, "Intro");
    EXPECT_EQ (bar.getTabButton (0)->colour, juce::Colour (0xff16a34a));

    // Rebuilding brings back the default names.
    bar.rebuildTabs (3);
    EXPECT_EQ (bar.getTabButton (0)->name, "Page 1");
    EXPECT_EQ (bar.getTabButton (2)->name, "Page 3");
}

TEST (PageTabBar, TabsKeepClearOfTheOverflowButtonsRoom)
{
    for (int n : { 2, 3, 5, 9, 20 })
        for (int width : { 300, 640, 1200 })
        {
            PageTabBar bar;
            bar.setSize (width, 44);
            bar.rebuildTabs (n);
            bar.setActiveTab (n - 1);
            for (int i = 0; i < n; ++i)
                if (bar.getTabButton (i)->isVisible())
                {
                    // The strip ends 51 px before the bar's right edge, whether or not the button
                    // shows. At width 300 the limit is 249: three 80 px tabs with 2 px gaps end at
                    // 244.
                    EXPECT_LE (bar.getTabButton (i)->getRight(), width - 44 - 7) << n << " tabs, width " << width;
                }
            EXPECT_EQ (bar.getOverflowButton().isVisible(), visibleTabs (bar).size() < n);
            EXPECT_TRUE (visibleTabs (bar).contains (n - 1));
        }
}

TEST (PageTabBar, ClicksSelectAndRightClicksReport)
{
    PageTabBar bar;
    bar.setSize (600, 40);
    bar.rebuildTabs (3);

    juce::Array<int> selected;
    juce::Array<int> rightClicks;
    // Checked inside the callback: the tab is already active when the owner hears of the
    // selection, so a handler can rely on the bar's new state.
    bar.onTabSelected = [&] (int index) { selected.add (index); EXPECT_TRUE (bar.getTabButton (index)->isActive); };
    bar.onTabRightClicked = [&] (int index, int, int) { rightClicks.add (index); };

    auto* tab = bar.getTabButton (1);
    tab->mouseDown (mouseEvent (*tab, { 10, 10 }));
    // The right click follows on the same tab and must add nothing to selected.
    tab->mouseDown (mouseEvent (*tab, { 10, 10 }, rightButton()));
    EXPECT_EQ (selected, juce::Array<int> ({ 1 }));
    EXPECT_EQ (rightClicks, juce::Array<int> ({ 1 }));
    EXPECT_EQ (bar.getActiveTabIndex(), 1);
}

TEST (PageTabBar, TabTextIsWhiteInBothThemes)
{
    for (bool light : { false, true })
    {
        ScopedTheme theme (light);
        PageTabButton tab ("WWWWWW", 0);
        tab.setSize (120, 40);
        tab.colour = juce::Colour (0xff1e3a8a);
        tab.isActive = true;
        auto image = paintToImage (tab);
        EXPECT_TRUE (imageContainsColour (image, juce::Colours::white, 30)) << light;

        tab.isActive = false;
        tab.isHovered = true;
        EXPECT_TRUE (imageContainsColour (paintToImage (tab), juce::Colours::white, 30)) << light;
    }

    PageTabBar bar;
    bar.setSize (400, 40);
    bar.rebuildTabs (9);
    // Nine tabs overflow here: the room is 400 - 51 = 349, four 80 px tabs end at 326 and a fifth
    // would end at 408. So the hovered button gets painted; no pixel is checked, the painting just
    // has to complete.
    bar.getOverflowButton().isHovered = true;
    paintToImage (bar);
}

TEST (CustomTabbedComponent, ShowsPagesItDoesNotOwn)
{
    auto page1 = std::make_unique<Page> (2, 2, "One");
    auto page2 = std::make_unique<Page> (2, 2, "Two");
    juce::Array<int> changes;
    {
        // The look is declared before the tabs and so is destroyed after them, because a JUCE
        // component does not own its look-and-feel.
        CustomTabLookAndFeel look;
        CustomTabbedComponent tabs;
        tabs.setLookAndFeel (&look);
        tabs.setTabBarDepth (0);
        tabs.setOutline (0);
        tabs.onCurrentTabChanged = [&] (int index) { changes.add (index); };
        tabs.setSize (500, 400);
        // The false tells JUCE not to delete the page along with its tab. The unique_ptr stays the
        // owner; true would delete the page twice.
        tabs.addTab (page1->getName(), Theme::panelBackground(), page1.get(), false, 0);
        tabs.addTab (page2->getName(), Theme::panelBackground(), page2.get(), false, 1);
        tabs.setCurrentTabIndex (1);
        EXPECT_EQ (tabs.getCurrentContentComponent(), page2.get());
        EXPECT_TRUE (page2->isVisible());
        EXPECT_EQ (page2->getWidth(), 500);   // no strip, no outline: the page fills it

        auto image = paintToImage (tabs);
        EXPECT_TRUE (image.isValid());
        tabs.setLookAndFeel (nullptr);
    }
    // Asks for index 1 somewhere in the list, not for an exact list, so a change reported while
    // tabs are being added does no harm.
    EXPECT_TRUE (changes.contains (1));
    // Both pages outlive the tabbed component.
    EXPECT_EQ (page1->getName(), "One");
    EXPECT_EQ (page2->buttons.size(), 4);
}
