/*
 * Keeps two lookup tables: from a slot record to its button and page, and from a page to its
 * position in the list. A position is resolved through both at each query, so a reordered list
 * needs only a new numberPages() call and no change to the places. The deletion hook set on a
 * button announces the slot's end first and erases its place afterwards.
 */
#include "ui/main/SlotDirectory.h"
#include "ui/main/Page.h"

namespace zentrel::ui
{
    using namespace zentrel::model;

    // A button that outlives the directory (its owner let the directory go first) finds the weak
    // reference of its hook empty and announces nothing.
    SlotDirectory::~SlotDirectory() = default;

    void SlotDirectory::add (SongButton& button, const Page& page)
    {
        places[&button.data] = { &button, &page };

        juce::WeakReference<SlotDirectory> self (this);
        button.onAboutToBeDeleted = [self] (SongButton* b)
        {
            if (auto* directory = self.get())
                directory->going (*b);
        };
    }

    void SlotDirectory::going (SongButton& button)
    {
        lifetime.announceGoing (button.data);
        places.erase (&button.data);
    }

    void SlotDirectory::numberPages (const juce::OwnedArray<Page>& pages)
    {
        // Starting from nothing drops pages that left the list; a slot still recorded under such a
        // page gives -1.
        pageNumbers.clear();
        for (int k = 0; k < pages.size(); ++k)
            pageNumbers[pages.getUnchecked (k)] = k;
    }

    SongButton* SlotDirectory::buttonOf (const SlotData* slot) const
    {
        const auto it = places.find (slot);
        return it != places.end() ? it->second.button : nullptr;
    }

    int SlotDirectory::pageIndexOf (const SlotData* slot) const
    {
        const auto it = places.find (slot);
        if (it == places.end())
            return -1;
        const auto page = pageNumbers.find (it->second.page);
        return page != pageNumbers.end() ? page->second : -1;
    }

    SlotHandle SlotDirectory::handleOf (const SlotData* slot)
    {
        auto* button = buttonOf (slot);
        return button != nullptr ? lifetime.handleFor (button->data) : SlotHandle();
    }
}
