/*
 * Moves pages and slots between two parsed configurations by editing their JSON trees in place.
 * Copying puts deep copies on the clipboard together with the indices they came from; a cut only
 * marks that clipboard, and the sources are emptied or removed when it is pasted. Pasting first
 * picks a pane from the selections, then finds places in it, writes fresh copies and marks the
 * changed panes as staged. Sources, selections and the clipboard all name places by index, so
 * operations that shift indices have to correct or drop them.
 */
#include "ui/exchange/ExchangeTransfer.h"

#include "app/Texts.h"
#include "model/ConfigurationFile.h"
#include "model/JsonValues.h"
#include "model/ShowRecords.h"

#include <algorithm>

namespace zentrel::ui::exchange
{
    using namespace zentrel::app;

    // Builds a new object at each call. A var shares its object by reference count, so one object
    // put into several slots would make an edit to one show up in the others.
    juce::var makeEmptySlot()
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("hasFile", false);
        o->setProperty ("filePath", juce::String());
        o->setProperty ("slotTitle", juce::String());
        o->setProperty ("customTitle", juce::String());
        o->setProperty ("slotMode", 0);
        o->setProperty ("playlistItems", juce::Array<juce::var>());
        o->setProperty ("sceneMessages", juce::Array<juce::var>());
        return juce::var (o);
    }

    namespace
    {
        bool nonEmptyArray (const juce::var& v)
        {
            auto* a = v.getArray();
            return a != nullptr && ! a->isEmpty();
        }

        // A page has "slots"; a slot never has: a page object never goes into a slot place.
        bool looksLikePage (const juce::var& v)
        {
            return v.getDynamicObject() != nullptr && v.getProperty ("slots", {}).isArray();
        }
    }

    // Anything that is not an object counts as empty. A path alone makes a slot non-empty even
    // when "hasFile" is false, and "slotFile" is read only when "filePath" is empty.
    bool isEmptySlot (const juce::var& slot)
    {
        if (slot.getDynamicObject() == nullptr)
            return true;
        const bool hasFile = (bool) slot.getProperty ("hasFile", false);
        auto path = slot.getProperty ("filePath", juce::var()).toString();
        if (path.isEmpty())
            path = slot.getProperty ("slotFile", juce::var()).toString();
        return ! hasFile && path.isEmpty()
            && ! nonEmptyArray (slot.getProperty ("playlistItems", {}))
            && ! nonEmptyArray (slot.getProperty ("sceneMessages", {}));
    }

    juce::var deepCopy (const juce::var& value)
    {
        // var::clone copies objects and arrays element by element, all the way down.
        return value.clone();
    }

    // The pointer leads into the configuration's own data in spite of the const parameter, so
    // inserting or removing through it edits the configuration. It holds only as long as that
    // "pages" value stays in place.
    juce::Array<juce::var>* pagesOf (const juce::var& configuration)
    {
        if (configuration.getDynamicObject() == nullptr)
            return nullptr;
        return configuration.getDynamicObject()->getProperty ("pages").getArray();
    }

    // Like pagesOf, this gives the live array. An index out of range, a page that is no object and
    // a "slots" value that is no array all give nullptr, so callers can pass stale indices.
    juce::Array<juce::var>* slotsOf (const juce::var& configuration, int pageIndex)
    {
        auto* pages = pagesOf (configuration);
        if (pages == nullptr || ! juce::isPositiveAndBelow (pageIndex, pages->size()))
            return nullptr;
        auto* page = pages->getReference (pageIndex).getDynamicObject();
        if (page == nullptr)
            return nullptr;
        return page->getProperty ("slots").getArray();
    }

    int gridDimension (const juce::var& page, const char* key)
    {
        return zentrel::model::ConfigurationReader::gridDimension (page, key);
    }

    int gridCapacity (const juce::var& page)
    {
        return gridDimension (page, "rows") * gridDimension (page, "cols");
    }

    // With a grid of 2 and the slots [object, null, object, object] the result is 0, 2: the null
    // takes no place, and the last object is beyond the capacity.
    std::vector<int> loadedSlotIndices (const juce::var& page)
    {
        std::vector<int> indices;
        if (auto* slots = page.getProperty ("slots", {}).getArray())
        {
            const int capacity = gridCapacity (page);
            for (int j = 0; j < slots->size() && (int) indices.size() < capacity; ++j)
                if (zentrel::model::json::isObject (slots->getReference (j)))
                    indices.push_back (j);
        }
        return indices;
    }

    //==============================================================================
    bool TransferModel::hasSelection (Pane p) const
    {
        // Only the selection of the present mode counts; slots left selected while the mode is
        // pages are ignored here.
        const auto& s = pane (p);
        return mode == Kind::pages ? ! s.selectedPages.empty() : ! s.selectedSlots.empty();
    }

    void TransferModel::clearSelections()
    {
        for (auto* s : { &current, &other })
        {
            s->selectedPages.clear();
            s->selectedSlots.clear();
        }
    }

    void TransferModel::stage (Pane p, Outcome& o)
    {
        // The pane's flag stays set until its configuration is replaced, while the flag in the
        // outcome reports this one operation.
        pane (p).staged = true;
        (p == Pane::current ? o.changedCurrent : o.changedOther) = true;
    }

    void TransferModel::cutPasted (Pane source, Pane target, Outcome& o)
    {
        stage (source, o);
        // A cut can be pasted once: its sources are gone now, so a second paste would find nothing
        // left to move. A plain copy stays ready.
        clipboard.ready = false;
        o.clipboardChanged = true;
        if (source == Pane::current && target == Pane::other)
            movedOutOfCurrent = true;
    }

    // The current pane wins when both have a selection. With none at all it names the other pane,
    // and the copy then comes out empty.
    Pane TransferModel::copySource() const
    {
        return hasSelection (Pane::current) ? Pane::current : Pane::other;
    }

    Pane TransferModel::pasteTarget() const
    {
        const bool inCurrent = hasSelection (Pane::current);
        const bool inOther = hasSelection (Pane::other);
        const auto notFrom = clipboard.from == Pane::current ? Pane::other : Pane::current;

        if (mode == Kind::pages)
        {
            // Exactly one pane with selected pages is the target. With both or neither, the pages
            // go to the pane they were not copied from.
            if (inCurrent != inOther)
                return inCurrent ? Pane::current : Pane::other;
            return notFrom;
        }
        // Slots differ from pages when nothing is selected: they go to the current pane, even if
        // they were copied from it. Only a selection in both panes falls through to the pane
        // opposite the source.
        if (! inOther)
            return Pane::current;
        if (! inCurrent)
            return Pane::other;
        return notFrom;
    }

    //==============================================================================
    TransferModel::Outcome TransferModel::copySelection()
    {
        Outcome o;
        o.clipboardChanged = true;
        // Resets the cut mark too, and drops the earlier contents even if the selection turns out
        // to be empty.
        clipboard = {};
        clipboard.kind = mode;
        clipboard.from = copySource();

        const auto& source = pane (clipboard.from);
        if (mode == Kind::pages)
        {
            if (auto* pages = pagesOf (source.configuration))
                for (int index : source.selectedPages)
                    if (juce::isPositiveAndBelow (index, pages->size()))
                    {
                        clipboard.entries.push_back (deepCopy (pages->getReference (index)));
                        // Entries and sources are always added in pairs, so the same index in both
                        // names one item; paste() relies on this to empty the right slots.
                        clipboard.sources.emplace_back (index, -1);
                    }
        }
        else
        {
            for (auto [page, slot] : source.selectedSlots)
                if (auto* slots = slotsOf (source.configuration, page))
                    if (juce::isPositiveAndBelow (slot, slots->size()))
                    {
                        clipboard.entries.push_back (deepCopy (slots->getReference (slot)));
                        clipboard.sources.emplace_back (page, slot);
                    }
        }

        clipboard.ready = ! clipboard.entries.empty();
        if (clipboard.ready)
            o.message = juce::String ((int) clipboard.entries.size()) + " "
                      + getText (mode == Kind::pages ? "import_export_pages_copied" : "import_export_slots_copied");
        return o;
    }

    TransferModel::Outcome TransferModel::cutSelection()
    {
        // Nothing leaves the source yet; paste() does that. Until then a cut differs from a copy
        // only by this mark, which copySelection() has just reset and so must be set after it.
        auto o = copySelection();
        clipboard.cut = true;
        if (clipboard.ready)
            o.message = juce::String ((int) clipboard.entries.size()) + (mode == Kind::pages ? " pages cut" : " slots cut");
        return o;
    }

    //==============================================================================
    TransferModel::Outcome TransferModel::paste()
    {
        Outcome o;
        if (! clipboard.ready)
        {
            o.message = "Nothing to paste";
            return o;
        }
        // Pages go only into page lists and slots only into slot places.
        if (clipboard.kind != mode)
        {
            o.message = getText (clipboard.kind == Kind::pages ? "import_export_clipboard_has_pages"
                                                               : "import_export_clipboard_has_slots");
            return o;
        }

        const auto targetPane = pasteTarget();
        auto& target = pane (targetPane);
        const auto sourcePane = clipboard.from;
        const int n = (int) clipboard.entries.size();

        if (mode == Kind::pages)
        {
            auto* pages = pagesOf (target.configuration);
            if (pages == nullptr)
            {
                o.stopped = true;   // a pane with no file (or no page list) takes nothing
                return o;
            }

            // New pages go behind the highest selected one, or at the end without a selection.
            // With pages 1 and 3 of 6 selected they start at index 4. The minimum keeps a stale
            // selection from pointing past the list.
            int insertAt = pages->size();
            if (! target.selectedPages.empty())
                insertAt = std::min (*target.selectedPages.rbegin() + 1, pages->size());

            int pasted = 0;
            for (auto& entry : clipboard.entries)
            {
                // Copies again, since a clipboard that was not cut can be pasted repeatedly and
                // each paste must be independent.
                pages->insert (insertAt + pasted, deepCopy (entry));
                ++pasted;
            }

            if (clipboard.cut)
            {
                // Pages inserted in front of a cut page in the same list move it back.
                std::vector<int> toRemove;
                for (auto [page, unused] : clipboard.sources)
                {
                    juce::ignoreUnused (unused);
                    // With four pages, cutting page 3 and pasting behind page 0 inserts at 1; the
                    // original has moved to 3 + 1 = 4, and that is the one to remove. Pages before
                    // the insertion point keep their index.
                    toRemove.push_back (sourcePane == targetPane && page >= insertAt ? page + pasted : page);
                }
                // Removes from the highest index down, so that no removal shifts a page still to
                // be removed.
                std::sort (toRemove.rbegin(), toRemove.rend());
                if (auto* sourcePages = pagesOf (pane (sourcePane).configuration))
                    for (int index : toRemove)
                        if (juce::isPositiveAndBelow (index, sourcePages->size()))
                            sourcePages->remove (index);
                cutPasted (sourcePane, targetPane, o);
            }
            stage (targetPane, o);
            // Runs after the insertions and removals, when the selected indices may name other
            // pages.
            clearSelections();
            o.message = juce::String (pasted) + " " + getText ("import_export_pages_copied");
            return o;
        }

        // Slots: the selected places first, then the empty slots of the page shown.
        if (pagesOf (target.configuration) == nullptr)
        {
            o.stopped = true;
            return o;
        }

        // Only a slot the show loads is a place: writing over an entry it skips, or one beyond
        // what it takes, would move the slots after it or land nowhere.
        auto loadedPlaces = [&target] (int page)
        {
            auto* pages = pagesOf (target.configuration);
            return juce::isPositiveAndBelow (page, pages->size()) ? loadedSlotIndices (pages->getReference (page))
                                                                  : std::vector<int>();
        };

        // The set yields the places ordered by page, then slot, and the clipboard entries are
        // dealt out in that order. Selected places are overwritten even if they are occupied; only
        // the fill-up below asks for empty ones.
        std::vector<std::pair<int, int>> positions (target.selectedSlots.begin(), target.selectedSlots.end());
        if ((int) positions.size() < n)
            if (auto* slots = slotsOf (target.configuration, target.shownPage))
                for (int j : loadedPlaces (target.shownPage))
                {
                    if ((int) positions.size() >= n)
                        break;
                    const std::pair<int, int> place { target.shownPage, j };
                    // A selected place may itself be empty, so without this search it would be
                    // listed twice and the second entry would overwrite the first.
                    if (std::find (positions.begin(), positions.end(), place) == positions.end()
                        && isEmptySlot (slots->getReference (j)))
                        positions.push_back (place);
                }

        int pasted = 0;
        std::set<std::pair<int, int>> filled;
        std::vector<bool> entryPasted ((size_t) n, false);
        for (int i = 0; i < n && i < (int) positions.size(); ++i)
        {
            // Entry i belongs to position i. If that pair is skipped, the entry stays unpasted and
            // the position is not offered to the next one.
            const auto [page, slot] = positions[(size_t) i];
            auto* slots = slotsOf (target.configuration, page);
            if (slots == nullptr || looksLikePage (clipboard.entries[(size_t) i]))
                continue;
            // Selected places have not been checked so far; those added by the fill-up came from
            // this same list.
            const auto places = loadedPlaces (page);
            if (std::find (places.begin(), places.end(), slot) == places.end())
                continue;
            slots->set (slot, deepCopy (clipboard.entries[(size_t) i]));
            filled.insert ({ page, slot });
            entryPasted[(size_t) i] = true;
            ++pasted;
        }

        if (clipboard.cut)
        {
            for (size_t i = 0; i < clipboard.sources.size(); ++i)
            {
                // Only what found a place leaves its source: a slot that did not fit stays where
                // it was, or it would be in neither pane.
                if (! entryPasted[i])
                    continue;
                // Cutting slots 0 and 1 and pasting them onto 1 and 2 of the same page fills 1 and
                // 2. Source 0 is then emptied, but source 1 is left alone, as it now holds what
                // was in 0.
                const auto place = clipboard.sources[i];
                // A cut slot that has just received a pasted one keeps what was pasted.
                if (sourcePane == targetPane && filled.count (place) > 0)
                    continue;
                if (auto* slots = slotsOf (pane (sourcePane).configuration, place.first))
                    if (juce::isPositiveAndBelow (place.second, slots->size()))
                        slots->set (place.second, makeEmptySlot());
            }
            // Uses up the clipboard even when only part of it fitted, so slots that stayed behind
            // have to be cut again.
            cutPasted (sourcePane, targetPane, o);
        }
        stage (targetPane, o);
        clearSelections();
        // Three entries with two places report "Pasted 2 of 3 slots".
        o.message = pasted < n ? "Pasted " + juce::String (pasted) + " of " + juce::String (n) + " slots"
                               : juce::String (pasted) + " " + getText ("import_export_slots_copied");
        return o;
    }

    //==============================================================================
    TransferModel::Outcome TransferModel::deleteSelectedPages (Pane p)
    {
        Outcome o;
        auto& s = pane (p);
        if (s.selectedPages.empty())
            return o;
        auto* pages = pagesOf (s.configuration);
        if (pages == nullptr)
            return o;

        int removed = 0;
        // Goes from the highest index down: with pages 1 and 3 selected, removing 3 first leaves 1
        // valid, while the reverse order would take the wrong second page.
        for (auto it = s.selectedPages.rbegin(); it != s.selectedPages.rend(); ++it)
            if (juce::isPositiveAndBelow (*it, pages->size()))
            {
                pages->remove (*it);
                ++removed;
            }

        // A cut from this pane names its pages (and slots) by page index, and those indices no
        // longer hold: the cut entries would be taken from the wrong places. It stays a copy.
        if (clipboard.cut && clipboard.from == p)
            clipboard.cut = false;

        stage (p, o);
        s.selectedPages.clear();
        o.message = juce::String (removed) + " page(s) deleted";
        return o;
    }

    // Works on both panes at once, unlike deleting pages, and does nothing while the mode is
    // pages.
    TransferModel::Outcome TransferModel::clearSelectedSlots()
    {
        Outcome o;
        if (mode != Kind::slots)
            return o;
        const int total = (int) (current.selectedSlots.size() + other.selectedSlots.size());
        if (total == 0)
            return o;

        for (auto p : { Pane::current, Pane::other })
        {
            auto& s = pane (p);
            // A pane without selected slots must not be staged, or it would count as changed
            // although nothing in it was touched.
            if (s.selectedSlots.empty() || pagesOf (s.configuration) == nullptr)
                continue;
            for (auto [page, slot] : s.selectedSlots)
                if (auto* slots = slotsOf (s.configuration, page))
                    if (juce::isPositiveAndBelow (slot, slots->size()))
                        slots->set (slot, makeEmptySlot());
            stage (p, o);
        }
        for (auto* s : { &current, &other })
            s->selectedSlots.clear();
        o.message = juce::String (total) + " slot(s) cleared";
        return o;
    }

    void TransferModel::configurationReplaced (Pane p, const juce::var& configuration)
    {
        auto& s = pane (p);
        // Assigning a var shares its object rather than copying it, so later edits in this pane
        // also reach the object the caller passed in.
        s.configuration = configuration;
        s.selectedPages.clear();
        s.selectedSlots.clear();
        s.shownPage = 0;
        s.staged = false;
        if (clipboard.from == p)
            clipboard.cut = false;
        // Reset whichever pane was replaced, since the mark concerns staged changes in both panes
        // together.
        movedOutOfCurrent = false;
    }
}
