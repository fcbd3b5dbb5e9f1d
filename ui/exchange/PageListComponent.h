#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <set>

namespace zentrel::ui::exchange
{
    // The pages of one configuration as a list of cards (name, colour, filled and total slots, a
    // check box) with a multiple selection of page indices. It only reads the configuration.
    class PageListComponent : public juce::Component
    {
    public:
        PageListComponent() = default;
        ~PageListComponent() override = default;

        std::function<void (const std::set<int>&)> onSelectionChanged;
        std::function<void (int)> onPageDoubleClicked;
        std::function<void (const juce::Point<int>&)> onContextMenu;

        struct PageItem
        {
            int pageIndex = 0;
            juce::String name;
            int totalSlots = 0;
            int filledSlots = 0;
            juce::Colour colour;
            juce::Rectangle<int> bounds;
            juce::Rectangle<int> checkBoxBounds;
        };

        void setConfiguration (const juce::var& configuration);
        void rebuildPageList();
        void layoutItems();
        int getContentHeight() const { return contentHeight; }
        void setSelectedPages (const std::set<int>& pages);
        const std::set<int>& getSelectedPages() const { return selectedPages; }
        void selectPage (int pageIndex, bool addToSelection);
        const std::vector<PageItem>& getItems() const { return items; }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        int itemHeight = 60;
        int margin = 5;

    private:
        int itemIndexAt (juce::Point<int> p) const;

        juce::var configuration;
        std::vector<PageItem> items;
        std::set<int> selectedPages;
        int contentHeight = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageListComponent)
    };

    // A stored colour text read as hexadecimal ARGB: every hex digit in order, other characters
    // skipped, the last eight digits counting; alpha as stored.
    juce::Colour colourFromHexDigits (const juce::String& text);
    // The colour with red, green and blue multiplied by the factor and truncated; alpha kept or 255.
    juce::Colour scaledColour (juce::Colour c, float factor, bool keepAlpha);
    // The white tick of a selected check box.
    void drawCheckTick (juce::Graphics& g, juce::Rectangle<float> box);
}
