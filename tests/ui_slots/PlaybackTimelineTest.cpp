#include <gtest/gtest.h>
#include "SlotTestSupport.h"
#include "ui/main/PlaybackTimeline.h"
#include "ui/main/Page.h"
#include "ui/main/TimelineFeed.h"
#include "app/DisplayConnection.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;

using namespace slots_test;

namespace
{
    TimelineEntry audio (SongButton& b, double position, double length, int page = 0)
    {
        TimelineEntry e;
        e.button = &b;
        e.title = b.getTitle();
        e.colour = 0xff2563eb;
        e.position = position;
        e.length = length;
        e.pageIndex = page;
        return e;
    }

    TimelineEntry scene (SongButton& b, double position, double displayTime, int page = 0)
    {
        auto e = audio (b, position, displayTime, page);
        e.isScene = true;
        return e;
    }

    struct Fixture
    {
        Fixture()
        {
            timeline.setSize (1000, 105);
            timeline.setScale (5.0f);
            timeline.onPageSelected = [this] (int page) { calls.add ("page " + juce::String (page)); };
            timeline.onPauseClicked = [this] (SongButton* button) { calls.add ("pause " + button->getTitle()); };
            timeline.onStopClicked = [this] (SongButton* button) { calls.add ("stop " + button->getTitle()); };
        }

        void click (juce::Point<int> p) { timeline.mouseDown (mouseEvent (timeline, p)); }
        void move (juce::Point<int> p) { timeline.mouseMove (mouseEvent (timeline, p)); }

        PlaybackTimeline timeline;
        SongButton a { 0 }, b { 1 }, c { 2 }, d { 3 };
        juce::StringArray calls;
    };
}

TEST (PlaybackTimeline, BadgeGeometry)
{
    Fixture f;
    // 60 s at 50 s, 5 px/s: 300 wide, left edge 50 px left of the playhead; 10 s: the 100 minimum;
    // a 2 s scene: the 150 minimum; an end trim of 40 s ends the badge there.
    auto trimmed = audio (f.d, 20.0, 90.0);
    trimmed.startTrim = 10.0;
    trimmed.endTrim = 40.0;
    f.timeline.setPlayingSlots ({ audio (f.a, 50.0, 60.0), audio (f.b, 0.0, 10.0), scene (f.c, 1.0, 2.0) });
    auto& e = f.timeline.getEntries();
    ASSERT_EQ (e.size(), 3u);
    const int laneTop = (105 - 82) / 2;

    EXPECT_EQ (e[0].bounds, juce::Rectangle<int> (500 - 50, laneTop, 300, 26));
    EXPECT_EQ (e[0].pauseButtonRect, juce::Rectangle<int> (450 + 300 - 44, laneTop + 5, 16, 16));
    EXPECT_EQ (e[0].stopButtonRect, juce::Rectangle<int> (450 + 300 - 22, laneTop + 5, 16, 16));
    EXPECT_EQ (e[1].bounds, juce::Rectangle<int> (500 - 50, laneTop + 28, 100, 26));
    EXPECT_EQ (e[2].bounds, juce::Rectangle<int> (500 - 5, laneTop + 56, 150, 26));
    EXPECT_TRUE (e[2].pauseButtonRect.isEmpty());
    EXPECT_TRUE (e[2].stopButtonRect.isEmpty());

    f.timeline.setPlayingSlots ({ trimmed });
    EXPECT_EQ (f.timeline.getEntries()[0].bounds, juce::Rectangle<int> (500 - 100, laneTop, 150, 26));

    EXPECT_EQ (PlaybackTimeline::formatRemaining (10.0), "0:10");
    EXPECT_EQ (PlaybackTimeline::formatRemaining (61.9), "1:01");
    EXPECT_EQ (PlaybackTimeline::formatRemaining (-3.0), "0:00");

    // A broken length must not overflow the geometry.
    f.timeline.setPlayingSlots ({ audio (f.a, 0.0, std::numeric_limits<double>::infinity()),
                                  audio (f.b, 0.0, 1.0e300) });
    paintToImage (f.timeline);
}

TEST (PlaybackTimeline, LanesAreStableAndShared)
{
    Fixture f;
    f.timeline.setPlayingSlots ({ audio (f.a, 1, 60), audio (f.b, 1, 60), audio (f.c, 1, 60), audio (f.d, 1, 60) });
    EXPECT_EQ (f.timeline.laneOfSlot (&f.a), 0);
    EXPECT_EQ (f.timeline.laneOfSlot (&f.b), 1);
    EXPECT_EQ (f.timeline.laneOfSlot (&f.c), 2);
    EXPECT_EQ (f.timeline.laneOfSlot (&f.d), 0);   // the fourth shares lane 0

    // b stops: the others keep their lanes and a new slot takes the freed one.
    SongButton e (4);
    f.timeline.setPlayingSlots ({ audio (f.a, 2, 60), audio (f.c, 2, 60), audio (e, 0, 60) });
    EXPECT_EQ (f.timeline.laneOfSlot (&f.a), 0);
    EXPECT_EQ (f.timeline.laneOfSlot (&f.c), 2);
    EXPECT_EQ (f.timeline.laneOfSlot (&e), 1);
    EXPECT_EQ (f.timeline.laneOfSlot (&f.b), -1);

    f.timeline.setPlayingSlots ({});
    EXPECT_EQ (f.timeline.laneOfSlot (&f.a), -1);
}

TEST (PlaybackTimeline, StoppedSlotsFadeOutAndIgnoreClicks)
{
    Fixture f;
    f.timeline.setPlayingSlots ({ audio (f.a, 5, 60) });
    const auto stopRect = f.timeline.getEntries()[0].stopButtonRect;
    f.move (stopRect.getCentre());

    f.timeline.setPlayingSlots ({});
    ASSERT_EQ (f.timeline.getFadingEntries().size(), 1u);
    EXPECT_EQ (f.timeline.getFadingEntries()[0].opacity, 1.0f);
    f.click (stopRect.getCentre());
    EXPECT_TRUE (f.calls.isEmpty());

    for (int tick = 0; tick < 19; ++tick)
        f.timeline.timerCallback();
    EXPECT_EQ (f.timeline.getFadingEntries().size(), 1u);
    paintToImage (f.timeline);
    f.timeline.timerCallback();
    EXPECT_TRUE (f.timeline.getFadingEntries().empty());
}

TEST (PlaybackTimeline, ClicksActOnWhatLiesUnderThePress)
{
    Fixture f;
    auto pausedA = audio (f.a, 30, 60, 2);
    pausedA.paused = true;
    f.timeline.setPlayingSlots ({ pausedA, audio (f.b, 10, 60, 3), scene (f.c, 1, 30, 4) });
    auto entries = f.timeline.getEntries();

    f.click (entries[0].stopButtonRect.getCentre());
    f.click (entries[0].pauseButtonRect.getCentre());
    f.click (entries[1].bounds.getPosition() + juce::Point<int> (20, 10));
    f.click (entries[2].bounds.getPosition() + juce::Point<int> (20, 10));   // a scene's body selects its page
    f.click (entries[2].bounds.getTopRight() + juce::Point<int> (-30, 10)); // where buttons would be: still the body
    f.click ({ 2, 2 });                                                     // nothing there
    EXPECT_EQ (f.calls, juce::StringArray ({ "stop Slot 1", "pause Slot 1", "page 3", "page 4", "page 4" }));

    // The mouse last moved over a's stop button; then a leaves the list and b takes index 0.
    // The press at the same point must not stop b.
    f.calls.clear();
    f.move (entries[0].stopButtonRect.getCentre());
    f.timeline.setPlayingSlots ({ audio (f.b, 10, 60, 3) });
    f.click (entries[0].stopButtonRect.getCentre());
    EXPECT_TRUE (f.calls.isEmpty());
}

TEST (PlaybackTimeline, DeletedSlotIsNeverHandedOut)
{
    Fixture f;
    auto doomed = std::make_unique<SongButton> (9);
    f.timeline.setPlayingSlots ({ audio (*doomed, 5, 60) });
    const auto stopPoint = f.timeline.getEntries()[0].stopButtonRect.getCentre();
    doomed.reset();

    f.click (stopPoint);
    EXPECT_TRUE (f.calls.isEmpty());

    // forgetSlot drops the badge at once.
    f.timeline.setPlayingSlots ({});
    for (int tick = 0; tick < 20; ++tick)
        f.timeline.timerCallback();
    f.timeline.setPlayingSlots ({ audio (f.a, 5, 60) });
    f.timeline.setPlayingSlots ({ audio (f.b, 5, 60) });
    ASSERT_EQ (f.timeline.getFadingEntries().size(), 1u);
    f.timeline.forgetSlot (&f.a);
    f.timeline.forgetSlot (&f.b);
    EXPECT_TRUE (f.timeline.getEntries().empty());
    EXPECT_TRUE (f.timeline.getFadingEntries().empty());
}

TEST (PlaybackTimeline, ASlotAnnouncedGoneLosesItsBadgesPlayingAndFading)
{
    // Told on the slot lifetime channel, the timeline drops the badges of the button that holds
    // the record, whether it still plays or fades out; other badges stay.
    Fixture f;
    SlotLifetime lifetime;
    lifetime.addListener (f.timeline);
    f.timeline.setPlayingSlots ({ audio (f.a, 5, 60), audio (f.c, 5, 60) });
    f.timeline.setPlayingSlots ({ audio (f.b, 5, 60), audio (f.c, 5, 60) });
    ASSERT_EQ (f.timeline.getFadingEntries().size(), 1u);

    lifetime.announceGoing (f.a.data);
    EXPECT_TRUE (f.timeline.getFadingEntries().empty());
    lifetime.announceGoing (f.b.data);
    ASSERT_EQ (f.timeline.getEntries().size(), 1u);
    EXPECT_EQ (f.timeline.getEntries()[0].getButton(), &f.c);
    EXPECT_EQ (f.timeline.laneOfSlot (&f.b), -1);

    SlotData stranger;
    lifetime.announceGoing (stranger);   // a record without a badge changes nothing
    EXPECT_EQ (f.timeline.getEntries().size(), 1u);
}

TEST (PlaybackTimeline, BadgePastTheRightEdgeGetsACompactCopy)
{
    Fixture f;
    // 600 s at 0 s, 5 px/s: starts 3000 px left of the playhead and ends right there... so use a
    // slot that has played for a long time: its badge reaches far to the right.
    f.timeline.setPlayingSlots ({ audio (f.a, 590, 600, 1), audio (f.b, 5, 10, 2) });
    auto& compact = f.timeline.getOverflowBadges();
    ASSERT_EQ (compact.size(), 1u);
    const int laneTop = (105 - 82) / 2;
    // The full badge has its centre right of the playhead: the compact one sits right of it.
    EXPECT_EQ (compact[0].bounds, juce::Rectangle<int> (512, laneTop + 1, 280, 24));
    EXPECT_EQ (compact[0].pauseButtonRect, juce::Rectangle<int> (512 + 236, laneTop + 5, 16, 16));

    f.click (compact[0].stopButtonRect.getCentre());
    f.click (compact[0].pauseButtonRect.getCentre());
    f.click (compact[0].bounds.getPosition() + juce::Point<int> (30, 10));   // body: nothing
    EXPECT_EQ (f.calls, juce::StringArray ({ "stop Slot 1", "pause Slot 1" }));

    for (bool light : { false, true })
    {
        ScopedTheme theme (light);
        f.move (compact[0].pauseButtonRect.getCentre());
        paintToImage (f.timeline);
    }
}

TEST (PlaybackTimeline, EngineSnapshotBecomesBadgesOfTheButtons)
{
    Page page (1, 3, "Feed");
    // The badge's title is the name of the file the slot started with (the slot may hold another
    // one by now) and its page is what the window says it is.
    page.buttons[1]->data.setFilePath (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Pasted.wav").getFullPathName());
    zentrel::playback::PlayingEntryState playing;
    playing.slot = &page.buttons[1]->data;
    playing.filePath = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Song.wav").getFullPathName();
    playing.position = 12.0;
    playing.length = 60.0;
    playing.paused = true;
    playing.isPlaylist = true;
    SlotData stranger;
    zentrel::playback::PlayingEntryState unknown;
    unknown.slot = &stranger;

    auto list = toTimelineEntries ({ playing, unknown }, [&page] (const SlotData* d) { return page.findButton (d); },
                                   [] (const SlotData*) { return 4; });
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].getButton(), page.buttons[1]);
    EXPECT_EQ (list[0].title, "Song");
    EXPECT_EQ (list[0].position, 12.0);
    EXPECT_TRUE (list[0].paused);
    EXPECT_TRUE (list[0].isPlaylist);
    EXPECT_EQ (list[0].pageIndex, 4);
    EXPECT_EQ (page.findButton (&stranger), nullptr);
    EXPECT_EQ (page.findButton (nullptr), nullptr);
}

// The owner hands over a snapshot every 30 ms whether or not anything plays. On screen, only a
// snapshot that shows something new costs a repaint, and the fade timer runs only while a
// stopped badge fades.
TEST (PlaybackTimeline, RepaintsOnlyWhatChangesAndRestsWhenNothingFades)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayConnection::open();

    struct CountingTimeline : PlaybackTimeline
    {
        void paint (juce::Graphics& g) override { ++paints; PlaybackTimeline::paint (g); }
        int paints = 0;
    };
    CountingTimeline timeline;
    timeline.setScale (5.0f);
    timeline.setBounds (50, 50, 1000, 105);
    timeline.addToDesktop (0);
    timeline.setVisible (true);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return timeline.paints > 0; }, 5000));
    zentrel::test::pumpMessages (100);

    SongButton a (0);
    auto feedFor = [&timeline] (int ms, const std::vector<TimelineEntry>& list)
    {
        timeline.paints = 0;
        for (int t = 0; t < ms; t += 30)
        {
            timeline.setPlayingSlots (list);
            zentrel::test::pumpMessages (30);
        }
        return timeline.paints;
    };

    EXPECT_EQ (feedFor (300, {}), 0);                      // nothing plays
    EXPECT_FALSE (timeline.isFading());

    timeline.paints = 0;
    for (double position = 1.0; position < 1.3; position += 0.03)
    {
        timeline.setPlayingSlots ({ audio (a, position, 60.0) });   // a slot plays and moves
        zentrel::test::pumpMessages (30);
    }
    EXPECT_GT (timeline.paints, 0);

    // At 5 px/s a move of a few hundredths of a second, within the same second, shows nothing
    // new; a move of a pixel or more moves the badge and repaints it.
    timeline.setPlayingSlots ({ audio (a, 10.1, 60.0) });
    zentrel::test::pumpMessages (50);
    const auto shownAt = timeline.getEntries()[0].bounds;
    timeline.paints = 0;
    for (double position = 10.13; position < 10.195; position += 0.03)
    {
        timeline.setPlayingSlots ({ audio (a, position, 60.0) });
        zentrel::test::pumpMessages (30);
    }
    EXPECT_EQ (timeline.paints, 0);
    EXPECT_EQ (timeline.getEntries()[0].bounds, shownAt);
    timeline.setPlayingSlots ({ audio (a, 10.5, 60.0) });
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return timeline.paints > 0; }, 3000));
    EXPECT_EQ (timeline.getEntries()[0].bounds, shownAt.translated (2, 0));

    auto paused = audio (a, 2.0, 60.0);
    paused.paused = true;
    timeline.setPlayingSlots ({ paused });
    zentrel::test::pumpMessages (50);
    EXPECT_EQ (feedFor (300, { paused }), 0);              // paused: the badge stands still

    timeline.paints = 0;
    timeline.setPlayingSlots ({});                         // stopped: its badge fades out
    EXPECT_TRUE (timeline.isFading());
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return ! timeline.isFading(); }, 3000));
    EXPECT_TRUE (timeline.getFadingEntries().empty());
    EXPECT_GT (timeline.paints, 0);
    zentrel::test::pumpMessages (100);   // the last fade step's repaint
    EXPECT_EQ (feedFor (300, {}), 0);

    timeline.removeFromDesktop();
}
