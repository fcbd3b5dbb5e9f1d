#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "model/SlotLifetime.h"

#include <unordered_map>

namespace zentrel::ui
{
    class Page;
    class SongButton;

    // The live slots of the show: the button that holds each slot record and the position of its
    // page, found without searching the pages, and the lifetime channel on which every slot's end
    // is announced.
    //
    // A button joins when its page is wired. Whatever destroys it (a page deleted or resized, the
    // show replaced, the shutdown) destroys it through its page, and the button announces its end
    // on `lifetime` from its destructor while it is still whole; it leaves the directory only after
    // every listener was told, so listeners can still look it up. The directory must outlive the
    // buttons that joined it.
    class SlotDirectory
    {
    public:
        SlotDirectory() = default;
        ~SlotDirectory();

        zentrel::model::SlotLifetime lifetime;

        // The button joins (again, harmlessly): its end will be announced.
        void add (SongButton& button, const Page& page);
        // The page list changed: each page's position is where it now stands in the list.
        void numberPages (const juce::OwnedArray<Page>& pages);

        // The button that holds the record, or null when it is not a slot of the show.
        SongButton* buttonOf (const zentrel::model::SlotData* slot) const;
        // The position of the page that holds the record, or -1.
        int pageIndexOf (const zentrel::model::SlotData* slot) const;
        // A handle to the record when it is a slot of the show, else an empty handle.
        zentrel::model::SlotHandle handleOf (const zentrel::model::SlotData* slot);

        int size() const noexcept { return (int) places.size(); }

    private:
        void going (SongButton& button);

        struct Place
        {
            SongButton* button = nullptr;
            const Page* page = nullptr;
        };
        std::unordered_map<const zentrel::model::SlotData*, Place> places;
        std::unordered_map<const Page*, int> pageNumbers;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SlotDirectory)
        JUCE_DECLARE_NON_COPYABLE (SlotDirectory)
    };
}
