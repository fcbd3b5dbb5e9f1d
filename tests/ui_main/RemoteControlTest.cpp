// Remote commands against the real main component: OSC over loopback, feedback and slot messages
// seen by real UDP peers, audio through the JACK dummy server, MIDI to a network peer.
#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "ComponentSearch.h"
#include "MainComponentFixture.h"
#include "FrozenShare.h"
#include "SlowShare.h"
#include "StalledShare.h"
#include "../control/ControlTestSupport.h"

#include "ui/main/MainComponent.h"
#include "ui/slot_editor/GeneralTab.h"
#include "ui/slot_editor/SlotEditDialog.h"
#include "app/ConfirmDialogs.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Texts.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <set>
#include <thread>

using namespace zentrel::model;
using namespace zentrel::ui;

using namespace zentrel::test;

namespace
{
    class RemoteControlTest : public MainComponentFixture
    {
    protected:
        void SetUp() override
        {
            MainComponentFixture::SetUp();
            ZENTREL_REQUIRE_SERVICE (jackServerName().isNotEmpty(), "JACK");
        }

        // A main component that takes OSC on a port the system picks and answers to `feedback`.
        MainComponent& makeWithOsc()
        {
            EXPECT_TRUE (zentrel::model::SettingsFile::saveSettings (zentrel::app::paths::settingsFile(),
                                                                     remoteControlSettings (feedback.port())).wasOk());
            component = std::make_unique<MainComponent>();
            EXPECT_TRUE (parts (*component).oscController->isRunning());
            receivePort = parts (*component).oscController->getBoundReceivePort();
            return *component;
        }

        void send (const juce::String& address)
        {
            ASSERT_TRUE (sender.connect ("127.0.0.1", receivePort));
            ASSERT_TRUE (sender.send (address));
        }

        // The answers to everything sent so far: "/zentrel/talk" goes last, and once its last
        // answer (the state, after the acknowledgement) is in, every earlier answer is too
        // (loopback keeps the order).
        std::vector<juce::String> answersSoFar()
        {
            const auto before = count ("/zentrel/talk");
            send ("/zentrel/talk");
            EXPECT_TRUE (waitUntil ([&] { return count ("/zentrel/talk") > before; }, 5000));
            std::vector<juce::String> answers;
            for (auto& m : feedback.messages())
                answers.push_back (m.address + (m.args.empty() ? juce::String() : " " + m.args[0].toString()));
            return answers;
        }

        int count (const juce::String& address) const
        {
            int n = 0;
            for (auto& m : feedback.messages())
                n += m.address == address ? 1 : 0;
            return n;
        }

        // The main component in a window of its own, as the program shows it; false when it does
        // not show.
        static bool showOnDesktop (MainComponent& mc)
        {
            mc.setBounds (0, 0, 1400, 1000);
            mc.addToDesktop (0);
            mc.setVisible (true);
            return waitUntil ([&] { return mc.isShowing(); }, 5000);
        }

        // The OSC start of the slot, on whichever page it lies.
        static juce::String playAddress (MainComponent& mc, const SongButton* slot)
        {
            for (int p = 0; p < parts (mc).pages.size(); ++p)
                if (const int k = parts (mc).pages[p]->buttons.indexOf (slot); k >= 0)
                {
                    const int columns = parts (mc).pages[p]->getColumns();
                    return "/zentrel/play/" + juce::String (p) + "/" + juce::String (k / columns) + "/" + juce::String (k % columns);
                }
            return {};
        }

        // Sends the start of `first` over OSC and, 50 ms later, that of `local`: how long after it
        // was due the local cue played and was acknowledged. The local cue is stopped again.
        juce::uint32 localStartAfter (MainComponent& mc, const SongButton* first, SongButton* local)
        {
            const auto firstSent = juce::Time::getMillisecondCounter();
            send (playAddress (mc, first));
            while (juce::Time::getMillisecondCounter() < firstSent + 50)
                pumpMessages (1);
            const auto acknowledged = count ("/zentrel/ack/play");
            send (playAddress (mc, local));
            EXPECT_TRUE (waitUntil ([&] { return local->getPlayState() == PlayState::Playing && count ("/zentrel/ack/play") > acknowledged; }, 5000))
                << "the local start was refused";
            const auto late = juce::Time::getMillisecondCounter() - (firstSent + 50);
            parts (mc).engine.stopSongButton (&local->data);
            return late;
        }

        // Whether the cue plays when its start is tried again for a few seconds (it is stopped again).
        bool playsWithinSeconds (MainComponent& mc, SongButton* cue)
        {
            const auto from = juce::Time::getMillisecondCounter();
            while (cue->getPlayState() != PlayState::Playing && juce::Time::getMillisecondCounter() < from + 5000)
            {
                send (playAddress (mc, cue));
                waitUntil ([&] { return cue->getPlayState() == PlayState::Playing; }, 250);
            }
            const bool played = cue->getPlayState() == PlayState::Playing;
            parts (mc).engine.stopSongButton (&cue->data);
            return played;
        }

        UdpListener feedback;
        juce::OSCSender sender;
        int receivePort = 0;
    };

    int occurrences (const std::vector<juce::String>& list, const juce::String& item)
    {
        return (int) std::count (list.begin(), list.end(), item);
    }

    MessageMarker oscMarker (int trigger, int port, const juce::String& address)
    {
        MessageMarker marker;
        marker.triggerType = trigger;
        marker.message.type = SceneMessageType::OSC;
        marker.message.name = address;
        marker.message.oscHostname = "127.0.0.1";
        marker.message.oscPort = port;
        marker.message.oscAddress = address;
        marker.message.oscValue = "1";
        return marker;
    }
}

TEST_F (RemoteControlTest, SlotPauseAndResumeSendNoneOfTheSlotsMessagesAndLeaveThemForItsOwnPause)
{
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 20.0));
    UdpListener cues;   // the lighting desk that the slot's Pause and Resume markers address

    auto& mc = makeWithOsc();
    auto* slot = parts (mc).pages[0]->buttons[0];
    slot->setFilePath (tone.getFullPathName());
    slot->data.useFadeOut = false;
    slot->data.messageMarkers = { oscMarker (MessageTriggerType::Pause, cues.port(), "/cue/pause"),
                                  oscMarker (MessageTriggerType::Resume, cues.port(), "/cue/resume") };

    send ("/zentrel/play/0/0/0");
    ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }));

    send ("/zentrel/pauseslot/0/0/0");
    ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Paused; }));
    send ("/zentrel/resumeslot/0/0/0");
    ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }));

    // The same over MIDI (slot number 0: page 0, slot 0).
    parts (mc).midiController->setMappings ({ { MIDICommandType::SlotPause, 1, 144, 61, 0, true },
                                              { MIDICommandType::SlotResume, 1, 144, 62, 0, true } });
    parts (mc).midiController->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));
    ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Paused; }));
    parts (mc).midiController->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }));

    const auto answers = answersSoFar();
    EXPECT_EQ (occurrences (answers, "/zentrel/ack/pauseslot 0"), 1);
    EXPECT_EQ (occurrences (answers, "/zentrel/slot/0/0/0/state paused"), 1);
    EXPECT_EQ (occurrences (answers, "/zentrel/ack/resumeslot 0"), 1);
    // Only the play sent a status; the slot commands send their own answers and no other.
    EXPECT_EQ (occurrences (answers, "/zentrel/status paused"), 0);
    EXPECT_EQ (occurrences (answers, "/zentrel/status resumed"), 0);

    // Each command logs what it did in its own words: no engine line of a pause or resume, and the
    // OSC talk command (sent by answersSoFar) none of the TALK button's.
    const auto log = logText();
    EXPECT_TRUE (log.contains ("OSC: Pause slot - page:0 row:0 col:0"));
    EXPECT_TRUE (log.contains ("OSC: Resume slot - page:0 row:0 col:0"));
    for (auto& line : logLines())
        EXPECT_FALSE (line.startsWith ("Paused: ") || line.startsWith ("Resumed: ")) << line;
    EXPECT_TRUE (log.contains ("OSC: Talk mode toggled"));
    EXPECT_FALSE (log.contains ("=== TALK BUTTON CLICKED")) << log;

    // The slot's own pause sends its Pause message now: the remote commands sent none and left
    // its once-only flags alone. (A datagram of the test's own marks the end of what came.)
    parts (mc).engine.togglePauseSongButton (&slot->data);
    juce::OSCSender marker;
    ASSERT_TRUE (marker.connect ("127.0.0.1", cues.port()));
    ASSERT_TRUE (marker.send ("/end"));
    ASSERT_TRUE (waitUntil ([&] { return ! cues.messages().empty() && cues.messages().back().address == "/end"; }));
    const auto seen = cues.messages();
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].address, "/cue/pause");
}

namespace
{
    using zentrel::test::findChild;
}

// Every road that empties a playing slot stops it first, as a click would, and its End message
// reaches the peer once: at once, or when the fade-out that the stop started ends, also when the
// record was emptied meanwhile.
TEST_F (RemoteControlTest, EmptyingAPlayingSlotSendsItsEndMessageOnce)
{
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 20.0));
    UdpListener desk;   // the peer waiting for the slot's End

    auto& mc = makeWithOsc();
    mc.setSize (1400, 1000);
    auto& page = *parts (mc).pages[0];
    auto* slot = page.buttons[0];
    auto& engine = parts (mc).engine;
    engine.fadeOutTime = 0.25f;
    auto editor = [&] { return dynamic_cast<zentrel::ui::slot_editor::SlotEditDialog*> (parts (mc).dialogs.getDialog()); };

    auto clearFromTheMenu = [&]
    {
        slot->handleContextMenuResult (5);   // "Clear Slot"
        auto* question = findChild<zentrel::app::ConfirmDialog> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (question, nullptr);
        question->getYesButton().triggerClick();
    };
    auto removeSongAndCancel = [&]
    {
        mc.showSlotEditDialog (slot);
        ASSERT_NE (editor(), nullptr);
        editor()->getGeneralTab()->getRemoveSongButton().onClick();
        editor()->getCancelButton().triggerClick();
        ASSERT_TRUE (waitUntil ([&] { return editor() == nullptr; }));
    };
    auto cutAndPasteElsewhere = [&]
    {
        auto& clipboard = parts (mc).pageManager->clipboard;
        clipboard.toggleSlotSelection (slot, true);
        clipboard.cutSelectedSlots();
        clipboard.clearSlotSelection();
        page.buttons[5]->handleContextMenuResult (8);   // the slot menu's paste
        ASSERT_EQ (page.buttons[5]->getFilePath(), tone.getFullPathName());
    };

    struct Road { const char* name; bool fadesOut; std::function<void()> empty; };
    const Road roads[] = {
        { "Clear Slot",                      false, clearFromTheMenu },
        { "Clear Slot, fading out",          true,  clearFromTheMenu },
        { "Remove Song",                     false, removeSongAndCancel },
        { "Remove Song, fading out",         true,  removeSongAndCancel },
        { "a cut pasted elsewhere",          false, cutAndPasteElsewhere },
        { "a cut pasted elsewhere, fading out", true, cutAndPasteElsewhere },
    };

    for (size_t i = 0; i < std::size (roads); ++i)
    {
        const auto& road = roads[i];
        SCOPED_TRACE (road.name);
        page.buttons[5]->resetSlot();
        slot->setSlotMode (SlotMode::Single);
        slot->setFilePath (tone.getFullPathName());
        slot->data.useFadeIn = false;
        slot->data.useFadeOut = road.fadesOut;
        slot->data.messageMarkers = { oscMarker (MessageTriggerType::End, desk.port(), "/cue/end/" + juce::String ((int) i)) };
        slot->onClick (slot);
        ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }));

        ASSERT_NO_FATAL_FAILURE (road.empty());
        EXPECT_TRUE (waitUntil ([&] { return engine.isPlayingListEmpty(); }, 3000)) << "it plays on";
    }

    // A datagram of the test's own marks the end of what came.
    juce::OSCSender marker;
    ASSERT_TRUE (marker.connect ("127.0.0.1", desk.port()));
    ASSERT_TRUE (marker.send ("/done"));
    ASSERT_TRUE (waitUntil ([&] { return ! desk.messages().empty() && desk.messages().back().address == "/done"; }));
    std::vector<juce::String> seen;
    for (auto& m : desk.messages())
        seen.push_back (m.address);
    for (size_t i = 0; i < std::size (roads); ++i)
        EXPECT_EQ (occurrences (seen, "/cue/end/" + juce::String ((int) i)), 1) << roads[i].name;
}

// Each answer goes out after the sender is connected again, from a socket of its own (so a host
// name that now names another machine, or a peer that came back, is reached by the next answer).
TEST_F (RemoteControlTest, FeedbackConnectsAgainBeforeEveryAnswer)
{
    makeWithOsc();
    for (int i = 0; i < 3; ++i)
        send ("/zentrel/stop");
    const auto answers = answersSoFar();
    ASSERT_GE (answers.size(), 8u);
    const auto ports = feedback.senderPorts();
    ASSERT_EQ (ports.size(), answers.size());
    const std::set<int> distinct (ports.begin(), ports.end());
    // The system picks each socket's port at random: two of them may meet by chance, not more.
    EXPECT_GE (distinct.size(), ports.size() - 1);
}

// The OSC indicator lights for what comes in: the answers going out leave it dark.
TEST_F (RemoteControlTest, AnswersGoingOutLeaveTheOscIndicatorDark)
{
    auto& mc = makeWithOsc();
    ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).oscIndicator.isLit(); }));

    mc.sendOscFeedback ("/zentrel/status", { "stopped" });
    EXPECT_FALSE (parts (mc).oscIndicator.isLit());
    ASSERT_TRUE (waitUntil ([&] { return count ("/zentrel/status") == 1; }));

    send ("/zentrel/stop");
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).oscIndicator.isLit(); }));
}

// Whatever pauses them, paused slots show the pause icon: the PAUSE button, Space, OSC, MIDI, and a
// pause with fade once the fade has ended, also when a playlist moves on to its next item during
// that fade.
TEST_F (RemoteControlTest, EveryRoadToPausedShowsThePauseIcon)
{
    const auto tone = temp.file ("tone.wav"), shortTone = temp.file ("short.wav");
    ASSERT_TRUE (makeToneFile (tone, 30.0));
    ASSERT_TRUE (makeToneFile (shortTone, 0.3));

    auto& mc = makeWithOsc();
    auto& page = *parts (mc).pages[0];
    std::vector<SongButton*> slots { page.buttons[0], page.buttons[1], page.buttons[2] };
    slots[0]->setFilePath (tone.getFullPathName());
    slots[1]->setFilePath (tone.getFullPathName());
    slots[2]->data.slotMode = SlotMode::Playlist;
    for (int k = 0; k < 40; ++k)
    {
        PlaylistItem item;
        item.title = "Short " + juce::String (k + 1);
        item.filePath = shortTone.getFullPathName();
        slots[2]->data.playlistItems.push_back (item);
    }
    for (auto* s : slots)
    {
        s->data.useFadeIn = false;
        s->data.useFadeOut = true;
    }
    parts (mc).midiController->setMappings ({ { MIDICommandType::GlobalPause, 1, 144, 60, -1, true } });

    auto allShow = [&] (const char* icon)
    {
        return std::all_of (slots.begin(), slots.end(), [icon] (SongButton* s)
        {
            return s->getStateIconName() != nullptr && juce::String (s->getStateIconName()) == icon;
        });
    };

    struct Road { const char* name; float fadeOut, fadeIn; std::function<void()> pause; };
    const Road roads[] = {
        { "PAUSE button", 0.0f, 0.0f, [&] { mc.onPauseAllClicked(); } },
        { "Space", 0.0f, 0.0f, [&] { mc.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); } },
        { "OSC", 0.0f, 0.0f, [&] { send ("/zentrel/pause"); } },
        { "MIDI", 0.0f, 0.0f, [&] { parts (mc).midiController->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)); } },
        { "pause with fade", 0.7f, 0.1f, [&] { mc.onPauseAllClicked(); } },
        { "Space with fade", 0.7f, 0.1f, [&] { mc.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); } },
    };
    for (auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        parts (mc).engine.fadeOutTime = road.fadeOut;
        parts (mc).engine.fadeInTime = road.fadeIn;
        for (auto* s : slots)
            s->onClick (s);
        ASSERT_TRUE (waitUntil ([&] { return allShow ("playsolidfull_svg"); }));

        road.pause();
        ASSERT_TRUE (waitUntil ([&] { return allShow ("pausesolidfull_svg"); }, 5000));
        pumpMessages (400);   // and stays so while the time goes on
        EXPECT_TRUE (allShow ("pausesolidfull_svg"));

        parts (mc).engine.fadeOutTime = 0.0f;
        parts (mc).engine.stopAllSongs();
        ASSERT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }));
    }
}

// A fade that ends in a stop is final on every road: while it runs, a pause or a resume over OSC,
// MIDI, the window's buttons or its keys leaves the slot on its way out and is not answered as
// done. The slot's peer hears its End once and no Pause or Resume from the stop on; nothing
// brings the slot back afterwards; PAUSE and PLAY stay dark for it.
TEST_F (RemoteControlTest, AStopFadeIsFinalOnEveryRoadAndTheAnswersSaySo)
{
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 30.0));
    UdpListener cues;   // the desk that the slot's Pause, Resume and End markers address

    auto& mc = makeWithOsc();
    auto& engine = parts (mc).engine;
    auto* slot = parts (mc).pages[0]->buttons[0];
    slot->setFilePath (tone.getFullPathName());
    slot->data.useFadeIn = false;
    slot->data.useFadeOut = true;
    slot->data.messageMarkers = { oscMarker (MessageTriggerType::Pause, cues.port(), "/cue/pause"),
                                  oscMarker (MessageTriggerType::Resume, cues.port(), "/cue/resume"),
                                  oscMarker (MessageTriggerType::End, cues.port(), "/cue/end") };
    parts (mc).midiController->setMappings ({ { MIDICommandType::GlobalStop, 1, 144, 70, -1, true },
                                              { MIDICommandType::GlobalPause, 1, 144, 71, -1, true },
                                              { MIDICommandType::SlotPause, 1, 144, 72, 0, true },
                                              { MIDICommandType::SlotResume, 1, 144, 73, 0, true },
                                              { MIDICommandType::GlobalResume, 1, 144, 74, -1, true } });
    auto midi = [&] (int note) { parts (mc).midiController->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)); };
    auto key = [&] (int code) { mc.keyPressed (juce::KeyPress (code)); };
    const int space = juce::KeyPress::spaceKey, escape = juce::KeyPress::escapeKey;

    // What the desk heard after the given mark of the test's own.
    juce::OSCSender toDesk;
    ASSERT_TRUE (toDesk.connect ("127.0.0.1", cues.port()));
    auto markDesk = [&] (const juce::String& mark)
    {
        EXPECT_TRUE (toDesk.send (mark));
        EXPECT_TRUE (waitUntil ([&] { return ! cues.messages().empty() && cues.messages().back().address == mark; }));
    };
    auto deskSince = [&] (const juce::String& mark)
    {
        std::vector<juce::String> seen;
        bool after = false;
        for (auto& m : cues.messages())
        {
            if (after)
                seen.push_back (m.address);
            after = after || m.address == mark;
        }
        return seen;
    };

    struct Road { const char* name; std::function<void()> before, stop, during; };
    const Road roads[] = {
        { "OSC: stop, then pause and resume", {}, [&] { send ("/zentrel/stop"); },
          [&] { send ("/zentrel/pause"); pumpMessages (200); send ("/zentrel/resume"); } },
        { "OSC: stopslot, then pauseslot and resumeslot", {}, [&] { send ("/zentrel/stopslot/0/0/0"); },
          [&] { send ("/zentrel/pauseslot/0/0/0"); pumpMessages (200); send ("/zentrel/resumeslot/0/0/0"); } },
        { "OSC: paused, stopped, then resume, resumeslot and pauseslot", [&] { send ("/zentrel/pause"); },
          [&] { send ("/zentrel/stop"); },
          [&] { send ("/zentrel/resume"); send ("/zentrel/resumeslot/0/0/0"); send ("/zentrel/pauseslot/0/0/0"); } },
        { "window: FADE OUT, then PAUSE, the space bar twice and the timeline's pause", {}, [&] { mc.onFadeOutClicked(); },
          [&] { mc.onPauseAllClicked(); key (space); pumpMessages (200); key (space); parts (mc).timeline.onPauseClicked (slot); } },
        { "window: paused by the space bar, Escape, then PLAY, the space bar and the play/pause media key",
          [&] { key (space); }, [&] { key (escape); },
          [&] { mc.onPlayResumeClicked(); key (space); pumpMessages (200); mc.togglePauseResumeAll(); } },
        { "MIDI: stop, then pause, the slot's pause and resume, resume", {}, [&] { midi (70); },
          [&] { midi (71); midi (72); pumpMessages (200); midi (73); midi (74); } },
    };

    for (size_t i = 0; i < std::size (roads); ++i)
    {
        const auto& road = roads[i];
        SCOPED_TRACE (road.name);
        engine.fadeOutTime = 1.0f;
        slot->onClick (slot);
        ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }));
        if (road.before)
        {
            road.before();
            pumpMessages (200);   // its pause fade runs
        }

        const auto mark = "/mark/" + juce::String ((int) i);
        markDesk (mark);
        const auto answersBefore = answersSoFar().size();
        road.stop();
        pumpMessages (300);
        ASSERT_FALSE (engine.isPlayingListEmpty()) << "the stop did not fade";
        EXPECT_FALSE (parts (mc).pauseButton.isEnabled()) << "PAUSE lit for a slot fading to its stop";
        EXPECT_FALSE (parts (mc).playButton.isEnabled()) << "PLAY lit for a slot fading to its stop";

        road.during();
        EXPECT_TRUE (waitUntil ([&] { return engine.isPlayingListEmpty(); }, 5000)) << "the slot stays listed";
        EXPECT_EQ (slot->getPlayState(), PlayState::Stopped);

        // Nothing brings it back.
        send ("/zentrel/resume");
        send ("/zentrel/resumeslot/0/0/0");
        mc.onPlayResumeClicked();
        pumpMessages (300);
        EXPECT_TRUE (engine.isPlayingListEmpty());
        EXPECT_EQ (slot->getPlayState(), PlayState::Stopped);

        const auto all = answersSoFar();
        const std::vector<juce::String> answers (all.begin() + (std::ptrdiff_t) answersBefore, all.end());
        for (const char* notDone : { "/zentrel/status paused", "/zentrel/status resumed", "/zentrel/ack/pause", "/zentrel/ack/resume",
                                     "/zentrel/ack/pauseslot 0", "/zentrel/ack/resumeslot 0", "/zentrel/slot/0/0/0/state paused",
                                     "/zentrel/slot/0/0/0/state playing" })
            EXPECT_EQ (occurrences (answers, notDone), 0) << notDone;

        markDesk ("/done/" + juce::String ((int) i));
        const auto heard = deskSince (mark);
        EXPECT_EQ (occurrences (heard, "/cue/end"), 1);
        EXPECT_EQ (occurrences (heard, "/cue/pause"), 0);
        EXPECT_EQ (occurrences (heard, "/cue/resume"), 0);
    }

    // The refused slot pause says so in the log and the status line, in the command's own words.
    EXPECT_TRUE (logText().contains ("OSC: Pause slot ignored - slot is fading out to its stop"));
    EXPECT_TRUE (logText().contains ("OSC: Pause ignored - every listed slot is fading out to its stop"));
}

TEST_F (RemoteControlTest, MuteIsAnsweredOnceAndAVolumeThatIsNoNumberLeavesTheVolume)
{
    auto& mc = makeWithOsc();
    parts (mc).masterVolumeSlider.setValue (60, juce::sendNotificationSync);

    send ("/zentrel/mute");
    ASSERT_TRUE (waitUntil ([&] { return parts (mc).engine.isMuted(); }));
    ASSERT_TRUE (sender.send ("/zentrel/volume", std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE (sender.send ("/zentrel/volume", juce::String ("loud")));

    const auto answers = answersSoFar();
    EXPECT_EQ (occurrences (answers, "/zentrel/ack/mute 1"), 1);
    EXPECT_EQ (occurrences (answers, "/zentrel/mute 1"), 1);
    EXPECT_EQ (parts (mc).masterVolumeSlider.getValue(), 60.0);
    EXPECT_EQ (occurrences (answers, "/zentrel/volume 0"), 0);   // (the slider's own move answered 0.6)
}

// The admin lock's main-volume lock disables the slider and the mute button, not the remote
// commands: MIDI mute, TALK and volume still act on what the audience hears, and the widgets show
// it. The messages come as the MIDI input delivers them, on a thread of their own, through the
// mappings of the settings file.
TEST_F (RemoteControlTest, UnderTheMainVolumeLockMidiMuteTalkAndVolumeStillAct)
{
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 30.0));
    auto values = remoteControlSettings (feedback.port());
    values.adminLock.enabled = true;
    values.adminLock.setPin ("1234");
    values.adminLock.lockMainVolume = true;
    values.talkVolumeReduction = 0.5f;
    values.midiInputMappings = { { MIDICommandType::MuteToggle, 1, 144, 60, -1, true },
                                 { MIDICommandType::TalkToggle, 1, 144, 61, -1, true },
                                 { MIDICommandType::Volume, 1, 176, 7, -1, true } };
    writeSettings (values);
    auto& mc = make();
    auto p = parts (mc);
    ASSERT_FALSE (p.muteButton.isEnabled());
    ASSERT_FALSE (p.masterVolumeSlider.isEnabled());

    auto receive = [&] (const juce::MidiMessage& message)
    {
        std::thread ([&] { p.midiController->handleIncomingMidiMessage (nullptr, message); }).join();
    };
    auto& stage = p.engine.getOutputs().sessionStage;
    auto outputPeak = [&]
    {
        pumpMessages (60);
        stage.takeOutputPeak();
        pumpMessages (250);
        return stage.takeOutputPeak();
    };

    auto* slot = p.pages[0]->buttons[0];
    slot->setFilePath (tone.getFullPathName());
    slot->data.useFadeIn = false;
    slot->onClick (slot);
    ASSERT_TRUE (waitUntil ([&] { return outputPeak() > 0.01f; }, 5000));

    // Mute on, then off again: the output falls silent and sounds again, the button follows (and
    // keeps its lock icon), the status line names the command and the feedback says each state.
    for (bool muted : { true, false })
    {
        SCOPED_TRACE (muted ? "mute" : "unmute");
        mc.setStatusText ("idle");
        receive (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        ASSERT_TRUE (waitUntil ([&] { return p.engine.isMuted() == muted; }, 5000));
        EXPECT_EQ (stage.isMuted(), muted);
        EXPECT_EQ (p.muteButton.isMuted(), muted);
        EXPECT_EQ (p.muteButton.getToggleState(), muted);
        EXPECT_TRUE (p.muteButton.isLocked());
        EXPECT_EQ (p.statusLabel.getText(), getText ("midi_mute_toggle"));
        if (muted)
        {
            EXPECT_EQ (outputPeak(), 0.0f);
        }
        else
        {
            EXPECT_TRUE (waitUntil ([&] { return outputPeak() > 0.01f; }, 5000));
        }
    }
    ASSERT_TRUE (waitUntil ([&] { return count ("/zentrel/mute") == 2; }, 5000));
    std::vector<int> said;
    for (auto& m : feedback.messages())
        if (m.address == "/zentrel/mute")
            said.push_back ((int) m.args[0]);
    EXPECT_EQ (said, (std::vector<int> { 1, 0 }));

    // The volume moves the disabled slider; TALK lowers it by half and brings it back.
    receive (juce::MidiMessage::controllerEvent (1, 7, 64));
    ASSERT_TRUE (waitUntil ([&] { return p.masterVolumeSlider.getValue() == 50.0; }, 5000));
    for (bool on : { true, false })
    {
        SCOPED_TRACE (on ? "TALK on" : "TALK off");
        receive (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));
        ASSERT_TRUE (waitUntil ([&] { return p.engine.isTalkActive() == on; }, 5000));
        const double level = on ? 25.0 : 50.0;
        EXPECT_TRUE (waitUntil ([&] { return std::abs (p.masterVolumeSlider.getValue() - level) < 0.01; }, 5000))
            << p.masterVolumeSlider.getValue();
    }
    EXPECT_TRUE (logText().contains ("=== TALK BUTTON CLICKED - current state: ACTIVE"));
}

TEST_F (RemoteControlTest, APlayThatCannotStartIsAnsweredAsAFailure)
{
    const auto broken = temp.file ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("this is no audio at all"));

    auto& mc = makeWithOsc();
    auto* slot = parts (mc).pages[0]->buttons[1];
    slot->setFilePath (broken.getFullPathName());

    send ("/zentrel/play/0/0/1");
    const auto answers = answersSoFar();
    EXPECT_EQ (parts (mc).engine.findPlayingSlot (&slot->data), nullptr);
    EXPECT_NE (slot->getPlayState(), PlayState::Playing);
    EXPECT_EQ (occurrences (answers, "/zentrel/ack/play 0"), 0);
    EXPECT_EQ (occurrences (answers, "/zentrel/status playing"), 0);
    EXPECT_EQ (occurrences (answers, "/zentrel/slot/0/0/1/state playing"), 0);
    EXPECT_TRUE (zentrel::app::log::getFile().loadFileAsString().contains ("OSC: Play failed - the slot could not be started"));
}

// A share that stops answering holds no window. The slots that hold its files keep painting and,
// once their checks have gone silent, show as missing; a click, a start asked by the engine and
// by OSC, and files of the share chosen for or dropped on a slot all return within a bound (a
// guard: the share never answers within it), and the starts are refused with lines that say the
// file does not answer. When the share answers again the slots show their files by themselves, and
// play.
TEST_F (RemoteControlTest, ASlotWhoseShareStopsAnsweringHoldsNoWindowAndShowsItsFileWhenTheShareAnswers)
{
    const auto share = temp.file ("share");
    ASSERT_TRUE (share.createDirectory());
    juce::File tones[5];
    for (int k = 0; k < 5; ++k)
    {
        tones[k] = share.getChildFile ("tone" + juce::String (k) + ".wav");
        ASSERT_TRUE (makeToneFile (tones[k], 5.0));
    }

    auto& mc = makeWithOsc();
    ASSERT_TRUE (showOnDesktop (mc));
    auto& page = *parts (mc).pages[0];
    auto* first = page.buttons[0];
    for (int k = 0; k < 3; ++k)
        page.buttons[k]->setFilePath (tones[k].getFullPathName());

    // What the operator sees of the first slot.
    auto onScreen = [first]
    {
        const auto screen = wholeScreen();
        const auto area = first->getScreenBounds();
        const int width = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getWidth();
        std::vector<juce::uint32> pixels;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if ((size_t) (y * width + x) < screen.size())
                    pixels.push_back (screen[(size_t) (y * width + x)]);
        return pixels;
    };
    // Waits until the slot on screen differs from what it was, and then until it has settled.
    auto shownSince = [&onScreen] (const std::vector<juce::uint32>& before)
    {
        return waitUntil ([&] { return onScreen() != before; }, 3000)
            && waitUntilQuiet ([&]
               {
                   juce::uint32 hash = 2166136261u;
                   for (auto pixel : onScreen())
                       hash = (hash ^ pixel) * 16777619u;
                   return (int) (hash & 0x7fffffff);
               });
    };
    ASSERT_TRUE (waitUntil ([&] { return first->audioFileExists() && ! onScreen().empty(); }, 3000));
    ASSERT_TRUE (shownSince ({}));
    const auto withFile = onScreen();

    constexpr juce::uint32 bound = 2000;
    auto msTaken = [] (const std::function<void()>& step)
    {
        const auto start = juce::Time::getMillisecondCounter();
        step();
        return juce::Time::getMillisecondCounter() - start;
    };

    StalledShare stalled (share);
    stalled.releaseAfter (20000);

    // The slots go on painting; once their checks are silent they show as missing, on screen too.
    EXPECT_LT (msTaken ([&] { page.createComponentSnapshot (page.getLocalBounds()); }), bound);
    EXPECT_TRUE (waitUntil ([&] { return ! first->audioFileExists() && ! page.buttons[2]->audioFileExists(); }, 3000));
    EXPECT_TRUE (shownSince (withFile)) << "the slot still shows its file";
    EXPECT_LT (msTaken ([&] { page.createComponentSnapshot (page.getLocalBounds()); }), bound);
    const auto missing = onScreen();

    // A click: refused because the file does not answer (the slot has a file: no editor opens).
    EXPECT_LT (msTaken ([&] { first->onClick (first); }), bound);
    EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty());
    EXPECT_TRUE (logLines().contains ("WARNING: File does not answer: " + tones[0].getFullPathName()));
    EXPECT_EQ (parts (mc).dialogs.getDialog(), nullptr);

    // A start of the engine's, and one by OSC.
    EXPECT_LT (msTaken ([&] { EXPECT_FALSE (parts (mc).engine.playSongButton (&page.buttons[1]->data)); }), bound);
    EXPECT_TRUE (logLines().contains ("WARNING: File does not answer: " + tones[1].getFullPathName()));
    const auto sent = juce::Time::getMillisecondCounter();
    send ("/zentrel/play/0/0/2");
    EXPECT_TRUE (waitUntil ([&] { return logLines().contains ("OSC: File does not answer: " + tones[2].getFullPathName()); }, 5000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - sent, bound);
    EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty());

    // Files of the share chosen for one slot and dropped on another go in at once.
    EXPECT_LT (msTaken ([&] { parts (mc).pageManager->loadChosenFileIntoSlot (page.buttons[3], tones[3]); }), bound);
    EXPECT_EQ (page.buttons[3]->getFilePath(), tones[3].getFullPathName());
    EXPECT_LT (msTaken ([&] { page.buttons[4]->filesDropped ({ tones[4].getFullPathName() }, 5, 5); }), bound);
    EXPECT_EQ (page.buttons[4]->getFilePath(), tones[4].getFullPathName());
    EXPECT_LT (msTaken ([&] { page.createComponentSnapshot (page.getLocalBounds()); }), bound);

    // The share answers: the slots show their files again without anybody touching them.
    stalled.release();
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE (waitUntil ([&] { return page.buttons[k]->audioFileExists(); }, 3000)) << k;
    EXPECT_TRUE (shownSince (missing)) << "the slot still shows as missing";
    EXPECT_FALSE (stalled.wasReleasedByWatchdog());

    first->onClick (first);
    EXPECT_NE (parts (mc).engine.findPlayingSlot (&first->data), nullptr);
    parts (mc).stopButton.triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 5000));
    mc.removeFromDesktop();
}

// A show loads whatever its files' shares do. Started with a show one of whose files lies on a
// share that does not answer (a file system that never answers, so every look at it waits in the
// system), the window comes up with the show, answers OSC and plays the local cue; the share's
// slot keeps its file (not marked missing, not searched for) and plays once the share answers
// again. A load from the Load menu in the running window does the same. A watchdog releases the
// share late, so a load that waits for it ends, and the test can tell.
TEST_F (RemoteControlTest, AShowLoadsWhileAShareDoesNotAnswerAndItsCuePlaysOnceTheShareAnswers)
{
    const auto showFolder = temp.file ("Show");
    const auto share = temp.file ("share");
    ASSERT_TRUE (share.createDirectory());
    const auto local = showFolder.getChildFile ("local.wav");
    const auto onShare = share.getChildFile ("on share.wav");
    ASSERT_TRUE (makeToneFile (local, 30.0));
    ASSERT_TRUE (makeToneFile (onShare, 30.0, 550.0));
    // A file of the same name below the show's folder, which a search by name would take instead.
    ASSERT_TRUE (makeToneFile (showFolder.getChildFile ("Copies/on share.wav"), 30.0, 660.0));

    ShowDocument show;
    auto page = PageData::make (1, 2, "Shared", 0xff1e3a8a);
    page.slots[0].setFilePath (local.getFullPathName());
    page.slots[1].setFilePath (onShare.getFullPathName());
    for (auto& slot : page.slots)
        slot.useFadeIn = slot.useFadeOut = false;
    show.pages.push_back (std::move (page));
    const auto showFile = showFolder.getChildFile ("show.json");
    ASSERT_TRUE (ConfigurationWriter::saveConfiguration (showFile, show, {}, {}, {}).wasOk());

    auto settings = remoteControlSettings (feedback.port());
    settings.autoloadConfig = showFile.getFullPathName();
    writeSettings (settings);

    // The start is acknowledged and the slot's file plays.
    auto playsByOsc = [this] (MainComponent& mc, int slot, const juce::File& file)
    {
        const auto acknowledged = count ("/zentrel/ack/play");
        send ("/zentrel/play/0/0/" + juce::String (slot));
        const auto& engine = parts (mc).engine;
        const auto* data = &parts (mc).pages[0]->buttons[slot]->data;
        return waitUntil ([&] { return engine.findPlayingSlot (data) != nullptr && count ("/zentrel/ack/play") > acknowledged; }, 5000)
            && engine.findPlayingSlot (data)->startedAs.filePath == file.getFullPathName();
    };
    auto stopAll = [this] (MainComponent& mc)
    {
        send ("/zentrel/stop");
        return waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 5000);
    };
    const auto keptLine = "      WARNING: File does not answer - kept at its path: " + onShare.getFullPathName();
    auto keptItsFile = [&] (MainComponent& mc)
    {
        const auto& data = parts (mc).pages[0]->buttons[1]->data;
        EXPECT_EQ (data.filePath, onShare.getFullPathName());
        EXPECT_FALSE (data.missingFile);
        EXPECT_EQ (data.title, "on share");
    };

    {
        FrozenShare frozen (share);
        // Not a service the test run starts: where the machine has no /dev/fuse or the run may not
        // mount (no root, no mount namespace of its own), the test cannot be had, in CI too.
        if (! frozen.isFrozen())
            GTEST_SKIP() << "a frozen share needs /dev/fuse and the right to mount, and this run has not both";
        frozen.releaseAfter (30000);

        component = std::make_unique<MainComponent>();
        auto& mc = *component;
        EXPECT_FALSE (frozen.wasReleasedByWatchdog()) << "the start waited for the share";
        receivePort = parts (mc).oscController->getBoundReceivePort();
        ASSERT_EQ (parts (mc).flows.currentConfigFile, showFile);
        keptItsFile (mc);
        EXPECT_TRUE (logLines().contains (keptLine));

        EXPECT_TRUE (playsByOsc (mc, 0, local)) << "the local cue";
        EXPECT_TRUE (stopAll (mc));
        EXPECT_FALSE (frozen.wasReleasedByWatchdog()) << "the window waited for the share";
        frozen.release();

        EXPECT_TRUE (playsByOsc (mc, 1, onShare)) << "the share's cue once the share answers";
        EXPECT_TRUE (stopAll (mc));
    }

    // The Load menu's recent show, while the share does not answer again.
    auto& mc = *component;
    FrozenShare frozen (share);
    ASSERT_TRUE (frozen.isFrozen());
    frozen.releaseAfter (30000);
    ASSERT_EQ (parts (mc).settingsValues.recentConfigs[0], showFile.getFullPathName());
    parts (mc).flows.handleLoadMenuChoice (1, parts (mc).settingsValues.recentConfigs.size());
    EXPECT_FALSE (frozen.wasReleasedByWatchdog()) << "the load waited for the share";
    const auto lines = logLines();
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "=== LOAD CONFIGURATION COMPLETE ==="), 2);
    EXPECT_EQ (std::count (lines.begin(), lines.end(), keptLine), 2);
    keptItsFile (mc);
    EXPECT_TRUE (playsByOsc (mc, 0, local)) << "the local cue";
    EXPECT_TRUE (stopAll (mc));
    frozen.release();
    EXPECT_TRUE (playsByOsc (mc, 1, onShare)) << "the share's cue once the share answers";
    EXPECT_TRUE (stopAll (mc));
}

// A cue that plays goes on playing when the share of its file stops answering (its file is open).
// The remote slot commands still pause, resume and stop it, and say so, whatever the record of the
// media files says of the file meanwhile.
TEST_F (RemoteControlTest, ACueThatPlaysFromAShareThatStopsAnsweringIsPausedResumedAndStoppedRemotely)
{
    const auto share = temp.file ("share");
    ASSERT_TRUE (share.createDirectory());
    const auto tone = share.getChildFile ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 20.0));

    auto& mc = makeWithOsc();
    auto& engine = parts (mc).engine;
    auto* slot = parts (mc).pages[0]->buttons[0];
    slot->setFilePath (tone.getFullPathName());
    slot->data.useFadeIn = false;
    slot->data.useFadeOut = false;
    parts (mc).midiController->setMappings ({ { MIDICommandType::SlotPause, 1, 144, 61, 0, true },
                                              { MIDICommandType::SlotResume, 1, 144, 62, 0, true },
                                              { MIDICommandType::SlotStop, 1, 144, 63, 0, true } });
    auto midi = [&] (int note) { parts (mc).midiController->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)); };
    auto status = [&] { return parts (mc).statusLabel.getText(); };

    struct Road { const char* name; std::function<void()> pause, resume, stop; const char *paused, *resumed; };
    const Road roads[] = {
        { "MIDI", [&] { midi (61); }, [&] { midi (62); }, [&] { midi (63); }, "Slot Pause: 0", "Slot Resume: 0" },
        { "OSC", [&] { send ("/zentrel/pauseslot/0/0/0"); }, [&] { send ("/zentrel/resumeslot/0/0/0"); },
          [&] { send ("/zentrel/stopslot/0/0/0"); }, "OSC: Paused slot 0,0,0", "OSC: Resumed slot 0,0,0" },
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        // The check that waited on the share of the road before has returned.
        ASSERT_TRUE (waitUntil ([&] { return slot->audioFileExists(); }, 5000));
        slot->onClick (slot);
        ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }));

        StalledShare stalled (share);
        stalled.releaseAfter (20000);
        ASSERT_TRUE (waitUntil ([&] { return ! slot->audioFileExists(); }, 3000)) << "the record still counts the file as there";

        road.pause();
        EXPECT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Paused; }));
        EXPECT_TRUE (engine.findPlayingSlot (&slot->data) != nullptr && engine.findPlayingSlot (&slot->data)->isPaused);
        EXPECT_EQ (status(), juce::String (road.paused));
        road.resume();
        EXPECT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }));
        EXPECT_EQ (status(), juce::String (road.resumed));
        road.stop();
        EXPECT_TRUE (waitUntil ([&] { return engine.isPlayingListEmpty(); }));
        EXPECT_FALSE (stalled.wasReleasedByWatchdog());
    }
}

// A start by a click, MIDI or OSC asks about its slot's file once and goes by that answer: from a
// share that answers a little within a start's wait it plays after that one check, and from one
// that does not answer it is refused with a line that names the file (no editor opens: the slot
// has a file). Pause, resume and stop of a slot at rest wait for no check: a burst of them on the
// slow share is carried out at once.
TEST_F (RemoteControlTest, AStartAsksAboutItsFileOnceWhateverItsRoadAndNothingElseWaitsForIt)
{
    const auto slowFolder = temp.file ("slow"), silentFolder = temp.file ("silent");
    ASSERT_TRUE (slowFolder.createDirectory());
    ASSERT_TRUE (silentFolder.createDirectory());
    // Slots 0-2 hold files of the slow share, 3-5 files of the one that does not answer. Made
    // before the window: a child process started while the program's threads run can hang
    // between its fork and its exec (in the sanitizers' allocator).
    juce::File files[6];
    for (int k = 0; k < 6; ++k)
    {
        files[k] = (k < 3 ? slowFolder : silentFolder).getChildFile ("cue" + juce::String (k) + ".wav");
        ASSERT_TRUE (makeToneFile (files[k], 20.0));
    }

    auto& mc = makeWithOsc();
    auto& engine = parts (mc).engine;
    auto& page = *parts (mc).pages[0];
    const int columns = page.getColumns();
    auto oscPlace = [columns] (int k) { return "0/" + juce::String (k / columns) + "/" + juce::String (k % columns); };
    // A MIDI start of slot k on note 60 + k; pause, resume and stop of slot 0 on 70, 71 and 72.
    parts (mc).midiController->setMappings ({ { MIDICommandType::SlotPlay, 1, 144, 61, 1, true },
                                              { MIDICommandType::SlotPlay, 1, 144, 64, 4, true },
                                              { MIDICommandType::SlotPause, 1, 144, 70, 0, true },
                                              { MIDICommandType::SlotResume, 1, 144, 71, 0, true },
                                              { MIDICommandType::SlotStop, 1, 144, 72, 0, true } });
    auto midi = [&] (int note) { parts (mc).midiController->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)); };

    StalledShare share (silentFolder);
    share.releaseAfter (60000);
    constexpr int slowMs = zentrel::playback::MediaPresence::answerWaitMs - 100;
    share.answerSlowlyBelow (slowFolder, slowMs);
    // Generous beside a machine's load, small beside a wait of a second check or a check asked
    // by a pause, resume or stop (another slowMs or more).
    constexpr juce::uint32 slack = 250;

    for (int k = 0; k < 6; ++k)
    {
        page.buttons[k]->setFilePath (files[k].getFullPathName());
        page.buttons[k]->data.useFadeIn = page.buttons[k]->data.useFadeOut = false;
    }
    // Their first checks have answered. Asked without keeping them fresh (as the window asks of
    // slots it does not show) and within a second (an older answer would be checked again), so
    // no later check of them is under way when a start comes: each start's check is its own.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE (waitUntil ([&]
        {
            using zentrel::playback::MediaPresence;
            return MediaPresence::get().lookUp (page.buttons[k]->getFilePath(), false) == MediaPresence::Answer::there;
        }, 3000)) << k;

    struct Road { const char* name; int slow, silent; std::function<void (int)> start; juce::String refusal; };
    const Road roads[] = {
        { "click", 0, 3, [&] (int k) { page.buttons[k]->onClick (page.buttons[k]); }, "WARNING: File does not answer: " },
        { "MIDI", 1, 4, [&] (int k) { midi (60 + k); }, "MIDI: File does not answer: " },
        { "OSC", 2, 5, [&] (int k) { send ("/zentrel/play/" + oscPlace (k)); }, "OSC: File does not answer: " },
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        auto* slow = page.buttons[road.slow];
        const int checksBefore = share.checksOf (slow->getFilePath());
        road.start (road.slow);
        EXPECT_TRUE (waitUntil ([&] { return slow->getPlayState() == PlayState::Playing; }, 5000));
        EXPECT_EQ (share.checksOf (slow->getFilePath()) - checksBefore, 1) << "the start asked about its file twice";
        engine.stopSongButton (&slow->data);
        ASSERT_EQ (engine.findPlayingSlot (&slow->data), nullptr);

        auto* silent = page.buttons[road.silent];
        const auto started = juce::Time::getMillisecondCounter();
        road.start (road.silent);
        EXPECT_TRUE (waitUntil ([&] { return logLines().contains (road.refusal + silent->getFilePath()); }, 5000));
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) zentrel::playback::MediaPresence::answerWaitMs + slack);
        EXPECT_EQ (engine.findPlayingSlot (&silent->data), nullptr);
        EXPECT_EQ (parts (mc).dialogs.getDialog(), nullptr) << "the editor opened for a slot that has a file";
    }
    EXPECT_FALSE (logLines().contains ("OSC: Button has no song or button is null"));

    // MIDI commands go in line at once, the OSC ones after them: the last line of the OSC stop is
    // written once all six have been carried out.
    ASSERT_EQ (engine.findPlayingSlot (&page.buttons[0]->data), nullptr);
    const auto burst = juce::Time::getMillisecondCounter();
    for (int note : { 70, 71, 72 })
        midi (note);
    for (auto* command : { "pauseslot", "resumeslot", "stopslot" })
        send ("/zentrel/" + juce::String (command) + "/" + oscPlace (0));
    EXPECT_TRUE (waitUntil ([&] { return logText().contains ("OSC: Stop slot failed"); }, 5000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - burst, slack) << "a pause, resume or stop waited for a check of the file";
    EXPECT_TRUE (engine.isPlayingListEmpty());

    share.release();
    EXPECT_FALSE (share.wasReleasedByWatchdog());
}

// The files of a share that does not answer hold up no other slot's start: with the share's slots
// on the page asked for first, a slot whose file is on a disk that answers plays when started over
// OSC (its start waits for its own file's check, and that check does not wait behind theirs).
// A page of 64 slots, 61 of them on a share that stops answering: the local cue, started over OSC
// at the times named after the share stopped, sounds within its own check's bound every time.
TEST_F (RemoteControlTest, AStartOverOscIsNotRefusedWhileTheShareSlotsOnThePageDoNotAnswer)
{
    const auto share = temp.file ("share");
    ASSERT_TRUE (share.createDirectory());
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 5.0));

    auto& mc = makeWithOsc();
    parts (mc).pageManager->resizeTab (0, 8, 8);
    auto& page = *parts (mc).pages[0];
    constexpr int farSlots = 61;
    ASSERT_GT (page.buttons.size(), farSlots);
    for (int k = 0; k < farSlots; ++k)
        ASSERT_TRUE (share.getChildFile ("far" + juce::String (k) + ".wav").replaceWithText ("x"));
    auto* local = page.buttons[farSlots];
    local->setFilePath (tone.getFullPathName());
    local->data.useFadeIn = local->data.useFadeOut = false;
    ASSERT_TRUE (waitUntil ([&] { return local->audioFileExists(); }, 3000));
    const auto address = "/zentrel/play/0/" + juce::String (farSlots / page.getColumns()) + "/" + juce::String (farSlots % page.getColumns());

    StalledShare stalled (share);
    const auto stopped = juce::Time::getMillisecondCounter();
    stalled.releaseAfter (60000);
    for (int k = 0; k < farSlots; ++k)
        page.buttons[k]->setFilePath (share.getChildFile ("far" + juce::String (k) + ".wav").getFullPathName());

    for (int afterMs : { 0, 300, 700, 1500, 3000 })
    {
        SCOPED_TRACE ("started " + juce::String (afterMs) + " ms after the share stopped");
        while (juce::Time::getMillisecondCounter() < stopped + (juce::uint32) afterMs)
            pumpMessages (1);
        // The try goes at the time it names (a start before it that was held late makes it late).
        EXPECT_LT (juce::Time::getMillisecondCounter() - stopped, (juce::uint32) afterMs + 150);
        const auto sent = juce::Time::getMillisecondCounter();
        send (address);
        EXPECT_TRUE (waitUntil ([&] { return local->getPlayState() == PlayState::Playing; }, 5000)) << "the start was refused";
        EXPECT_LT (juce::Time::getMillisecondCounter() - sent, (juce::uint32) zentrel::playback::MediaPresence::answerWaitMs)
            << "the local cue waited behind the share";
        EXPECT_FALSE (logLines().contains ("OSC: Button has no song or button is null"));

        parts (mc).engine.stopSongButton (&local->data);
        EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty());
    }
    stalled.release();
    EXPECT_FALSE (stalled.wasReleasedByWatchdog());
}

// A share reached through a link is felt only by its own cues. A page of 64 slots on screen: 40
// name their files through ~/Music/nas, a link to a share that stops answering, 20 hold local
// files, half in ~/Music, a mount of its own, and half on "/". From the stop until well after the
// share's checks hold every thread its mount may have, a local cue of each disk started over OSC
// and one clicked play at once, none is refused, and the local slots keep their look: the link's
// checks wait among the share's, not among those of the disk the link lies on nor of "/". Then,
// the share silent for seconds, starts of its cues, on screen and on a page never shown, each
// followed by a local cue, hold the local cue back a moment at most; once the share answers
// again, its cues play. (The record is given a mount table of the test's own, so the machine's
// mounts do not matter.)
TEST_F (RemoteControlTest, LocalCuesStartWhileAShareReachedThroughALinkDoesNotAnswer)
{
    const auto share = temp.file ("share");
    ASSERT_TRUE (share.createDirectory());
    const auto music = temp.file ("home/Music");
    ASSERT_TRUE (music.createDirectory());
    const auto nas = music.getChildFile ("nas");
    ASSERT_TRUE (share.createSymbolicLink (nas, true));
    constexpr int linkedSlots = 40, localSlots = 20;
    juce::StringArray located;
    for (int k = 0; k < linkedSlots; ++k)
    {
        located.add (share.getChildFile ("far" + juce::String (k) + ".wav").getFullPathName());
        ASSERT_TRUE (juce::File (located[k]).replaceWithText ("x"));
    }

    // The cues of the share on the second page: files that play once the share answers.
    constexpr int unaskedSlots = 24;
    const auto shareTone = temp.file ("share tone.wav");
    // Made before the window: a child process started while the program's threads run can hang
    // between its fork and its exec (in the sanitizers' allocator).
    ASSERT_TRUE (makeToneFile (shareTone, 5.0, 550.0));
    for (int k = 0; k < unaskedSlots; ++k)
        ASSERT_TRUE (shareTone.copyFileTo (share.getChildFile ("unasked" + juce::String (k) + ".wav")));
    juce::Array<juce::File> localFiles;
    for (int k = 0; k < localSlots; ++k)
    {
        // By turns: the OSC start of each moment below is of one disk, its click of the other.
        localFiles.add ((k % 2 == 0 ? music : temp.file ("root")).getChildFile ("local" + juce::String (k) + ".wav"));
        ASSERT_TRUE (localFiles.getReference (k).getParentDirectory().createDirectory());
        ASSERT_TRUE (makeToneFile (localFiles.getReference (k), 5.0));
    }
    OwnMountTable table (temp.file ("mounts"));
    table.write ("rootfs / ext4 rw 0 0\n" + tableLine ("/dev/sdb1", music.getFullPathName()));

    auto& mc = makeWithOsc();
    parts (mc).pageManager->resizeTab (0, 8, 8);
    ASSERT_TRUE (showOnDesktop (mc));
    auto& page = *parts (mc).pages[0];
    ASSERT_GE (page.buttons.size(), linkedSlots + localSlots);
    std::vector<SongButton*> locals;
    for (int k = 0; k < localSlots; ++k)
    {
        auto* slot = page.buttons[linkedSlots + k];
        slot->setFilePath (localFiles[k].getFullPathName());
        slot->data.useFadeIn = slot->data.useFadeOut = false;
        locals.push_back (slot);
    }
    for (auto* slot : locals)
        ASSERT_TRUE (waitUntil ([&] { return slot->audioFileExists(); }, 3000)) << slot->getFilePath();
    StalledShare stalled (share);
    stalled.releaseAfter (60000);
    // Not followed yet: each link is walked on the local disk's threads before its check waits.
    for (int k = 0; k < linkedSlots; ++k)
        page.buttons[k]->setFilePath (nas.getChildFile ("far" + juce::String (k) + ".wav").getFullPathName());
    // The page paints its new files first (the whole page, which a loaded machine running the
    // sanitizers may take a few hundred ms for): the tries time the starts, not that paint.
    pumpMessages (100);
    const auto stopped = juce::Time::getMillisecondCounter();
    auto waitingOnTheShare = [&]
    {
        int n = 0;
        for (auto& path : located)
            n += stalled.waitForWaitingCheck (path, 0) ? 1 : 0;
        return n;
    };

    // Generous beside a healthy disk's few milliseconds; a start held behind the share is
    // refused after its check's whole wait.
    constexpr juce::uint32 bound = 350;
    const int moments[] = { 0, 300, 1000, 3000, 6000 };
    for (int m = 0; m < (int) std::size (moments); ++m)
    {
        const int afterMs = moments[m];
        SCOPED_TRACE ("started " + juce::String (afterMs) + " ms after the share stopped");
        while (juce::Time::getMillisecondCounter() < stopped + (juce::uint32) afterMs)
            pumpMessages (1);
        // The try goes at the time it names (a try before it that was held makes it late).
        EXPECT_LT (juce::Time::getMillisecondCounter() - stopped, (juce::uint32) afterMs + bound);
        if (afterMs >= 6000)
        {
            EXPECT_GE (waitingOnTheShare(), zentrel::playback::MediaPresence::setAsideMostPerMount)
                << "the share's checks do not yet hold its threads";
        }

        auto* byOsc = locals[(size_t) (2 * m)];
        const auto acknowledged = count ("/zentrel/ack/play");
        const auto sent = juce::Time::getMillisecondCounter();
        send (playAddress (mc, byOsc));
        EXPECT_TRUE (waitUntil ([&] { return byOsc->getPlayState() == PlayState::Playing && count ("/zentrel/ack/play") > acknowledged; }, 5000))
            << "the OSC start was refused";
        EXPECT_LT (juce::Time::getMillisecondCounter() - sent, bound) << "the OSC start waited behind the share";

        auto* clicked = locals[(size_t) (2 * m + 1)];
        const auto click = juce::Time::getMillisecondCounter();
        clicked->onClick (clicked);
        EXPECT_LT (juce::Time::getMillisecondCounter() - click, bound) << "the click waited behind the share";
        EXPECT_EQ (clicked->getPlayState(), PlayState::Playing) << "the click was refused";

        for (auto* slot : locals)
            EXPECT_TRUE (slot->audioFileExists() && ! slot->isEmpty()) << slot->getFilePath() << " lost its look";
        parts (mc).engine.stopSongButton (&byOsc->data);
        parts (mc).engine.stopSongButton (&clicked->data);
        EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty());
    }

    // Starts of the share's cues, the share silent for seconds, each followed 50 ms later by a
    // start of a local cue: ten on screen, whose checks have long gone silent, and, on the second
    // page, never shown, cues whose files no check has asked about: each of their starts asks the
    // first check of its file, which walks the link on the local disk and then waits on the share.
    // Every local cue is acknowledged within 150 ms of when it was due (no start of the share's
    // held the message thread more than a moment), none of the share's cues plays, and each is
    // refused as a file that does not answer.
    std::vector<SongButton*> shareCues (page.buttons.begin(), page.buttons.begin() + 10);
    auto& unseen = *parts (mc).pages[1];
    ASSERT_GE (unseen.buttons.size(), unaskedSlots);
    for (int k = 0; k < unaskedSlots; ++k)
    {
        // The slot's data alone: its button would ask the record about the file.
        auto* slot = unseen.buttons[k];
        slot->data.setFilePath (nas.getChildFile ("unasked" + juce::String (k) + ".wav").getFullPathName());
        slot->data.useFadeIn = slot->data.useFadeOut = false;
        shareCues.push_back (slot);
    }
    for (size_t k = 0; k < shareCues.size(); ++k)
    {
        SCOPED_TRACE ("a start of " + shareCues[k]->getFilePath() + ", then a local one");
        EXPECT_LT (localStartAfter (mc, shareCues[k], locals[k % locals.size()]), 150u) << "the local start waited behind the share's";
        EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty()) << "a cue of the share started";
    }
    const auto log = logText();
    for (auto* slot : locals)
        EXPECT_FALSE (log.contains ("does not answer: " + slot->getFilePath())) << slot->getFilePath();
    EXPECT_FALSE (log.contains ("OSC: Button has no song or button is null"));
    for (auto* cue : shareCues)
        EXPECT_TRUE (log.contains ("OSC: File does not answer: " + cue->getFilePath())) << cue->getFilePath();
    EXPECT_FALSE (stalled.wasReleasedByWatchdog());

    // Once the share answers again, its cues play within a few seconds (a start is tried again
    // until then).
    stalled.release();
    for (auto* cue : { unseen.buttons[0], unseen.buttons[unaskedSlots - 1] })
        EXPECT_TRUE (playsWithinSeconds (mc, cue)) << cue->getFilePath() << " does not play once the share answers";
    mc.removeFromDesktop();
}

// A share that really stops answering (a file system mounted over its folder that answers
// nothing, as under a hard mount whose server has gone), reached through ~/Music/nas, and cues
// whose way crosses it: ~/Music/nas/back/bK.wav, where `back` is a link on the share to a folder on
// "/", so the file lies on "/" but an open of its path waits on the share. Four of the share's
// cues are on screen beside local cues on "/". Two seconds after the share stopped (its cues on
// screen no longer look there), starts of cues on the second page, never shown, each followed
// 50 ms later by a start of a local cue: eight whose way crosses the share, checked while it
// answered, and eight of the share whose files no check has asked about. Every local cue is
// acknowledged within 150 ms of when it was due, none of the others plays, each is refused as a
// file that does not answer, and no open of a file waited out its bound; once the share answers
// again, they all play within a few seconds.
TEST_F (RemoteControlTest, LocalCuesStartWhileAShareOnTheWayOfOtherCuesDoesNotAnswer)
{
    const auto share = temp.file ("share"), back = temp.file ("root/back"), nas = temp.file ("home/Music/nas");
    ASSERT_TRUE (share.createDirectory());
    ASSERT_TRUE (back.createDirectory());
    ASSERT_TRUE (nas.getParentDirectory().createDirectory());
    ASSERT_TRUE (share.createSymbolicLink (nas, true));
    ASSERT_TRUE (back.createSymbolicLink (share.getChildFile ("back"), true));
    constexpr int shown = 4, locals = 8, crossing = 8, unasked = 8;
    // Made before the window: a child process started while the program's threads run can hang
    // between its fork and its exec (in the sanitizers' allocator).
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 5.0));
    juce::StringArray shownPaths, localPaths, unseenPaths;
    for (int k = 0; k < shown; ++k)
    {
        ASSERT_TRUE (share.getChildFile ("shown" + juce::String (k) + ".wav").replaceWithText ("x"));
        shownPaths.add (nas.getChildFile ("shown" + juce::String (k) + ".wav").getFullPathName());
    }
    for (int k = 0; k < locals; ++k)
    {
        localPaths.add (temp.file ("root/local" + juce::String (k) + ".wav").getFullPathName());
        ASSERT_TRUE (tone.copyFileTo (localPaths[k]));
    }
    for (int k = 0; k < crossing; ++k)
    {
        ASSERT_TRUE (tone.copyFileTo (back.getChildFile ("b" + juce::String (k) + ".wav")));
        unseenPaths.add (nas.getChildFile ("back/b" + juce::String (k) + ".wav").getFullPathName());
    }
    for (int k = 0; k < unasked; ++k)
    {
        ASSERT_TRUE (tone.copyFileTo (share.getChildFile ("unasked" + juce::String (k) + ".wav")));
        unseenPaths.add (nas.getChildFile ("unasked" + juce::String (k) + ".wav").getFullPathName());
    }
    OwnMountTable table (temp.file ("mounts"));
    table.write ("rootfs / ext4 rw 0 0\n" + tableLine ("server:/share", share.getFullPathName()));

    auto& mc = makeWithOsc();
    ASSERT_TRUE (showOnDesktop (mc));
    auto& page = *parts (mc).pages[0];
    auto& unseen = *parts (mc).pages[1];
    ASSERT_GE (page.buttons.size(), shown + locals);
    ASSERT_GE (unseen.buttons.size(), crossing + unasked);
    using zentrel::playback::MediaPresence;
    auto answeredThere = [] (const juce::String& path) { return MediaPresence::get().lookUp (path, false) == MediaPresence::Answer::there; };
    for (int k = 0; k < shown + locals; ++k)
    {
        auto* slot = page.buttons[k];
        slot->setFilePath (k < shown ? shownPaths[k] : localPaths[k - shown]);
        slot->data.useFadeIn = slot->data.useFadeOut = false;
        ASSERT_TRUE (waitUntil ([&] { return answeredThere (slot->getFilePath()); }, 3000)) << slot->getFilePath();
    }
    for (int k = 0; k < crossing + unasked; ++k)
    {
        auto* slot = unseen.buttons[k];
        // The ways are walked while the share answers; the share's cues here are set in the slots'
        // data alone (their buttons would ask the record about the files).
        if (k < crossing)
        {
            slot->setFilePath (unseenPaths[k]);
            ASSERT_TRUE (waitUntil ([&] { return answeredThere (slot->getFilePath()); }, 3000)) << slot->getFilePath();
        }
        else
        {
            slot->data.setFilePath (unseenPaths[k]);
        }
        slot->data.useFadeIn = slot->data.useFadeOut = false;
    }

    FrozenShare frozen (share);
    // Not a service the test run starts: where the machine has no /dev/fuse or the run may not
    // mount (no root, no mount namespace of its own), the test cannot be had, in CI too.
    if (! frozen.isFrozen())
        GTEST_SKIP() << "a frozen share needs /dev/fuse and the right to mount, and this run has not both";
    frozen.releaseAfter (60000);
    const auto stopped = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() < stopped + 2000)
        pumpMessages (10);
    for (int k = 0; k < shown; ++k)
        ASSERT_TRUE (waitUntil ([&] { return ! page.buttons[k]->audioFileExists(); }, 3000)) << shownPaths[k] << " still looks there";

    for (int k = 0; k < crossing + unasked; ++k)
    {
        SCOPED_TRACE ("a start of " + unseenPaths[k] + ", then a local one");
        EXPECT_LT (localStartAfter (mc, unseen.buttons[k], page.buttons[shown + k % locals]), 150u) << "the local start waited behind the share";
        EXPECT_TRUE (parts (mc).engine.isPlayingListEmpty()) << "a cue behind the share started";
    }
    const auto log = logText();
    EXPECT_FALSE (log.contains ("did not open within"));
    for (const auto& path : unseenPaths)
        EXPECT_TRUE (log.contains ("OSC: File does not answer: " + path)) << path;
    EXPECT_FALSE (frozen.wasReleasedByWatchdog());

    // Once the share answers again, they play within a few seconds (a start is tried again until
    // then).
    frozen.release();
    for (int k = 0; k < crossing + unasked; ++k)
        EXPECT_TRUE (playsWithinSeconds (mc, unseen.buttons[k])) << unseenPaths[k] << " does not play once the share answers";
    mc.removeFromDesktop();
}

// A share that answers slowly (a VPN, a share across town), reached through ~/Music/nas, one of
// whose files hangs (another machine holds it) while its others answer at the share's pace: a real
// file system that answers every question after the time given, four of whose cues are on screen
// (checked again about once a second, so the record knows how the share answers). At each pace, an
// OSC start of the hanging cue is refused as a file that does not answer, and the starts sent after
// it, 100 ms and about 600 ms later, of cues on a page never shown whose files no check had asked
// about, and of a cue on screen, all play: one file that hangs does not make the share's other
// files count as files that do not answer.
TEST_F (RemoteControlTest, ASlowShareWhoseOneFileHangsPlaysItsOtherCues)
{
    const auto share = temp.file ("share"), music = temp.file ("home/Music");
    ASSERT_TRUE (share.createDirectory());
    ASSERT_TRUE (music.createDirectory());
    const auto nas = music.getChildFile ("nas");
    ASSERT_TRUE (share.createSymbolicLink (nas, true));
    constexpr int paces[] = { 15, 35, 60, 80 };
    constexpr int paceCount = (int) std::size (paces), shown = 4;
    static_assert (shown >= paceCount);
    // Made before the window: a child process started while the program's threads run can hang
    // between its fork and its exec (in the sanitizers' allocator).
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (makeToneFile (tone, 10.0));
    auto onShare = [&] (const juce::String& name)
    {
        EXPECT_TRUE (tone.copyFileTo (share.getChildFile (name)));
        return nas.getChildFile (name).getFullPathName();
    };
    juce::StringArray shownPaths;
    for (int k = 0; k < shown; ++k)
        shownPaths.add (onShare ("shown" + juce::String (k) + ".wav"));
    // Each pace has a hanging file of its own: a start never waits again for a check that has
    // gone silent, so a file that hung at one pace would not be asked at the next.
    juce::StringArray hangingPaths, unaskedPaths;
    for (int p = 0; p < paceCount; ++p)
    {
        hangingPaths.add (onShare ("hanging" + juce::String (p) + ".wav"));
        for (int k = 0; k < 2; ++k)
            unaskedPaths.add (onShare ("unasked" + juce::String (p) + "-" + juce::String (k) + ".wav"));
    }

    SlowShare slow (share, paces[0]);
    // As a network client keeps what it was told of a name for a moment: a start that opens a
    // file just looked at does not ask for it again.
    slow.cacheAnswersFor (1000);
    // Not a service the test run starts: where the machine has no /dev/fuse or the run may not
    // mount (no root, no mount namespace of its own), the test cannot be had, in CI too.
    if (! slow.isMounted())
        GTEST_SKIP() << "a slow share needs /dev/fuse and the right to mount, and this run has not both";
    slow.releaseAfter (60000);
    for (int p = 0; p < paceCount; ++p)
        slow.hang ("hanging" + juce::String (p) + ".wav");
    OwnMountTable table (temp.file ("mounts"));
    table.write ("rootfs / ext4 rw 0 0\n" + tableLine ("/dev/sdb1", music.getFullPathName())
                 + tableLine ("server:/share", share.getFullPathName()));

    auto& mc = makeWithOsc();
    ASSERT_TRUE (showOnDesktop (mc));
    auto& page = *parts (mc).pages[0];
    auto& unseen = *parts (mc).pages[1];
    ASSERT_GE (page.buttons.size(), shown);
    ASSERT_GE (unseen.buttons.size(), hangingPaths.size() + unaskedPaths.size());
    using zentrel::playback::MediaPresence;
    for (int k = 0; k < shown; ++k)
    {
        auto* slot = page.buttons[k];
        slot->setFilePath (shownPaths[k]);
        slot->data.useFadeIn = slot->data.useFadeOut = false;
        ASSERT_TRUE (waitUntil ([&] { return MediaPresence::get().lookUp (shownPaths[k], false) == MediaPresence::Answer::there; }, 3000))
            << shownPaths[k];
    }
    // The slots' data alone: their buttons would ask the record about the files.
    auto unseenCue = [&] (int k, const juce::String& path)
    {
        auto* slot = unseen.buttons[k];
        slot->data.setFilePath (path);
        slot->data.useFadeIn = slot->data.useFadeOut = false;
        return slot;
    };

    for (int p = 0; p < paceCount; ++p)
    {
        SCOPED_TRACE ("the share answers in " + juce::String (paces[p]) + " ms a question");
        slow.setMsPerQuestion (paces[p]);
        // The record hears the share's pace from the cues on screen (and a show's load).
        for (int round = 0; round < 2; ++round)
            MediaPresence::get().checkAll (shownPaths);
        pumpMessages (2000);

        auto* hanging = unseenCue (3 * p, hangingPaths[p]);
        auto* soon = unseenCue (3 * p + 1, unaskedPaths[2 * p]);
        auto* later = unseenCue (3 * p + 2, unaskedPaths[2 * p + 1]);
        auto* onScreen = page.buttons[p];
        const std::vector<SongButton*> toPlay { soon, later, onScreen };
        const auto acknowledged = count ("/zentrel/ack/play");
        const auto logBefore = logText().length();

        // The second start is sent by a peer of its own while the program runs on: the message
        // thread takes it once the hanging cue's start has given up.
        const auto sent = juce::Time::getMillisecondCounter();
        send (playAddress (mc, hanging));
        std::thread peer ([port = receivePort, address = playAddress (mc, soon)]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            juce::OSCSender second;
            if (second.connect ("127.0.0.1", port))
                second.send (address);
        });
        while (juce::Time::getMillisecondCounter() < sent + 600)
            pumpMessages (1);
        peer.join();
        send (playAddress (mc, later));
        send (playAddress (mc, onScreen));

        std::vector<bool> played (toPlay.size(), false);
        waitUntil ([&]
        {
            for (size_t k = 0; k < toPlay.size(); ++k)
                played[k] = played[k] || toPlay[k]->getPlayState() == PlayState::Playing;
            return std::all_of (played.begin(), played.end(), [] (bool b) { return b; })
                && count ("/zentrel/ack/play") >= acknowledged + (int) toPlay.size();
        }, 5000);
        const auto log = logText();
        EXPECT_TRUE (log.contains ("OSC: File does not answer: " + hangingPaths[p]));
        EXPECT_EQ (parts (mc).engine.findPlayingSlot (&hanging->data), nullptr) << "the hanging cue plays";
        juce::StringArray lines;
        lines.addLines (log.substring (logBefore));
        for (size_t k = 0; k < toPlay.size(); ++k)
        {
            // What refused it, when something did.
            const auto path = toPlay[k]->getFilePath();
            juce::String refusal;
            for (const auto& line : lines)
                if (line.endsWith (": " + path) && (line.contains ("ERROR") || line.contains ("does not answer")))
                    refusal << "\n  " << line;
            EXPECT_TRUE (played[k]) << path << " did not play" << refusal;
            parts (mc).engine.stopSongButton (&toPlay[k]->data);
        }
        EXPECT_EQ (count ("/zentrel/ack/play"), acknowledged + (int) std::count (played.begin(), played.end(), true));
        EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 3000));
    }

    slow.release();
    EXPECT_FALSE (slow.wasReleasedByWatchdog());
    mc.removeFromDesktop();
}

TEST_F (RemoteControlTest, TheMidiUnloadMessagesGoOutAtExitWithoutAnyOscHost)
{
    TcpListener desk;   // a network MIDI device
    zentrel::model::SettingsValues values;
    values.midiEnabled = true;
    MIDIDevice device;
    device.name = "Desk";
    device.connectionType = 1;
    device.networkHost = "127.0.0.1";
    device.networkPort = desk.port();
    MIDIMessageData unload;
    unload.type = MIDIMessageType::ProgramChange;
    unload.channel = 1;
    unload.data1 = 9;
    unload.trigger = LifecycleTrigger::ConfigUnload;
    MIDIMessageData shutdown = unload;
    shutdown.data1 = 10;
    shutdown.trigger = LifecycleTrigger::Shutdown;
    device.messages.add (unload);
    device.messages.add (shutdown);
    values.midiDevices.push_back (device);
    ASSERT_TRUE (zentrel::model::SettingsFile::saveSettings (zentrel::app::paths::settingsFile(), values).wasOk());

    component = std::make_unique<MainComponent>();
    ASSERT_TRUE (parts (*component).settingsValues.oscHosts.empty());
    component->saveConfiguration (temp.file ("show.json"));
    ASSERT_TRUE (parts (*component).currentConfigFile.existsAsFile());
    component.reset();

    // Program Change 9 (unload), then 10 (shutdown).
    EXPECT_TRUE (desk.waitForBytes (4));
    EXPECT_EQ (hexOf (desk.bytes()), "c009c00a");
}

namespace
{
    // A slot of page 0 playing a file while the show goes on around it, as the operator meets it:
    // slots 2 and 3 (a file, then a scene with its loop flag on) lie on the slot clipboard, and a
    // paste from the empty slot 0 writes them over slots 0 and 1, the second over the playing one.
    class PlayingSlotUnderAPaste : public RemoteControlTest
    {
    protected:
        void SetUp() override
        {
            RemoteControlTest::SetUp();
            ASSERT_TRUE (makeToneFile (tone, 60.0));
            ASSERT_TRUE (makeToneFile (otherTone, 60.0, 550.0));
        }

        MainComponent& makeShow()
        {
            auto& mc = makeWithOsc();
            auto& page = *parts (mc).pages[0];
            slot = page.buttons[1];
            page.buttons[2]->setFilePath (otherTone.getFullPathName());
            auto* scene = page.buttons[3];
            scene->setSlotMode (SlotMode::Scene);
            scene->setLoop (true);
            auto& clipboard = parts (mc).pageManager->clipboard;
            clipboard.toggleSlotSelection (page.buttons[2], true);
            clipboard.toggleSlotSelection (scene, true);
            clipboard.copySelectedSlots();
            clipboard.clearSlotSelection();
            // A stop of the playing slot fades it out over a quarter of a second.
            parts (mc).engine.fadeOutTime = 0.25f;
            return mc;
        }

        // Slot 1 plays its file (from a click), slot 0 is empty again.
        void playFile (MainComponent& mc, const juce::File& file)
        {
            auto& page = *parts (mc).pages[0];
            page.buttons[0]->resetSlot();
            slot->setSlotMode (SlotMode::Single);
            slot->setFilePath (file.getFullPathName());
            slot->setLoop (false);
            slot->data.useFadeIn = false;
            slot->data.useFadeOut = true;
            slot->onClick (slot);
            ASSERT_TRUE (waitUntil ([&] { return slot->getPlayState() == PlayState::Playing; }));
            ASSERT_GT (outputPeak (mc), 0.01f);
        }

        void pasteOverIt (MainComponent& mc)
        {
            parts (mc).pages[0]->buttons[0]->handleContextMenuResult (8);   // the slot menu's paste
            ASSERT_EQ (slot->getSlotMode(), SlotMode::Scene);
            ASSERT_TRUE (slot->getData().loop);
            ASSERT_NE (parts (mc).engine.findPlayingSlot (&slot->data), nullptr);
        }

        // The loudest sample that reached the device over a moment.
        float outputPeak (MainComponent& mc)
        {
            auto& stage = parts (mc).engine.getOutputs().sessionStage;
            pumpMessages (60);
            stage.takeOutputPeak();
            pumpMessages (250);
            return stage.takeOutputPeak();
        }

        // What the operator sees once the timer has run: the slot's state, the transport buttons.
        void expectShown (MainComponent& mc, bool paused)
        {
            pumpMessages (100);
            auto p = parts (mc);
            EXPECT_EQ (slot->getPlayState(), paused ? PlayState::Paused : PlayState::Stopped);
            EXPECT_EQ (p.playButton.isEnabled(), paused) << "PLAY";
            EXPECT_FALSE (p.pauseButton.isEnabled()) << "PAUSE";
            EXPECT_FALSE (p.fadeOutButton.isEnabled()) << "FADE OUT";
            EXPECT_EQ (p.stopButton.isEnabled(), paused) << "STOP";
            EXPECT_EQ (p.engine.isGloballyPaused() || p.engine.hasPausedEntries(), paused);
        }

        void stopEverything (MainComponent& mc)
        {
            auto& engine = parts (mc).engine;
            engine.stopAllSongs();
            ASSERT_TRUE (waitUntil ([&] { return engine.isPlayingListEmpty(); }));
        }

        const juce::File tone = temp.file ("tone.wav"), otherTone = temp.file ("other.wav");
        SongButton* slot = nullptr;
    };
}

// A paste that writes a scene over a slot that plays a file leaves that file to every stop, pause
// and fade there is, as it started: none of them takes it for a scene. A stop ends it (after its
// fade-out), a pause silences it where it is, and the transport buttons agree afterwards.
TEST_F (PlayingSlotUnderAPaste, EveryStopPauseAndFadeReachesTheFileThatPlays)
{
    auto& mc = makeShow();
    parts (mc).midiController->setMappings ({ { MIDICommandType::SlotStop, 1, 144, 70, 1, true },
                                              { MIDICommandType::GlobalStop, 1, 144, 71, -1, true },
                                              { MIDICommandType::GlobalPause, 1, 144, 72, -1, true },
                                              { MIDICommandType::SlotPause, 1, 144, 73, 1, true } });
    auto midi = [&] (int note) { parts (mc).midiController->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)); };
    auto key = [&] (const juce::KeyPress& k) { mc.keyPressed (k); };

    struct Road { const char* name; bool pauses; std::function<void()> act; };
    const Road roads[] = {
        { "a click on the slot",     false, [&] { slot->onClick (slot); } },
        { "STOP",                    false, [&] { parts (mc).stopButton.triggerClick(); } },
        { "Escape",                  false, [&] { key (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "FADE OUT",                false, [&] { parts (mc).fadeOutButton.triggerClick(); } },
        { "F",                       false, [&] { key (juce::KeyPress ('f')); } },
        { "the timeline's stop",     false, [&] { parts (mc).timeline.onStopClicked (slot); } },
        { "the stop media key",      false, [&] { mc.stopAllWithStatus(); } },
        { "OSC stop",                false, [&] { send ("/zentrel/stop"); } },
        { "OSC stopslot",            false, [&] { send ("/zentrel/stopslot/0/0/1"); } },
        { "MIDI slot stop",          false, [&] { midi (70); } },
        { "MIDI stop",               false, [&] { midi (71); } },
        { "PAUSE",                   true,  [&] { parts (mc).pauseButton.triggerClick(); } },
        { "Space",                   true,  [&] { key (juce::KeyPress (juce::KeyPress::spaceKey)); } },
        { "the timeline's pause",    true,  [&] { parts (mc).timeline.onPauseClicked (slot); } },
        { "the play/pause media key", true, [&] { mc.togglePauseResumeAll(); } },
        { "OSC pause",               true,  [&] { send ("/zentrel/pause"); } },
        { "OSC pauseslot",           true,  [&] { send ("/zentrel/pauseslot/0/0/1"); } },
        { "MIDI pause",              true,  [&] { midi (72); } },
        { "MIDI slot pause",         true,  [&] { midi (73); } },
    };

    auto& engine = parts (mc).engine;
    for (auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        ASSERT_NO_FATAL_FAILURE (playFile (mc, tone));
        ASSERT_NO_FATAL_FAILURE (pasteOverIt (mc));

        road.act();
        if (road.pauses)
        {
            EXPECT_TRUE (waitUntil ([&] { auto* e = engine.findPlayingSlot (&slot->data); return e != nullptr && e->isPaused
                                                                                              && slot->getPlayState() == PlayState::Paused; }, 3000));
        }
        else
        {
            EXPECT_TRUE (waitUntil ([&] { return engine.findPlayingSlot (&slot->data) == nullptr; }, 3000)) << "it plays on";
        }
        EXPECT_EQ (outputPeak (mc), 0.0f);
        expectShown (mc, road.pauses);
        ASSERT_NO_FATAL_FAILURE (stopEverything (mc));
    }

    const auto answers = answersSoFar();
    EXPECT_EQ (occurrences (answers, "/zentrel/ack/stopslot 0"), 1);
    EXPECT_EQ (occurrences (answers, "/zentrel/ack/pauseslot 0"), 1);
    EXPECT_FALSE (logText().contains ("Cannot stop scene slot"));
    EXPECT_FALSE (logText().contains ("Cannot pause scene slot"));
}

// The pasted loop flag does not make a file loop that was started without it: it ends at its end.
TEST_F (PlayingSlotUnderAPaste, TheFileEndsAsItStartedWhateverThePasteSays)
{
    const auto brief = temp.file ("brief.wav");
    ASSERT_TRUE (makeToneFile (brief, 1.0));
    auto& mc = makeShow();
    ASSERT_NO_FATAL_FAILURE (playFile (mc, brief));
    ASSERT_NO_FATAL_FAILURE (pasteOverIt (mc));
    EXPECT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 4000)) << "it loops as the pasted slot says";
    EXPECT_FALSE (logText().contains ("Looping song"));
    EXPECT_EQ (outputPeak (mc), 0.0f);
    expectShown (mc, false);
}

// The other way round: a scene that runs while a paste writes a file over its slot still runs its
// time. Neither a click nor STOP nor a remote stop of the slot ends it; it ends by itself.
TEST_F (PlayingSlotUnderAPaste, ARunningSceneRunsItsTimeWhateverIsPastedOverIt)
{
    auto& mc = makeShow();
    auto& page = *parts (mc).pages[0];
    auto& clipboard = parts (mc).pageManager->clipboard;
    page.buttons[3]->resetSlot();
    page.buttons[3]->setFilePath (tone.getFullPathName());
    clipboard.toggleSlotSelection (page.buttons[2], true);
    clipboard.toggleSlotSelection (page.buttons[3], true);
    clipboard.copySelectedSlots();
    clipboard.clearSlotSelection();

    slot->setSlotMode (SlotMode::Scene);
    slot->onClick (slot);
    auto& engine = parts (mc).engine;
    auto* entry = engine.findPlayingSlot (&slot->data);
    ASSERT_TRUE (entry != nullptr && entry->isScene);
    const auto started = juce::Time::getMillisecondCounter();
    page.buttons[0]->handleContextMenuResult (8);
    ASSERT_EQ (slot->getSlotMode(), SlotMode::Single);
    ASSERT_TRUE (slot->audioFileExists());

    slot->onClick (slot);
    parts (mc).stopButton.triggerClick();
    send ("/zentrel/stopslot/0/0/1");
    pumpMessages (300);
    EXPECT_NE (engine.findPlayingSlot (&slot->data), nullptr) << "the scene was cut short";
    EXPECT_EQ (outputPeak (mc), 0.0f);   // nothing of the pasted file plays
    EXPECT_TRUE (waitUntil ([&] { return engine.isPlayingListEmpty(); }, 4000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 1900u);
    expectShown (mc, false);
    const auto answers = answersSoFar();
    EXPECT_EQ (occurrences (answers, "/zentrel/ack/stopslot 0"), 0);

    // Cleared while it runs, a scene still ends at its time rather than staying listed.
    slot->setSlotMode (SlotMode::Scene);
    slot->onClick (slot);
    ASSERT_NE (engine.findPlayingSlot (&slot->data), nullptr);
    slot->resetSlot();
    EXPECT_TRUE (waitUntil ([&] { return engine.isPlayingListEmpty(); }, 4000)) << "the cleared scene stays listed";
    expectShown (mc, false);
}

// Whatever else changes a playing slot's content (the slot editor's OK, its Remove Song, Clear
// Slot) leaves nothing half-playing: the sound plays on by what it started as and obeys a stop,
// or it ends with the change; either way the slot and the transport buttons show what is heard.
TEST_F (PlayingSlotUnderAPaste, OtherChangesUnderAPlayingSlotLeaveNothingHalfPlaying)
{
    auto& mc = makeShow();
    mc.setSize (1400, 1000);
    auto editor = [&] { return dynamic_cast<zentrel::ui::slot_editor::SlotEditDialog*> (parts (mc).dialogs.getDialog()); };
    auto confirmEditor = [&]
    {
        editor()->getOkButton().triggerClick();
        ASSERT_TRUE (waitUntil ([&] { return editor() == nullptr; }));
    };

    struct Change { const char* name; bool endsWithIt; std::function<void()> make; };
    const Change changes[] = {
        { "the editor's OK makes it a looping scene without fades", false, [&]
          {
              mc.showSlotEditDialog (slot);
              ASSERT_NE (editor(), nullptr);
              editor()->setSlotMode (SlotMode::Scene);
              editor()->setLoop (true);
              editor()->setUseFadeOut (false);
              confirmEditor();
          } },
        { "the editor's Remove Song, then OK", true, [&]
          {
              mc.showSlotEditDialog (slot);
              ASSERT_NE (editor(), nullptr);
              editor()->onRemoveSong();
              confirmEditor();
          } },
        { "Clear Slot", true, [&] { slot->resetSlot(); } },
    };

    auto& engine = parts (mc).engine;
    for (auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        ASSERT_NO_FATAL_FAILURE (playFile (mc, tone));
        ASSERT_NO_FATAL_FAILURE (change.make());
        if (! change.endsWithIt)
        {
            ASSERT_NE (engine.findPlayingSlot (&slot->data), nullptr);
            EXPECT_GT (outputPeak (mc), 0.01f);
            EXPECT_EQ (slot->getPlayState(), PlayState::Playing);
            parts (mc).stopButton.triggerClick();
        }
        EXPECT_TRUE (waitUntil ([&] { return engine.isPlayingListEmpty(); }, 3000)) << "it plays on";
        EXPECT_EQ (outputPeak (mc), 0.0f);
        expectShown (mc, false);
        ASSERT_NO_FATAL_FAILURE (stopEverything (mc));
    }
}
