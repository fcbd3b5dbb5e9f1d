/*
 * Exercises a SongButton by itself, with its callbacks replaced by lambdas that count or record.
 * Tests set the public data fields or call the setters, pass mouse events and menu result ids
 * straight to the handlers, and read the outcome back through getters, child components or painted
 * pixels. Menus are built and inspected but not opened, so an id travels from the built menu to
 * the result handler by hand. The pulse, posted messages and file checks depend on the message
 * loop, so those tests pump messages or wait with a time limit. The theme flag and the
 * MediaPresence record outlive a single button, so the theme and the listener are put back by
 * scoped objects.
 */
#include <gtest/gtest.h>
#include "SlotTestSupport.h"
#include "ui/main/SongButton.h"
#include "ui/main/SlotPalette.h"
#include "app/Texts.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;

using namespace slots_test;

namespace
{
    // Separators are skipped, so texts, ids and enabled flags share one index: texts[9] belongs to
    // ids[9]. The optional arrays are appended to, not emptied, so a caller that reuses one must
    // clear it first.
    juce::StringArray itemTexts (const juce::PopupMenu& menu, juce::Array<int>* ids = nullptr,
                                 juce::Array<bool>* enabled = nullptr)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            if (item.isSeparator)
                continue;
            texts.add (item.text);
            if (ids != nullptr)     ids->add (item.itemID);
            if (enabled != nullptr) enabled->add (item.isEnabled);
        }
        return texts;
    }

    // A missing id records a test failure as well as returning false. Without that, an
    // EXPECT_FALSE on the result would pass for an item that is not in the menu.
    bool menuItemEnabled (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        ADD_FAILURE() << "no item " << id;
        return false;
    }

    // A missing id gives a marker text instead of a failure; the caller's comparison with the
    // expected text then fails and prints it.
    juce::String menuItemText (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().text;
        return "<none>";
    }
}

TEST (SongButton, NewButtonAndTitleRules)
{
    // The index counts from zero and the title from one, so index 4 reads "Slot 5".
    SongButton b (4);
    EXPECT_EQ (b.getTitle(), "Slot 5");
    EXPECT_EQ (b.getColour(), juce::Colour (0xff555555));
    EXPECT_TRUE (b.data.useFadeIn);
    EXPECT_TRUE (b.data.useFadeOut);
    EXPECT_EQ (b.getSlotMode(), SlotMode::Single);
    EXPECT_EQ (b.getPlayState(), PlayState::Stopped);
    EXPECT_FALSE (b.getPositionSlider().isVisible());

    // The title is the last path part without its extension; the space inside the name stays.
    b.setFilePath ("/music/show/intro theme.mp3");
    EXPECT_EQ (b.getTitle(), "intro theme");
    // Backslashes must split the path too, even where the platform itself uses forward slashes,
    // because the expected title is "song" and not the whole string.
    b.setFilePath ("C:\\Show\\song.wav");
    EXPECT_EQ (b.getTitle(), "song");

    // The missing path supplies the title and the missing state, while the stored path keeps the
    // last file that was set.
    b.setMissingFile ("/gone/missing.flac");
    EXPECT_TRUE (b.isFileMissing());
    EXPECT_EQ (b.getTitle(), "missing");
    EXPECT_EQ (b.getFilePath(), "C:\\Show\\song.wav");   // left as it was

    // A custom title outranks the file name. Setting a file afterwards still ends the missing
    // state but leaves the title alone.
    b.setCustomTitle ("Walk-in");
    b.setFilePath ("/music/other.mp3");
    EXPECT_EQ (b.getTitle(), "Walk-in");
    EXPECT_FALSE (b.isFileMissing());
}

// Two depths of emptying: clear drops the file and the title, while resetSlot also returns mode,
// colour, lists, volume, loop, fades and trims to their defaults. Both raise onCleared.
TEST (SongButton, ClearAndResetKeepWhatTheyShould)
{
    SongButton b (2);
    int cleared = 0;
    b.onCleared = [&] (SongButton* s) { EXPECT_EQ (s, &b); ++cleared; };
    b.getDefaultColour = [] { return juce::Colour (0xff16a34a); };

    // Gives the fields values that differ from a new slot's, so a field that a reset forgets shows
    // up. The lists grow by push_back: the second fill adds to the playlist item that clear kept,
    // and the reset then has to remove two.
    auto fill = [&b]
    {
        b.setFilePath ("/a/b.mp3");
        b.setCustomTitle ("Custom");
        b.setColour (juce::Colour (0xffdc2626), true);
        b.data.slotMode = SlotMode::Playlist;
        b.data.playlistItems.push_back ({});
        b.data.sceneMessages.push_back ({});
        b.data.messageMarkers.push_back ({});
        b.data.volume = 1.5f;
        b.data.loop = true;
        b.data.useFadeIn = b.data.useFadeOut = false;
        b.data.startTime = 3.0;
        b.data.endTime = 9.0;
        b.data.singlePlayback = true;
        b.data.monitorFlag = true;
    };

    fill();
    b.clear();
    EXPECT_EQ (cleared, 1);
    EXPECT_EQ (b.getTitle(), "Slot 3");
    EXPECT_TRUE (b.getFilePath().isEmpty());
    EXPECT_FALSE (b.data.hasCustomTitle);
    // clear keeps mode, colour, lists and options
    EXPECT_EQ (b.getSlotMode(), SlotMode::Playlist);
    EXPECT_EQ (b.getColour(), juce::Colour (0xffdc2626));
    EXPECT_EQ (b.data.playlistItems.size(), 1u);
    EXPECT_TRUE (b.data.loop);

    fill();
    b.resetSlot();
    // One more call, not two: a reset must announce itself once even though it also does what
    // clear does.
    EXPECT_EQ (cleared, 2);
    EXPECT_EQ (b.getTitle(), "Slot 3");
    EXPECT_EQ (b.getSlotMode(), SlotMode::Single);
    // The colour comes from getDefaultColour, not from the grey 0xff555555 that a new button
    // starts with.
    EXPECT_EQ (b.getColour(), juce::Colour (0xff16a34a));
    EXPECT_FALSE (b.hasCustomColour());
    EXPECT_TRUE (b.data.playlistItems.empty());
    EXPECT_TRUE (b.data.sceneMessages.empty());
    EXPECT_TRUE (b.data.messageMarkers.empty());
    EXPECT_FLOAT_EQ (b.data.volume, 1.0f);
    EXPECT_FALSE (b.data.loop);
    EXPECT_TRUE (b.data.useFadeIn);
    EXPECT_TRUE (b.data.useFadeOut);
    EXPECT_EQ (b.data.startTime, 0.0);
    EXPECT_EQ (b.data.endTime, 0.0);
    // exclusive playback and the monitor flag survive a reset
    EXPECT_TRUE (b.data.singlePlayback);
    EXPECT_TRUE (b.data.monitorFlag);
}

TEST (SongButton, TimeFormatAndPlaybackPosition)
{
    // Seconds are cut, not rounded (70.9 gives 1:10), minutes run past 59 without an hours part
    // (4500 gives 75:00), and a slightly negative time shows as 0:00 without a sign.
    struct Case { double seconds; const char* text; };
    for (auto c : { Case { 5.0, "0:05" }, Case { 750.0, "12:30" }, Case { 4500.0, "75:00" },
                    Case { 70.9, "1:10" }, Case { 0.0, "0:00" }, Case { -0.04, "0:00" } })
        EXPECT_EQ (SongButton::formatMinutesSeconds (c.seconds), c.text) << c.seconds;

    SongButton b (0);
    b.setSize (160, 100);
    b.setPlayState (PlayState::Playing);

    // The remaining time is 200 - 70.9 = 129.1 seconds, cut to 2:09. Both texts are cut
    // separately, so together they show 3:19 and not 3:20.
    b.setPlaybackPosition (70.9, 200.0);
    EXPECT_EQ (b.getElapsedLabel().getText(), "1:10");
    EXPECT_EQ (b.getRemainingLabel().getText(), "-2:09");

    // An end time of 0 means the end of the file. The played range is then 10 to 60, so position
    // 15 is 5 of 50 seconds: slider 0.1, elapsed 0:05, remaining 0:45.
    b.data.startTime = 10.0;
    b.setPlaybackPosition (15.0, 60.0);
    EXPECT_NEAR (b.getPositionSlider().getValue(), 0.1, 0.001);
    EXPECT_EQ (b.getElapsedLabel().getText(), "0:05");
    EXPECT_EQ (b.getRemainingLabel().getText(), "-0:45");

    // With both trims set the range is 10 to 40: (25 - 10) / 30 gives 0.5, and 15 seconds remain.
    b.data.endTime = 40.0;
    b.setPlaybackPosition (25.0, 60.0);
    EXPECT_NEAR (b.getPositionSlider().getValue(), 0.5, 0.001);
    EXPECT_EQ (b.getRemainingLabel().getText(), "-0:15");

    // A playlist shows its total without trims.
    b.data.slotMode = SlotMode::Playlist;
    // The trims 10 and 40 are still in the data here. Using them would give another value than 30
    // / 120 = 0.25, so this shows that playlist mode ignores them.
    b.setPlaybackPosition (30.0, 120.0);
    EXPECT_NEAR (b.getPositionSlider().getValue(), 0.25, 0.001);
    EXPECT_EQ (b.getElapsedLabel().getText(), "0:30");
    EXPECT_EQ (b.getRemainingLabel().getText(), "-1:30");

    // A broken length leaves the slider where it was; the texts stay numbers.
    b.setPlaybackPosition (30.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR (b.getPositionSlider().getValue(), 0.25, 0.001);
    EXPECT_EQ (b.getRemainingLabel().getText(), "-0:00");
    b.data.slotMode = SlotMode::Single;
    // Both trims go back to zero so that the infinite length itself sets the range, not the end
    // time of 40.
    b.data.startTime = b.data.endTime = 0.0;
    b.setPlaybackPosition (30.0, std::numeric_limits<double>::infinity());
    // Infinity minus 30 is still infinity, and the remaining time is then limited to 1.0e12
    // seconds. Limiting the length before the subtraction would give a text 30 seconds shorter.
    EXPECT_EQ (b.getRemainingLabel().getText(), "-" + SongButton::formatMinutesSeconds (1.0e12));
}

// The progress updates come every 30 ms and each moves the slider by a small part of a pixel;
// together they still carry it along.
TEST (SongButton, SliderFollowsSmallProgressSteps)
{
    SongButton b (0);
    b.setSize (160, 100);
    b.setPlayState (PlayState::Playing);
    // One step is 0.03 / 600 of the range, about 0.007 pixels on a 144 pixel slider. If small
    // moves are skipped, they must be measured against the value the slider shows; measured
    // against the previous call, none would ever be large enough.
    for (double position = 0.0; position <= 60.0; position += 0.03)
        b.setPlaybackPosition (position, 600.0);
    // Within a pixel of the 144 pixel slider.
    EXPECT_NEAR (b.getPositionSlider().getValue(), 0.1, 1.0 / 144.0);
}

TEST (SongButton, PlayStateShowsAndHidesTheTimeDisplay)
{
    SongButton b (0);
    b.setSize (160, 100);

    b.setPlayState (PlayState::Playing);
    EXPECT_TRUE (b.isPulseRunning());
    EXPECT_TRUE (b.getPositionSlider().isVisible());
    EXPECT_TRUE (b.getElapsedLabel().isVisible());
    // The slider sits in the bottom strip of the area inset by 8.
    EXPECT_EQ (b.getElapsedLabel().getBounds(), juce::Rectangle<int> (8, 62, 50, 15));
    // The 160 x 100 button inset by 8 spans x 8 to 152 and y 8 to 92. The slider takes the lowest
    // 15 pixels (77 to 92), the labels the 15 above, and the right label starts at 152 - 50 = 102.
    EXPECT_EQ (b.getRemainingLabel().getBounds(), juce::Rectangle<int> (102, 62, 50, 15));
    EXPECT_EQ (b.getPositionSlider().getBounds(), juce::Rectangle<int> (8, 77, 144, 15));

    // Pausing ends the pulse but must keep the position and the time display, unlike stopping,
    // which hides the display and sets position, length and slider to zero.
    b.setPlaybackPosition (30.0, 60.0);
    b.setPlayState (PlayState::Paused);
    EXPECT_FALSE (b.isPulseRunning());
    EXPECT_TRUE (b.getPositionSlider().isVisible());
    EXPECT_EQ (b.data.position, 30.0);

    b.setPlayState (PlayState::Stopped);
    EXPECT_FALSE (b.getPositionSlider().isVisible());
    EXPECT_FALSE (b.getRemainingLabel().isVisible());
    EXPECT_EQ (b.data.position, 0.0);
    EXPECT_EQ (b.data.length, 0.0);
    EXPECT_EQ (b.getPositionSlider().getValue(), 0.0);
}

TEST (SongButton, PulsePhaseWrapsWithinOneTurn)
{
    SongButton b (0);
    b.setSize (100, 100);
    b.setPlayState (PlayState::Playing);
    float highest = 0.0f;
    // 53 ticks of 30 ms take the phase past 2π once.
    EXPECT_TRUE (zentrel::test::waitUntil ([&]
    {
        const float phase = b.getPulsePhase();
        // The phase rises from tick to tick, so a value below the highest one seen means it has
        // wrapped. At 30 ms a tick, one turn takes about 1.6 seconds, well inside the time limit.
        const bool wrapped = phase < highest;
        highest = juce::jmax (highest, phase);
        return wrapped;
    }, 5000));
    EXPECT_LE (highest, 6.2831855f);
    // Just after the wrap the phase is near zero. The limit of 1.0 leaves room for several ticks
    // of 0.12 before this read.
    EXPECT_LT (b.getPulsePhase(), 1.0f);
}

// The main component drives the pulse from its own tick: while a driver exists the pulse has no
// timer of its own, and gets it back when the driver goes.
TEST (SongButton, APulseDriverTakesOverThePulseClock)
{
    SongButton b (0);
    b.setSize (100, 100);
    {
        // The driver exists before playback starts, so the button goes into its playing state
        // without a clock of its own. The inner block ends the driver's life while the button is
        // still playing.
        SongButton::PulseDriver driver;
        b.setPlayState (PlayState::Playing);
        const float start = b.getPulsePhase();
        // 200 ms would cover about six ticks of a 30 ms timer, so an unchanged phase shows that no
        // timer runs. The single tick below must then move it by exactly one step.
        zentrel::test::pumpMessages (200);
        EXPECT_EQ (b.getPulsePhase(), start);
        driver.tick();
        EXPECT_NEAR (b.getPulsePhase(), start + 0.12f, 1.0e-5f);
    }
    // The play state has not changed since the driver went, so the button has to restart its timer
    // because of the driver's end alone.
    const float after = b.getPulsePhase();
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return b.getPulsePhase() != after; }, 2000));
}

TEST (SongButton, MouseDownOutsideAndInsideSelectionMode)
{
    SongButton b (0);
    b.setSize (120, 90);
    int clicks = 0;
    juce::Array<bool> selections;
    b.onClick = [&] (SongButton*) { ++clicks; };
    b.onSelectionChanged = [&] (SongButton* s, bool on) { EXPECT_EQ (s, &b); selections.add (on); };

    b.mouseDown (mouseEvent (b, { 50, 40 }));
    EXPECT_EQ (clicks, 1);

    b.setSelectionMode (true);
    // A plain press outside the check box does nothing at all.
    b.mouseDown (mouseEvent (b, { 50, 40 }));
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (selections.isEmpty());

    // The press square lies at (W − 22, H − 22), 16 × 16, right and bottom edges excluded.
    b.mouseDown (mouseEvent (b, { 98, 68 }));
    EXPECT_TRUE (b.isSelected());
    // For 120 x 90 the square starts at (98, 68), so 98 + 16 = 114 and 68 + 16 = 84 are the first
    // points outside, and (113, 83) is the last one inside.
    b.mouseDown (mouseEvent (b, { 114, 84 }));   // just outside
    EXPECT_TRUE (b.isSelected());
    b.mouseDown (mouseEvent (b, { 113, 83 }));
    EXPECT_FALSE (b.isSelected());

    // Ctrl toggles anywhere.
    b.mouseDown (mouseEvent (b, { 10, 10 }, ctrlLeft()));
    EXPECT_TRUE (b.isSelected());
    // One entry for each real change: on by the first press in the square, off by the second, on
    // by ctrl. The ignored presses must not report anything.
    EXPECT_EQ (selections, juce::Array<bool> ({ true, false, true }));
    EXPECT_EQ (clicks, 1);

    // Without a click callback a left press is ignored.
    b.setSelectionMode (false);
    // Calling an empty std::function throws, so the press has to check the callback before it uses
    // it.
    b.onClick = nullptr;
    b.mouseDown (mouseEvent (b, { 50, 40 }));
}

TEST (SongButton, CloudIconPressFetchesInsteadOfPlaying)
{
    zentrel::test::TempFolder temp;
    auto file = makeFile (temp, "cloud.mp3");

    SongButton b (0);
    b.setSize (160, 100);
    b.setFilePath (file.getFullPathName());
    b.data.cloudPlaceholder = true;
    // Asserted, because the click counts below say nothing about the icon unless the slot really
    // counts as a cloud file.
    ASSERT_TRUE (b.isCloudPlaceholder());

    int clicks = 0;
    b.onClick = [&] (SongButton*) { ++clicks; };
    // The icon takes the press for itself, so no click arrives. The press at (40, 60) lies beside
    // the icon and plays as usual, although the file is still a placeholder.
    b.mouseDown (mouseEvent (b, b.getCloudIconArea().getCentre()));
    EXPECT_EQ (clicks, 0);
    b.mouseDown (mouseEvent (b, { 40, 60 }));
    EXPECT_EQ (clicks, 1);

    // A scene has no file to fetch: the same press plays it.
    b.data.slotMode = SlotMode::Scene;
    b.mouseDown (mouseEvent (b, b.getCloudIconArea().getCentre()));
    EXPECT_EQ (clicks, 2);

    // The posted repaint must not touch a button deleted before it arrives.
    auto doomed = std::make_unique<SongButton> (1);
    doomed->setFilePath (file.getFullPathName());
    doomed->requestCloudDownload();
    // The button goes before the message loop runs again, so whatever the request posted arrives
    // after its target has been deleted.
    doomed.reset();
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());

    // A path that names no file: once its first check has answered, nothing to fetch.
    b.data.filePath = temp.file ("nothing-here.mp3").getFullPathName();
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return ! b.isCloudPlaceholder(); }, 3000));
}

// A slot on screen follows its file while nobody touches the window, also once the window has been
// left alone longer than the record goes on checking the files nobody asks for: a file that goes
// shows as missing and one that comes shows as there, within a few seconds (a guard against
// never; the record checks about twice a second). A slot that is not on screen costs no checks.
TEST (SongButton, ASlotOnScreenFollowsItsFileWhileTheWindowIsLeftAlone)
{
    using zentrel::playback::MediaPresence;
    zentrel::test::TempFolder temp;
    const auto going = makeFile (temp, "going.wav");
    const auto coming = temp.file ("coming.wav");
    const auto unseen = makeFile (temp, "unseen.wav");

    // Registers itself for its own lifetime and notes the paths reported as changed. The test can
    // thus watch for changes without asking the buttons, which would itself count as interest in a
    // file.
    struct Changes : MediaPresence::Listener
    {
        Changes()  { MediaPresence::get().addListener (this); }
        ~Changes() override { MediaPresence::get().removeListener (this); }
        void mediaPresenceChanged (const juce::String& path) override { paths.add (path); }
        bool saw (const juce::File& f) const { return paths.contains (f.getFullPathName()); }
        juce::StringArray paths;
    } changes;

    // offScreen gets no parent and stays off the desktop, so it is the slot whose file must not be
    // checked. The window needs a desktop peer before its children count as showing.
    juce::Component window;
    SongButton goes (0), comes (1), offScreen (2);
    window.setBounds (10, 10, 420, 130);
    goes.setBounds (0, 0, 200, 120);
    comes.setBounds (210, 0, 200, 120);
    window.addAndMakeVisible (goes);
    window.addAndMakeVisible (comes);
    goes.setFilePath (going.getFullPathName());
    comes.setFilePath (coming.getFullPathName());
    offScreen.setFilePath (unseen.getFullPathName());
    window.addToDesktop (0);
    window.setVisible (true);
    // This wait sets the starting point: one file known to be there, the other known to be absent.
    // It calls audioFileExists, which keeps those paths fresh in the record for a while.
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return window.isShowing() && goes.audioFileExists() && ! comes.audioFileExists(); }, 3000));

    // Left alone, then the files change on the disk.
    zentrel::test::pumpMessages (MediaPresence::keepFreshMs + 1000);
    // The first answers were reported as changes too; left in the list, they would satisfy the
    // waits below before anything had happened on the disk.
    changes.paths.clear();   // (the first answers)
    ASSERT_TRUE (going.moveFileTo (temp.file ("went.wav")));
    ASSERT_TRUE (coming.replaceWithText ("x"));
    ASSERT_TRUE (unseen.deleteFile());

    // These waits look at the listener's list and not at audioFileExists, so the updates have to
    // come from the slots being on screen.
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return changes.saw (going); }, 4000)) << "the slot still shows the file that went";
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return changes.saw (coming); }, 4000)) << "the slot still shows the file that came as missing";
    EXPECT_FALSE (goes.audioFileExists());
    EXPECT_TRUE (comes.audioFileExists());
    // Checked last, after the record has had time to notice the two other files; checked earlier,
    // the absence of a report would prove little.
    EXPECT_FALSE (changes.saw (unseen)) << "the file of a slot not on screen was checked";
    window.removeFromDesktop();
}

TEST (SongButton, ContextMenuItemsFollowTheCounts)
{
    SongButton b (0);

    // Nothing installed: copy and cut disabled, paste enabled (no block installed), no play next.
    {
        juce::Array<int> ids;
        auto menu = b.buildContextMenu();
        itemTexts (menu, &ids);
        EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 4, 5, 6, 7, 8, 9 }));
        EXPECT_FALSE (menuItemEnabled (menu, 6));
        EXPECT_FALSE (menuItemEnabled (menu, 7));
        EXPECT_TRUE (menuItemEnabled (menu, 8));
        EXPECT_FALSE (menuItemEnabled (menu, 9));
    }

    int selection = 0, clipboard = 0;
    bool playing = false;
    // The lambdas capture the locals by reference, so changing a local is enough to change the
    // next menu that is built. A menu already built keeps its state.
    b.getSelectionCount = [&] { return selection; };
    b.getClipboardCount = [&] { return clipboard; };
    b.isPasteBlocked = [&] { return clipboard == 0; };
    b.playNextGuard = [&] { return playing; };

    struct Case { int selection, clipboard; bool playing; const char* copy; bool copyOn; const char* paste; bool pasteOn; bool playNextOn; };
    const Case cases[] = {
        { 0, 0, false, "context_copy", false, "context_paste", false, true },
        { 1, 1, false, "context_copy", true, "context_paste", true, true },
        { 3, 4, true, "context_copy_multiple", true, "context_paste_multiple", true, false },
    };
    for (auto& c : cases)
    {
        selection = c.selection;
        clipboard = c.clipboard;
        playing = c.playing;
        auto menu = b.buildContextMenu();
        // Replacing {COUNT} does nothing in a text without it, so one expression serves both the
        // single and the multiple texts. A count of 0 uses the single text, with the item
        // disabled.
        EXPECT_EQ (menuItemText (menu, 6), getText (c.copy).replace ("{COUNT}", juce::String (c.selection)));
        EXPECT_EQ (menuItemEnabled (menu, 6), c.copyOn);
        EXPECT_EQ (menuItemEnabled (menu, 7), c.copyOn);
        EXPECT_EQ (menuItemEnabled (menu, 8), c.pasteOn);
        EXPECT_EQ (menuItemEnabled (menu, 9), c.playNextOn);
        EXPECT_EQ (menuItemText (menu, 8), getText (c.paste).replace ("{COUNT}", juce::String (c.clipboard)));
    }

    // The multiple texts carry the counts.
    selection = 3;
    clipboard = 4;
    auto menu = b.buildContextMenu();
    EXPECT_EQ (menuItemText (menu, 6), getText ("context_copy_multiple").replace ("{COUNT}", "3"));
    EXPECT_EQ (menuItemText (menu, 8), getText ("context_paste_multiple").replace ("{COUNT}", "4"));

    // A scene has "Play Next" too, after its separator (it then runs as on a click).
    b.data.slotMode = SlotMode::Scene;
    playing = false;
    juce::Array<int> ids;
    itemTexts (b.buildContextMenu(), &ids);
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 4, 5, 6, 7, 8, 9 }));
    EXPECT_TRUE (menuItemEnabled (b.buildContextMenu(), 9));
    int playNext = 0;
    b.onPlayNext = [&] (SongButton*) { ++playNext; };
    b.handleContextMenuResult (9);
    EXPECT_EQ (playNext, 1);
}

TEST (SongButton, ContextMenuResultsRaiseTheirCallbacks)
{
    SongButton b (0);
    juce::StringArray calls;
    b.onEdit = [&] (SongButton*) { calls.add ("edit"); };
    b.onCopy = [&] { calls.add ("copy"); };
    b.onCut = [&] { calls.add ("cut"); };
    b.onPaste = [&] (SongButton* s) { EXPECT_EQ (s, &b); calls.add ("paste"); };
    b.showLockedMessage = [&] (const juce::String& key) { calls.add (key); };

    bool editLocked = true, colourLocked = true;
    b.isEditingLocked = [&] { return editLocked; };
    b.isColorPickerLocked = [&] { return colourLocked; };

    // With both locks on, ids 1 and 4 pass a message key to showLockedMessage instead of acting.
    // The second id 1, after unlocking, reaches onEdit.
    b.handleContextMenuResult (1);
    b.handleContextMenuResult (4);
    editLocked = false;
    b.handleContextMenuResult (1);
    b.handleContextMenuResult (6);
    b.handleContextMenuResult (7);
    b.handleContextMenuResult (8);
    // A dismissed menu returns 0, and 3 is not among the menu's ids. Neither may add a call, so
    // the expected list ends with "paste".
    b.handleContextMenuResult (0);
    b.handleContextMenuResult (3);
    EXPECT_EQ (calls, juce::StringArray ({ "Slot editing is locked", "Color picker is locked", "edit", "copy", "cut", "paste" }));
}

TEST (SongButton, ColourMenuAndRenameReportTheChange)
{
    SongButton b (0);
    int changes = 0;
    b.onChanged = [&] (SongButton* s) { EXPECT_EQ (s, &b); ++changes; };

    // Without a page colour the menu holds the 24 palette entries only.
    juce::Array<int> ids;
    auto texts = itemTexts (b.buildColourMenu(), &ids);
    EXPECT_EQ (ids.size(), 24);
    // Palette ids start at 1, so "Red" at index 9 has id 10, the id used further down to choose
    // it.
    EXPECT_EQ (texts[9], "Red");

    b.getDefaultColour = [] { return juce::Colour (0xff1e3a8a); };
    ids.clear();
    texts = itemTexts (b.buildColourMenu(), &ids);
    ASSERT_EQ (ids.size(), 25);
    // The page colour has the id -1 and stands first. It shifts the positions in the menu but not
    // the palette ids, so 10 still means red.
    EXPECT_EQ (ids[0], -1);
    EXPECT_EQ (texts[0], "Standard Color");

    b.handleColourMenuResult (10);
    EXPECT_EQ (b.getColour(), juce::Colour (0xffdc2626));
    EXPECT_TRUE (b.hasCustomColour());
    // Going back to the page colour also drops the custom mark, so the slot no longer counts as
    // having a colour of its own.
    b.handleColourMenuResult (-1);
    EXPECT_EQ (b.getColour(), juce::Colour (0xff1e3a8a));
    EXPECT_FALSE (b.hasCustomColour());
    b.handleColourMenuResult (0);    // dismissed
    b.handleColourMenuResult (25);   // no such entry
    // The two choices that took effect were reported; the dismissed menu and the id past the 24
    // entries changed and reported nothing.
    EXPECT_EQ (changes, 2);

    // An empty name is ignored: the title stays and no change is reported. Only "Applause" raises
    // the count to 3, and the setFilePath that follows adds nothing to it.
    b.applyRename ({});
    EXPECT_EQ (b.getTitle(), "Slot 1");
    b.applyRename ("Applause");
    EXPECT_EQ (b.getTitle(), "Applause");
    EXPECT_TRUE (b.data.hasCustomTitle);
    b.setFilePath ("/music/other.wav");
    EXPECT_EQ (b.getTitle(), "Applause");
    EXPECT_EQ (changes, 3);
}

TEST (SongButton, FileDropsTakeExactlyOneAudioFile)
{
    SongButton b (0);
    struct Case { juce::StringArray files; bool interested; };
    // The extension is matched without regard to case, and a dot in a folder name is not an
    // extension. Two audio files are refused just like none.
    const Case cases[] = {
        { { "/x/song.WAV" }, true },
        { { "/x/song.mp3" }, true },
        { { "/x/take.aif" }, true },
        { { "/x/notes.txt" }, false },
        { { "/x.folder/noextension" }, false },
        { { "/x/a.mp3", "/x/b.mp3" }, false },
        { {}, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (b.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    juce::File dropped;
    b.onFileDropped = [&] (SongButton* s, const juce::File& f) { EXPECT_EQ (s, &b); dropped = f; };
    // The drop handler applies the one-file rule itself and does not rely on the drag check having
    // run, so two files leave the variable at its empty value.
    b.filesDropped ({ "/x/a.mp3", "/x/b.mp3" }, 5, 5);
    EXPECT_EQ (dropped, juce::File());
    b.filesDropped ({ "/x/a.mp3" }, 5, 5);
    EXPECT_EQ (dropped, juce::File ("/x/a.mp3"));
}

TEST (SongButton, DeletionIsAnnouncedWhileTheButtonIsWhole)
{
    juce::String seenTitle;
    {
        // The inner block ends the button's life while seenTitle lives on. The callback calls back
        // into the button, so it has to run before the title is torn down.
        SongButton b (6);
        b.onAboutToBeDeleted = [&] (SongButton* s) { seenTitle = s->getTitle(); };
    }
    EXPECT_EQ (seenTitle, "Slot 7");
}

TEST (SongButton, PaintsEveryStateInBothThemes)
{
    zentrel::test::TempFolder temp;
    const auto audio = makeFile (temp, "song.mp3").getFullPathName();

    struct State
    {
        const char* name;
        std::function<void (SongButton&)> set;
    };
    const std::vector<State> states {
        { "empty", [] (SongButton&) {} },
        { "file", [&] (SongButton& b) { b.setFilePath (audio); } },
        { "playing", [&] (SongButton& b) { b.setFilePath (audio); b.setPlayState (1); b.setPlaybackPosition (20, 60); } },
        { "paused", [&] (SongButton& b) { b.setFilePath (audio); b.setPlayState (2); b.setPlaybackPosition (20, 60); } },
        { "missing", [] (SongButton& b) { b.setMissingFile ("/gone/lost.mp3"); } },
        { "scene", [] (SongButton& b) { b.data.slotMode = SlotMode::Scene; b.data.sceneMessages.resize (3);
                                        b.data.sceneMessages[1].type = SceneMessageType::MIDI;
                                        b.data.sceneMessages[2].type = SceneMessageType::MQTT; } },
        { "playlist", [] (SongButton& b) { b.data.slotMode = SlotMode::Playlist; b.data.playlistItems.resize (2); b.data.loop = true; } },
        { "markers", [&] (SongButton& b) { b.setFilePath (audio); b.data.singlePlayback = true; b.data.messageMarkers.resize (1); } },
        { "selected", [&] (SongButton& b) { b.setFilePath (audio); b.setSelectionMode (true); b.setSelected (true); } },
        { "cloud", [&] (SongButton& b) { b.setFilePath (audio); b.data.cloudPlaceholder = true; } },
    };

    const juce::Colour base (0xff2563eb);
    // Moves each channel towards 255 by the factor 1 / 1.4, as juce::Colour::brighter does for
    // 0.4. Red goes from 37 to 255 - 218 * 0.714 = 99, green from 99 to 143 and blue from 235 to
    // 240.
    const auto lighter = juce::Colour ((juce::uint8) (255 - (255 - 0x25) * 0.71428573f),
                                       (juce::uint8) (255 - (255 - 0x63) * 0.71428573f),
                                       (juce::uint8) (255 - (255 - 0xeb) * 0.71428573f));
    // Loops over the size of the first image, so both must be equally large. That holds because
    // the list of pictures starts anew for each size.
    auto samePicture = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    for (bool light : { false, true })
    {
        // Lives for one pass of the loop, so the earlier theme is back before the next pass and
        // before the check that follows the loop.
        ScopedTheme theme (light);
        // A size of 0 x 0 still gets painted: paintToImage makes its image at least one pixel in
        // each direction.
        for (auto size : { juce::Point<int> (165, 94), juce::Point<int> (60, 40), juce::Point<int> (16, 16), juce::Point<int> (0, 0) })
        {
            SCOPED_TRACE ((light ? "light " : "dark ") + juce::String (size.x) + " x " + juce::String (size.y));
            std::vector<juce::Image> pictures;
            for (auto& state : states)
            {
                SongButton b (0);
                b.setSize (size.x, size.y);
                // The colour is set before the state is applied and not marked as custom, so the
                // pictures differ through their states and not through their base colour.
                b.setColour (base, false);
                state.set (b);
                const auto image = paintToImage (b);

                // Too small to tell states apart (badges cover a 16-pixel body): painting must
                // merely keep within the sanitizers.
                if (size.x < 60)
                    continue;

                // The body shows the state's fill, lighter while the slot plays or pauses, and
                // each state paints a picture of its own.
                const bool running = b.getPlayState() != PlayState::Stopped;
                // The tolerance of 2 keeps the two fills apart; their red values are 37 and 99.
                EXPECT_TRUE (imageContainsColour (image, running ? lighter : base, 2)) << state.name;
                // Compares with the pictures of the states before this one, which covers each pair
                // once. Within one size either no state is skipped or all are, so index k names
                // the right state.
                for (size_t k = 0; k < pictures.size(); ++k)
                    EXPECT_FALSE (samePicture (image, pictures[k])) << state.name << " looks like " << states[k].name;
                pictures.push_back (image);
            }
        }

        // The tick of a selected slot follows the theme.
        SongButton b (0);
        b.setSize (165, 94);
        b.setColour (base, false);
        b.setFilePath (audio);
        b.setSelectionMode (true);
        b.setSelected (true);
        const auto image = paintToImage (b);
        EXPECT_TRUE (imageContainsColour (image, juce::Colour (light ? 0xff0066cc : 0xff4a90e2), 2));
        // The other theme's blue must be absent as well; otherwise a button that painted both
        // colours would pass in either theme.
        EXPECT_FALSE (imageContainsColour (image, juce::Colour (light ? 0xff4a90e2 : 0xff0066cc), 2));
    }

    // The orange of a missing file.
    SongButton b (0);
    // A blue body holds nothing near orange, so a match has to come from the mark for the missing
    // file.
    b.setSize (165, 94);
    b.setColour (base, false);
    b.setMissingFile ("/gone/x.mp3");
    EXPECT_TRUE (imageContainsColour (paintToImage (b), juce::Colour (0xffffa500), 10));
}
