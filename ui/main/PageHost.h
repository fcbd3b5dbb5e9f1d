#pragma once

#include "ui/main/FileChoosers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::ui
{
    class Page;
    class SongButton;
    class CustomTabbedComponent;
    class DialogHost;
    class PageTabBar;
    class SlotDirectory;

    // What the page operations, the slot clipboard and the file drops need of the main component.
    // The main component owns the pages, the tabs, the playback and the status line; these parts
    // decide what happens to them. Every call runs on the message thread.
    class PageHost
    {
    public:
        virtual ~PageHost() = default;

        // The component that dialogs and their overlays are added to (the whole main window).
        virtual juce::Component& getHostComponent() = 0;
        // Shows the grid-size dialog, one dialog at a time with the host's own.
        virtual DialogHost& getDialogHost() = 0;
        // The owned page list, in tab order.
        virtual juce::OwnedArray<Page>& getPages() = 0;
        virtual CustomTabbedComponent& getTabbedComponent() = 0;
        virtual PageTabBar& getPageTabBar() = 0;

        // The playing list holds an entry (a slot playing or paused, or a scene running).
        virtual bool isPlaybackActive() = 0;
        virtual void handleSongButtonClick (SongButton* slot) = 0;
        virtual void stopSongButton (SongButton* slot) = 0;
        // The slot's record is about to be emptied: a slot that plays stops as a click stops it,
        // with its End messages.
        virtual void stopBeforeEmptying (SongButton* slot) = 0;
        // Starts the slot and leaves it cued, paused at its start, for the next global resume.
        virtual void playNextSlot (SongButton* slot) = 0;
        virtual void showSlotEditDialog (SongButton* slot) = 0;
        // Reads the file off the message thread and hands `described` the description the status
        // line shows after "Loaded: " (not when the host has gone by then; a file that never
        // answers is never described).
        virtual void loadAudioFileIntoSlot (const juce::String& path, std::function<void (const juce::String& description)> described) = 0;
        // A new file was loaded into the slot from its file chooser: refresh an open slot editor.
        virtual void slotFileLoaded (SongButton* slot) = 0;
        // Opens a file chooser; `onChosen` gets the file later (none when cancelled), and never
        // when another chooser is open already.
        virtual void launchFileChooser (const FileChoosers::Request& request, std::function<void (const juce::File&)> onChosen) = 0;

        // The live slots of the show and the channel that announces their end. The pages' wiring
        // enters every button; whatever keeps a slot listens to its lifetime channel. It outlives
        // the pages.
        virtual SlotDirectory& getSlots() = 0;

        // Admin lock.
        virtual bool isPageManagementLocked() = 0;
        virtual bool isColorPickerLocked() = 0;
        virtual bool isSlotEditingLocked() = 0;

        virtual void showStatusMessage (const juce::String& text, int milliseconds) = 0;
        virtual void logMessage (const juce::String& text) = 0;
        virtual void setUnsavedChanges (bool changed) = 0;
        // The page list or the tabs changed: the main component lays itself out again.
        virtual void layOutPages() = 0;
        // The one road by which the page tab strip marks the page the tabs show (with the page
        // navigation following it): after a page was selected, and after the strip was rebuilt,
        // whose fresh tabs are all unmarked.
        virtual void markShownPage() = 0;
    };
}
