#pragma once

#include <gtest/gtest.h>
#include "TestSupport.h"
#include "ui/main/DialogHost.h"
#include "ui/main/PageHost.h"
#include "ui/main/PageManager.h"
#include "ui/main/Page.h"
#include "ui/main/PageTabBar.h"
#include "ui/main/CustomTabbedComponent.h"
#include "ui/main/SlotDirectory.h"
#include "app/Theme.h"

#include <set>
#include <vector>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;

namespace pages_test
{
    // The main component as the page operations see it: a window-sized component with the
    // page list, the tabs and the strip, and a record of every call the operations make.
    class TestHost : public PageHost,
                     public SlotLifetimeListener
    {
    public:
        TestHost()
        {
            slots.lifetime.addListener (*this);
            window.setSize (1000, 700);
            window.addAndMakeVisible (tabs);
            window.addAndMakeVisible (strip);
            tabs.setBounds (0, 40, 1000, 600);
            strip.setBounds (0, 0, 1000, 40);
        }

        ~TestHost() override
        {
            manager.reset();
            tabs.clearTabs();
            pages.clear();
        }

        juce::Component& getHostComponent() override { return window; }
        DialogHost& getDialogHost() override { return dialogs; }
        juce::OwnedArray<Page>& getPages() override { return pages; }
        CustomTabbedComponent& getTabbedComponent() override { return tabs; }
        PageTabBar& getPageTabBar() override { return strip; }

        bool isPlaybackActive() override { return ! playing.empty(); }
        void handleSongButtonClick (SongButton* b) override { clicked.push_back (b); }
        void stopSongButton (SongButton* b) override { stopped.push_back (b); }
        // Which slot was stopped before its record was emptied, and the file it still held then.
        void stopBeforeEmptying (SongButton* b) override { stoppedBeforeEmptying.push_back ({ b, b->getFilePath() }); }
        void playNextSlot (SongButton* b) override { cued.push_back (b); }
        void showSlotEditDialog (SongButton* b) override { edited.push_back (b); }
        void loadAudioFileIntoSlot (const juce::String& path, std::function<void (const juce::String&)> described) override
        {
            loadedPaths.add (path);
            described ("described");
        }
        void slotFileLoaded (SongButton*) override {}
        void launchFileChooser (const FileChoosers::Request&, std::function<void (const juce::File&)>) override {}
        SlotDirectory& getSlots() override { return slots; }

        // Told on the slot lifetime channel, as the engine and the timeline are.
        void slotGoing (SlotData& slot) override
        {
            auto* b = slots.buttonOf (&slot);
            ASSERT_NE (b, nullptr);
            // The button must still be whole here: reading it would trip the address sanitizer
            // otherwise.
            forgottenTitles.add (b->getTitle());
            forgotten.insert (b);
            playing.erase (b);
        }

        bool isPageManagementLocked() override { return pageManagementLocked; }
        bool isColorPickerLocked() override { return colourPickerLocked; }
        bool isSlotEditingLocked() override { return slotEditingLocked; }

        void showStatusMessage (const juce::String& text, int ms) override
        {
            statuses.add (text);
            lastStatusMs = ms;
        }
        void logMessage (const juce::String& text) override { logs.add (text); }
        void setUnsavedChanges (bool changed) override { unsaved = changed; }
        void layOutPages() override { ++layouts; }
        // As the main component does (without its navigation buttons).
        void markShownPage() override { strip.setActiveTab (tabs.getCurrentTabIndex()); }

        juce::String lastStatus() const { return statuses.isEmpty() ? juce::String() : statuses[statuses.size() - 1]; }
        Page& page (int i) { return *pages[i]; }
        PageManager& pm() { return *manager; }
        SlotClipboard& clip() { return manager->clipboard; }

        // Every button on every page now, as safe pointers (to tell later which were destroyed).
        std::vector<juce::Component::SafePointer<SongButton>> allButtons()
        {
            std::vector<juce::Component::SafePointer<SongButton>> all;
            for (auto* p : pages)
                for (auto* b : p->buttons)
                    all.emplace_back (b);
            return all;
        }

        SlotDirectory slots;   // before the pages, which it outlives
        juce::Component window;
        DialogHost dialogs { window };
        juce::OwnedArray<Page> pages;
        CustomTabbedComponent tabs;
        PageTabBar strip;
        std::unique_ptr<PageManager> manager { std::make_unique<PageManager> (*this) };

        std::set<SongButton*> playing;
        std::set<SongButton*> forgotten;
        juce::StringArray forgottenTitles;
        std::vector<SongButton*> clicked, stopped, cued, edited;
        std::vector<std::pair<SongButton*, juce::String>> stoppedBeforeEmptying;
        juce::StringArray loadedPaths, statuses, logs;
        bool unsaved = false;
        bool pageManagementLocked = false, colourPickerLocked = false, slotEditingLocked = false;
        int lastStatusMs = 0;
        int layouts = 0;
    };

    // English texts and the dark theme for the life of the object.
    struct ScopedEnglish
    {
        ScopedEnglish() : language (languageFlag) { languageFlag = 0; }
        ~ScopedEnglish() { languageFlag = language; }
        int language;
    };

    // Runs a dialog button's callback as a click does (through a copy, since the owner deletes
    // the dialog inside it).
    inline void press (const std::function<void()>& callback)
    {
        auto copy = callback;
        ASSERT_TRUE (copy != nullptr);
        copy();
    }

    // A small existing file with an audio name.
    inline juce::String makeFile (const zentrel::test::TempFolder& folder, const juce::String& name)
    {
        auto f = folder.file (name);
        f.replaceWithText ("not really audio");
        return f.getFullPathName();
    }

    // The enabled state of a menu item by id.
    inline bool menuItemEnabled (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        ADD_FAILURE() << "no menu item " << id;
        return false;
    }
}
