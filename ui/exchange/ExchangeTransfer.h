#pragma once

#include <juce_core/juce_core.h>
#include <set>
#include <utility>
#include <vector>

// The rules by which the import/export dialog moves pages and slots between two configurations.
// A configuration is the parsed JSON of a show file: a root object with a "pages" array, each
// page an object with "name", "rows", "cols" and a "slots" array. Only the keys named here are
// read or written; every other key passes through. No window is needed: the dialog draws what
// this model holds and hands it the user's gestures.
namespace zentrel::ui::exchange
{
    enum class Pane { current, other };
    enum class Kind { pages, slots };

    // The object that replaces a cleared or cut slot: exactly these seven keys.
    juce::var makeEmptySlot();
    // No file ("hasFile" false or missing and no "filePath" / "slotFile"), no playlist items and
    // no scene messages: the same rule by which the slot grid draws an empty cell.
    bool isEmptySlot (const juce::var& slot);
    // A copy that shares nothing with the original (objects and arrays at every depth).
    juce::var deepCopy (const juce::var& value);

    // The "pages" array of a configuration, or nullptr when it has none.
    juce::Array<juce::var>* pagesOf (const juce::var& configuration);
    // The "slots" array of page `pageIndex`, or nullptr when the page or its array is missing.
    juce::Array<juce::var>* slotsOf (const juce::var& configuration, int pageIndex);
    // A page's "rows" or "cols" as the show is built with it when the file is loaded: 1 to 8 (a
    // page without the key, or a damaged or foreign file that asks for less or more, gets the
    // smallest or largest grid a show has), so the dialog offers only places that load.
    int gridDimension (const juce::var& page, const char* key);
    // rows * cols of a page, each as `gridDimension` reads it.
    int gridCapacity (const juce::var& page);
    // The indices in a page's "slots" array of the entries the show loads, in the order it loads
    // them: an entry that is no object is skipped without taking a place, and of the others only
    // as many as the grid holds are taken. The n-th of them is the show's slot n.
    std::vector<int> loadedSlotIndices (const juce::var& page);

    struct PaneState
    {
        juce::var configuration;                        // void until something is loaded
        std::set<int> selectedPages;
        std::set<std::pair<int, int>> selectedSlots;    // (page, slot)
        int shownPage = 0;                              // the page its slot grid shows
        bool staged = false;                            // holds changes not yet written
    };

    struct Clipboard
    {
        std::vector<juce::var> entries;                 // copies of the pages or slots
        std::vector<std::pair<int, int>> sources;       // (page, slot), or (page, -1) for pages
        Kind kind = Kind::pages;
        Pane from = Pane::current;
        bool cut = false;
        bool ready = false;
    };

    class TransferModel
    {
    public:
        PaneState current, other;
        Clipboard clipboard;
        Kind mode = Kind::pages;
        // A cut from the current pane has been pasted into the other pane since the last save:
        // what the show's staged changes remove, only the other pane's staged changes hold.
        bool movedOutOfCurrent = false;

        PaneState& pane (Pane p) { return p == Pane::current ? current : other; }
        const PaneState& pane (Pane p) const { return p == Pane::current ? current : other; }

        bool hasStagedChanges() const { return current.staged || other.staged; }
        bool hasSelection (Pane p) const;              // of the kind the mode counts
        void clearSelections();

        // What an operation did, for the dialog to redraw and report.
        struct Outcome
        {
            bool changedCurrent = false, changedOther = false;
            bool clipboardChanged = false;
            bool stopped = false;                      // nothing was done: the dialog shows nothing new
            juce::String message;                      // empty: nothing to show
        };

        Outcome copySelection();
        Outcome cutSelection();
        Outcome paste();
        Outcome deleteSelectedPages (Pane p);
        Outcome clearSelectedSlots();

        // The pane now shows another configuration (another file, or its file as saved): its
        // selections and staged changes go, and a clipboard cut from it no longer names places in
        // what it shows, so it becomes a plain copy.
        void configurationReplaced (Pane p, const juce::var& configuration);

        Pane pasteTarget() const;
        Pane copySource() const;

    private:
        void stage (Pane p, Outcome& o);
        // After a paste of a cut clipboard has emptied or removed its sources.
        void cutPasted (Pane source, Pane target, Outcome& o);
    };
}
