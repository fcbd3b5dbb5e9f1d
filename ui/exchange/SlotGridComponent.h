#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <set>

namespace zentrel::ui::exchange
{
    // The slots of one page of one configuration as a grid of square cells (number, title or the
    // word for an empty slot, colour, check box) with a multiple selection of (page, slot) pairs.
    // Pairs of pages not shown stay selected. It only reads the configuration.
    class SlotGridComponent : public juce::Component
    {
    public:
        SlotGridComponent() = default;
        ~SlotGridComponent() override = default;

        std::function<void (const std::set<std::pair<int, int>>&)> onSelectionChanged;
        std::function<void (const juce::Point<int>&)> onContextMenu;
        std::function<void (const juce::String&)> onLog;

        struct SlotItem
        {
            int pageIndex = 0;
            int slotIndex = 0;
            juce::String title;
            juce::Colour colour;
            bool isEmpty = true;
            juce::Rectangle<int> bounds;
            juce::Rectangle<int> checkBoxBounds;
        };

        void setConfiguration (const juce::var& configuration);
        void setPageIndex (int index);
        int getPageIndex() const { return pageIndex; }
        void setSelectedSlots (const std::set<std::pair<int, int>>& slots);
        const std::set<std::pair<int, int>>& getSelectedSlots() const { return selectedSlots; }
        void rebuildSlotList();
        void layoutCells();
        int getSlotIndexAt (juce::Point<int> p) const;
        void selectSlot (int page, int slot, bool addToSelection);
        const std::vector<SlotItem>& getItems() const { return items; }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Colour pageColour { 0xff22c55e };
        int columns = 6;
        int maxSlots = 36;
        int cellSize = 80;
        int spacing = 10;

    private:
        void log (const juce::String& line) const
        {
            if (onLog)
                onLog (line);
        }

        juce::var configuration;
        int pageIndex = 0;
        std::vector<SlotItem> items;
        std::set<std::pair<int, int>> selectedSlots;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotGridComponent)
    };

    // A slot colour text: six or eight hex digits (alpha dropped, always opaque), else three
    // comma-separated numbers, else white.
    juce::Colour parseColourString (const juce::String& text);
    // The title the grid shows for a slot with content (see the rules in the .cpp).
    juce::String slotTitle (const juce::var& slot, int slotIndex);
}
