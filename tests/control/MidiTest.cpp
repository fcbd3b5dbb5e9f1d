// MIDI out (local ports through the port seam, network MIDI over real TCP) and MIDI input commands.
#include "ControlTestSupport.h"
#include "control/MIDIController.h"
#include "control/MIDIManager.h"
#include "control/RemoteCommands.h"

#include <gtest/gtest.h>

using namespace zentrel::model;
using namespace zentrel::control;

using namespace zentrel::test;

namespace
{
    MIDIDevice localDevice (const juce::String& name, const juce::String& port)
    {
        MIDIDevice d;
        d.name = name;
        d.port = port;
        return d;
    }

    MIDIMessageData noteOn (int note)
    {
        MIDIMessageData m;
        m.data1 = note;
        return m;
    }
}

TEST (MidiManager, LocalOutputsAreOpenedOnceSharedAndGatedByEnabledFlags)
{
    ScopedFakeMidiPorts fake;
    fake.ports->outputs = { { "Desk", "id-desk" }, { "Busy", "id-busy" } };
    fake.ports->failingOutputs.add ("id-busy");

    MIDIManager manager;
    auto a = localDevice ("A", "Desk"), b = localDevice ("B", "Desk");
    manager.addDevice (a);
    manager.addDevice (b);

    manager.sendMessage (noteOn (60), a);                       // disabled manager
    EXPECT_TRUE (fake.ports->getSent().empty());
    EXPECT_EQ (fake.ports->opens.load(), 0);

    manager.setEnabled (true);
    manager.sendMessage (noteOn (60), a);
    manager.sendMessage (noteOn (61), b);                       // same port: shared output
    auto disabledMessage = noteOn (62);
    disabledMessage.enabled = false;
    manager.sendMessage (disabledMessage, a);
    auto disabledDevice = a;
    disabledDevice.enabled = false;
    manager.sendMessage (noteOn (63), disabledDevice);

    auto sent = fake.ports->getSent();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (hexOf (sent[0].bytes), "903c64");
    EXPECT_EQ (hexOf (sent[1].bytes), "903d64");
    EXPECT_EQ (fake.ports->opens.load(), 1);

    // A port that fails to open is tried again by the next message; an absent one sends nothing.
    manager.sendMessage (noteOn (60), localDevice ("C", "Busy"));
    manager.sendMessage (noteOn (60), localDevice ("C", "Busy"));
    manager.sendMessage (noteOn (60), localDevice ("D", "Gone"));
    EXPECT_EQ (fake.ports->opens.load(), 3);
    EXPECT_EQ (fake.ports->getSent().size(), 2u);

    // Clearing closes the outputs: the next message opens again.
    manager.clearDevices();
    EXPECT_TRUE (manager.devices.empty());
    manager.sendMessage (noteOn (60), a);
    EXPECT_EQ (fake.ports->opens.load(), 4);
    EXPECT_EQ (getMidiOutputDeviceNames(), lines ({ "Desk", "Busy" }));
}

TEST (MidiManager, NetworkPeerGetsRawBytesAndIsReconnectedAfterItCloses)
{
    TcpListener peer;
    MIDIManager manager;
    manager.setEnabled (true);

    MIDIDevice device;
    device.name = "Net";
    device.connectionType = 1;
    device.networkHost = "127.0.0.1";
    device.networkPort = peer.port();

    MIDIMessageData cc;
    cc.type = 2; cc.channel = 2; cc.data1 = 7; cc.data2 = 100;
    manager.sendMessage (cc, device);
    manager.sendMessage (noteOn (60), device);
    ASSERT_TRUE (peer.waitForBytes (6));
    EXPECT_EQ (hexOf (peer.bytes()), "b10764903c64");
    EXPECT_EQ (peer.connections(), 1);

    peer.dropClients();
    auto* connection = manager.getNetworkConnection (device, device.networkHost, device.networkPort);
    ASSERT_NE (connection, nullptr);
    EXPECT_TRUE (waitUntil ([&] { return ! connection->isConnected(); }));
    manager.sendMessage (noteOn (61), device);                  // found closed: reconnect, then send
    ASSERT_TRUE (peer.waitForBytes (9));
    EXPECT_EQ (hexOf (peer.bytes()), "b10764903c64903d64");
    EXPECT_EQ (peer.connections(), 2);

    // Port 0 or no host never connects.
    auto noPort = device;
    noPort.name = "NoPort";
    noPort.networkPort = 0;
    manager.sendMessage (noteOn (62), noPort);
    auto noHost = device;
    noHost.name = "NoHost";
    noHost.networkHost = {};
    manager.sendMessage (noteOn (62), noHost);
    EXPECT_EQ (manager.getNetworkConnection (noPort, noPort.networkHost, 0), nullptr);
    EXPECT_EQ (manager.getNetworkConnection (noHost, {}, device.networkPort), nullptr);
    EXPECT_TRUE (manager.flushNetwork (5000));
    EXPECT_EQ (peer.connections(), 2);
}

TEST (MidiManager, PeerThatIsDownDropsTheMessageAndTheShowGoesOn)
{
    RefusingPort down;
    NetworkMidiConnection connection ("127.0.0.1", down.port());
    EXPECT_TRUE (connection.send ({ 0x90, 0x3c, 0x64 }));
    EXPECT_TRUE (connection.flush (5000));
    EXPECT_EQ (connection.getDroppedCount(), 1);
    EXPECT_FALSE (connection.isConnected());

    EXPECT_FALSE (connection.send ({}));
    EXPECT_FALSE (NetworkMidiConnection ("127.0.0.1", 70000).send ({ 0x90, 0x3c, 0x64 }));
    EXPECT_FALSE (NetworkMidiConnection ({}, 5004).send ({ 0x90, 0x3c, 0x64 }));
}

TEST (MidiManager, APeerThatDoesNotAnswerNeverHoldsTheSender)
{
    // The peer's queue of waiting connections is full: the handshake goes unanswered for now.
    FullListener peer;
    ASSERT_TRUE (peer.fill());

    MIDIManager manager;
    manager.setEnabled (true);
    MIDIDevice device;
    device.name = "Stage";
    device.connectionType = 1;
    device.networkHost = "127.0.0.1";
    device.networkPort = peer.port();
    manager.sendMessage (noteOn (60), device);

    // Only now, after the send returned, does the peer start taking connections. A send that
    // waited for the connection would have given up before this point, and the bytes would
    // never arrive; handed to the connection's thread, they arrive once the handshake is
    // answered.
    peer.open();
    EXPECT_TRUE (peer.waitForBytes (3, 10000));
    EXPECT_TRUE (hexOf (peer.bytes()).endsWith ("903c64"));
}

//==============================================================================
namespace
{
    MIDICommandMapping mapping (int command, int type, int channel, int data1, int slot = -1)
    {
        MIDICommandMapping m;
        m.commandType = command; m.midiType = type; m.midiChannel = channel; m.data1 = data1; m.slotIndex = slot;
        return m;
    }

    juce::MidiMessage raw (std::initializer_list<int> bytes)
    {
        auto b = bytesOf (bytes);
        return juce::MidiMessage (b.getData(), (int) b.getSize());
    }
}

TEST (MidiController, MappingsMatchTypeChannelAndNumber)
{
    MIDIController controller;
    LogCapture log;
    controller.onLog = log.sink();
    juce::StringArray calls;
    controller.onGlobalPlay = [&] { calls.add ("play"); };
    controller.onGlobalStop = [&] { calls.add ("stop"); };
    controller.onVolumeSet = [&] (float v) { calls.add ("volume " + juce::String (juce::roundToInt (v * 1000))); };
    controller.onSlotPlay = [&] (int n) { calls.add ("slot " + juce::String (n)); };

    auto disabled = mapping (MIDICommandType::GlobalStop, 144, 1, 60);
    disabled.enabled = false;
    controller.setMappings ({ mapping (MIDICommandType::GlobalPlay, 144, 1, 60),
                              mapping (MIDICommandType::Volume, 144, 1, 60),
                              disabled,
                              mapping (MIDICommandType::Volume, 176, 1, 7),
                              mapping (MIDICommandType::GlobalStop, 192, 2, 5),
                              mapping (MIDICommandType::SlotPlay, 144, 1, 62, 23),
                              mapping (MIDICommandType::SlotPlay, 144, 1, 63, -1) });

    struct Case { juce::MidiMessage message; juce::StringArray expected; };
    const Case cases[] = {
        { raw ({ 0x90, 0x3c, 0x7f }), { "play", "volume 1000" } },   // both mappings, in order
        { raw ({ 0x90, 0x3c, 0x00 }), { "play", "volume 0" } },      // release as Note On 0 still fires
        { raw ({ 0x80, 0x3c, 0x40 }), {} },                           // Note Off never
        { raw ({ 0x91, 0x3c, 0x7f }), {} },                           // other channel
        { raw ({ 0xb0, 0x07, 0x40 }), { "volume " + juce::String (juce::roundToInt (64.0f / 127.0f * 1000)) } },
        { raw ({ 0xc1, 0x05 }), { "stop" } },
        { raw ({ 0xc1, 0x06 }), {} },
        { raw ({ 0xc0, 0x05 }), {} },
        { raw ({ 0x90, 0x3e, 0x40 }), { "slot 23" } },
        { raw ({ 0x90, 0x3f, 0x40 }), {} },                           // slot command without a slot
        { raw ({ 0xf8 }), {} },
    };

    for (auto& c : cases)
    {
        calls.clear();
        controller.handleIncomingMidiMessage (nullptr, c.message);
        EXPECT_EQ (calls, c.expected) << c.message.getDescription();
    }

    EXPECT_TRUE (log.contains ("MIDI IN: " + raw ({ 0xc1, 0x05 }).getDescription()));
    EXPECT_TRUE (log.contains ("MIDI MATCH: Command 3 triggered by " + raw ({ 0xc1, 0x05 }).getDescription()));
    EXPECT_TRUE (log.contains ("Triggering GlobalPlay"));

    // Without a log sink the commands still run; the learn hook sees every message first.
    controller.onLog = nullptr;
    int learned = 0;
    controller.onRawMessage = [&] (const juce::MidiMessage&) { ++learned; };
    calls.clear();
    controller.handleIncomingMidiMessage (nullptr, raw ({ 0xc1, 0x05 }));
    controller.handleIncomingMidiMessage (nullptr, raw ({ 0x80, 0x3c, 0x40 }));
    EXPECT_EQ (learned, 2);
    EXPECT_EQ (calls, juce::StringArray ("stop"));
}

TEST (MidiController, StartsThroughThePortSeam)
{
    ScopedFakeMidiPorts fake;
    fake.ports->inputs = { { "Pad", "hw:1" } };

    MIDIController controller;
    LogCapture log;
    controller.onLog = log.sink();

    EXPECT_FALSE (controller.start ("hw:9"));
    EXPECT_TRUE (log.contains ("Failed to open MIDI device: hw:9"));
    EXPECT_FALSE (controller.isInputOpen());

    EXPECT_TRUE (controller.start ("hw:1"));
    EXPECT_TRUE (controller.isInputOpen());
    EXPECT_TRUE (fake.ports->inputStarted.load());
    EXPECT_EQ (controller.getDeviceIdentifier(), "hw:1");
    EXPECT_TRUE (log.contains ("MIDI Controller started on device: Pad"));

    // Messages of the open port reach the mappings.
    MIDICommandMapping stop;
    stop.commandType = MIDICommandType::GlobalStop; stop.midiType = 176; stop.data1 = 20;
    controller.setMappings ({ stop });
    int stops = 0;
    controller.onGlobalStop = [&] { ++stops; };
    ASSERT_NE (fake.ports->lastCallback, nullptr);
    fake.ports->lastCallback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 20, 127));
    EXPECT_EQ (stops, 1);

    controller.stop();
    EXPECT_FALSE (controller.isInputOpen());
    EXPECT_FALSE (fake.ports->inputStarted.load());
    EXPECT_TRUE (log.contains ("MIDI Controller stopped"));
}

// The stored value names the input by its identifier, or by its name (a value that is a port's
// name); the identifier wins over a port named like it. An identifier that is gone opens nothing,
// also when its device is back under new numbers, as ALSA gives a device plugged in again.
TEST (MidiController, OpensTheInputByIdentifierOrByName)
{
    ScopedFakeMidiPorts fake;
    fake.ports->inputs = { { "Pad", "20-0" }, { "Keys", "24-0" }, { "20-0", "28-0" } };

    struct Case { const char* stored; const char* opened; };
    const Case cases[] = {
        { "24-0", "24-0" },
        { "Keys", "24-0" },
        { "20-0", "20-0" },
        { "32-0", "" },      // the pad's old numbers: it is back as 20-0
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("stored \"") + c.stored + "\"");
        LogCapture log;
        MIDIController controller;
        controller.onLog = log.sink();
        const juce::String opened (c.opened);
        EXPECT_EQ (controller.start (c.stored), opened.isNotEmpty());
        EXPECT_EQ (controller.isInputOpen(), opened.isNotEmpty());
        EXPECT_EQ (controller.getDeviceIdentifier(), opened);
        EXPECT_EQ (log.contains ("Failed to open MIDI device: " + juce::String (c.stored)), opened.isEmpty());
    }
}

// A flood of MIDI input on the input's own thread while the message loop runs: the log gets the
// budget's share, and once the flood is over, with no message after it, a warning counts the
// lines left out, so that the lines written and those counted make up the whole flood. A count
// still waiting when the controller goes is never written.
TEST (MidiController, AFloodOfInputIsCountedInOneWarningOnceItIsOver)
{
    ScopedFakeMidiPorts fake;
    fake.ports->inputs = { { "Pad", "hw:1" } };
    LogCapture log;
    auto controller = std::make_unique<MIDIController>();
    controller->onLog = log.sink();
    ASSERT_TRUE (controller->start ("hw:1"));
    log.clear();

    auto flood = [&] (int messages)
    {
        std::atomic<bool> over { false };
        std::thread input ([&]
        {
            for (int i = 0; i < messages; ++i)
                fake.ports->lastCallback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 20, i % 128));
            over = true;
        });
        waitUntil ([&] { return over.load(); }, 60000);
        input.join();
    };

    auto leftOutCounts = [&]
    {
        std::vector<int> counts;
        for (auto& line : log.get())
            if (line.startsWith ("WARNING: ") && line.endsWith (" log lines of MIDI input left out"))
                counts.push_back (line.fromFirstOccurrenceOf ("WARNING: ", false, false).getIntValue());
        return counts;
    };

    constexpr int messages = 2000;
    flood (messages);
    ASSERT_TRUE (waitUntil ([&] { return ! leftOutCounts().empty(); }, 10000));

    int written = 0;
    for (auto& line : log.get())
        written += line.startsWith ("MIDI IN: ") ? 1 : 0;

    int counted = 0;
    for (auto n : leftOutCounts())
        counted += n;

    EXPECT_GT (counted, 0);
    EXPECT_LT (written, messages / 2);
    EXPECT_EQ (written + counted, messages);

    for (auto& line : log.get())
        EXPECT_FALSE (line.startsWith ("MIDI: ")) << line;

    // Another flood, and the controller goes before its count is due.
    log.clear();
    flood (messages);
    controller.reset();
    pumpMessages (2 * LeftOutReport::burstOverMs);
    EXPECT_TRUE (leftOutCounts().empty());
}

// A burst that goes on is reported while it lasts, at the report's interval, and once more when it
// is over; every count is reported once. (Times shortened from the program's 1 s and 10 s.)
TEST (LeftOutReport, ALongBurstIsReportedWhileItLastsAndOnceMoreWhenItIsOver)
{
    LogCapture log;
    LeftOutReport report ("things left out", log.sink(), 300, 1000);

    std::atomic<bool> over { false };
    std::thread burst ([&]
    {
        for (int i = 0; i < 150; ++i)   // 3 s
        {
            report.add (2);
            juce::Thread::sleep (20);
        }
        over = true;
    });

    waitUntil ([&] { return over.load(); }, 60000);
    burst.join();
    const auto whileItLasted = log.get().size();

    auto counted = [&]
    {
        int sum = 0;
        for (auto& line : log.get())
        {
            EXPECT_TRUE (line.startsWith ("WARNING: ") && line.endsWith (" things left out")) << line;
            sum += line.fromFirstOccurrenceOf ("WARNING: ", false, false).getIntValue();
        }
        return sum;
    };
    // What the burst left after its last report while it lasted is reported once it is over (a
    // report that fell on the burst's last moment may have left nothing).
    EXPECT_TRUE (waitUntil ([&] { return counted() >= 300; }));
    pumpMessages (500);

    EXPECT_GE (whileItLasted, 2);
    EXPECT_EQ (counted(), 300);
}
