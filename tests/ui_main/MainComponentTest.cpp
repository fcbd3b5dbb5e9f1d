/*
 * Drives a whole MainComponent the way its users do, through key presses, menu results, button
 * callbacks, files and OSC or MIDI volumes, and then looks at its widgets, engine, log and
 * settings file through parts(). Settings are read while the component is constructed, so a test
 * writes them before it calls make(). Much of the work is finished later by messages and timers,
 * which is why checks wait with waitUntil or pumpMessages and read directly only what must already
 * be true. Tests about the exit or the next start destroy the component first, then read the files
 * it left in the fixture's folders. Tests that need a JACK server or xdotool ask for it before
 * they do anything else.
 */
#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "MainComponentFixture.h"
#include "../control/ControlTestSupport.h"
#include "../model/ModelTestSupport.h"

#include "ui/main/MainComponent.h"
#include "playback/MediaPresence.h"
#include "app/ConfirmDialogs.h"
#include "app/Log.h"
#include "app/OneShotTask.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"

#include <algorithm>
#include <optional>
#include <set>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::control;
using namespace zentrel::ui;

using zentrel::test::pumpMessages;
using zentrel::test::waitUntil;

namespace
{
    using MainComponentTest = zentrel::test::MainComponentFixture;

    // Sends the key press straight to the component, without keyboard focus or a window. The text
    // character is 0, so the component can only go by the key code and the modifier. The result
    // tells whether the press was consumed, which is what the Ctrl+Q check needs.
    bool ctrlKey (MainComponent& mc, char letter)
    {
        return mc.keyPressed (juce::KeyPress (letter, juce::ModifierKeys::ctrlModifier, 0));
    }
}

//==============================================================================
TEST_F (MainComponentTest, StartsWithTwoDefaultPagesAndLogsItsPhasesInOrder)
{
    // This test builds the component itself, because make() uses the default constructor and could
    // not pass the callback that collects the phase texts.
    juce::StringArray phases;
    component = std::make_unique<MainComponent> ([&phases] (const juce::String& text) { phases.add (text); });
    auto& mc = *component;

    // An assertion and not an expectation: the next lines index both pages, so with fewer there is
    // nothing to go on with.
    ASSERT_EQ (parts (mc).pages.size(), 2);
    EXPECT_EQ (parts (mc).pages[0]->name, "Page 1");
    EXPECT_EQ (parts (mc).pages[1]->name, "Page 2");
    for (auto* page : parts (mc).pages)
        EXPECT_EQ (page->buttons.size(), 36);
    EXPECT_EQ (parts (mc).pageTabs.getNumTabs(), 2);
    EXPECT_EQ (parts (mc).pageTabBar.getNumTabs(), 2);
    EXPECT_EQ (mc.getCurrentPageIndex(), 0);
    EXPECT_FALSE (parts (mc).scrollLeftButton.isEnabled());
    EXPECT_TRUE (parts (mc).scrollRightButton.isEnabled());

    EXPECT_TRUE (parts (mc).talkButton.isEnabled());
    EXPECT_FALSE (parts (mc).playButton.isEnabled());
    EXPECT_FALSE (parts (mc).pauseButton.isEnabled());
    EXPECT_FALSE (parts (mc).fadeOutButton.isEnabled());
    EXPECT_FALSE (parts (mc).stopButton.isEnabled());
    EXPECT_FALSE (parts (mc).oscIndicator.isVisible());
    EXPECT_FALSE (parts (mc).oscController->isRunning());
    EXPECT_EQ (mc.getWidth(), 900);
    EXPECT_EQ (mc.getHeight(), 700);

    // The lists are compared whole, so a missing, added, repeated or swapped phase fails, not just
    // a wrong text.
    EXPECT_EQ (phases, juce::StringArray ({ "Initializing audio formats...", "Initializing audio devices...",
                                            "Creating MIDI/OSC/MQTT controllers...", "Loading settings...",
                                            "Loading configuration...", "Creating user interface..." }));

    const auto lines = logLines();
    // One line is enough to go on: StringArray gives an empty string for an index beyond its end,
    // so a log of one line fails the check of lines[1] without reading out of range.
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[0], "=== Zentrel Started ===");
    EXPECT_TRUE (lines[1].startsWith ("Log file location: "));

    // The timing lines come in the order of the start-up steps.
    const char* timings[] = { "Audio formats registered", "Audio device initialized", "Controllers created (MIDI/OSC/MQTT)",
                              "Settings loaded", "MIDI/OSC controllers configured", "Before creating pages", "Constructor complete" };
    int last = -1;
    for (auto* t : timings)
    {
        // Stays -1 when the step was never logged, and -1 is greater than no earlier position, so
        // a missing line fails like a misplaced one. The steps after it are then compared with -1,
        // so one gap does not make all of them fail.
        int found = -1;
        for (int k = 0; k < lines.size(); ++k)
            if (lines[k].startsWith ("Elapsed: ") && lines[k].endsWith ("s - " + juce::String (t)))
                found = k;
        EXPECT_GT (found, last) << t;
        last = found;
    }
    EXPECT_TRUE (lines.contains ("OSCController: disabled in settings"));
    EXPECT_TRUE (lines.contains ("No config autoloaded - creating default pages"));
}

TEST_F (MainComponentTest, AutoloadOfAFolderCountsAsMissingAndAnAutoloadedShowReplacesTheDefaultPages)
{
    zentrel::model::SettingsValues values;
    // The path exists but is a folder. The autoload has to ask for an existing file: a mere test
    // for existence would let the folder through to the loader.
    values.autoloadConfig = temp.folder.getFullPathName();
    writeSettings (values);
    {
        auto& mc = make();
        EXPECT_EQ (parts (mc).pages.size(), 2);
        EXPECT_TRUE (logLines().contains ("Autoload config set but file does not exist: " + temp.folder.getFullPathName()));

        // A show of one 2 x 3 page, saved and then made the autoload file.
        mc.replaceShow ([]
        {
            // The show is unlike the default in its page count, name and slot count (1 page,
            // "Intro", 2 x 3 = 6 slots against 2 pages of 36), so the second start cannot pass
            // with default pages.
            zentrel::model::ShowDocument show;
            show.pages.push_back (PageData::make (2, 3, "Intro", 0xff336699));
            return show;
        }());
        mc.saveConfiguration (temp.file ("show.json"));
        ASSERT_TRUE (temp.file ("show.json").existsAsFile());
        // Changed in memory only. Nothing but the reset comes between this and the next start, so
        // the path reaches that start only if the exit writes the settings file.
        parts (mc).settingsValues.autoloadConfig = temp.file ("show.json").getFullPathName();
        component.reset();
    }

    auto& mc = make();
    ASSERT_EQ (parts (mc).pages.size(), 1);
    EXPECT_EQ (parts (mc).pages[0]->name, "Intro");
    EXPECT_EQ (parts (mc).pages[0]->buttons.size(), 6);
    EXPECT_EQ (parts (mc).currentConfigFile, temp.file ("show.json"));
    EXPECT_TRUE (parts (mc).statusLabel.getText().startsWith (getText ("status_autoloaded") + ": "));
    EXPECT_TRUE (logLines().contains ("Autoload successful"));
}

// A show and settings saved by an editor that writes a byte-order mark (UTF-8 with its mark,
// UTF-16) read as the framework reads them: the settings apply and the show autoloads at start.
TEST_F (MainComponentTest, ShowAndSettingsSavedWithAByteOrderMarkLoadAtStart)
{
    // The name holds three characters outside ASCII (U+00E9, U+2013 and U+00D6), so reading the
    // bytes in a wrong encoding changes it visibly. A plain name would survive most mix-ups.
    const auto name = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x93 \xc3\x96verture");
    const auto show = temp.file ("show.json");
    {
        juce::FileOutputStream out (show);
        ASSERT_TRUE (out.openedOk());
        // The two flags of writeText ask for UTF-16 and for its byte-order mark. The show is thus
        // the UTF-16 case, and the settings below are the UTF-8 case.
        out.writeText ("{\"currentPage\": 0, \"pages\": [{\"name\": \"" + name + "\", \"rows\": 1, \"cols\": 2, \"slots\": []}]}",
                       true, true, nullptr);
    }
    juce::MemoryOutputStream settings;
    // The three bytes of the UTF-8 byte-order mark go in with an explicit length, ahead of the
    // text. The path after them goes through JSON::toString, which adds the quotes and escapes
    // what JSON needs escaped.
    settings.write ("\xef\xbb\xbf", 3);
    settings << "{\"fadeInTime\": 2.5, \"autoloadConfig\": " << juce::JSON::toString (show.getFullPathName()) << "}";
    // No component has run in this home yet, so the test makes sure of the settings folder itself
    // before it puts the file there.
    ASSERT_TRUE (zentrel::app::paths::settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (zentrel::app::paths::settingsFile().replaceWithData (settings.getData(), settings.getDataSize()));

    auto& mc = make();
    EXPECT_FLOAT_EQ (parts (mc).engine.fadeInTime, 2.5f);
    EXPECT_TRUE (logLines().contains ("Autoload successful"));
    ASSERT_EQ (parts (mc).pages.size(), 1);
    // Compared twice on purpose: first with what the framework's own parser makes of the same
    // file, then with the name that was written. The second check would catch both readers being
    // wrong in the same way.
    EXPECT_EQ (parts (mc).pages[0]->name, juce::JSON::parse (show.loadFileAsString())["pages"][0]["name"].toString());
    EXPECT_EQ (parts (mc).pages[0]->name, name);
    EXPECT_EQ (parts (mc).pages[0]->buttons.size(), 2);
}

// The remembered volume stays what it was while the show autoloads: the autoload saves the
// settings (its recent list) before the volume slider has been set from them, and a crash before
// the next save would otherwise start the following show at 0 %.
TEST_F (MainComponentTest, AnAutoloadKeepsTheRememberedVolumeInTheSettingsFile)
{
    {
        auto& mc = make();
        mc.saveConfiguration (temp.file ("show.json"));
        ASSERT_TRUE (temp.file ("show.json").existsAsFile());
        // This component was only needed to write a valid show. It goes before the settings are
        // written below, because its exit saves settings of its own and would replace them.
        component.reset();
    }
    zentrel::model::SettingsValues values;
    values.rememberVolume = true;
    values.volume = 70.0;
    values.autoloadConfig = temp.file ("show.json").getFullPathName();
    writeSettings (values);

    auto& mc = make();
    ASSERT_TRUE (logLines().contains ("Autoload successful"));
    // Read while the component is still alive, so the file holds what the start wrote and not what
    // the exit would write.
    zentrel::model::SettingsValues saved;
    zentrel::model::SettingsFile::loadSettings (zentrel::app::paths::settingsFile(), saved);
    // The settings written above had no recent shows, so this entry proves that the autoload did
    // save the file. Without it the volume check below could pass on the untouched file.
    EXPECT_EQ (saved.recentConfigs[0], temp.file ("show.json").getFullPathName());
    EXPECT_EQ (saved.volume, 70.0);
    EXPECT_EQ (parts (mc).masterVolumeSlider.getValue(), 70.0);
}

// Linked to the system volume, the level acts through the slots' gains (and a device volume where
// there is one): the program's own stage stays at 100 % whichever road sets the level, so a cue
// plays at the level a touch of the slider gives, not at its square. The first row is the touch.
TEST_F (MainComponentTest, LinkedToTheSystemVolumeEveryRoadToTheLevelLeavesTheStageAtFull)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 10.0));
    zentrel::model::SettingsValues values;
    values.rememberVolume = true;
    values.volume = 50.0;
    values.linkToMasterVolume = true;
    values.fadeInTime = 0.0f;
    values.fadeOutTime = 0.0f;

    // Copies the current settings and changes the link alone, so that nothing else differs between
    // the old and the new values handed to applySettings.
    auto switchLink = [] (MainComponent& mc, bool on)
    {
        auto changed = parts (mc).settingsValues;
        changed.linkToMasterVolume = on;
        mc.applySettings (parts (mc).settingsValues, changed);
    };
    // The toggle is only a request, and the level then moves over time, so the helper waits for
    // both the TALK state and the final slider value. With the default reduction, 50 goes down to
    // 25 and comes back to 50.
    auto talk = [] (MainComponent& mc, bool on, double level)
    {
        mc.requestTalkToggle();
        ASSERT_TRUE (waitUntil ([&] { return parts (mc).engine.isTalkActive() == on && parts (mc).masterVolumeSlider.getValue() == level; }, 3000));
    };
    // One way to set the level. Each road, whatever it does on its way, has to end at 50 with TALK
    // off and the link on, otherwise the peaks measured below could not be compared with each
    // other.
    struct Road { const char* name; std::function<void (MainComponent&)> take; };
    const std::vector<Road> roads {
        { "a touch of the slider", [] (MainComponent& mc)
          {
              // The slider already stands at 50 from the settings, and a JUCE slider sends no
              // notification when its value does not change. Going by way of 60 makes the return
              // to 50 a real change. The OSC and MIDI roads go by way of 0.8 likewise.
              parts (mc).masterVolumeSlider.setValue (60.0, juce::sendNotificationSync);
              parts (mc).masterVolumeSlider.setValue (50.0, juce::sendNotificationSync);
          } },
        { "the start", [] (MainComponent&) {} },
        { "OSC volumes", [] (MainComponent& mc) { mc.setVolumeFromOsc (0.8f); mc.setVolumeFromOsc (0.5f); } },
        { "MIDI volumes", [] (MainComponent& mc)
          {
              // The messages are pumped after each MIDI volume so that the first one has time to
              // act before the second arrives, and the second before the level is checked.
              mc.setVolumeFromMidi (0.8f);
              pumpMessages (100);
              mc.setVolumeFromMidi (0.5f);
              pumpMessages (100);
          } },
        { "mute and unmute", [] (MainComponent& mc) { parts (mc).engine.toggleMute(); parts (mc).engine.toggleMute(); } },
        { "TALK on and off", [&] (MainComponent& mc) { talk (mc, true, 25.0); talk (mc, false, 50.0); } },
        { "the link off and on again in the settings", [&] (MainComponent& mc) { switchLink (mc, false); switchLink (mc, true); } },
    };

    // The peak of the first road, the touch of the slider, and the yardstick for all later ones. 0
    // means not measured yet, which a real peak cannot be mistaken for, since the loop first waits
    // for one above 0.01.
    float touched = 0.0f;
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        // Written again for each road, because the exit of the previous component saved the
        // settings as that road left them.
        writeSettings (values);
        auto& mc = make();
        road.take (mc);
        auto& stage = parts (mc).engine.getOutputs().sessionStage;
        EXPECT_EQ (stage.getVolume(), 1.0f);
        EXPECT_EQ (parts (mc).masterVolumeSlider.getValue(), 50.0);

        // A loaded machine may take a moment before the server first calls the new output.
        ASSERT_TRUE (waitUntil ([&] { return parts (mc).engine.getOutputs().mainOutputRuns(); }, 5000));
        auto* slot = parts (mc).pages[0]->buttons[0];
        slot->setFilePath (tone.getFullPathName());
        // The callback takes the slot it belongs to, so calling it with the slot itself is the
        // same as a click, without a mouse event.
        slot->onClick (slot);
        ASSERT_TRUE (waitUntil ([&] { return stage.takeOutputPeak() > 0.01f; }, 5000));
        pumpMessages (100);
        // The result is thrown away: this empties the meter of the peak gathered while the cue
        // started, so the reading below covers only the 400 ms that follow.
        stage.takeOutputPeak();
        pumpMessages (400);
        const auto peak = stage.takeOutputPeak();
        if (touched == 0.0f)
            touched = peak;
        // The first road compares with itself and passes. For the others 5 % is narrow enough: if
        // the stage took the level too, the cue would play at 0.5 x 0.5 = 0.25 of full and not
        // 0.5, half the expected peak.
        EXPECT_NEAR (peak, touched, touched * 0.05f);

        // An OSC volume while the cue plays: the stage stays at full and the cue follows the level.
        mc.setVolumeFromOsc (0.25f);
        EXPECT_EQ (stage.getVolume(), 1.0f);
        pumpMessages (100);
        stage.takeOutputPeak();
        pumpMessages (400);
        // 0.25 is half of the earlier 0.5, so the peak halves. If the stage followed as well, 0.25
        // x 0.25 = 0.0625 would come out, an eighth of the first peak, far outside the tolerance.
        EXPECT_NEAR (stage.takeOutputPeak(), touched / 2.0f, touched * 0.05f);
        // make() builds the new component before it lets go of the old one, so without this reset
        // two whole components would be alive at once, with their outputs and their settings file
        // in common.
        component.reset();
    }
}

// Every road to the level reaches every cue that plays, linked to the system volume or not: a
// cue playing steadily and one in its fade-in play at the new level alike (level / 100 x slot
// volume), as the cues started after it will. Unlinked, the program's own stage takes the level
// as well.
TEST_F (MainComponentTest, EveryRoadToTheLevelReachesEveryPlayingCueInBothLinkStates)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 20.0));

    // What to do and the level, in percent, that slider and cues must show afterwards. The same
    // number serves all checks: 50 on the slider is a gain of 0.5.
    struct Step { std::function<void (MainComponent&)> take; float level; };
    // Each helper returns a function that holds its own copy of the volume, so the table below can
    // keep it after the call has ended.
    auto osc = [] (float v) { return [v] (MainComponent& mc) { mc.setVolumeFromOsc (v); }; };
    auto midi = [] (float v) { return [v] (MainComponent& mc) { mc.setVolumeFromMidi (v); pumpMessages (100); }; };
    auto talk = [] (MainComponent& mc)
    {
        mc.requestTalkToggle();
        // 80 with a talk reduction of 0.5 ends at 40. TALK is never switched off here; the
        // component is destroyed at the end of the road.
        ASSERT_TRUE (waitUntil ([&] { return parts (mc).engine.isTalkActive() && parts (mc).masterVolumeSlider.getValue() == 40.0; }, 3000));
    };
    struct Road { const char* name; std::vector<Step> steps; };
    // All components start at 80, so the first step of each road is a real change. The second step
    // of the volume roads goes back up, which shows that cues follow in both directions.
    const Road roads[] = {
        { "OSC volumes", { { osc (0.5f), 50.0f }, { osc (0.8f), 80.0f } } },
        { "MIDI volumes", { { midi (0.5f), 50.0f }, { midi (0.8f), 80.0f } } },
        { "TALK", { { talk, 40.0f } } },
    };

    for (const bool linked : { false, true })
    {
        for (const auto& road : roads)
        {
            SCOPED_TRACE (juce::String (road.name) + (linked ? ", linked" : ", unlinked"));
            zentrel::model::SettingsValues values;
            values.rememberVolume = true;
            values.volume = 80.0;
            values.linkToMasterVolume = linked;
            // The fade-in has to be long enough to be still under way when the first step comes,
            // some 100 ms after the second cue has started. The fade-out is 0, as no step here
            // needs one.
            values.fadeInTime = 1.0f;
            values.fadeOutTime = 0.0f;
            values.talkVolumeReduction = 0.5f;
            writeSettings (values);
            auto& mc = make();
            auto& engine = parts (mc).engine;
            ASSERT_TRUE (waitUntil ([&] { return engine.getOutputs().mainOutputRuns(); }, 5000));

            auto* steady = parts (mc).pages[0]->buttons[0];
            auto* fading = parts (mc).pages[0]->buttons[1];
            for (auto* slot : { steady, fading })
            {
                slot->setFilePath (tone.getFullPathName());
                // Both slots play the same file; only the second one fades in. Whatever differs
                // between their gains can therefore come from the fade alone.
                slot->data.useFadeIn = slot == fading;
            }
            // Gives -1 for a slot that is not playing or has no transport yet, so that it can be
            // told from a cue whose gain is truly 0. In the final checks -1 also fails, should a
            // cue have ended too soon.
            auto gainOf = [&] (SongButton* slot)
            {
                auto* entry = engine.findPlayingSlot (&slot->data);
                return entry != nullptr && entry->transport != nullptr ? entry->getGain() : -1.0f;
            };

            steady->onClick (steady);
            // The steady cue must be past every fade and audible before the second one starts,
            // otherwise both would be tested in the same state.
            ASSERT_TRUE (waitUntil ([&] { return engine.getActiveFades().empty() && gainOf (steady) > 0.0f; }, 5000));
            fading->onClick (fading);
            // Only asks for a gain of at least 0, unlike the wait for the steady cue: a cue at the
            // very start of its fade-in may stand at 0, and waiting for more would use up some of
            // the fade.
            ASSERT_TRUE (waitUntil ([&] { return gainOf (fading) >= 0.0f; }, 5000));
            pumpMessages (100);   // into its fade-in

            for (const auto& step : road.steps)
            {
                step.take (mc);
                // The fading cue is judged where its fade ends. A fade that kept the target it
                // started with would end at 0.8 although the level had gone to 0.5, and it is this
                // wait that brings that to light.
                ASSERT_TRUE (waitUntil ([&] { return engine.getActiveFades().empty(); }, 5000));
                EXPECT_EQ (parts (mc).masterVolumeSlider.getValue(), step.level);
                EXPECT_NEAR (gainOf (steady), step.level / 100.0f, 1.0e-3f) << "the cue playing steadily";
                EXPECT_NEAR (gainOf (fading), step.level / 100.0f, 1.0e-3f) << "the cue that was fading in";
                // Linked, the stage must not take the level a second time. Unlinked, it takes the
                // level just as the slots do, for instance 0.5 after a step to 50.
                EXPECT_NEAR (engine.getOutputs().sessionStage.getVolume(), linked ? 1.0f : step.level / 100.0f, 1.0e-3f);
            }
            // Ends this combination's output before the next make(), which would otherwise
            // construct its component beside this one.
            component.reset();
        }
    }
}

//==============================================================================
TEST_F (MainComponentTest, ASlotWithAFilePlaysOnClickAndStopsOnTheStopButton)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 5.0));

    auto& mc = make();
    // Without an open device the click could not play, and the failure would show up only later,
    // as a timeout that says nothing about the cause.
    ASSERT_NE (parts (mc).engine.getOutputs().mainDeviceManager.getCurrentAudioDevice(), nullptr);

    auto* slot = parts (mc).pages[0]->buttons[0];
    slot->setFilePath (tone.getFullPathName());
    slot->onClick (slot);

    // Checked without waiting: the click itself has to enter the slot in the playing list. The
    // play state, the buttons and the timeline may follow later, so those are waited for.
    ASSERT_NE (parts (mc).engine.findPlayingSlot (&slot->data), nullptr);
    EXPECT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }, 3000));
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).stopButton.isEnabled() && parts (mc).pauseButton.isEnabled(); }, 3000));
    EXPECT_TRUE (waitUntil ([&] { return ! parts (mc).timeline.getEntries().empty(); }, 3000));

    // Audio really leaves the main output.
    auto& stage = parts (mc).engine.getOutputs().sessionStage;
    // Empties the meter first, so that the peak waited for below comes from the cue that is now
    // playing.
    stage.takeOutputPeak();
    EXPECT_TRUE (waitUntil ([&] { return stage.takeOutputPeak() > 0.01f; }, 3000));

    // JUCE delivers triggerClick through the message queue, so nothing has happened yet when it
    // returns. The wait is longer than the others because the default fade-out is left in force.
    parts (mc).stopButton.triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 5000));
    EXPECT_EQ (slot->getPlayState(), PlayState::Stopped);
    EXPECT_TRUE (waitUntil ([&] { return ! parts (mc).stopButton.isEnabled(); }, 3000));
}

// A file chosen for a slot and one dropped on a slot are named alike, as a show written on Windows
// names them: from the last "/" or "\\", less the extension.
TEST_F (MainComponentTest, AChosenFileAndADroppedFileNameTheirSlotsAlike)
{
    auto& mc = make();
    auto& page = *parts (mc).pages[0];
    // On Linux a backslash is an ordinary character, so "take\\one.wav" is one file in the test's
    // folder and not a file in a subfolder. Cut after the backslash it is "one.wav", and without
    // its extension "one". ".intro.wav" loses only its last part, and "plain" has nothing to lose.
    const struct { const char* name; const char* title; } files[] = { { "take\\one.wav", "one" }, { ".intro.wav", ".intro" },
                                                                      { "plain", "plain" } };
    int slot = 0;
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.name);
        const auto file = temp.file (f.name);
        ASSERT_TRUE (file.replaceWithText ("x"));
        // Both roads are tried only once the file is known to be there, so a presence answer that
        // comes in between cannot make them differ.
        ASSERT_TRUE (waitUntil ([&] { return zentrel::playback::MediaPresence::get().showsAsThere (file.getFullPathName()); }, 3000));
        // Each file takes two unused slots, six in all, so a title can never be left over from an
        // earlier file.
        auto* chosen = page.buttons[slot++];
        auto* dropped = page.buttons[slot++];
        parts (mc).pageManager->loadChosenFileIntoSlot (chosen, file);
        dropped->filesDropped ({ file.getFullPathName() }, 5, 5);
        EXPECT_EQ (chosen->data.title, juce::String (f.title));
        EXPECT_EQ (dropped->data.title, juce::String (f.title));
    }
}

// A playlist's remaining time, on its slot and on its badge, counts what its items play between
// their trims, not the whole of their files.
TEST_F (MainComponentTest, APlaylistsRemainingTimeCountsWhatItsTrimmedItemsPlay)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    for (auto [name, seconds] : { std::pair { "ten", 10.0 }, { "eight", 8.0 }, { "five", 5.0 } })
        ASSERT_TRUE (zentrel::test::makeToneFile (temp.file (juce::String (name) + ".wav"), seconds));
    // Start and end are the trims in seconds from the beginning of the file. An end of 0 leaves
    // the end untrimmed, as the 8 s item in the table shows.
    const auto item = [&] (const char* name, double start, double end)
    {
        PlaylistItem i;
        i.title = name;
        i.filePath = temp.file (juce::String (name) + ".wav").getFullPathName();
        i.startTime = start;
        i.endTime = end;
        return i;
    };

    auto& mc = make();
    auto& engine = parts (mc).engine;
    ASSERT_NE (engine.getOutputs().mainDeviceManager.getCurrentAudioDevice(), nullptr);
    // Set on the engine directly, so that the cue starts at once and a stop empties the playing
    // list without a fade.
    engine.fadeInTime = engine.fadeOutTime = 0.0f;

    const struct
    {
        const char* what;
        std::vector<PlaylistItem> items;
        double afterFirst;   // what the items after the first one play, in seconds
    } cases[] = {
        { "one item of 10 s trimmed to 2 s - 6 s", { item ("ten", 2.0, 6.0) }, 0.0 },
        { "then an untrimmed item and one whose end trim lies beyond its file",
          { item ("ten", 2.0, 6.0), item ("eight", 0.0, 0.0), item ("five", 1.0, 20.0) }, 8.0 + 4.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* slot = parts (mc).pages[0]->buttons[0];
        slot->data.slotMode = SlotMode::Playlist;
        slot->data.playlistItems = c.items;
        slot->data.useFadeIn = slot->data.useFadeOut = false;
        slot->onClick (slot);
        auto* entry = engine.findPlayingSlot (&slot->data);
        ASSERT_NE (entry, nullptr);
        // The position counts from the start of the file, not of the trim, so the first item
        // begins at 2.0. A little beyond that means it is really running.
        ASSERT_TRUE (waitUntil ([&] { return entry->transport->getCurrentPosition() > 2.05; }, 3000));

        // Held, the position stands still while the timer shows it.
        engine.togglePauseSongButton (&slot->data);
        // Gives the timer time to write the labels for the held position; before that they may
        // still show an earlier one.
        pumpMessages (200);
        // Held at 2.5, for example, the first item has 6.0 - 2.5 = 3.5 s left, and the second case
        // adds 12 s, 15.5 s in all. Counting whole files would give 7.5 + 8 + 5 = 20.5 s.
        const double left = 6.0 - entry->transport->getCurrentPosition() + c.afterFirst;
        EXPECT_EQ (slot->getRemainingLabel().getText(), "-" + SongButton::formatMinutesSeconds (left));
        auto& timeline = parts (mc).timeline;
        ASSERT_EQ (timeline.getEntries().size(), 1u);
        EXPECT_EQ (timeline.remainingText (timeline.getEntries()[0]), PlaybackTimeline::formatRemaining (left));

        // The next case uses the same slot, so the cue has to be out of the playing list and the
        // timeline before the playlist is replaced.
        engine.stopSongButton (&slot->data);
        ASSERT_TRUE (waitUntil ([&] { return engine.isPlayingListEmpty() && timeline.getEntries().empty(); }, 3000));
    }
}

TEST_F (MainComponentTest, PauseAndPlayButtonsAndTheSpaceKeyPauseAndResumeEverything)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 10.0));

    auto& mc = make();
    // Without fades, pausing and stopping do not have to wait for a level to run down, and the
    // state changes can be waited for with short limits.
    parts (mc).engine.fadeOutTime = 0.0f;
    parts (mc).engine.fadeInTime = 0.0f;
    auto* slot = parts (mc).pages[0]->buttons[3];
    slot->setFilePath (tone.getFullPathName());
    slot->onClick (slot);
    ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }, 3000));

    // PLAY while nothing is paused does nothing.
    mc.onPlayResumeClicked();
    EXPECT_EQ (slot->getPlayState(), PlayState::Playing);

    mc.onPauseAllClicked();
    EXPECT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Paused; }, 3000));
    // The message is put together from two texts around the count, so this also checks that
    // exactly one cue was paused.
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_paused_x_songs") + " 1 " + getText ("status_songs"));

    // Space after PAUSE resumes.
    EXPECT_TRUE (mc.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // The same key resumes here and pauses further down: what it does depends on whether something
    // is paused at that moment, not on a state of the key.
    EXPECT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }, 3000));
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_resumed_all"));

    // Space while playing pauses; Escape stops.
    EXPECT_TRUE (mc.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Paused; }, 3000));
    EXPECT_TRUE (mc.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 3000));
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_stopped_all"));
}

//==============================================================================
TEST_F (MainComponentTest, PlusAndMinusKeysStepTheMasterVolumeWithItsSnapping)
{
    auto& mc = make();
    struct Case { double start; char key; double expected; };
    // A step is 5, then the result snaps: 97 + 5 = 102 becomes 100, 3 - 5 becomes 0, and 46 + 5 =
    // 51 becomes 50. The results 53 and 47 lie too far from 50 to snap. "=" acts as "+" and "_" as
    // "-", the other characters on those keys of many keyboards.
    const Case cases[] = { { 97, '+', 100 }, { 3, '-', 0 }, { 48, '+', 53 }, { 52, '-', 47 }, { 46, '+', 50 }, { 60, '=', 65 }, { 60, '_', 55 } };
    for (auto& c : cases)
    {
        // Set without a notification, so the start value reaches nobody else. The label checked
        // below can then only have been written by the key.
        parts (mc).masterVolumeSlider.setValue (c.start, juce::dontSendNotification);
        EXPECT_TRUE (mc.keyPressed (juce::KeyPress (c.key, {}, (juce::juce_wchar) c.key)));
        EXPECT_EQ (parts (mc).masterVolumeSlider.getValue(), c.expected) << c.start << " " << c.key;
        EXPECT_EQ (parts (mc).volumeValueLabel.getText(), juce::String ((int) c.expected) + "%");
    }

    // The main-volume lock disables the slider, but the keys still move it.
    parts (mc).masterVolumeSlider.setEnabled (false);
    parts (mc).masterVolumeSlider.setValue (70, juce::dontSendNotification);
    EXPECT_TRUE (mc.keyPressed (juce::KeyPress ('-', {}, '-')));
    EXPECT_EQ (parts (mc).masterVolumeSlider.getValue(), 65);
}

TEST_F (MainComponentTest, ControlShortcutsSaveSelectAndRefuseWhatTheyCannotDo)
{
    auto& mc = make();

    // Nothing playing and nothing paused: space does nothing but is consumed.
    EXPECT_TRUE (mc.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty());

    // Capital and small letters are both used in this test, as the key code can arrive either way.
    EXPECT_TRUE (ctrlKey (mc, 'S'));
    EXPECT_EQ (parts (mc).statusLabel.getText(), "No config file loaded - use Save button to choose location");

    // A show file that was deleted is not written again by Ctrl+S.
    const auto show = temp.file ("show.json");
    mc.saveConfiguration (show);
    ASSERT_TRUE (show.existsAsFile());
    // The component still holds this path as its current file, so the shortcut has to look at the
    // disk each time and not only at whether a path is set.
    ASSERT_TRUE (show.deleteFile());
    EXPECT_TRUE (ctrlKey (mc, 's'));
    EXPECT_FALSE (show.existsAsFile());
    EXPECT_EQ (parts (mc).statusLabel.getText(), "No config file loaded - use Save button to choose location");

    mc.saveConfiguration (show);
    EXPECT_TRUE (ctrlKey (mc, 'S'));
    EXPECT_EQ (parts (mc).statusLabel.getText(), "Configuration saved to: " + show.getFullPathName());

    EXPECT_TRUE (ctrlKey (mc, 'A'));
    // 36 is one page: the second default page has as many slots, and they stay out of the
    // selection.
    EXPECT_EQ ((int) mc.getSelectedSlots().size(), 36);
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("selection_all_slots").replace ("{COUNT}", "36"));
    EXPECT_TRUE (parts (mc).pages[0]->buttons[5]->isSelected());
    // While slots are selected, the default status is the help for the selection, so it has to be
    // asked for before Ctrl+D clears them.
    EXPECT_EQ (mc.showDefaultStatus(), getText ("status_selection_help"));

    EXPECT_TRUE (ctrlKey (mc, 'D'));
    EXPECT_TRUE (mc.getSelectedSlots().empty());
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("selection_cleared"));
    EXPECT_FALSE (parts (mc).pages[0]->buttons[5]->isSelected());

    EXPECT_TRUE (ctrlKey (mc, 'V'));
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("clipboard_empty"));

    // Ctrl+Q and plain letters are left to others.
    EXPECT_FALSE (ctrlKey (mc, 'Q'));
    EXPECT_FALSE (mc.keyPressed (juce::KeyPress ('q', {}, 'q')));
}

TEST_F (MainComponentTest, AFailedSaveIsReportedAndTheShowStaysUnsaved)
{
    auto& mc = make();
    const auto show = temp.file ("show.json");
    ASSERT_TRUE (mc.saveConfiguration (show));
    const auto written = show.loadFileAsString();
    // The show must be larger than the limit set below, otherwise the save would fit and there
    // would be no failure to test.
    ASSERT_GT (written.length(), 1024);

    // Both ways to save go through the same checks. They are tried one after the other on one
    // component, so each road sets the unsaved mark again.
    struct Road { const char* what; std::function<void()> save; };
    const Road roads[] = {
        { "Ctrl+S", [&mc] { ctrlKey (mc, 'S'); } },
        { "the main menu's Save", [&mc] { mc.onMainMenuResult (5); } },
    };
    for (auto& road : roads)
    {
        mc.setUnsavedChanges (true);
        {
            // The limit holds only to the end of this block. The checks after it and the second
            // save need to write normally again.
            zentrel::test::FileSizeLimit full (1024);   // the disk is full for this save
            road.save();
        }
        EXPECT_TRUE (parts (mc).statusLabel.getText().startsWith ("ERROR: ")) << road.what << ": " << parts (mc).statusLabel.getText();
        EXPECT_TRUE (parts (mc).hasUnsavedChanges) << road.what;
        // A failed save must leave the earlier show whole. Writing straight into the file would
        // leave it cut off at the limit.
        EXPECT_EQ (show.loadFileAsString(), written) << road.what;

        // The same road again, now with room: the failure must not have left anything behind that
        // blocks the next save, and only now may the unsaved mark go.
        road.save();
        EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_config_saved_to") + ": " + show.getFullPathName()) << road.what;
        EXPECT_FALSE (parts (mc).hasUnsavedChanges) << road.what;
    }
}

TEST_F (MainComponentTest, ALoadedShowMarksTheTabOfItsSavedPageAsCurrent)
{
    auto& mc = make();
    // Lists every tab that is marked, not just the first. If the old tab kept its mark after a
    // change from page 0 to page 2, the result would be "0,2" and not "2".
    auto activeTabs = [&mc]
    {
        juce::StringArray active;
        for (int i = 0; i < parts (mc).pageTabBar.getNumTabs(); ++i)
            if (parts (mc).pageTabBar.getTabButton (i)->isActive)
                active.add (juce::String (i));
        return active.joinIntoString (",");
    };

    // The first load finds page 1 current already; the later ones come from another page.
    for (const int savedPage : { 0, 2, 0, 1 })
    {
        zentrel::model::ShowDocument show;
        for (auto* name : { "Intro", "Act", "Encore" })
            show.pages.push_back (PageData::make (2, 2, name, 0xff336699));
        show.currentPage = savedPage;
        const auto file = temp.file ("show" + juce::String (savedPage) + ".json");
        // Written with the writer directly and not through the component, so making the files does
        // not change the component's current page.
        ASSERT_TRUE (zentrel::model::ConfigurationWriter::saveConfiguration (file, show, {}, {}, {}).wasOk());

        ASSERT_TRUE (mc.loadConfiguration (file, false));
        EXPECT_EQ (mc.getCurrentPageIndex(), savedPage);
        EXPECT_EQ (activeTabs(), juce::String (savedPage)) << "the tabs marked current after loading a show saved on page " << savedPage;
        EXPECT_EQ (parts (mc).pageTabBar.getActiveTabIndex(), savedPage);
        // Page 0 is the left end, so the left button may be enabled only for a show saved on a
        // later page.
        EXPECT_EQ (parts (mc).scrollLeftButton.isEnabled(), savedPage > 0);
    }
}

TEST_F (MainComponentTest, TheShowFileChoosersOpenInTheDocumentsFolderWithNoNameProposed)
{
    // The system's chooser, stood in for by a program of the same name that tells where it was
    // started and with what, then answers as a cancelled chooser does.
    const auto record = temp.file ("chooser.txt");
    // The script writes to a ".part" file and renames it when complete, so the record is never
    // seen half written. Its first line is the folder, and each argument follows on a line of its
    // own.
    zentrel::test::StandInChooser chooser (temp.folder,
                                           "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"" + record.getFullPathName() + ".part\"\n"
                                           "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\nexit 1\n");

    const auto documents = zentrel::app::paths::documentsFolder();
    ASSERT_TRUE (documents.createDirectory());
    auto& mc = make();

    using Chooser = zentrel::model::ConfigurationHost::Chooser;
    for (auto [kind, title] : { std::pair { Chooser::save, "Save Configuration" }, std::pair { Chooser::saveAs, "Save Configuration As" },
                                std::pair { Chooser::load, "Load Configuration" } })
    {
        // Removed before each chooser, so that the record of the previous one cannot stand in for
        // a chooser that never started.
        record.deleteFile();
        bool answered = false;
        mc.chooseFile (kind, [&answered] (const juce::File&) { answered = true; });
        ASSERT_TRUE (waitUntil ([&] { return answered; }, 10000)) << title;
        ASSERT_TRUE (record.existsAsFile()) << title;

        juce::StringArray lines;
        // The trailing line break is cut off first, so the list holds only lines that the script
        // wrote with content at the end.
        lines.addLines (record.loadFileAsString().trimEnd());
        EXPECT_EQ (juce::File (lines[0]), documents) << title << ": started in " << lines[0];
        EXPECT_TRUE (lines.contains ("--title=" + juce::String (title))) << lines.joinIntoString (" ");
        for (auto& line : lines)
            EXPECT_FALSE (line.startsWith ("--filename")) << title << " proposes a file name: " << line;
    }
}

TEST_F (MainComponentTest, TheProgramOpensOneFileChooserAtATime)
{
    // A chooser takes a moment to appear: a second press meanwhile, of the same command or of
    // another that chooses a file, opens no second chooser and gets no answer.
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 0.5));
    // Holds its answer back until release() and counts how often it was started. This keeps the
    // first chooser open for as long as the refused presses need.
    zentrel::test::HeldChooser chooser (temp.folder, tone);
    auto& mc = make();
    auto* slot = parts (mc).pages[0]->buttons[0];

    using Chooser = zentrel::model::ConfigurationHost::Chooser;
    int loadAnswers = 0, saveAnswers = 0;
    mc.chooseFile (Chooser::load, [&] (const juce::File&) { ++loadAnswers; });
    mc.chooseFile (Chooser::load, [&] (const juce::File&) { ++loadAnswers; });
    // Waits for at least one start and not for exactly one: a second start would otherwise end in
    // a plain timeout here, while the check further down names it.
    ASSERT_TRUE (waitUntil ([&] { return chooser.starts() >= 1; }, 10000));
    // The open chooser may be out of sight, behind the full-screen window: each refused press
    // says why nothing opens.
    const auto alreadyOpen = getText ("status_file_chooser_open");
    mc.chooseFile (Chooser::saveAs, [&] (const juce::File&) { ++saveAnswers; });
    EXPECT_EQ (parts (mc).statusLabel.getText(), alreadyOpen);
    // Clears the message, so that the same text after the next press can only come from that
    // press.
    mc.showStatusMessage ({}, 0);
    parts (mc).pageManager->showSlotFileChooser (slot);
    EXPECT_EQ (parts (mc).statusLabel.getText(), alreadyOpen);
    // A second chooser would need time to start, so the count is trusted only after half a second.
    pumpMessages (500);
    EXPECT_EQ (chooser.starts(), 1);

    chooser.release();
    ASSERT_TRUE (waitUntil ([&] { return loadAnswers > 0; }, 10000));
    // A wrongly accepted second request might answer a little after the first. Checking at once
    // would miss it.
    pumpMessages (300);
    EXPECT_EQ (loadAnswers, 1);
    EXPECT_EQ (saveAnswers, 0);
    EXPECT_TRUE (slot->data.filePath.isEmpty()) << "the refused slot chooser loaded a file";

    // Once it has answered, the next opens.
    chooser.hold();
    parts (mc).pageManager->showSlotFileChooser (slot);
    ASSERT_TRUE (waitUntil ([&] { return chooser.starts() == 2; }, 10000));
    chooser.release();
    ASSERT_TRUE (waitUntil ([&] { return slot->data.filePath == tone.getFullPathName(); }, 10000));
}

// Mended: a chooser program that ended with an error counted as the operator's Cancel and left no
// trace. zenity and kdialog end with status 1 and print nothing on Cancel; any other ending is a
// failure the log names, and the request ends without a file all the same.
TEST_F (MainComponentTest, AChooserProgramThatFailsIsLoggedAndARealCancelIsNot)
{
    // What the log has to say in brackets about the ending, or a null pointer when nothing may be
    // logged.
    struct Case { const char* what; const char* script; const char* logged; };
    const Case cases[] = {
        { "cancelled",                  "exit 1",                   nullptr },
        { "an error exit",              "exit 255",                 "exit status 255" },
        { "status 1 with something said", "echo 'no display'; exit 1", "exit status 1" },
        { "killed",                     "kill -KILL $$",            "signal 9 (Killed)" },
    };
    auto& mc = make();
    for (auto& c : cases)
    {
        zentrel::test::StandInChooser standIn (temp.folder, juce::String ("#!/bin/sh\n") + c.script + "\n");
        // One component serves all cases and its log keeps growing. Only the lines after this
        // count belong to the current case.
        const auto logBefore = logLines().size();
        // An optional, because a cancelled request answers with an empty File: without it, that
        // answer could not be told from no answer yet.
        std::optional<juce::File> answer;
        mc.chooseFile (zentrel::model::ConfigurationHost::Chooser::load, [&answer] (const juce::File& f) { answer = f; });
        ASSERT_TRUE (waitUntil ([&] { return answer.has_value(); }, 10000)) << c.what;
        EXPECT_EQ (*answer, juce::File()) << c.what;

        auto lines = logLines();
        lines.removeRange (0, logBefore);
        const auto failures = lines.joinIntoString ("\n");
        if (c.logged == nullptr)
            EXPECT_FALSE (failures.contains ("File chooser")) << c.what << ": " << failures;
        else
            EXPECT_TRUE (failures.contains ("WARNING: File chooser " + standIn.program.getFullPathName() + " failed (" + c.logged + ")"))
                << c.what << ": " << failures;
    }
}

// Mended: a chooser program that could not be started (found on PATH, but not a program that runs)
// left the press without any chooser and without a word. It is logged, and the framework's own
// chooser opens in its place and answers as the program would have.
TEST_F (MainComponentTest, AChooserProgramThatCannotStartIsLoggedAndTheBuiltInChooserOpens)
{
    struct Case { const char* what; const char* content; const char* reason; };
    const Case cases[] = {
        { "not a program",         "just some text\n",             "Exec format error" },
        { "a missing interpreter", "#!/no/such/shell\nexit 0\n",  "No such file or directory" },
    };
    auto& mc = make();
    for (auto& c : cases)
    {
        zentrel::test::StandInChooser standIn (temp.folder, c.content);
        int answers = 0;
        // A path that no chooser gives, so the comparison with an empty File at the end proves
        // that the answer really arrived.
        juce::File answer { "/not/answered" };
        mc.chooseFile (zentrel::model::ConfigurationHost::Chooser::saveAs, [&] (const juce::File& f) { ++answers; answer = f; });

        juce::FileChooserDialogBox* box = nullptr;
        ASSERT_TRUE (waitUntil ([&]
        {
            // The built-in chooser opens as a window of its own, so it is looked for among the
            // desktop's top-level components. The type tells it from the program's other windows.
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* b = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
                    box = b;
            return box != nullptr;
        }, 10000)) << c.what << ": no chooser opened";
        EXPECT_EQ (box->getName(), "Save Configuration As") << c.what;
        EXPECT_TRUE (logText().contains ("WARNING: File chooser " + standIn.program.getFullPathName() + " could not be started ("
                                         + c.reason + ") - the built-in chooser opens instead")) << c.what << ":\n" << logText();

        // It is the one open chooser: another press is refused until it answers.
        mc.chooseFile (zentrel::model::ConfigurationHost::Chooser::load, [&] (const juce::File&) { ++answers; });
        // This press shares the counter with the first one. If it were accepted, the count would
        // go beyond 1 once the box has closed.
        EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_file_chooser_open")) << c.what;

        // 0 is the framework's result for a dialog that was dismissed, so this is the built-in
        // chooser's Cancel and has to arrive as an empty File.
        box->exitModalState (0);
        ASSERT_TRUE (waitUntil ([&] { return answers > 0; }, 10000)) << c.what;
        pumpMessages (200);
        EXPECT_EQ (answers, 1) << c.what;
        EXPECT_EQ (answer, juce::File()) << c.what;
    }
}

TEST_F (MainComponentTest, LoadingARecentShowFromTheMainMenuAsksAboutUnsavedChanges)
{
    auto& mc = make();
    zentrel::model::ShowDocument other;
    other.pages.push_back (PageData::make (2, 2, "Other", 0xff336699));
    const auto file = temp.file ("other.json");
    ASSERT_TRUE (zentrel::model::ConfigurationWriter::saveConfiguration (file, other, {}, {}, {}).wasOk());
    // Set directly, so that the show is the first recent entry without having been loaded before.
    // The menu numbers these entries from 1000.
    parts (mc).settingsValues.recentConfigs = { file.getFullPathName() };

    mc.setUnsavedChanges (true);
    mc.onMainMenuResult (1000);
    // The cast gives null both when no dialog is open and when it is another one, so the assertion
    // covers both.
    auto* question = dynamic_cast<UnsavedChangesDialog*> (parts (mc).dialogs.getDialog());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (parts (mc).pages[0]->name, "Page 1") << "nothing replaced before the answer";

    question->onCancel();
    pumpMessages (50);
    EXPECT_EQ (parts (mc).dialogs.getDialog(), nullptr);
    EXPECT_EQ (parts (mc).pages[0]->name, "Page 1");
    EXPECT_TRUE (parts (mc).hasUnsavedChanges);

    // Cancel left the show marked as unsaved, so the same menu entry has to ask again and not load
    // silently.
    mc.onMainMenuResult (1000);
    question = dynamic_cast<UnsavedChangesDialog*> (parts (mc).dialogs.getDialog());
    ASSERT_NE (question, nullptr);
    question->onDontSave();
    // The show loaded has one page and the default two, so the page count tells when the
    // replacement has taken place.
    ASSERT_TRUE (waitUntil ([&mc] { return parts (mc).pages.size() == 1; }));
    EXPECT_EQ (parts (mc).pages[0]->name, "Other");
    EXPECT_EQ (parts (mc).currentConfigFile, file);
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_config_loaded_from") + ": " + file.getFullPathName());
}

TEST_F (MainComponentTest, AnUnreadableSettingsFileIsSetAsideAndTheUserIsToldOnce)
{
    const auto settings = zentrel::app::paths::settingsFile();
    // The text breaks off inside an open list, so it is no valid JSON, although the volume before
    // the break could be read.
    ASSERT_TRUE (settings.replaceWithText ("{ \"volume\": 50, \"oscHosts\": [ "));
    auto& mc = make();
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_settings_unreadable"));
    EXPECT_TRUE (settings.getSiblingFile ("settings.json.bad").existsAsFile());

    // The next start finds the file that the shutdown wrote and has nothing to tell.
    component.reset();
    // The reset above wrote a readable settings file. This second start has to find that one, and
    // not the file set aside under its new name.
    EXPECT_NE (parts (make()).statusLabel.getText(), getText ("status_settings_unreadable"));
}

TEST_F (MainComponentTest, TalkKeyRequestsOneToggleThatTheTimerCarriesOut)
{
    auto& mc = make();
    EXPECT_FALSE (parts (mc).engine.isTalkActive());
    // Both presses come before any message is pumped, so the timer has not yet seen the first. Two
    // toggles would switch TALK on and off again; the state after 300 ms more shows that only one
    // was carried out.
    EXPECT_TRUE (mc.keyPressed (juce::KeyPress ('t', {}, 't')));
    EXPECT_TRUE (mc.keyPressed (juce::KeyPress ('T', {}, 'T')));
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.isTalkActive(); }, 2000));
    pumpMessages (300);
    EXPECT_TRUE (parts (mc).engine.isTalkActive());
}

// The TALK ramp moves the slider at every tick, but the volume label only with the write of the
// system volume (at most every 100 ms, and at the ramp's end). The test's ticks follow each other
// far faster than that, so most of them move the slider alone.
TEST_F (MainComponentTest, TalkRampUpdatesTheVolumeLabelOnlyWithTheSystemVolumeWrite)
{
    auto& mc = make();
    auto& engine = parts (mc).engine;
    // The ramp runs on this clock and not on real time, so its length and the spacing of the
    // writes do not depend on how fast the machine is.
    double clockSeconds = 1000.0;
    engine.clock = [&clockSeconds] { return clockSeconds; };
    engine.getMasterVolume().talkVolumeReduction = 0.5f;
    parts (mc).masterVolumeSlider.setValue (80.0, juce::sendNotificationSync);
    ASSERT_EQ (parts (mc).volumeValueLabel.getText(), "80%");

    // Counts the log lines that a write of the system volume leaves. Comparing the count before
    // and after a tick tells whether that tick wrote.
    auto writes = [this]
    {
        const auto lines = logLines();
        return std::count_if (lines.begin(), lines.end(), [] (const juce::String& l) { return l.startsWith ("[APP VOLUME WRITE]"); });
    };
    // Without a session to write to, no tick would count as a write and the comparison would mean
    // nothing.
    ASSERT_TRUE (engine.getSystemVolume().hasSession());

    engine.requestTalkToggle();
    int movesWithoutWrite = 0;
    juce::String label = parts (mc).volumeValueLabel.getText();
    double slider = parts (mc).masterVolumeSlider.getValue();
    // 14 ticks of 30 ms are 420 ms on the test's clock, enough for the ramp to reach its end. With
    // 100 ms between writes, a regular write can come at the fourth tick after the last one at the
    // earliest, since three make only 90 ms.
    for (int tick = 0; tick < 14; ++tick)
    {
        SCOPED_TRACE ("tick " + std::to_string (tick));
        const auto writesBefore = writes();
        clockSeconds += 0.030;
        // Called directly, with no messages pumped in between, so the component's own timer cannot
        // slip in an extra tick.
        engine.timerTick();
        const bool wrote = writes() > writesBefore;
        const auto nowLabel = parts (mc).volumeValueLabel.getText();
        const auto nowSlider = parts (mc).masterVolumeSlider.getValue();

        if (wrote)
            EXPECT_EQ (nowLabel, volumeLabelText ((float) nowSlider));
        else
            EXPECT_EQ (nowLabel, label) << "the label moved without a write of the system volume";
        if (! wrote && nowSlider != slider)
            ++movesWithoutWrite;
        label = nowLabel;
        slider = nowSlider;
    }
    // Makes sure that the interesting case did occur: if every tick wrote, the label checks above
    // would all pass without showing anything.
    EXPECT_GT (movesWithoutWrite, 0);
    EXPECT_TRUE (engine.isTalkActive());
    EXPECT_EQ (parts (mc).masterVolumeSlider.getValue(), 40.0);
    EXPECT_EQ (parts (mc).volumeValueLabel.getText(), "40%");
}

//==============================================================================
TEST_F (MainComponentTest, ShutdownSendsTheUnloadThenTheShutdownMessagesAndSavesTheVolume)
{
    zentrel::test::UdpListener host;
    zentrel::test::ScopedFakeMidiPorts fakeMidi;
    // The port has a name and an identifier. The setting below chooses the input by its
    // identifier.
    fakeMidi.ports->inputs = { { "Pad", "in-1" } };
    zentrel::model::SettingsValues values;
    values.midiEnabled = true;
    values.midiInputDevice = "in-1";
    values.oscEnabled = true;
    values.oscReceivePort = 0;
    OSCHost h;
    h.name = "desk";
    h.hostname = "127.0.0.1";
    h.port = host.port();
    // One message for each moment, all to the same host, so the order in which they arrive is the
    // order in which the component reached those moments.
    for (auto [address, trigger] : { std::pair<const char*, int> { "/t/startup", LifecycleTrigger::Startup },
                                     { "/t/unload", LifecycleTrigger::ConfigUnload },
                                     { "/t/shutdown", LifecycleTrigger::Shutdown } })
    {
        OSCEndpoint e;
        e.endpoint = address;
        e.value = "1";
        e.trigger = trigger;
        h.endpoints.push_back (e);
    }
    values.oscHosts.push_back (h);
    writeSettings (values);

    auto& mc = make();
    ASSERT_TRUE (fakeMidi.ports->inputStarted.load());
    mc.saveConfiguration (temp.file ("show.json"));
    // The start-up message is sent by a delayed task. Closing before it has run would lose the
    // message, and the list compared below would be one short.
    ASSERT_TRUE (waitUntil ([&] { return host.count() >= 1; }, 3000));   // start-up messages at 500 ms
    // Sent with its notification, as a user's move would be, so the component learns of the new
    // level before it closes.
    parts (mc).masterVolumeSlider.setValue (37, juce::sendNotificationSync);
    component.reset();

    ASSERT_TRUE (waitUntil ([&] { return host.count() >= 3; }, 3000));
    const auto messages = host.messages();
    std::vector<juce::String> addresses;
    for (auto& m : messages)
        addresses.push_back (m.address);
    EXPECT_EQ (addresses, (std::vector<juce::String> { "/t/startup", "/t/unload", "/t/shutdown" }));

    zentrel::model::SettingsValues saved;
    zentrel::model::SettingsFile::loadSettings (zentrel::app::paths::settingsFile(), saved);
    EXPECT_EQ (saved.volume, 37.0);

    // The exit order of the log: OSC stops, then the media keys go, then the MIDI input closes
    // as its controller is deleted with the other members.
    const auto lines = logLines();
    // indexOf gives -1 for a missing line. Each later position must be greater than the one before
    // it and the first at least 0, so a missing line fails the chain as surely as a wrong order.
    const int oscStopped = lines.indexOf ("OSCController: stopped");
    int mediaKeysOff = -1;   // the last such line: it is logged whether or not the keys were on
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i] == "Windows Media Controls disabled")
            mediaKeysOff = i;
    const int midiStopped = lines.indexOf ("MIDI Controller stopped");
    EXPECT_GE (oscStopped, 0);
    EXPECT_GT (mediaKeysOff, oscStopped);
    EXPECT_GT (midiStopped, mediaKeysOff);
    EXPECT_FALSE (fakeMidi.ports->inputStarted.load());
}

// The exit begins by no longer listening to the audio devices: by the time the shutdown messages
// go out (a MIDI output's, sent on the message thread), no device change would be handled.
TEST_F (MainComponentTest, TheExitStopsListeningToTheDevicesBeforeTheShutdownMessages)
{
    zentrel::test::ScopedFakeMidiPorts fakeMidi;
    fakeMidi.ports->outputs = { { "Desk Out", "out-1" } };
    zentrel::model::SettingsValues values;
    values.midiEnabled = true;
    MIDIDevice desk;
    desk.name = "Desk";
    desk.port = "Desk Out";
    MIDIMessageData bye;
    bye.trigger = LifecycleTrigger::Shutdown;
    desk.messages.add (bye);
    values.midiDevices.push_back (desk);
    writeSettings (values);

    auto& mc = make();
    auto& outputs = parts (mc).engine.getOutputs();
    ASSERT_TRUE (outputs.isListeningToDevices());
    // Stays empty if nothing is sent, so a shutdown without a message is not mistaken for one at
    // which the listening had stopped.
    std::optional<bool> listeningAtShutdown;
    // Called by the fake port in the middle of the exit, while the engine still exists. After the
    // reset the outputs could no longer be asked.
    fakeMidi.ports->onSend = [&] { listeningAtShutdown = outputs.isListeningToDevices(); };
    component.reset();

    ASSERT_TRUE (listeningAtShutdown.has_value()) << "no shutdown message went out";
    EXPECT_FALSE (*listeningAtShutdown);
}

TEST_F (MainComponentTest, WindowClosedBeforeTheStartupTaskLeavesItHarmless)
{
    zentrel::test::UdpListener host;
    zentrel::model::SettingsValues values;
    values.oscEnabled = true;
    values.oscReceivePort = 0;
    OSCHost h;
    h.name = "desk";
    h.hostname = "127.0.0.1";
    h.port = host.port();
    OSCEndpoint e;
    e.endpoint = "/t/startup";
    e.value = "1";
    e.trigger = LifecycleTrigger::Startup;
    h.endpoints.push_back (e);
    values.oscHosts.push_back (h);
    writeSettings (values);

    make();
    // Started after the component's start-up task with the same delay, so it runs after the
    // task would have.
    bool taskTimeHasPassed = false;
    // A task on the message thread like the component's own, so waiting for it also pumps the
    // messages that would have carried the start-up task.
    OneShotTask marker;
    marker.run (500, [&] { taskTimeHasPassed = true; });
    component.reset();
    ASSERT_TRUE (waitUntil ([&] { return taskTimeHasPassed; }, 5000));

    // Nothing was sent: a probe sent now is the first datagram the host gets.
    juce::DatagramSocket probe;
    // A complete OSC message by hand: the address padded with zeros to 8 bytes, the type tag ",i"
    // padded to 4, and the integer 1 in big-endian order, 16 bytes in all. The listener can read
    // it like any other message.
    const char datagram[] = { '/', 'p', 'r', 'o', 'b', 'e', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 1 };
    ASSERT_EQ (probe.write ("127.0.0.1", host.port(), datagram, (int) sizeof (datagram)), (int) sizeof (datagram));
    ASSERT_TRUE (host.waitFor (1));
    // Anything sent earlier to this port on the same machine would have been counted as well, so a
    // single message means the component sent none.
    ASSERT_EQ (host.count(), 1u);
    EXPECT_EQ (host.messages()[0].address, "/probe");

    // Nor was anything logged for it.
    for (const auto& line : logLines())
        EXPECT_FALSE (line.containsIgnoreCase ("startup messages")) << line;
}

//==============================================================================
TEST_F (MainComponentTest, EveryWidthClassShowsItsControlsWithoutOverlapOrNegativeBounds)
{
    zentrel::model::SettingsValues values;
    values.oscEnabled = values.midiEnabled = values.mqttEnabled = true;
    values.oscReceivePort = 0;
    writeSettings (values);
    auto& mc = make();
    struct Case { int width; bool indicators, status, talk, play, pause, fade; };
    // Apart from the widest and the narrowest, the widths come in pairs on either side of a limit,
    // such as 1220 and 1219. Going down, the status line goes first, then the lamps' assured
    // place, TALK, PLAY, PAUSE and FADE OUT. STOP stays at every width.
    const Case cases[] = {
        { 1400, true, true, true, true, true, true }, { 1220, true, true, true, true, true, true },
        { 1219, true, false, true, true, true, true }, { 820, true, false, true, true, true, true },
        { 819, false, false, true, true, true, true }, { 640, false, false, true, true, true, true },
        { 639, false, false, false, true, true, true }, { 520, false, false, false, true, true, true },
        { 519, false, false, false, false, true, true }, { 400, false, false, false, false, true, true },
        { 399, false, false, false, false, false, true }, { 280, false, false, false, false, false, true },
        { 279, false, false, false, false, false, false }, { 120, false, false, false, false, false, false },
    };
    parts (mc).settingsValues.oscEnabled = false;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // The layout runs inside setSize, so the bounds can be read at once without pumping
        // messages.
        mc.setSize (c.width, 700);
        EXPECT_EQ (parts (mc).statusLabel.isVisible(), c.status);
        EXPECT_EQ (parts (mc).talkButton.isVisible(), c.talk);
        EXPECT_EQ (parts (mc).playButton.isVisible(), c.play);
        EXPECT_EQ (parts (mc).pauseButton.isVisible(), c.pause);
        EXPECT_EQ (parts (mc).fadeOutButton.isVisible(), c.fade);
        EXPECT_TRUE (parts (mc).stopButton.isVisible());
        if (c.width >= 1220)
        {
            EXPECT_TRUE (parts (mc).deviceInfoLabel.isVisible());
        }

        // The lamps count in every class, shown or not: an enabled protocol's lamp shows wherever
        // the layout puts it.
        std::vector<juce::Component*> row { &parts (mc).stopButton, &parts (mc).fadeOutButton, &parts (mc).pauseButton, &parts (mc).playButton, &parts (mc).talkButton,
                                            &parts (mc).statusLabel, &parts (mc).deviceInfoLabel };
        for (auto* lamp : { &parts (mc).oscIndicator, &parts (mc).midiIndicator, &parts (mc).mqttIndicator })
        {
            row.push_back (lamp);
            if (c.indicators)
            {
                EXPECT_EQ (lamp->getWidth(), 50);
            }
        }

        // Hidden children are included here, since a layout that runs out of room can give a
        // negative size to a widget that is not shown.
        for (auto* child : mc.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        for (size_t i = 0; i < row.size(); ++i)
        {
            // A hidden widget among the first seven may keep bounds from an earlier width, so it
            // is left out. A lamp is checked even when hidden.
            if (! row[i]->isVisible() && i < 7)
                continue;
            EXPECT_GE (row[i]->getX(), 0);
            EXPECT_LE (row[i]->getRight(), c.width);
            EXPECT_FALSE (row[i]->getBounds().intersects (parts (mc).pageTabs.getBounds()));
            EXPECT_FALSE (row[i]->getBounds().intersects (parts (mc).timeline.getBounds()));
            // Starting after i compares each pair once and never a widget with itself.
            for (size_t j = i + 1; j < row.size(); ++j)
                if (row[j]->isVisible() || j >= 7)
                {
                    EXPECT_FALSE (row[i]->getBounds().intersects (row[j]->getBounds())) << i << " " << j;
                }
        }
        EXPECT_FALSE (parts (mc).pageTabs.getBounds().intersects (parts (mc).timeline.getBounds()));
        EXPECT_FALSE (parts (mc).masterVolumeSlider.getBounds().intersects (parts (mc).pageTabs.getBounds()));
        EXPECT_FALSE (parts (mc).pageTabBar.getBounds().intersects (parts (mc).menuButton.getBounds()));
    }

    // Widening the window never takes a lamp away: with all three protocols on, the lamps shown at
    // one width are shown at every wider one, each whole and clear of every other widget (the
    // transport buttons, the status line, the device label, the other lamps, the pages).
    {
        const std::vector<juce::Component*> lamps { &parts (mc).oscIndicator, &parts (mc).midiIndicator, &parts (mc).mqttIndicator };
        // These are the backgrounds on which the widgets lie. They overlap the lamps by design and
        // have to be left out of the comparison.
        const std::vector<juce::Component*> panels { &parts (mc).topPanel, &parts (mc).bottomPanel, &parts (mc).volumePanel, &parts (mc).timelinePanel };
        for (auto* lamp : lamps)
            ASSERT_TRUE (lamp->isVisible());

        std::set<juce::Component*> shownBefore;
        // Goes through every width and not just the limits, because a lamp could also vanish
        // between two of them, where another widget grows into its place.
        for (int width = 120; width <= 1400; ++width)
        {
            SCOPED_TRACE (width);
            mc.setSize (width, 700);
            std::set<juce::Component*> shown;
            for (auto* lamp : lamps)
            {
                // A lamp can be marked visible and still have no width when there is no room for
                // it. To the user that is not shown, so it does not count.
                if (! lamp->isVisible() || lamp->getWidth() == 0)
                    continue;
                shown.insert (lamp);
                EXPECT_EQ (lamp->getWidth(), 50);
                for (auto* child : mc.getChildren())
                    if (child != lamp && child->isVisible() && std::find (panels.begin(), panels.end(), child) == panels.end())
                    {
                        EXPECT_FALSE (lamp->getBounds().intersects (child->getBounds())) << child->getName() << " " << child->getBounds().toString();
                    }
            }
            // Every lamp shown at the previous width must still be there. If OSC and MIDI were
            // shown at one width and only OSC at the next, this fails. std::includes needs sorted
            // ranges, which std::set provides.
            EXPECT_TRUE (std::includes (shown.begin(), shown.end(), shownBefore.begin(), shownBefore.end()))
                << shownBefore.size() << " lamps before, " << shown.size() << " now";
            shownBefore = shown;
        }
        // At the widest window all three must be there. Without this, a layout that never showed a
        // lamp would pass the whole loop.
        EXPECT_EQ (shownBefore.size(), 3u);
    }

    // The normal window's fixed places.
    mc.setSize (900, 700);
    EXPECT_EQ (parts (mc).menuButton.getBounds(), juce::Rectangle<int> (5, 5, 50, 50));
    EXPECT_EQ (parts (mc).scrollLeftButton.getX(), 65);
    EXPECT_EQ (parts (mc).scrollRightButton.getX(), 120);
    EXPECT_EQ (parts (mc).addPageButton.getX(), 175);
    EXPECT_EQ (parts (mc).pageTabBar.getX(), 235);
    // At 900 x 700 this is 815 wide and 462 high: the volume column takes 80 on the right, and 60
    // above, 58 and 120 below are kept for the other rows.
    EXPECT_EQ (parts (mc).pageTabs.getBounds(), juce::Rectangle<int> (5, 60, 900 - 80 - 5, 700 - 60 - 58 - 120));
    // The mute button takes the rest of the volume column's height, 55 wide under the slider.
    EXPECT_EQ (parts (mc).muteButton.getBottom(), parts (mc).pageTabs.getBottom());
    // The height is set to 0 and the y is the button's own, so this compares only the left edge,
    // 820 + 15 = 835, and the width. The lines around it check the vertical position.
    EXPECT_EQ (parts (mc).muteButton.getBounds().withHeight (0), juce::Rectangle<int> (900 - 80 + 15, parts (mc).muteButton.getY(), 55, 0));
    EXPECT_GT (parts (mc).muteButton.getY(), parts (mc).masterVolumeSlider.getBottom());
    // The page-navigation buttons write in a plain font of height 20.
    for (auto* b : { &parts (mc).addPageButton, &parts (mc).scrollLeftButton, &parts (mc).scrollRightButton })
    {
        const auto font = b->getLookAndFeel().getTextButtonFont (*b, b->getHeight());
        EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
        EXPECT_FALSE (font.isBold());
    }

    // Without the volume column the pages reach to 10 pixels from the edge.
    parts (mc).settingsValues.showVolumeControl = false;
    // Called by hand: the size has not changed, so nothing else would run the layout after the
    // setting was switched.
    mc.resized();
    EXPECT_EQ (parts (mc).pageTabs.getRight(), 900 - 10);
}

TEST_F (MainComponentTest, EnabledProtocolLampStaysVisibleInANarrowWindowOffThePagesAndASlotThereGetsTheClick)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 5.0));

    zentrel::model::SettingsValues values;
    values.oscEnabled = true;
    values.oscReceivePort = 0;
    writeSettings (values);
    auto& mc = make();
    auto& osc = parts (mc).oscIndicator;

    // A wide window first, on screen as the operator has it.
    mc.setBounds (0, 0, 900, 700);
    // Makes the component a window of its own, since the click later in this test comes from the X
    // server and needs something on the screen to hit.
    mc.addToDesktop (0);
    mc.setVisible (true);
    ASSERT_TRUE (waitUntil ([&] { return mc.isShowing(); }, 5000));
    EXPECT_TRUE (osc.isVisible());
    const auto wideLamp = osc.getBounds();
    // In numbers (10, 650, 50, 42). The place is kept, because the click below has to go where the
    // lamp was in the wide window.
    EXPECT_EQ (wideLamp, juce::Rectangle<int> (10, 700 - 58 + 8, 50, 58 - 16));

    // Then narrow and tall: where the lamp stood, the pages now are.
    mc.setSize (700, 900);
    pumpMessages (200);
    EXPECT_TRUE (osc.isVisible());
    EXPECT_FALSE (parts (mc).midiIndicator.isVisible());
    EXPECT_FALSE (parts (mc).mqttIndicator.isVisible());
    EXPECT_GT (osc.getWidth(), 0) << "there is room for it left of the transport buttons";

    auto& page = *parts (mc).pages[mc.getCurrentPageIndex()];
    // The two lamps of the disabled protocols are checked as well, as leftover bounds over the
    // pages could show up later when such a protocol is switched on.
    for (auto* lamp : { &osc, &parts (mc).midiIndicator, &parts (mc).mqttIndicator })
    {
        EXPECT_FALSE (lamp->getBounds().intersects (parts (mc).pageTabs.getBounds())) << lamp->getText();
        EXPECT_FALSE (lamp->getBounds().intersects (parts (mc).timeline.getBounds())) << lamp->getText();
        for (auto* slot : page.buttons)
            EXPECT_FALSE (lamp->getBounds().intersects (mc.getLocalArea (slot, slot->getLocalBounds()))) << lamp->getText();
    }

    // A real click where the lamp stood reaches the bottom-left slot, which plays; the settings
    // stay closed.
    auto* slot = page.buttons[(page.rows - 1) * page.columns];
    slot->setFilePath (tone.getFullPathName());
    const auto slotArea = mc.getLocalArea (slot, slot->getLocalBounds());
    // If the slot did not cover the lamp's old place, the click would hit something else and the
    // test would prove nothing.
    ASSERT_TRUE (slotArea.intersects (wideLamp));
    // The middle of the shared area, turned into screen coordinates, because xdotool moves the
    // pointer on the whole screen and knows nothing of the window.
    const auto target = mc.localPointToGlobal (slotArea.getIntersection (wideLamp).getCentre());
    juce::ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start ("xdotool mousemove " + juce::String (target.x) + " " + juce::String (target.y) + " click 1"));
    xdotool.waitForProcessToFinish (5000);
    EXPECT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }, 5000));
    EXPECT_EQ (mc.getSettingsDialog(), nullptr);

    mc.stopAllWithStatus();
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 5000));
    mc.removeFromDesktop();
}

//==============================================================================
TEST_F (MainComponentTest, PageNavigationButtonsStopAtTheEndsAndMediaKeyActionsWrap)
{
    auto& mc = make();
    // Tried at the left end, where there is nowhere to go: this button has to stay on page 0,
    // while the actions further down wrap around.
    mc.onScrollTabsLeft();
    EXPECT_EQ (mc.getCurrentPageIndex(), 0);
    mc.onScrollTabsRight();
    EXPECT_EQ (mc.getCurrentPageIndex(), 1);
    EXPECT_TRUE (parts (mc).scrollLeftButton.isEnabled());
    EXPECT_FALSE (parts (mc).scrollRightButton.isEnabled());
    EXPECT_EQ (parts (mc).pageTabBar.getActiveTabIndex(), 1);
    mc.onScrollTabsRight();
    EXPECT_EQ (mc.getCurrentPageIndex(), 1);

    mc.showNextPage();
    EXPECT_EQ (mc.getCurrentPageIndex(), 0);
    EXPECT_EQ (parts (mc).statusLabel.getText(), "Switched to page: Page 1");
    mc.showPreviousPage();
    EXPECT_EQ (mc.getCurrentPageIndex(), 1);
    EXPECT_EQ (parts (mc).statusLabel.getText(), "Switched to page: Page 2");

    // Play/pause with nothing playing does nothing; stop says so.
    mc.setStatusText ("idle");
    mc.togglePauseResumeAll();
    EXPECT_EQ (parts (mc).statusLabel.getText(), "idle");
    mc.stopAllWithStatus();
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_stopped_all"));

    // The "+" button opens the grid-size dialog; at twenty pages it is disabled.
    mc.onAddTabClicked();
    EXPECT_NE (parts (mc).pageManager->getNewPageDialog(), nullptr);
    parts (mc).pageManager->closeNewPageDialog();
    // The assertion inside the loop is what ends it if a page is refused before the limit: the
    // count would then stop growing and the loop would never finish.
    while (parts (mc).pages.size() < MainComponent::maxPages)
        ASSERT_NE (mc.createNewPage (2, 2, {}), nullptr);
    mc.resized();
    EXPECT_FALSE (parts (mc).addPageButton.isEnabled());
    EXPECT_EQ (parts (mc).pageTabBar.getNumTabs(), MainComponent::maxPages);
}

TEST_F (MainComponentTest, MediaKeysAreGrabbedWhileTheSettingIsOnAndSwitchPages)
{
    zentrel::model::SettingsValues values;
    values.enableMediaControls = true;
    writeSettings (values);
    auto& mc = make();
    ASSERT_TRUE (mc.isMediaKeysHooked());
    EXPECT_TRUE (logLines().contains ("Windows Media Controls enabled"));

    // The key itself can only be sent with xdotool. Without it this part is left out, and the
    // grabbing and releasing are still tested.
    if (juce::File ("/usr/bin/xdotool").existsAsFile())
    {
        juce::ChildProcess xdotool;
        // The key goes through the X server, so the page changes only if the component really
        // grabbed it; no window of the test has to be on the desktop.
        ASSERT_TRUE (xdotool.start ("xdotool key XF86AudioNext"));
        xdotool.waitForProcessToFinish (5000);
        EXPECT_TRUE (waitUntil ([&] { return mc.getCurrentPageIndex() == 1; }, 3000));
        EXPECT_EQ (parts (mc).statusLabel.getText(), "Switched to page: Page 2");
    }

    mc.disableMediaKeys();
    EXPECT_FALSE (mc.isMediaKeysHooked());
    EXPECT_TRUE (logLines().contains ("Windows Media Controls disabled"));
}

//==============================================================================
TEST_F (MainComponentTest, MainMenuNumbersRecentEntriesAndSwitchesThemeAndLanguage)
{
    auto& mc = make();
    // Collects the numbers by their texts, submenus included. Separators and the entries that
    // merely open a submenu stand for no command and are left out.
    auto idsOf = [] (const juce::PopupMenu& menu)
    {
        std::map<juce::String, int> ids;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (! it.getItem().isSeparator && it.getItem().subMenu == nullptr)
                ids[it.getItem().text] = it.getItem().itemID;
        return ids;
    };

    auto ids = idsOf (mc.buildMainMenu());
    // Looking up a text that is not in the menu gives 0, which is none of the expected numbers, so
    // a missing entry fails here too.
    EXPECT_EQ (ids[getText ("menu_select_config")], 1000);
    EXPECT_EQ (ids[getText ("menu_set_autoload")], 1001);
    EXPECT_EQ (ids[getText ("menu_media_tool")], 200);
    // Asked with count(), because the index operator would add the missing entry to the map.
    EXPECT_EQ (ids.count (getText ("menu_admin_lock")), 0u);

    parts (mc).settingsValues.recentConfigs = { "/x/a.json", "/x/b.json", "/x/c.json" };
    ids = idsOf (mc.buildMainMenu());
    // The recent shows take the numbers from 1000, and the two fixed entries follow them. With
    // three shows, "b.json" is 1001 and the fixed ones move to 1003 and 1004, so a number means
    // something only together with the current list.
    EXPECT_EQ (ids["b.json"], 1001);
    EXPECT_EQ (ids[getText ("menu_select_config")], 1003);
    EXPECT_EQ (ids[getText ("menu_set_autoload")], 1004);

    // A recent entry whose file is gone stays and says so.
    mc.onMainMenuResult (1001);
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_config_not_found") + ": /x/b.json");
    EXPECT_EQ (parts (mc).settingsValues.recentConfigs.size(), 3);

    // Autoload with nothing loaded, then set from the current file.
    parts (mc).settingsValues.recentConfigs.clear();
    // With the list empty, 1001 is the autoload entry again; a moment ago the same number was the
    // second recent show.
    mc.onMainMenuResult (1001);
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_no_config_for_autoload"));
    mc.saveConfiguration (temp.file ("show.json"));
    // Counted after the save, since saving may add the show to the recent list and so move the
    // number of the autoload entry.
    const int n = parts (mc).settingsValues.recentConfigs.size();
    mc.onMainMenuResult (1000 + n + 1);
    EXPECT_EQ (parts (mc).settingsValues.autoloadConfig, temp.file ("show.json").getFullPathName());

    mc.onMainMenuResult (103);
    EXPECT_EQ (lightThemeFlag, 1);
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_theme_changed") + ": " + getText ("theme_light"));
    zentrel::model::SettingsValues saved;
    // Read while the component is alive: the theme must be saved when it is changed and not only
    // at the exit.
    zentrel::model::SettingsFile::loadSettings (zentrel::app::paths::settingsFile(), saved);
    EXPECT_EQ (saved.theme, 1);

    // The status still shows the message of the theme change afterwards, which is how the test
    // sees that nothing was done.
    mc.onMainMenuResult (101);   // already English: nothing
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_theme_changed") + ": " + getText ("theme_light"));
    mc.onMainMenuResult (102);
    EXPECT_EQ (languageFlag, 1);
    EXPECT_EQ (parts (mc).talkButton.getButtonText(), getSwedishText ("button_talk"));
}

TEST_F (MainComponentTest, DeletingPagesTakesTheirPlayingSlotsOutOfEverything)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 5.0));
    auto& mc = make();
    auto* slot = parts (mc).pages[0]->buttons[1];
    slot->setFilePath (tone.getFullPathName());
    slot->onClick (slot);
    // The slot is now playing, selected and shown in the timeline, so three separate lists refer
    // to it when its page is deleted.
    parts (mc).pageManager->clipboard.toggleSlotSelection (slot, true);
    ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).timeline.getEntries().empty(); }, 3000));

    mc.resetToNewShow();
    // Checked without pumping messages first. The slots are gone when the reset returns, so every
    // list that refers to them has to be cleared within it and not at a later timer tick.
    EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty());
    EXPECT_TRUE (mc.getSelectedSlots().empty());
    EXPECT_TRUE (parts (mc).timeline.getEntries().empty());
    EXPECT_EQ (parts (mc).pages.size(), 2);
    pumpMessages (200);   // the timer runs on without the old slots
}

//==============================================================================
TEST_F (MainComponentTest, OscCommandsReachTheMainComponentAndItsFeedbackGoesOut)
{
    zentrel::test::UdpListener feedback;
    // A port that was free when picked can be taken by another program before the component
    // binds it: pick again until the component holds one.
    int receivePort = 0;
    // Ends as soon as the receiver runs, and after five attempts at most. Each new attempt picks
    // another port and writes the settings again before the component is built.
    for (int attempt = 0; attempt < 5 && (component == nullptr || ! parts (*component).oscController->isRunning()); ++attempt)
    {
        {
            juce::DatagramSocket probe;
            // With port reuse off, the probe cannot share a port that another program already
            // holds. The block closes the probe again, since the component has to bind the same
            // port next.
            probe.setEnablePortReuse (false);
            ASSERT_TRUE (probe.bindToPort (0, "127.0.0.1"));
            receivePort = probe.getBoundPort();
        }
        zentrel::model::SettingsValues values;
        values.oscEnabled = true;
        values.oscReceivePort = receivePort;
        values.oscSendEnabled = true;
        values.oscSendHost = "127.0.0.1";
        values.oscSendPort = feedback.port();
        writeSettings (values);
        make();
    }

    auto& mc = *component;
    ASSERT_TRUE (parts (mc).oscController->isRunning());
    EXPECT_TRUE (parts (mc).oscIndicator.isVisible());
    EXPECT_TRUE (logLines().contains ("OSCController: started on port " + juce::String (receivePort)));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", receivePort));
    ASSERT_TRUE (sender.send ("/zentrel/volume", 0.5f));
    // OSC volumes run from 0 to 1 and the slider from 0 to 100, so 0.5 has to arrive as 50.
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).masterVolumeSlider.getValue() == 50.0; }, 3000));
    // The feedback may contain other messages, before or after this one, so the whole list is
    // searched each time for the volume's address.
    EXPECT_TRUE (waitUntil ([&]
    {
        for (auto& m : feedback.messages())
            if (m.address == "/zentrel/volume")
                return true;
        return false;
    }, 3000));
}

TEST_F (MainComponentTest, AdminLockDisablesTheLockedControlsFromTheStart)
{
    zentrel::model::SettingsValues values;
    // MIDI is switched on so that its lamp belongs to an enabled protocol. That it cannot be used
    // must then come from the lock.
    values.midiEnabled = true;
    values.adminLock.enabled = true;
    values.adminLock.lockMainVolume = true;
    values.adminLock.lockProtocols = true;
    values.adminLock.lockPageManagement = true;
    values.adminLock.lockSettings = true;
    writeSettings (values);

    auto& mc = make();
    EXPECT_FALSE (parts (mc).masterVolumeSlider.isEnabled());
    EXPECT_FALSE (parts (mc).muteButton.isEnabled());
    EXPECT_TRUE (parts (mc).muteButton.isLocked());
    EXPECT_FALSE (parts (mc).addPageButton.isEnabled());
    EXPECT_FALSE (parts (mc).midiIndicator.isEnabled());
    // Logged once, however often the lock is applied while the widgets are built.
    const auto lines = logLines();
    EXPECT_EQ (std::count (lines.begin(), lines.end(), juce::String ("Admin lock applied to UI (locked features disabled)")), 1);

    mc.onProtocolIndicatorClicked (5);
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("Protocols are locked"));
    mc.showSettingsDialog();
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("Settings are locked"));
    EXPECT_TRUE (logLines().contains ("Settings access denied - admin lock enabled"));

    // The admin-lock entry shows in the menu while the lock is on.
    bool found = false;
    const auto menu = mc.buildMainMenu();
    // Searches the submenus as well, so it does not matter where in the menu the entry stands.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        found = found || it.getItem().itemID == 104;
    EXPECT_TRUE (found);
}

TEST_F (MainComponentTest, LogoOpensAboutAndTheDeviceLabelOpensTheSettings)
{
    auto& mc = make();
    // Builds the event with the target as its component and the position relative to that, then
    // hands it to the main component, which has to tell from the event what was pressed. No window
    // on the screen is needed.
    auto press = [&mc] (juce::Component& target, float x, float y)
    {
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, { x, y }, now, 1, false);
        mc.mouseDown (e);
    };

    const float W = (float) mc.getWidth();
    mc.setStatusText ("idle");
    // 10 pixels from the right edge lies beside the logo and must do nothing; 40 pixels from it,
    // at 860 of 900, hits it. The pair fixes the logo's right border between the two.
    press (mc, W - 10.0f, 30.0f);
    EXPECT_EQ (parts (mc).statusLabel.getText(), "idle");
    press (mc, W - 40.0f, 30.0f);
    EXPECT_NE (parts (mc).aboutDialog, nullptr);
    EXPECT_TRUE (logLines().contains ("showAboutDialog() called"));
    mc.closeAboutDialog();

    // The same handler gets this press. Its position, 5 by 5, is that of the label and not of the
    // window, so only the event's component leads to the settings.
    press (parts (mc).deviceInfoLabel, 5.0f, 5.0f);
    EXPECT_TRUE (logLines().contains ("showSettingsDialog() called"));
}
