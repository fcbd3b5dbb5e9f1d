/*
 * Lays out a row of tab buttons around the active one and offers the tabs that do not fit in a
 * call-out panel. Building the tabs and changing the active one both end in the bar's layout,
 * which shows or hides each button, and those visibility flags then decide what the panel lists. A
 * click travels from a button to the bar, which updates its own state before telling its listener;
 * a click in the panel takes the same route. Rebuilding discards names, colours and highlight, so
 * callers set these again afterwards.
 */
#include "ui/main/PageTabBar.h"
#include "ui/main/SlotIcons.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;

    //==============================================================================
    PageTabButton::PageTabButton (const juce::String& tabName, int tabIndex)
        : name (tabName), index (tabIndex), colour (Theme::accent())
    {
        setSize (100, 40);
    }

    void PageTabButton::mouseEnter (const juce::MouseEvent&)
    {
        isHovered = true;
        repaint();
    }

    void PageTabButton::mouseExit (const juce::MouseEvent&)
    {
        isHovered = false;
        repaint();
    }

    void PageTabButton::mouseDown (const juce::MouseEvent& e)
    {
        // A right press reports screen coordinates, so a listener can place a menu without knowing
        // this component, and returns early so that it does not also select the tab.
        if (e.mods.isRightButtonDown())
        {
            if (onRightClick)
            {
                const auto screen = e.getScreenPosition();
                onRightClick (index, screen.x, screen.y);
            }
            return;
        }

        if (onClick)
            onClick (index);
    }

    void PageTabButton::paint (juce::Graphics& g)
    {
        // The body is inset by 2 pixels at the sides and 4 above and below, so a 100 × 40 tab has
        // a 96 × 32 body. The lower limit of 0 keeps a very small tab from giving a negative size.
        const float w = (float) juce::jmax (getWidth() - 4, 0);
        const float h = (float) juce::jmax (getHeight() - 8, 0);
        const juce::Rectangle<float> body (2.0f, 4.0f, w, h);

        if (isActive)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
            g.fillRoundedRectangle ({ 2.0f, 6.0f, w, h }, 4.0f);

            for (int i = 3; i >= 1; --i)
            {
                const float fi = (float) i;
                g.setColour (colour.brighter (0.2f).withAlpha (fi * 0.15f));
                g.drawRoundedRectangle ({ 2.0f - fi, 4.0f - fi, w + 2.0f * fi, h + 2.0f * fi }, 4.0f, 1.0f);
            }

            g.setColour (colour.brighter (0.1f));
            g.fillRoundedRectangle (body, 4.0f);

            g.setColour (colour.brighter (0.4f).withAlpha ((juce::uint8) 0x99));
            g.fillRoundedRectangle ({ 2.0f, 4.0f, w, h * 0.4f }, 4.0f);

            // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it
            // sharp.
            g.setColour (colour.brighter (0.5f).withAlpha ((juce::uint8) 0xcc));
            g.drawRoundedRectangle ({ 2.5f, 4.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, 4.0f, 1.0f);
        }
        else
        {
            g.setColour (colour.darker (isHovered ? 0.5f : 0.75f));
            g.fillRoundedRectangle (body, 4.0f);
        }

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f));
        g.drawText (name, body.toNearestInt(), juce::Justification::centred, true);
    }

    //==============================================================================
    PageOverflowPanel::PageOverflowPanel()
    {
        setSize (120, 200);
    }

    void PageOverflowPanel::paint (juce::Graphics& g)
    {
        g.fillAll (Theme::panelBackground());
    }

    // Rows are 36 high at a pitch of 40, starting at 8. Three items lie at 8, 48 and 88 and end at
    // 124, and the height becomes 40 * 3 + 12 = 132, leaving 8 below. Setting the size calls this
    // method again if it changed; the second pass asks for the same size, so the recursion stops
    // there.
    void PageOverflowPanel::resized()
    {
        for (int k = 0; k < items.size(); ++k)
            items[k]->setBounds (8, 8 + 40 * k, getWidth() - 16, 36);

        if (! items.isEmpty())
            setSize (120, 40 * items.size() + 12);
    }

    //==============================================================================
    void PageTabBar::OverflowButton::mouseEnter (const juce::MouseEvent&)
    {
        isHovered = true;
        repaint();
    }

    void PageTabBar::OverflowButton::mouseExit (const juce::MouseEvent&)
    {
        isHovered = false;
        repaint();
    }

    void PageTabBar::OverflowButton::mouseDown (const juce::MouseEvent&)
    {
        if (onClick)
            onClick();
    }

    void PageTabBar::OverflowButton::paint (juce::Graphics& g)
    {
        const juce::Rectangle<float> body (2.0f, 4.0f, (float) juce::jmax (getWidth() - 4, 0), (float) juce::jmax (getHeight() - 8, 0));
        g.setColour (isHovered ? Theme::panelBackground() : juce::Colour (0x30ffffff));
        g.fillRoundedRectangle (body, 4.0f);

        const juce::Rectangle<float> iconArea (10.0f, 12.0f, (float) juce::jmax (getWidth() - 20, 0), (float) juce::jmax (getHeight() - 24, 0));
        if (icon != nullptr && ! iconArea.isEmpty())
            icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred, 1.0f);
    }

    //==============================================================================
    PageTabBar::PageTabBar()
    {
        // Added hidden; the layout shows it once some tab does not fit.
        addChildComponent (overflowButton);
        overflowButton.icon = SlotIcons::create ("chevrondownsolidfull_svg", juce::Colours::white, true);
        overflowButton.onClick = [this] { showOverflowPanel(); };
    }

    PageTabBar::~PageTabBar() = default;

    // activeTabIndex survives the rebuild while the new buttons start unhighlighted, so call
    // setActiveTab afterwards, even with the same index.
    void PageTabBar::rebuildTabs (int count)
    {
        tabButtons.clear();

        for (int i = 0; i < count; ++i)
        {
            auto* tab = tabButtons.add (new PageTabButton ("Page " + juce::String (i + 1), i));
            addAndMakeVisible (tab);
            tab->onClick = [this] (int index)
            {
                // The bar changes first, so a listener that asks for the active index already gets
                // the new one.
                setActiveTab (index);
                if (onTabSelected)
                    onTabSelected (index);
            };
            tab->onRightClick = [this] (int index, int x, int y)
            {
                if (onTabRightClicked)
                    onTabRightClicked (index, x, y);
            };
        }
        resized();
    }

    // Does not call onTabSelected; clicks do that, so code can set the tab without a notification
    // coming back. The comparison is with each button's own flag rather than the old index, which
    // lets freshly built buttons regain their highlight.
    void PageTabBar::setActiveTab (int index)
    {
        activeTabIndex = index;
        for (int i = 0; i < tabButtons.size(); ++i)
        {
            auto* tab = tabButtons[i];
            const bool active = (i == index);
            if (tab->isActive != active)
            {
                tab->isActive = active;
                tab->repaint();
            }
        }
        // The range of visible tabs depends on the active index, so it must be worked out again.
        resized();
    }

    void PageTabBar::setTabName (int index, const juce::String& tabName)
    {
        // The array gives null for an index out of range, so such a call is ignored.
        if (auto* tab = tabButtons[index])
        {
            tab->name = tabName;
            tab->repaint();
        }
    }

    void PageTabBar::setTabColour (int index, juce::Colour tabColour)
    {
        if (auto* tab = tabButtons[index])
        {
            tab->colour = tabColour;
            tab->repaint();
        }
    }

    void PageTabBar::resized()
    {
        const int n = tabButtons.size();
        if (n == 0)
            return;

        const int W = getWidth(), H = getHeight();
        // With several tabs, space for the overflow button is set aside even if all of them fit; a
        // single tab may use the full width.
        const int room = (n == 1) ? W : W - H - 7;
        // n tabs have n - 1 gaps of 2 pixels, hence the 2 * n - 2 taken off before dividing. With
        // W = 600, H = 40 and 8 tabs, room is 553 and 539 / 8 = 67 is raised to 80; then 555 / 82
        // gives 6 visible tabs.
        const int tabWidth = juce::jlimit (80, 120, (room - 2 * n + 2) / n);
        const int fit = (room + 2) / (tabWidth + 2);
        const int visible = juce::jmax (1, juce::jmin (fit, n));

        // Centres the range on the active tab, then pulls it back at the right end so that no
        // place stays empty. With 6 of 8 visible, active index 7 gives first 4 and end 8, which is
        // too short, so first becomes 2. An index beyond the last tab ends up showing the last
        // tabs in the same way.
        int first = juce::jmax (0, activeTabIndex - visible / 2);
        const int end = juce::jmin (first + visible, n);
        if (end - first < visible && first > 0)
            first = juce::jmax (end - visible, 0);

        int x = 0;
        for (int i = 0; i < n; ++i)
        {
            auto* tab = tabButtons[i];
            if (i >= first && i < end)
            {
                tab->setBounds (x, 0, tabWidth, H);
                tab->setVisible (true);
                x += tabWidth + 2;
            }
            else
            {
                tab->setVisible (false);
            }
        }

        overflowButton.setVisible (visible < n);
        if (visible < n)
            overflowButton.setBounds (W - H - 19, 0, H, H);
    }

    // The items are copies of the hidden tabs as they are now; later changes to the strip do not
    // reach an open panel.
    std::unique_ptr<PageOverflowPanel> PageTabBar::createOverflowPanel (std::function<void()> closeCallOut)
    {
        auto panel = std::make_unique<PageOverflowPanel>();
        auto* rawPanel = panel.get();

        for (auto* tab : tabButtons)
        {
            if (tab->isVisible())
                continue;

            auto* item = panel->items.add (new PageTabButton (tab->name, tab->index));
            item->colour = tab->colour;
            item->isActive = (tab->index == activeTabIndex);
            // The item calls through the panel, whose callbacks are set below. The raw pointer
            // holds because the panel owns the item that stores this function.
            item->onClick = [rawPanel] (int index)
            {
                if (rawPanel->onTabSelected)
                    rawPanel->onTabSelected (index);
            };
            item->onRightClick = [rawPanel] (int index, int x, int y)
            {
                if (rawPanel->onTabRightClicked)
                    rawPanel->onTabRightClicked (index, x, y);
            };
            panel->addAndMakeVisible (item);
        }

        // The call-out stays open after this method returns and may outlive the bar, so the
        // callbacks check that the bar still exists. Selecting closes the call-out even when the
        // bar is gone, whereas a right-click leaves it open.
        juce::Component::SafePointer<PageTabBar> safeBar (this);
        panel->onTabSelected = [safeBar, closeCallOut] (int index)
        {
            if (safeBar != nullptr)
            {
                safeBar->setActiveTab (index);
                if (safeBar->onTabSelected)
                    safeBar->onTabSelected (index);
            }
            if (closeCallOut)
                closeCallOut();
        };
        panel->onTabRightClicked = [safeBar] (int index, int x, int y)
        {
            if (safeBar != nullptr && safeBar->onTabRightClicked)
                safeBar->onTabRightClicked (index, x, y);
        };

        // Adding children does not lay them out, so this places the items and fits the height
        // before the call-out box takes the panel's size.
        panel->resized();
        return panel;
    }

    void PageTabBar::showOverflowPanel()
    {
        // The call-out lies over the whole window; inside a framework window that is its content
        // component, which may hold children of its own.
        juce::Component* top = getTopLevelComponent();
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
            if (auto* content = window->getContentComponent())
                top = content;
        // Without a parent the bar is its own top-level component, and there is nothing to lay the
        // call-out over.
        if (top == nullptr || top == this)
            return;

        // The panel is owned by the call-out box; it closes the box that holds it.
        auto holder = std::make_shared<juce::Component::SafePointer<juce::CallOutBox>>();
        // The box does not exist until it is given the panel, so the callback shares a holder that
        // is filled after launch. Dismissal is asynchronous, so the panel is not deleted while the
        // click of one of its items is still running.
        auto panel = createOverflowPanel ([holder]
        {
            if (auto* box = holder->getComponent())
                box->dismiss();
        });

        // The box becomes a child of top, so the area it points at must be in top's coordinates.
        const auto area = top->getLocalArea (this, overflowButton.getBounds());
        auto& box = juce::CallOutBox::launchAsynchronously (std::move (panel), area, top);
        // A click outside that closes the box is swallowed, so it does not also press a tab or the
        // overflow button beneath.
        box.setDismissalMouseClicksAreAlwaysConsumed (true);
        *holder = &box;
    }
}
