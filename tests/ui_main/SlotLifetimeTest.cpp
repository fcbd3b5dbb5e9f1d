/*
 * Tests what becomes of everything that refers to a slot when the slot is destroyed, merely
 * emptied, or moved to another page index, all while it is playing. A helper puts one slot into
 * playback, the timeline and the clipboard. The first two tests then run a table of named actions
 * against such a slot, while a listener on the slots' lifetime channel records the announcements.
 * Destruction has to null handles and empty the engine and timeline at once, whereas emptying
 * keeps the record and lets playback end over time. The last test deletes pages in front of a
 * playing slot and follows its page index down.
 */
#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "MainComponentFixture.h"

#include "ui/main/MainComponent.h"

using namespace zentrel::model;
using namespace zentrel::ui;

using zentrel::test::pumpMessages;
using zentrel::test::waitUntil;

namespace
{
    using SlotLifetimeTest = zentrel::test::MainComponentFixture;

    // Hears every slot end announced on the channel and reads the record while it does (the
    // address sanitizer would catch one that is gone already).
    struct Witness : public SlotLifetimeListener
    {
        void slotGoing (SlotData& slot) override
        {
            // Duplicates and empty titles are added too, so the size of the list is the number of
            // slots announced.
            titles.add (slot.title);
            if (&slot == watched)
                watchedTold = true;
        }

        juce::StringArray titles;
        // Compared by address only, since the slot it points at may be gone by the time the next
        // round starts.
        const SlotData* watched = nullptr;
        bool watchedTold = false;
    };

    // A slot of the page that plays the tone, selected, cut to the clipboard and held by a
    // handle: everything that can keep a slot.
    SongButton& holdEverywhere (MainComponent& mc, int pageIndex, const juce::File& tone)
    {
        mc.selectPage (pageIndex);
        // The second button serves two roads: a resize to 1 by 1 keeps only the first button and
        // so destroys this one, and slot 0 stays free as the target of the later paste.
        auto& slot = *parts (mc).pages[pageIndex]->buttons[1];
        slot.setFilePath (tone.getFullPathName());
        slot.onClick (&slot);
        auto& clipboard = parts (mc).pageManager->clipboard;
        clipboard.toggleSlotSelection (&slot, true);
        // The cut works on the selection, so the slot has to be selected first.
        clipboard.cutSelectedSlots();
        return slot;
    }
}

TEST_F (SlotLifetimeTest, EveryRoadThatDestroysAPlayingSlotLeavesNothingPointingAtIt)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 30.0));
    auto& mc = make();
    Witness witness;
    parts (mc).slots.lifetime.addListener (witness);

    struct Road
    {
        const char* name;
        int page;                        // where the doomed slot is
        std::function<void()> run;
    };
    // The roads capture this by reference, so it has to be declared before them and outlive the
    // loop.
    zentrel::model::ShowDocument loaded;
    loaded.pages.push_back (PageData::make (2, 2, "Loaded", 0xff2563eb));

    // A new show has two pages. The second road therefore deletes page 1 first, which leaves page
    // 0 as the only page when its turn comes.
    const std::vector<Road> roads {
        { "delete its page", 1, [&] { parts (mc).pageManager->deletePage (1); } },
        { "delete its page, the only one", 0, [&] { parts (mc).pageManager->deletePage (1); parts (mc).pageManager->deletePage (0); } },
        { "resize its page", 0, [&] { parts (mc).pageManager->resizeTab (0, 1, 1); } },
        { "load a show", 1, [&] { mc.replaceShow (loaded); } },
        { "new show", 0, [&] { mc.resetToNewShow(); } },
    };

    for (auto& road : roads)
    {
        mc.resetToNewShow();
        parts (mc).pageManager->clipboard.clearSlotSelection();
        auto& slot = holdEverywhere (mc, road.page, tone);
        ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).timeline.getEntries().empty(); }, 3000)) << road.name;
        ASSERT_NE (parts (mc).engine.findPlayingSlot (&slot.data), nullptr) << road.name;
        ASSERT_EQ (mc.findPageIndex (&slot.data), road.page) << road.name;
        auto handle = parts (mc).slots.handleOf (&slot.data);
        // Without this check, a handle that was null from the start would pass the null test after
        // the road.
        ASSERT_TRUE (handle) << road.name;
        witness.titles.clear();
        witness.watched = &slot.data;
        // Cleared only now, because the reset to a new show announces slots as well, and one at
        // the watched address would count as told.
        witness.watchedTold = false;

        // From here on slot is a dangling reference; only the handle, the witness and the
        // component may be used.
        road.run();

        EXPECT_TRUE (witness.watchedTold) << road.name;
        EXPECT_EQ (handle.get(), nullptr) << road.name;
        // Checked with no waiting or message pumping in between: a destroyed slot has to leave the
        // engine and timeline within the call itself, with no fade still running.
        EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty()) << road.name;
        EXPECT_TRUE (parts (mc).engine.getActiveFades().empty()) << road.name;
        EXPECT_TRUE (parts (mc).timeline.getEntries().empty()) << road.name;
        EXPECT_TRUE (parts (mc).timeline.getFadingEntries().empty()) << road.name;
        EXPECT_EQ (parts (mc).pageManager->clipboard.getSelectionCount(), 0) << road.name;

        // The timer runs on, and the cut slot pastes into the page that is now shown, resetting
        // nothing of the page it came from.
        pumpMessages (150);
        for (int tick = 0; tick < 5; ++tick)
            mc.timerCallback();
        parts (mc).pageManager->clipboard.pasteIntoEmptySlots (0);
        auto* current = mc.getCurrentPage();
        // Holds even after the only page was deleted, so some page is always there to take the
        // paste.
        ASSERT_NE (current, nullptr) << road.name;
        EXPECT_EQ (current->buttons[0]->getFilePath(), tone.getFullPathName()) << road.name;
    }

    // Shutdown: every slot still in the show is announced, while it is whole.
    mc.resetToNewShow();
    auto& last = holdEverywhere (mc, 0, tone);
    ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).timeline.getEntries().empty(); }, 3000));
    auto handle = parts (mc).slots.handleOf (&last.data);
    witness.titles.clear();
    // Has to be read before the component goes, since mc and last are both invalid afterwards.
    const int slotCount = parts (mc).slots.size();
    component.reset();
    EXPECT_EQ (handle.get(), nullptr);
    EXPECT_EQ (witness.titles.size(), slotCount);
    // The title comes from the file name without its extension, so tone.wav is announced as
    // "tone". Reading it shows the record was still filled in when the listener was told.
    EXPECT_TRUE (witness.titles.contains ("tone"));
}

TEST_F (SlotLifetimeTest, ClearingOrCuttingAPlayingSlotStopsItButTheRecordLivesOn)
{
    // Clear and a cut's paste empty a slot rather than destroy it: its record, and handles to
    // it, stay, and the slot stops as before.
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 30.0));
    auto& mc = make();
    Witness witness;
    parts (mc).slots.lifetime.addListener (witness);

    struct Road
    {
        const char* name;
        std::function<void (SongButton&)> run;
    };
    const std::vector<Road> roads {
        { "clear", [] (SongButton& s) { s.resetSlot(); } },
        { "cut and paste", [&] (SongButton&) { parts (mc).pageManager->clipboard.pasteIntoEmptySlots (5); } },
    };
    for (auto& road : roads)
    {
        mc.resetToNewShow();
        auto& slot = holdEverywhere (mc, 0, tone);
        ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).timeline.getEntries().empty(); }, 3000)) << road.name;
        auto handle = parts (mc).slots.handleOf (&slot.data);
        // Drops what the reset at the top of the round announced, so that any title found below
        // comes from the road.
        witness.titles.clear();

        road.run (slot);
        EXPECT_EQ (handle.get(), &slot.data) << road.name;
        EXPECT_TRUE (witness.titles.isEmpty()) << road.name;
        EXPECT_TRUE (slot.getFilePath().isEmpty()) << road.name;
        // Unlike destruction, emptying lets the sound fade out, so the engine may go on listing
        // the slot for a while and the test has to poll.
        EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.findPlayingSlot (&slot.data) == nullptr; }, 5000)) << road.name;   // after its fade
        EXPECT_TRUE (waitUntil ([&] { return parts (mc).timeline.getEntries().empty(); }, 3000)) << road.name;
    }
}

TEST_F (SlotLifetimeTest, APlayingSlotsBadgeNamesItsPageWhereItNowStands)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 30.0));
    auto& mc = make();
    mc.resetToNewShow();
    mc.createNewPage (2, 2, "Third");

    // This pointer is used to the end of the test, which works because only the pages in front of
    // it are deleted.
    auto* slot = parts (mc).pages[2]->buttons[0];
    slot->setFilePath (tone.getFullPathName());
    slot->onClick (slot);
    // The emptiness test comes first so that entry 0 is not read from an empty list.
    ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).timeline.getEntries().empty() && parts (mc).timeline.getEntries()[0].pageIndex == 2; }, 3000));

    // The pages before it go while it plays: its badge follows it to the front.
    parts (mc).pageManager->deletePage (0);
    // The lookup is right as soon as the page is deleted, while the timeline entry is polled for.
    // The index goes from 2 to 1 here and to 0 after the second deletion.
    EXPECT_EQ (mc.findPageIndex (&slot->data), 1);
    EXPECT_TRUE (waitUntil ([&] { return ! parts (mc).timeline.getEntries().empty() && parts (mc).timeline.getEntries()[0].pageIndex == 1; }, 3000));
    parts (mc).pageManager->deletePage (0);
    EXPECT_TRUE (waitUntil ([&] { return ! parts (mc).timeline.getEntries().empty() && parts (mc).timeline.getEntries()[0].pageIndex == 0; }, 3000));
    EXPECT_EQ (mc.findButton (&slot->data), slot);
    // Moving to the front must not have stopped or restarted the slot under another record: the
    // engine still finds it by the same address.
    EXPECT_NE (parts (mc).engine.findPlayingSlot (&slot->data), nullptr);
}
