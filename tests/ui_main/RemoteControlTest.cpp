// Remote commands against the real main component: OSC over loopback, feedback and slot messages
// seen by real UDP peers, audio through the JACK dummy server, MIDI to a network peer.
#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "MainComponentFixture.h"
#include "../control/ControlTestSupport.h"

#include "ui/main/MainComponent.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Texts.h"

#include <algorithm>
#include <cstdlib>
#include <set>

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

        // The answers to everything sent so far: "/zentrel/talk" goes last, and once its answer
        // is in, every earlier answer is too (loopback keeps the order).
        std::vector<juce::String> answersSoFar()
        {
            const auto before = count ("/zentrel/ack/talk");
            send ("/zentrel/talk");
            EXPECT_TRUE (waitUntil ([&] { return count ("/zentrel/ack/talk") > before; }, 5000));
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
