// OSC learn on a running receiver and MIDI learn through the port seam: the learned message
// crosses from the receiving thread to the message thread, and the hook never outlives its
// dialog or its listening.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "../control/ControlTestSupport.h"

#include "app/Theme.h"
#include "control/MIDIController.h"
#include "control/OSCController.h"
#include "ui/settings/MIDIDialogs.h"
#include "ui/settings/OSCDialogs.h"

#include <juce_osc/juce_osc.h>
#include <atomic>
#include <thread>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::control;
using namespace zentrel::ui::settings;

using namespace zentrel::test;

namespace
{
    // A running receiver whose normal handler counts the messages it would execute as commands.
    struct RunningReceiver
    {
        RunningReceiver()
        {
            controller.onMessage = [this] (const OSCController::SimpleOSCMessage&) { ++commands; };
            started = controller.startReceiver (0);
            sender.connect ("127.0.0.1", controller.getBoundReceivePort());
        }
        ~RunningReceiver() { controller.stopReceiver(); }

        void send (const juce::OSCMessage& m) { sender.send (m); }

        // Hands a message to the current handler from a thread of its own, as the receive
        // thread does, and returns when the handler has returned.
        void deliverOnOtherThread (const juce::String& address)
        {
            std::thread t ([this, address] { controller.onMessage.call (OSCController::SimpleOSCMessage { address, {} }); });
            t.join();
        }

        OSCController controller;
        juce::OSCSender sender;
        std::atomic<int> commands { 0 };
        bool started = false;
    };

    void click (juce::Button& button)
    {
        button.triggerClick();
        deliverPostedMessages();
    }

    juce::OSCMessage message (const juce::String& address) { return juce::OSCMessage (juce::OSCAddressPattern (address)); }
}

TEST (IntegrationLearn, OscLearnTakesTheFirstMessageThenCommandsFlowAgain)
{
    languageFlag = 0;
    RunningReceiver r;
    ASSERT_TRUE (r.started);

    struct Case { juce::OSCMessage sent; int typeId; const char* value; };
    auto withFloat = message ("/fader/1"); withFloat.addFloat32 (0.75f);
    auto withInt = message ("/button/42"); withInt.addInt32 (42);
    auto withText = message ("/name"); withText.addString ("Intro");
    auto bare = message ("/go");
    const Case cases[] = { { withFloat, 2, "0.75" }, { withInt, 1, "42" }, { withText, 3, "Intro" }, { bare, 1, "old" } };

    for (auto& c : cases)
    {
        OSCEndpoint start;
        start.endpoint = "/before";
        start.value = "old";
        OSCEndpointDialog dialog (start, &r.controller, {});
        ASSERT_TRUE (dialog.learnButton.isEnabled());

        click (dialog.learnButton);
        EXPECT_TRUE (dialog.isListening());
        EXPECT_EQ (dialog.learnButton.getButtonText(), "Listening...");
        const int commandsBefore = r.commands.load();

        r.send (c.sent);
        ASSERT_TRUE (waitUntil ([&] { return ! dialog.isListening(); }));
        EXPECT_EQ (r.commands.load(), commandsBefore);   // learned, not executed
        EXPECT_EQ (dialog.addressEditor.getText(), c.sent.getAddressPattern().toString());
        EXPECT_EQ (dialog.typeBox.getSelectedId(), c.typeId);
        EXPECT_EQ (dialog.valueEditor.getText(), c.value);
        EXPECT_EQ (dialog.learnButton.getButtonText(), "Learn");

        r.send (message ("/command"));
        EXPECT_TRUE (waitUntil ([&] { return r.commands.load() == commandsBefore + 1; }));
    }
}

TEST (IntegrationLearn, OscLearnRunsNoneOfABurstAsACommand)
{
    languageFlag = 0;
    RunningReceiver r;
    ASSERT_TRUE (r.started);

    // The burst ends with a datagram from a socket of its own: once the receiver names that
    // socket as the last sender, the burst before it has passed the learn hook.
    juce::DatagramSocket lastSocket;
    ASSERT_TRUE (lastSocket.bindToPort (0, "127.0.0.1"));
    juce::OSCSender lastSender;
    ASSERT_TRUE (lastSender.connectToSocket (lastSocket, "127.0.0.1", r.controller.getBoundReceivePort()));

    OSCEndpointDialog dialog (OSCEndpoint{}, &r.controller, {});
    click (dialog.learnButton);
    ASSERT_TRUE (dialog.isListening());

    // The whole burst arrives while the learnt message still waits for the message thread, so
    // all of it comes while the dialog listens.
    for (int i = 1; i <= 20; ++i)
    {
        auto m = message ("/burst/" + juce::String (i));
        m.addInt32 (i);
        r.send (m);
    }
    lastSender.send (message ("/burst/last"));

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (r.controller.getLastSenderPort() != lastSocket.getBoundPort() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    ASSERT_EQ (r.controller.getLastSenderPort(), lastSocket.getBoundPort());
    juce::Thread::sleep (100);   // a datagram of the burst overtaken on another core lands as well
    EXPECT_TRUE (dialog.isListening());

    ASSERT_TRUE (waitUntil ([&] { return ! dialog.isListening(); }));
    pumpMessages (50);
    EXPECT_EQ (r.commands.load(), 0);
    EXPECT_EQ (dialog.addressEditor.getText(), "/burst/1");
    EXPECT_EQ (dialog.valueEditor.getText(), "1");

    // Listening has ended: commands act again.
    r.send (message ("/command"));
    EXPECT_TRUE (waitUntil ([&] { return r.commands.load() == 1; }));
}

TEST (IntegrationLearn, OscLearnTakesAMessageFromOscsend)
{
    RunningReceiver r;
    ASSERT_TRUE (r.started);
    if (! juce::File ("/usr/bin/oscsend").existsAsFile())
        GTEST_SKIP() << "oscsend is not installed";

    OSCEndpointDialog dialog (OSCEndpoint{}, &r.controller, {});
    dialog.toggleLearn();
    juce::ChildProcess oscsend;
    ASSERT_TRUE (oscsend.start (juce::StringArray { "oscsend", "127.0.0.1", juce::String (r.controller.getBoundReceivePort()),
                                                    "/cue/7/go", "s", "Intro" }));
    oscsend.waitForProcessToFinish (5000);
    ASSERT_TRUE (waitUntil ([&] { return ! dialog.isListening(); }));
    EXPECT_EQ (dialog.getEndpoint().endpoint, "/cue/7/go");
    EXPECT_EQ (dialog.getEndpoint().valueType, OSCValueType::String);
    EXPECT_EQ (dialog.getEndpoint().value, "Intro");
}

TEST (IntegrationLearn, OscLearnEndsWithItsDialogAndDropsALateMessage)
{
    RunningReceiver r;
    ASSERT_TRUE (r.started);

    // Stopped by its button.
    {
        OSCEndpointDialog dialog (OSCEndpoint{}, &r.controller, {});
        dialog.toggleLearn();
        dialog.toggleLearn();
        EXPECT_FALSE (dialog.isListening());
        r.send (message ("/a"));
        ASSERT_TRUE (waitUntil ([&] { return r.commands.load() == 1; }));
        pumpMessages (20);
        EXPECT_EQ (dialog.addressEditor.getText(), "");
    }

    // A message posted by an earlier listening is not taken by the next one.
    {
        OSCEndpointDialog dialog (OSCEndpoint{}, &r.controller, {});
        dialog.toggleLearn();
        r.deliverOnOtherThread ("/stale");   // posted; the message thread has not run yet
        dialog.toggleLearn();
        dialog.toggleLearn();
        pumpMessages (50);
        EXPECT_TRUE (dialog.isListening());
        EXPECT_EQ (dialog.addressEditor.getText(), "");
        dialog.toggleLearn();
    }

    // Deleted while listening, with a learned message already on its way to the message thread.
    auto dialog = std::make_unique<OSCEndpointDialog> (OSCEndpoint{}, &r.controller, std::function<void (const juce::String&)>());
    dialog->toggleLearn();
    r.deliverOnOtherThread ("/late");
    dialog.reset();
    pumpMessages (50);           // the posted message finds no dialog

    r.send (message ("/b"));
    EXPECT_TRUE (waitUntil ([&] { return r.commands.load() == 2; }));

    // Without a running receiver there is nothing to learn from.
    r.controller.stopReceiver();
    OSCEndpointDialog idle (OSCEndpoint{}, &r.controller, {});
    EXPECT_FALSE (idle.learnButton.isEnabled());
    idle.toggleLearn();
    EXPECT_FALSE (idle.isListening());
}

TEST (IntegrationLearn, OscLearnSurvivesAFloodWhileDialogsComeAndGo)
{
    RunningReceiver r;
    ASSERT_TRUE (r.started);

    std::atomic<bool> flooding { true };
    std::thread flood ([&]
    {
        juce::OSCSender s;
        s.connect ("127.0.0.1", r.controller.getBoundReceivePort());
        while (flooding)
        {
            s.send (message ("/flood"));
            juce::Thread::sleep (1);
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        auto dialog = std::make_unique<OSCEndpointDialog> (OSCEndpoint{}, &r.controller, std::function<void (const juce::String&)>());
        dialog->toggleLearn();
        pumpMessages (i % 3);
        if (i % 2 == 0)
            dialog.reset();           // deleted while listening, or after it learned
        else
            dialog->toggleLearn();
    }

    flooding = false;
    flood.join();
    pumpMessages (50);

    const int before = r.commands.load();
    r.send (message ("/after"));
    EXPECT_TRUE (waitUntil ([&] { return r.commands.load() > before; }));
}

//==============================================================================
namespace
{
    struct MidiInputOnSeam
    {
        MidiInputOnSeam()
        {
            fake.ports->inputs = { { "Pad", "in-1" } };
            controller.onGlobalPlay = [this] { ++plays; };
            MIDICommandMapping play;
            play.commandType = MIDICommandType::GlobalPlay;
            play.midiType = 144;
            play.midiChannel = 10;
            play.data1 = 36;
            controller.setMappings ({ play });
            started = controller.start ("in-1");
        }

        // Delivers a message on a thread of its own, as the MIDI input thread would.
        void deliver (const juce::MidiMessage& m)
        {
            std::thread t ([this, m] { fake.ports->lastCallback->handleIncomingMidiMessage (nullptr, m); });
            t.join();
        }

        ScopedFakeMidiPorts fake;
        MIDIController controller;
        std::atomic<int> plays { 0 };
        bool started = false;
    };

    MIDICommandMapping freshMapping()
    {
        MIDICommandMapping m;
        m.commandType = 0; m.midiChannel = 1; m.midiType = 0; m.data1 = 0; m.slotIndex = -1;
        return m;
    }
}

TEST (IntegrationLearn, MidiLearnReadsChannelKindAndFirstByteThenStops)
{
    languageFlag = 0;
    MidiInputOnSeam input;
    ASSERT_TRUE (input.started);

    struct Case { juce::MidiMessage message; const char* channel; int typeId; const char* data1; };
    const Case cases[] = {
        { juce::MidiMessage::noteOn (10, 36, (juce::uint8) 64), "10", 1, "36" },
        { juce::MidiMessage::controllerEvent (1, 7, 100), "1", 2, "7" },
        { juce::MidiMessage::programChange (3, 5), "3", 3, "5" },
        { juce::MidiMessage::noteOff (4, 50), "4", 2, "9" },                     // only the channel
        { juce::MidiMessage::noteOn (5, 50, (juce::uint8) 0), "5", 2, "9" },     // velocity 0: a note off
        { juce::MidiMessage::midiClock(), "0", 2, "9" },
    };

    for (auto& c : cases)
    {
        auto start = freshMapping();
        start.midiType = 176;
        start.data1 = 9;
        MIDICommandMappingDialog dialog (start, &input.controller);
        ASSERT_TRUE (dialog.learnButton.isEnabled());
        click (dialog.learnButton);
        EXPECT_EQ (dialog.learnButton.getButtonText(), "Listening...");

        input.deliver (c.message);
        ASSERT_TRUE (waitUntil ([&] { return ! dialog.isListening(); }));
        EXPECT_EQ (dialog.channel.editor.getText(), c.channel);
        EXPECT_EQ (dialog.messageTypeBox.getSelectedId(), c.typeId);
        EXPECT_EQ (dialog.data1.editor.getText(), c.data1);
        EXPECT_FALSE ((bool) input.controller.onRawMessage);
        EXPECT_EQ (dialog.learnButton.getButtonText(), "Learn");
    }

    // A clock tick's channel 0 is saved as channel 1.
    MIDICommandMappingDialog dialog (freshMapping(), &input.controller);
    dialog.toggleLearn();
    input.deliver (juce::MidiMessage::midiClock());
    ASSERT_TRUE (waitUntil ([&] { return ! dialog.isListening(); }));
    EXPECT_EQ (dialog.getMapping().midiChannel, 1);
}

TEST (IntegrationLearn, MidiCommandsKeepWorkingWhileLearningAndNoHookOutlivesTheDialog)
{
    MidiInputOnSeam input;
    ASSERT_TRUE (input.started);

    auto dialog = std::make_unique<MIDICommandMappingDialog> (freshMapping(), &input.controller);
    dialog->toggleLearn();
    input.deliver (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 64));
    EXPECT_EQ (input.plays.load(), 1);   // the mapped command still fires
    ASSERT_TRUE (waitUntil ([&] { return ! dialog->isListening(); }));
    EXPECT_EQ (dialog->data1.editor.getText(), "36");

    // Closed while listening: no hook is left, and a message already posted finds no dialog.
    dialog->toggleLearn();
    input.deliver (juce::MidiMessage::controllerEvent (2, 1, 1));
    dialog.reset();
    EXPECT_FALSE ((bool) input.controller.onRawMessage);
    pumpMessages (50);
    input.deliver (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 64));
    EXPECT_EQ (input.plays.load(), 2);

    // Without an open input the learn button is off and does nothing.
    input.controller.stop();
    MIDICommandMappingDialog closed (freshMapping(), &input.controller);
    EXPECT_FALSE (closed.learnButton.isEnabled());
    closed.toggleLearn();
    EXPECT_FALSE (closed.isListening());
    MIDICommandMappingDialog none (freshMapping(), nullptr);
    none.toggleLearn();
    EXPECT_FALSE (none.isListening());
}

TEST (IntegrationLearn, MidiLearnSurvivesAFloodWhileDialogsComeAndGo)
{
    MidiInputOnSeam input;
    ASSERT_TRUE (input.started);

    std::atomic<bool> flooding { true };
    std::thread flood ([&]
    {
        while (flooding)
        {
            input.fake.ports->lastCallback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 64));
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        auto dialog = std::make_unique<MIDICommandMappingDialog> (freshMapping(), &input.controller);
        dialog->toggleLearn();
        pumpMessages (i % 3);
        if (i % 2 == 0)
            dialog.reset();
        else
            dialog->toggleLearn();
    }

    flooding = false;
    flood.join();
    pumpMessages (50);
    EXPECT_FALSE ((bool) input.controller.onRawMessage);
    EXPECT_GT (input.plays.load(), 0);
}
