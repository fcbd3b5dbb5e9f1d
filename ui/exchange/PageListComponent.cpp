/*
 * Turns the pages array of a configuration into cards, paints them and translates mouse clicks
 * into a selection. A rebuild creates the items and layoutItems gives them their bounds; painting
 * and hit testing both read those stored bounds. The selection holds page indices of the file, not
 * positions in the list, and is kept apart from the items, so a rebuild does not clear it. The
 * colour helpers and the tick are used by the slot grid as well.
 */
#include "ui/exchange/PageListComponent.h"
#include "ui/exchange/ExchangeTransfer.h"
#include "model/JsonValues.h"

#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::exchange
{
    using namespace zentrel::app;

    // Each digit shifts the value left by four bits, so digits older than the last eight fall out
    // of the 32 bits. "#ff22c55e" and "ff22c55e" both give 0xff22c55e, because '#' is no hex
    // digit.
    juce::Colour colourFromHexDigits (const juce::String& text)
    {
        juce::uint32 value = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
            if (digit >= 0)
                value = (value << 4) | (juce::uint32) digit;
        }
        return juce::Colour (value);
    }

    // The factors passed by the two components are at most 1, which keeps each product within 0 to
    // 255; a larger one could wrap in the cast to uint8 instead of stopping at 255. A channel of
    // 200 with 1 / 1.5 gives 133.
    juce::Colour scaledColour (juce::Colour c, float factor, bool keepAlpha)
    {
        auto scale = [factor] (juce::uint8 v) { return (juce::uint8) (int) ((float) v * factor); };
        return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()),
                             keepAlpha ? c.getAlpha() : (juce::uint8) 255);
    }

    // Runs from the middle of the left edge to the middle of the bottom edge and up to the top
    // right corner. The 2 px stroke is centred on that line and reaches past the box, which is why
    // callers pass the check box already inset.
    void drawCheckTick (juce::Graphics& g, juce::Rectangle<float> box)
    {
        juce::Path tick;
        tick.startNewSubPath (box.getX(), box.getY() + box.getHeight() / 2.0f);
        tick.lineTo (box.getX() + box.getWidth() / 2.0f, box.getBottom());
        tick.lineTo (box.getRight(), box.getY());
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    using namespace zentrel::ui::exchange;

    void PageListComponent::setConfiguration (const juce::var& newConfiguration)
    {
        // Copying a var shares its object rather than cloning it. The items are a snapshot all the
        // same: a later change inside that object shows only after another rebuild.
        configuration = newConfiguration;
        rebuildPageList();
        repaint();
    }

    void PageListComponent::rebuildPageList()
    {
        items.clear();
        if (configuration.getDynamicObject() == nullptr)
            return;
        auto* pages = configuration.getProperty ("pages", {}).getArray();
        if (pages == nullptr)
            return;

        for (int i = 0; i < pages->size(); ++i)
        {
            const auto& page = pages->getReference (i);
            // Listed as the show loads its pages: an entry that is no object is skipped and takes
            // no place in the show's count of pages. The card still names the entry by its index
            // in the file, so that copy, cut and delete take that very page.
            if (! zentrel::model::json::isObject (page))
                continue;
            PageItem item;
            item.pageIndex = i;
            // The fallback number counts the cards listed so far, not the file index. With an
            // object, a number and an unnamed object in the array, the last one has pageIndex 2
            // but is called "Page 2".
            item.name = page.hasProperty ("name") ? page.getProperty ("name", {}).toString()
                                                  : "Page " + juce::String ((int) items.size() + 1);
            // The fallback green is the same as in SlotGridComponent::rebuildSlotList; change both
            // together, or a page gets different colours in the two views.
            item.colour = page.hasProperty ("standardColour") ? colourFromHexDigits (page.getProperty ("standardColour", {}).toString())
                                                              : juce::Colour (0xff22c55e);
            if (auto* slots = page.getProperty ("slots", {}).getArray())
            {
                // Counted as the show loads them: an entry that is no object is skipped, and of the
                // others only as many as the page's grid holds (as the show reads it) are loaded;
                // those beyond it are dropped and not counted.
                const int capacity = gridCapacity (page);
                // The limit tests totalSlots and not s, so skipped entries use up no capacity.
                // With a capacity of 4 and the entries object, null and four more objects, the
                // loop takes indices 0, 2, 3 and 4 and then stops.
                for (int s = 0; s < slots->size() && item.totalSlots < capacity; ++s)
                {
                    const auto& slot = slots->getReference (s);
                    if (! zentrel::model::json::isObject (slot))
                        continue;
                    ++item.totalSlots;
                    const auto path = slot.getProperty ("filePath", {});
                    if (path.isString() && path.toString().isNotEmpty())
                        ++item.filledSlots;
                }
            }
            items.push_back (item);
        }
        layoutItems();
    }

    // Stacks the cards with one margin before, between and after them. With a height of 60 and a
    // margin of 5, three cards start at y = 5, 70 and 135 and the content is 200 high. Both values
    // are public fields, so changing one takes effect only after another call.
    void PageListComponent::layoutItems()
    {
        int y = margin;
        for (auto& item : items)
        {
            item.bounds = { margin, y, getWidth() - 2 * margin, itemHeight };
            item.checkBoxBounds = { margin + 8, y + (itemHeight - 20) / 2, 20, 20 };
            y += itemHeight + margin;
        }
        contentHeight = margin + (itemHeight + margin) * (int) items.size();
    }

    // Replaces the selection without calling onSelectionChanged, so an owner can push a selection
    // from within that callback without setting off another one.
    void PageListComponent::setSelectedPages (const std::set<int>& pages)
    {
        selectedPages = pages;
        repaint();
    }

    void PageListComponent::selectPage (int pageIndex, bool addToSelection)
    {
        if (! addToSelection)
            selectedPages.clear();
        // A failed insert means the page was already selected, and the click then deselects it.
        // This can happen only when adding: with pages 2 and 5 selected, a plain click on 2 leaves
        // just 2, an adding click on 2 leaves just 5.
        if (! selectedPages.insert (pageIndex).second)
            selectedPages.erase (pageIndex);
        repaint();
        if (onSelectionChanged)
            onSelectionChanged (selectedPages);
    }

    // Gives the position in items, which differs from the page index once an entry was skipped, so
    // callers go through pageIndex. A point in a margin gives -1.
    int PageListComponent::itemIndexAt (juce::Point<int> p) const
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].bounds.contains (p))
                return (int) i;
        return -1;
    }

    void PageListComponent::mouseDown (const juce::MouseEvent& e)
    {
        const int hit = itemIndexAt (e.getPosition());
        if (hit < 0)
            return;
        const int pageIndex = items[(size_t) hit].pageIndex;

        if (e.mods.isPopupMenu())
        {
            // A right click on a selected card keeps the whole selection, so the menu can act on
            // several pages; on another card it selects that one first. The change is reported
            // before the menu callback, which therefore finds the owner up to date.
            if (selectedPages.count (pageIndex) == 0)
            {
                selectedPages = { pageIndex };
                repaint();
                if (onSelectionChanged)
                    onSelectionChanged (selectedPages);
            }
            if (onContextMenu)
                onContextMenu (e.getScreenPosition());
            return;
        }
        selectPage (pageIndex, e.mods.isShiftDown() || e.mods.isCtrlDown());
    }

    // JUCE has delivered both mouseDown calls by now: after plain clicks the page is selected,
    // while with Shift or Ctrl held the second click has undone the first.
    void PageListComponent::mouseDoubleClick (const juce::MouseEvent& e)
    {
        const int hit = itemIndexAt (e.getPosition());
        if (hit >= 0 && onPageDoubleClicked)
            onPageDoubleClicked (items[(size_t) hit].pageIndex);
    }

    void PageListComponent::paint (juce::Graphics& g)
    {
        g.fillAll (scaledColour (Theme::windowBackground(), 1.0f / 1.2f, false));

        for (auto& item : items)
        {
            const bool selected = selectedPages.count (item.pageIndex) > 0;
            const auto cardBounds = item.bounds.toFloat();
            // The smaller divisor leaves a selected card brighter: a channel of 200 becomes 153
            // instead of 133. The outline keeps the full colour.
            g.setColour (scaledColour (item.colour, selected ? 1.0f / 1.3f : 1.0f / 1.5f, true));
            g.fillRoundedRectangle (cardBounds, 5.0f);
            g.setColour (item.colour);
            g.drawRoundedRectangle (cardBounds, 5.0f, 1.0f);

            auto text = item.bounds.reduced (10);
            text.setLeft (item.checkBoxBounds.getRight() + 8);
            if (text.getWidth() < 0)
                text.setWidth (0);
            // With the default height 40 px remain inside the insets: 25 for the name and 15 for
            // the slot count.
            auto nameLine = text.removeFromTop (juce::jmin (25, text.getHeight()));
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (16.0f, juce::Font::bold));
            g.drawText (item.name, nameLine, juce::Justification::topLeft, true);

            g.setColour (juce::Colour (0xffd3d3d3));
            g.setFont (juce::Font (12.0f));
            g.drawText (juce::String (item.filledSlots) + " / " + juce::String (item.totalSlots) + " "
                            + getText ("import_export_slot") + "s",
                        text, juce::Justification::topLeft, true);

            const auto box = item.checkBoxBounds.toFloat();
            g.setColour (juce::Colour (0x99000000));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle (box, 3.0f, 1.5f);
            if (selected)
            {
                auto inner = item.checkBoxBounds.reduced (4);
                drawCheckTick (g, inner.withSize (juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight())).toFloat());
            }
        }
    }

    void PageListComponent::resized()
    {
        // Card widths follow the component's width, so a resize needs new bounds but no rebuild.
        layoutItems();
    }
}
