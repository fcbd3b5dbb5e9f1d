/*
 * Shows the slots of one page as a centred grid of square cells and keeps a selection of page and
 * slot pairs. Setting the configuration or the page index rebuilds the items, and for a valid page
 * the rebuild ends in layoutCells, whose stored bounds serve both painting and hit testing. Since
 * each selected pair carries its page, the selection outlives a change of page and can span
 * several pages. Clicks and drags that alter it are reported through onSelectionChanged, while
 * setSelectedSlots alters it silently.
 */
#include "ui/exchange/SlotGridComponent.h"
#include "ui/exchange/ExchangeTransfer.h"
#include "ui/exchange/PageListComponent.h"

#include "app/Texts.h"
#include "app/Theme.h"

#include <cstdlib>

namespace zentrel::ui::exchange
{
    using namespace zentrel::app;

    // Reads two notations, hex digits or decimal channels separated by commas, and gives an opaque
    // colour for both. "ff22c55e" loses its first two digits, the alpha, and becomes 34, 197, 94,
    // the same as "34,197,94". Hex digits of another length fall through to the comma form, have
    // fewer than three parts there and give white.
    juce::Colour parseColourString (const juce::String& text)
    {
        if (text.containsOnly ("0123456789abcdefABCDEF"))
        {
            auto hex = text.length() == 8 ? text.substring (2) : text;
            if (hex.length() == 6)
                return juce::Colour ((juce::uint8) hex.substring (0, 2).getHexValue32(),
                                     (juce::uint8) hex.substring (2, 4).getHexValue32(),
                                     (juce::uint8) hex.substring (4, 6).getHexValue32());
        }
        juce::StringArray parts;
        parts.addTokens (text, ",", {});
        if (parts.size() < 3)
            return juce::Colour (0xffffffff);
        // atoi gives 0 for a part that is no number, and the mask keeps the low eight bits, so 300
        // becomes 44.
        auto channel = [&parts] (int i) { return (juce::uint8) (std::atoi (parts[i].toRawUTF8()) & 0xff); };
        return juce::Colour (channel (0), channel (1), channel (2));
    }

    // Takes the first text that is not empty: slotTitle, customTitle, then the file name from
    // filePath or else slotFile. Without one of these the title is the number counted from one, so
    // index 0 gives "Slot 1".
    juce::String slotTitle (const juce::var& slot, int slotIndex)
    {
        for (auto* key : { "slotTitle", "customTitle" })
        {
            auto t = slot.getProperty (key, {}).toString();
            if (t.isNotEmpty())
                return t;
        }
        auto path = slot.getProperty ("filePath", {}).toString();
        if (path.isEmpty())
            path = slot.getProperty ("slotFile", {}).toString();
        if (path.isEmpty())
            return "Slot " + juce::String (slotIndex + 1);

        // Paths are stored as written on the system that made the show: "\\" and "/" both
        // separate, as everywhere else in the program.
        const int start = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1;
        // Only a dot after the first character of the name starts an extension. "clips/intro.mp4"
        // gives "intro", "clips/.intro" keeps its name whole, and in "show.v2/clip" the dot lies
        // before the name and is ignored.
        const int dot = path.lastIndexOfChar ('.');
        return path.substring (start, dot > start ? dot : path.length());
    }

    using namespace zentrel::ui::exchange;

    void SlotGridComponent::setConfiguration (const juce::var& newConfiguration)
    {
        configuration = newConfiguration;
        rebuildSlotList();
        repaint();
    }

    // An index outside the pages array is stored as it is and leaves the grid without cells until
    // a later configuration or index fits. The two setters can therefore be called in either
    // order.
    void SlotGridComponent::setPageIndex (int index)
    {
        pageIndex = index;
        rebuildSlotList();
        repaint();
    }

    void SlotGridComponent::setSelectedSlots (const std::set<std::pair<int, int>>& slots)
    {
        selectedSlots = slots;
        repaint();
    }

    void SlotGridComponent::rebuildSlotList()
    {
        // Cleared before the checks, so that each early return leaves no cells of the page shown
        // before.
        items.clear();
        log ("SlotGridComponent::rebuildSlotList called");
        if (configuration.getDynamicObject() == nullptr)
        {
            log ("  Config is void or not object, returning early");
            return;
        }
        auto* pages = configuration.getProperty ("pages", {}).getArray();
        if (pages == nullptr || pageIndex < 0 || pageIndex >= pages->size())
        {
            log ("  No pages array or invalid page index, returning early");
            return;
        }
        const auto& page = pages->getReference (pageIndex);
        log ("  Current page index: " + juce::String (pageIndex));

        // Settled ahead of the slot loop, because empty slots and slots without a colour of their
        // own copy pageColour into their items.
        if (page.hasProperty ("standardColour"))
        {
            const auto text = page.getProperty ("standardColour", {}).toString();
            pageColour = colourFromHexDigits (text);
            log ("  Found standardColour property: " + text + " -> " + juce::String::toHexString ((int) pageColour.getARGB()));
        }
        else
        {
            pageColour = juce::Colour (0xff22c55e);
            log ("  No standardColour property, using default green: ff22c55e");
        }

        const int rows = gridDimension (page, "rows");
        columns = gridDimension (page, "cols");
        maxSlots = rows * columns;

        if (auto* slots = page.getProperty ("slots", {}).getArray())
        {
            // Cell i stands for array entry i and no entry is skipped, unlike in the page list's
            // count, so slotIndex addresses the file's array directly. A grid of 3 by 4 shows 12
            // of 15 entries, but only 5 cells when the array has 5.
            const int shown = juce::jmin (slots->size(), maxSlots);
            for (int i = 0; i < shown; ++i)
            {
                const auto& slot = slots->getReference (i);
                SlotItem item;
                item.pageIndex = pageIndex;
                item.slotIndex = i;
                item.isEmpty = isEmptySlot (slot);
                if (item.isEmpty)
                {
                    item.colour = pageColour;
                }
                else
                {
                    item.title = slotTitle (slot, i);
                    // Both spellings are read, slotColour first. The text goes through
                    // parseColourString and not through the page's hex reader, since a slot colour
                    // may also be written as decimal channels.
                    auto colourText = slot.getProperty ("slotColour", {}).toString();
                    if (colourText.isEmpty())
                        colourText = slot.getProperty ("slotColor", {}).toString();
                    item.colour = colourText.isNotEmpty() ? parseColourString (colourText) : pageColour;
                }
                items.push_back (item);
            }
        }
        layoutCells();
    }

    void SlotGridComponent::layoutCells()
    {
        const int n = (int) items.size();
        // Without items rowsNeeded would be 0, and both it and columns are divisors below.
        if (n == 0 || columns <= 0)
            return;
        // Rounds up, so that a partly filled last row counts: 10 items in 4 columns need 3 rows.
        const int rowsNeeded = (n + columns - 1) / columns;
        const int availW = getWidth() - spacing * (columns + 1);
        const int availH = getHeight() - spacing * (rowsNeeded + 1);
        // The tighter direction decides the size. With a spacing of 10, a component of 450 by 300
        // and 10 items in 4 columns, 400 by 260 px remain, which allows 100 across and 86 down, so
        // cells are 86 px and the offsets 28 and 1. The minimum of 40 wins over fitting: in a
        // smaller component an offset turns negative and the cells reach past the edges.
        cellSize = juce::jmax (40, juce::jmin (availH / rowsNeeded, availW / columns));
        const int xOffset = (availW - columns * cellSize) / 2;
        const int yOffset = (availH - rowsNeeded * cellSize) / 2;
        const int checkSize = juce::jmin (20, cellSize / 4);

        for (int k = 0; k < n; ++k)
        {
            const int x = spacing + xOffset + (k % columns) * (cellSize + spacing);
            const int y = spacing + yOffset + (k / columns) * (cellSize + spacing);
            items[(size_t) k].bounds = { x, y, cellSize, cellSize };
            items[(size_t) k].checkBoxBounds = { x + 4, y + 4, checkSize, checkSize };
        }
    }

    // The position in items equals the slot index here, because the rebuild skips no entry. A
    // point in the spacing gives -1.
    int SlotGridComponent::getSlotIndexAt (juce::Point<int> p) const
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].bounds.contains (p))
                return (int) i;
        return -1;
    }

    void SlotGridComponent::selectSlot (int page, int slot, bool addToSelection)
    {
        if (! addToSelection)
            selectedSlots.clear();
        const std::pair<int, int> pair { page, slot };
        // Toggles as PageListComponent::selectPage does: an adding click on a selected slot
        // removes it, while a plain click always ends with just this slot.
        if (! selectedSlots.insert (pair).second)
            selectedSlots.erase (pair);
        repaint();
        if (onSelectionChanged)
            onSelectionChanged (selectedSlots);
    }

    void SlotGridComponent::mouseDown (const juce::MouseEvent& e)
    {
        const int hit = getSlotIndexAt (e.getPosition());
        if (hit < 0)
            return;
        const auto& item = items[(size_t) hit];
        // Copied out of the item, and selectSlot takes its numbers by value: a callback that
        // rebuilds items invalidates the reference, which is not used after that point.
        const std::pair<int, int> pair { item.pageIndex, item.slotIndex };

        if (e.mods.isPopupMenu())
        {
            // As in the page list, a right click inside the selection keeps it for the menu, and
            // one outside replaces it and reports that before the menu callback.
            if (selectedSlots.count (pair) == 0)
            {
                selectedSlots = { pair };
                repaint();
                if (onSelectionChanged)
                    onSelectionChanged (selectedSlots);
            }
            if (onContextMenu)
                onContextMenu (e.getScreenPosition());
            return;
        }
        selectSlot (item.pageIndex, item.slotIndex, e.mods.isShiftDown() || e.mods.isCtrlDown());
    }

    void SlotGridComponent::mouseDrag (const juce::MouseEvent& e)
    {
        const int hit = getSlotIndexAt (e.getPosition());
        if (hit < 0)
            return;
        const auto& item = items[(size_t) hit];
        // Dragging only adds slots. JUCE sends many drag events within one cell, and the result of
        // insert limits the repaint and the callback to the first event that adds it.
        if (selectedSlots.insert ({ item.pageIndex, item.slotIndex }).second)
        {
            repaint();
            if (onSelectionChanged)
                onSelectionChanged (selectedSlots);
        }
    }

    void SlotGridComponent::paint (juce::Graphics& g)
    {
        g.fillAll (scaledColour (Theme::windowBackground(), 1.0f / 1.2f, false));

        // The text grows with the cells down to a readable minimum: a cell of 100 px gives heights
        // of 20, 18 and 15, one of 40 px gives 10, 9 and 8.
        const juce::Font numberFont (juce::jmax (10.0f, (float) cellSize * 0.2f), juce::Font::bold);
        const juce::Font emptyFont (juce::jmax (9.0f, (float) cellSize * 0.18f), juce::Font::italic);
        const juce::Font titleFont (juce::jmax (8.0f, (float) cellSize * 0.15f));

        for (auto& item : items)
        {
            const auto cell = item.bounds.toFloat();
            g.setColour (item.colour);
            g.fillRoundedRectangle (cell, 5.0f);
            g.setColour (Theme::border());
            g.drawRoundedRectangle (cell, 5.0f, 1.0f);

            auto rest = item.bounds;
            // A quarter of the cell, but at least 15 px and no more than the cell itself: 25 for a
            // cell of 100, 15 for one of 40.
            const int stripH = juce::jmin (item.bounds.getHeight(), juce::jmax (15, (int) ((float) cellSize * 0.25f)));
            const auto strip = rest.removeFromTop (stripH);
            g.setColour (juce::Colours::white);
            g.setFont (numberFont);
            g.drawText (juce::String (item.slotIndex + 1), strip, juce::Justification::centred, true);

            if (item.isEmpty)
            {
                g.setFont (emptyFont);
                g.drawText (getText ("import_export_empty"), rest, juce::Justification::centred, true);
            }
            else
            {
                g.setFont (titleFont);
                // Wraps to at most three lines and may squeeze the text to 80 percent of its width
                // before it is cut short.
                g.drawFittedText (item.title, rest.reduced (5), juce::Justification::centred, 3, 0.8f);
            }

            // Drawn last, because the check box lies in the top left corner, over the number
            // strip.
            const auto box = item.checkBoxBounds.toFloat();
            g.setColour (juce::Colour (0x99000000));
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle (box, 2.0f, 1.5f);
            // Looked up with the page, so slots selected on other pages show no tick here although
            // they stay selected.
            if (selectedSlots.count ({ item.pageIndex, item.slotIndex }) > 0)
                drawCheckTick (g, item.checkBoxBounds.reduced (3).toFloat());
        }
    }

    void SlotGridComponent::resized()
    {
        // The cell size depends on width and height alike, so both kinds of resize move the cells.
        layoutCells();
    }
}
