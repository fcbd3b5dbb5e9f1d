// OSC over real UDP on loopback: the receiver, the sender, the command handler and its feedback.
#include "ControlTestSupport.h"
#include "control/OSCController.h"
#include "control/RemoteCommands.h"
#include "control/MIDIController.h"
#include "app/Texts.h"

#include <gtest/gtest.h>
#include <optional>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::control;

using namespace zentrel::test;

namespace
{
    // Runs an external program and reports success only when it started, ended within ten seconds
    // and returned exit code 0. The tests call it with oscsend, which must therefore be installed
    // and on the search path. Because it waits for the exit, two calls in a row send their
    // datagrams in that order.
    bool runTool (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    }

    // Puts the bytes on the wire exactly as given, with no OSC padding or checks, so a test can
    // send broken or oversized datagrams. The result says whether the whole datagram was handed to
    // the system, not whether the receiver accepted it.
    bool sendRaw (int port, const void* data, int size)
    {
        juce::DatagramSocket socket (false);
        return socket.write ("127.0.0.1", port, data, size) == size;
    }

    // An OSC message with no arguments, or with one float.
    juce::MemoryBlock oscPacket (const juce::String& address, std::optional<float> value = {})
    {
        juce::MemoryOutputStream out;
        // An OSC string ends with at least one zero byte and fills up to a multiple of four. The
        // count 4 - length % 4 gives one to four zeros: "/zentrel/volume" has 15 bytes and gets
        // one, while "/end" has 4 and gets four more, since a string without a terminator would
        // run into the next field.
        auto padded = [&] (const juce::String& text)
        {
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            const char zeros[4] = {};
            out.write (zeros, 4 - text.getNumBytesAsUTF8() % 4);
        };
        padded (address);
        // The type tag string starts with a comma, even when there are no arguments.
        padded (value ? ",f" : ",");
        if (value)
        {
            // OSC floats are 32-bit IEEE values in big-endian order. The bits are copied with
            // memcpy because reading a float through an integer pointer is undefined. For 0.5 the
            // bytes sent are 3F 00 00 00.
            juce::uint32 bits;
            std::memcpy (&bits, &*value, sizeof (bits));
            out.writeIntBigEndian ((int) bits);
        }
        return out.getMemoryBlock();
    }

    // Sends datagrams to a port from one socket (loopback keeps their order).
    struct Sender
    {
        explicit Sender (int p) : port (p) {}
        // The result of the write is dropped, so a datagram that never left shows up only as a
        // wait that times out in the test.
        void send (const juce::MemoryBlock& packet) { socket.write ("127.0.0.1", port, packet.getData(), (int) packet.getSize()); }
        void send (const juce::String& address, std::optional<float> value = {}) { send (oscPacket (address, value)); }
        juce::DatagramSocket socket { false };
        int port;
    };

    // Starts a receiver on a port the system picks; 0 when it did not start.
    int startOnFreePort (OSCController& controller)
    {
        // The port is known only after the start, so it is read back from the controller. Callers
        // check for a value above 0 before they send anything.
        return controller.startReceiver (0) ? controller.getBoundReceivePort() : 0;
    }

    // Collects messages from the receive thread while the test thread looks at them, so each
    // access takes the lock. at() returns a copy, which stays valid when a later push_back moves
    // the vector's storage.
    struct Received
    {
        std::mutex lock;
        std::vector<OSCController::SimpleOSCMessage> messages;
        void add (const OSCController::SimpleOSCMessage& m) { std::lock_guard<std::mutex> l (lock); messages.push_back (m); }
        size_t size() { std::lock_guard<std::mutex> l (lock); return messages.size(); }
        OSCController::SimpleOSCMessage at (size_t i) { std::lock_guard<std::mutex> l (lock); return messages.at (i); }
    };
}

TEST (OscController, ReceivesFromOscsendAndRemembersTheSender)
{
    OSCController controller;
    Received received;
    controller.onMessage = [&] (const OSCController::SimpleOSCMessage& m) { received.add (m); };

    const int port = startOnFreePort (controller);
    ASSERT_GT (port, 0);
    EXPECT_TRUE (controller.isRunning());

    ASSERT_TRUE (runTool ({ "oscsend", "127.0.0.1", juce::String (port), "/zentrel/play/0/1/2" }));
    // The letters in "fsi" give the type of each value that follows: 0.5 as float, "hej" as
    // string, 42 as int. The receiver has to return them in that order and with those types.
    ASSERT_TRUE (runTool ({ "oscsend", "127.0.0.1", juce::String (port), "/zentrel/volume", "fsi", "0.5", "hej", "42" }));
    ASSERT_TRUE (waitUntil ([&] { return received.size() >= 2; }));

    EXPECT_EQ (received.at (0).address, "/zentrel/play/0/1/2");
    auto volume = received.at (1);
    ASSERT_EQ (volume.args.size(), 3u);
    // An exact comparison is fine here because 0.5 has an exact binary form, so going from float
    // to double changes nothing.
    EXPECT_EQ ((double) volume.args[0], 0.5);
    EXPECT_EQ (volume.args[1].toString(), "hej");
    EXPECT_EQ ((int) volume.args[2], 42);
    EXPECT_EQ (controller.getLastSenderIP(), "127.0.0.1");
    // The sender's port is picked by the system for each run, so only its presence can be checked.
    EXPECT_GT (controller.getLastSenderPort(), 0);

    controller.stopReceiver();
    EXPECT_FALSE (controller.isRunning());
}

TEST (OscController, DropsOversizedAndMalformedDatagramsButKeepsRunning)
{
    OSCController controller;
    Received received;
    controller.onMessage = [&] (const OSCController::SimpleOSCMessage& m) { received.add (m); };
    const int port = startOnFreePort (controller);
    ASSERT_GT (port, 0);

    // 4100 bytes: a valid message padded past the limit is not delivered.
    juce::MemoryBlock big (4100, true);
    // Copies the four characters and the four zeros that end and pad them. The rest of the block
    // was zeroed when it was made, so apart from its length the datagram has the same form as the
    // accepted one below.
    std::memcpy (big.getData(), "/big\0\0\0\0", 8);
    ASSERT_TRUE (sendRaw (port, big.getData(), (int) big.getSize()));

    // Exactly 4096 bytes is delivered.
    juce::MemoryBlock limit (4096, true);
    std::memcpy (limit.getData(), "/limit\0\0", 8);
    ASSERT_TRUE (sendRaw (port, limit.getData(), (int) limit.getSize()));

    // A bundle header: the text "#bundle" with its zero, then an eight-byte time tag whose last
    // byte is 1. That makes 16 bytes, so the size passed leaves out the zero the compiler adds to
    // the literal. The count at the end of the test shows that a bundle is not delivered as a
    // message.
    const char bundle[] = "#bundle\0\0\0\0\0\0\0\0\1";
    ASSERT_TRUE (sendRaw (port, bundle, 16));
    // The byte 0xff cannot occur in valid UTF-8, so this address has the right length and padding
    // but unreadable text.
    const char badUtf8[] = { '/', (char) 0xff, 0, 0 };
    ASSERT_TRUE (sendRaw (port, badUtf8, 4));
    // Three characters and one zero make a complete four-byte address. There is no type tag string
    // at all, and the message is still expected to arrive, with its address intact.
    const char ok[] = "/ok\0";
    ASSERT_TRUE (sendRaw (port, ok, 4));
    // Here the literal's own terminating zero is the eighth byte: four characters, three written
    // zeros and that one. The size of 8 is therefore right although only seven bytes are spelled
    // out.
    const char end[] = "/end\0\0\0";
    ASSERT_TRUE (sendRaw (port, end, 8));

    // Once the last datagram is in, so is everything before it (loopback keeps the order).
    ASSERT_TRUE (waitUntil ([&] { return received.size() > 0 && received.at (received.size() - 1).address == "/end"; }));
    // Six datagrams went out and three may come through: "/limit", "/ok" and "/end". The oversized
    // one, the bundle and the one with bad text must leave no trace, and must not end the receive
    // loop either.
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (received.at (0).address, "/limit");
    EXPECT_EQ (received.at (1).address, "/ok");
}

TEST (OscController, TakenPortIsRefusedAndAFreeOneWorksAfterwards)
{
    // Binding to port 0 lets the system choose, and the socket holds that port until the end of
    // the test, so the refusal below does not depend on which ports the machine has in use.
    juce::DatagramSocket holder (false);
    ASSERT_TRUE (holder.bindToPort (0));

    OSCController controller;
    EXPECT_FALSE (controller.startReceiver (holder.getBoundPort()));
    EXPECT_FALSE (controller.isRunning());
    // The same controller is used again, which shows that a refused start leaves nothing behind
    // that would block a later one.
    EXPECT_GT (startOnFreePort (controller), 0);
}

TEST (OscController, SendTypesValuesAndRefusesBadAddresses)
{
    // The listener is a plain UDP receiver, so the checks below look at what really went over the
    // wire and not at what the controller believes it sent.
    UdpListener listener;
    OSCController controller;

    EXPECT_FALSE (controller.send ("/early", { 1 }));   // no target yet

    ASSERT_TRUE (controller.connectSender ("127.0.0.1", listener.port()));
    // Seven values of different kinds go in and five come out. The second is 2^32 + 5, chosen so
    // that its low 32 bits are 5, and the last is far beyond what a float can hold.
    EXPECT_TRUE (controller.send ("/v", { juce::var (3), juce::var ((juce::int64) 0x100000005LL), juce::var (0.5),
                                          juce::var ("s"), juce::var (true), juce::var(), juce::var (1e300) }));
    // An address must start with a slash, contain no space and not be empty. Each refusal is
    // reported by the return value, and the target is connected by now, so the address is the only
    // thing that can be at fault.
    EXPECT_FALSE (controller.send ("no slash", { 1 }));
    EXPECT_FALSE (controller.send ("/a b", { 1 }));
    EXPECT_FALSE (controller.send ("", {}));

    ASSERT_TRUE (listener.waitFor (1));
    auto m = listener.messages().at (0);
    EXPECT_EQ (m.address, "/v");
    ASSERT_EQ (m.args.size(), 5u);   // bool and void are skipped
    EXPECT_EQ ((int) m.args[0], 3);
    EXPECT_EQ ((int) m.args[1], 5);  // int64 cut to 32 bits
    EXPECT_EQ ((double) m.args[2], 0.5);
    EXPECT_EQ (m.args[3].toString(), "s");
    // A number too large for a float is limited to the largest float instead of turning into
    // infinity.
    EXPECT_EQ ((double) m.args[4], (double) std::numeric_limits<float>::max());
}

TEST (OscController, FeedbackGoesToTheLastSenderOrTheConfiguredHost)
{
    UdpListener listener;
    OSCController controller;

    // Before any datagram arrived: the configured host.
    EXPECT_TRUE (controller.sendFeedback ("127.0.0.1", listener.port(), "/zentrel/status", { "stopped" }));
    // With no sender seen yet and no host configured there is nowhere to send to. The next line
    // does the same for a missing port, which has to be given in each case.
    EXPECT_FALSE (controller.sendFeedback ({}, listener.port(), "/zentrel/status", { "x" }));
    EXPECT_FALSE (controller.sendFeedback ("127.0.0.1", 0, "/zentrel/status", { "x" }));
    ASSERT_TRUE (listener.waitFor (1));

    // After a datagram from 127.0.0.1, that address wins over a configured one that is unreachable.
    const int port = startOnFreePort (controller);
    // The sender's address is remembered for any datagram that arrives, whether or not its address
    // names a command, and without an onMessage callback set.
    ASSERT_TRUE (runTool ({ "oscsend", "127.0.0.1", juce::String (port), "/hello" }));
    ASSERT_TRUE (waitUntil ([&] { return controller.getLastSenderIP().isNotEmpty(); }));
    // The host given here is from a range reserved for documentation, so nothing answers there.
    // The message still reaches the listener because only the host is replaced by the last
    // sender's. The port stays the one passed in, not the port oscsend happened to send from.
    EXPECT_TRUE (controller.sendFeedback ("192.0.2.1", listener.port(), "/zentrel/status", { "playing" }));
    ASSERT_TRUE (listener.waitFor (2));
    EXPECT_EQ (listener.messages().at (1).args.at (0).toString(), "playing");
}

//==============================================================================
namespace
{
    // Stands for the main component: pages of slots and a record of what was asked.
    struct FakeTarget : RemoteCommandTarget
    {
        struct Page { int rows, columns; std::vector<SlotState> slots; };

        FakeTarget()
        {
            // Four rows of six columns give 24 slots per page, and a slot's index is row * 6 +
            // column. Row 1, column 2 is index 8 and row 1, column 3 is index 9, the numbers seen
            // in the action records.
            Page p { 4, 6, {} };
            p.slots.resize (24);
            // The slots exist but have no audio file, so a play is refused until a test gives its
            // slot one.
            for (auto& s : p.slots) s.exists = true;
            pages = { p, p };
        }

        void flashOscIndicator() override  { ++oscFlashes; }
        void flashMidiIndicator() override { ++midiFlashes; }
        void showStatusMessage (const juce::String& text, int) override { status.add (text); }
        // Records the address only. To check the values, a test sets osc and feedbackPort, and the
        // feedback then goes out over UDP to a listener.
        void sendOscFeedback (const juce::String& address, const std::vector<juce::var>& values) override
        {
            feedback.add (address);
            if (osc != nullptr) osc->sendFeedback ("127.0.0.1", feedbackPort, address, values);
        }

        int getNumPages() override { return (int) pages.size(); }
        // A page outside the show returns false and leaves the three outputs untouched, so the
        // caller must look at the result before it uses them.
        bool getPageGrid (int page, int& rows, int& columns, int& buttons) override
        {
            if (page < 0 || page >= (int) pages.size()) return false;
            rows = pages[(size_t) page].rows; columns = pages[(size_t) page].columns;
            buttons = (int) pages[(size_t) page].slots.size();
            return true;
        }
        // Notes how and where each question was asked before answering it, so a test can count the
        // questions. An index outside the page gives a default SlotState, while a page outside the
        // show throws, so the page has to be checked with getPageGrid first.
        SlotState getSlotState (int page, int index, FileCheck check) override
        {
            checks.add ((check == FileCheck::forStart ? "forStart " : "known ") + juce::String (page) + "/" + juce::String (index));
            auto& slots = pages.at ((size_t) page).slots;
            return index >= 0 && index < (int) slots.size() ? slots[(size_t) index] : SlotState();
        }
        SlotState& slot (int page, int index) { return pages.at ((size_t) page).slots.at ((size_t) index); }
        int getPlayingCount() override { return 0; }
        bool hasPausedSlots() override { return anyPaused; }

        // Records the attempt before it returns startsPlaying, so a start that fails still appears
        // in actions. Tests tell the two apart by the status and feedback that follow.
        bool playSlot (int page, int index, const SlotState& found) override
        {
            actions.add ("play " + juce::String (page) + "/" + juce::String (index));
            playedWith.push_back (found);
            return startsPlaying;
        }
        void stopAllSongs() override   { actions.add ("stopAll"); }
        void pauseAllSongs() override  { actions.add ("pauseAll"); }
        void resumeAllSongs() override { actions.add ("resumeAll"); }
        void pauseSlot (int p, int i) override  { actions.add ("pause " + juce::String (p) + "/" + juce::String (i)); }
        void resumeSlot (int p, int i) override { actions.add ("resume " + juce::String (p) + "/" + juce::String (i)); }
        void stopSlot (int p, int i, bool fade) override
        {
            actions.add ("stop " + juce::String (p) + "/" + juce::String (i) + (fade ? " fade" : ""));
        }
        void setVolumeFromOsc (float v) override { actions.add ("oscVolume " + juce::String (v)); }
        // Unlike its neighbours this leaves no entry in actions. A mute from OSC can be seen only
        // through the status text, which depends on the new state returned here.
        bool toggleMuteFromOsc() override { muted = ! muted; return muted; }
        bool requestTalkToggle() override { actions.add ("talk"); return talkOn; }
        void setVolumeFromMidi (float v) override { actions.add ("midiVolume " + juce::String (v)); }
        void toggleTalkFromMidi() override { actions.add ("midiTalk"); }
        void toggleMuteFromMidi() override { actions.add ("midiMute"); }

        std::vector<Page> pages;
        juce::StringArray status, feedback, actions;
        juce::StringArray checks;             // each getSlotState: how it asked about the file, and where
        std::vector<SlotState> playedWith;    // what each playSlot was given
        int oscFlashes = 0, midiFlashes = 0;
        bool anyPaused = false, muted = false, talkOn = false, startsPlaying = true;
        OSCController* osc = nullptr;
        int feedbackPort = 0;
    };

    OSCController::SimpleOSCMessage msg (const juce::String& address, std::vector<juce::var> args = {})
    {
        return { address, std::move (args) };
    }
}

TEST (OscCommands, PlayFromOscsendReachesTheSlotAndAnswers)
{
    FakeTarget target;
    // Index 8 is row 1, column 2 of the six-column page, the slot that the play command below
    // addresses.
    target.slot (0, 8).hasAudioFile = true;
    RemoteCommands commands (target);
    LogCapture log;
    commands.log = log.sink();

    UdpListener feedback;
    OSCController controller;
    target.osc = &controller;
    target.feedbackPort = feedback.port();
    controller.onMessage = commands.makeOscCallback();
    const int port = startOnFreePort (controller);
    ASSERT_GT (port, 0);

    ASSERT_TRUE (runTool ({ "oscsend", "127.0.0.1", juce::String (port), "/zentrel/play/0/1/2" }));
    // The callback runs on the receive thread but the command is carried out on the message
    // thread, so its effect has to be waited for and cannot be expected right after the send.
    ASSERT_TRUE (waitUntil ([&] { return target.actions.size() > 0; }));
    EXPECT_EQ (target.actions[0], "play 0/8");
    EXPECT_EQ (target.status[0], getText ("osc_playing") + " 0,1,2");
    EXPECT_TRUE (log.contains ("OSC: Target page found. Grid: 4x6"));
    EXPECT_TRUE (log.contains ("OSC: Button index: 8 / 24"));

    // A successful play answers with three datagrams in a fixed order: the acknowledgement with
    // page, row and column, the overall status, and the state of that slot. The arguments are
    // checked here because the fake target records only addresses.
    ASSERT_TRUE (feedback.waitFor (3));
    auto answers = feedback.messages();
    EXPECT_EQ (answers[0].address, "/zentrel/ack/play");
    ASSERT_EQ (answers[0].args.size(), 3u);
    EXPECT_EQ ((int) answers[0].args[1], 1);
    EXPECT_EQ ((int) answers[0].args[2], 2);
    EXPECT_EQ (answers[1].address, "/zentrel/status");
    EXPECT_EQ (answers[1].args.at (0).toString(), "playing");
    EXPECT_EQ (answers[2].address, "/zentrel/slot/0/1/2/state");
    EXPECT_EQ (answers[2].args.at (0).toString(), "playing");
    controller.stopReceiver();
}

// Feeds messages straight into the handler, with no network or posting, so each result is there
// when the call returns.
TEST (OscCommands, CommandTable)
{
    FakeTarget target;
    target.slot (0, 9).hasAudioFile = true;
    RemoteCommands commands (target);
    LogCapture log;
    commands.log = log.sink();

    // Clears the records and the log before each command, so the checks after it see that command
    // alone. The slots and flags of the target are kept, which makes the order of the runs matter:
    // the second mute undoes the first, and the resume relies on the slot set up before it.
    auto run = [&] (const juce::String& address, std::vector<juce::var> args = {})
    {
        target.status.clear(); target.feedback.clear(); target.actions.clear(); log.clear();
        commands.handleOscMessage (msg (address, std::move (args)));
    };

    run ("/zentrel/play/0/1/3");
    EXPECT_EQ (target.actions, juce::StringArray ("play 0/9"));

    // Row and column each stay inside the page's grid: a column past the last one does not
    // reach into the next row, nor a negative one into the row above.
    for (auto* outside : { "/zentrel/play/0/0/9", "/zentrel/play/0/2/-1", "/zentrel/play/0/-1/6", "/zentrel/play/0/4/0" })
    {
        // Without separate checks the combined index would hide the mistake: 0,9 gives 0 * 6 + 9 =
        // 9, the slot that has a song and would start. 2,-1 gives 11 and -1,6 gives 0, both real
        // slots. Only 4,0 gives 24, which is past the end.
        run (outside);
        EXPECT_TRUE (target.actions.isEmpty()) << outside;
        EXPECT_TRUE (log.contains ("OSC: Button index out of range")) << outside;
        EXPECT_EQ (target.status, juce::StringArray (getText ("osc_play_failed"))) << outside;
        EXPECT_TRUE (target.feedback.isEmpty()) << outside;
    }

    // A start that fails (a file that cannot be opened) is answered as a failure.
    target.startsPlaying = false;
    // The attempt is recorded because the slot has a file and playSlot was called. The false it
    // returned must lead to the failure text and to no feedback at all, or a remote surface would
    // show a cue as playing.
    run ("/zentrel/play/0/1/3");
    EXPECT_EQ (target.actions, juce::StringArray ("play 0/9"));
    EXPECT_EQ (target.status, juce::StringArray (getText ("osc_play_failed")));
    EXPECT_TRUE (target.feedback.isEmpty());
    target.startsPlaying = true;

    // Row and column may be left out and count as 0. The page may not: the bare play command below
    // is logged as unknown.
    run ("/zentrel/play/0");                          // no slot file at 0,0
    EXPECT_TRUE (log.contains ("OSC: Button has no song or button is null"));
    EXPECT_EQ (target.status, juce::StringArray (getText ("osc_play_failed")));
    EXPECT_TRUE (target.feedback.isEmpty());

    run ("/zentrel/play");
    EXPECT_TRUE (log.contains ("OSC: Unknown command: play"));

    run ("/zentrel/play/5/0/0");
    EXPECT_TRUE (log.contains ("OSC: Page index out of range"));
    EXPECT_EQ (target.status, juce::StringArray (getText ("osc_play_failed")));

    run ("/zentrel/play/0/2147483647/2147483647");    // no overflow: just out of range
    EXPECT_TRUE (log.contains ("OSC: Button index out of range"));

    run ("/zentrel/play/0/-1/0");
    EXPECT_TRUE (log.contains ("OSC: Button index out of range"));

    // Nothing is paused in the fake target, so the command ends in a log line, with no feedback
    // that would tell the sender something resumed.
    run ("/zentrel/resume");
    EXPECT_TRUE (log.contains ("OSC: Resume ignored - no paused slots"));
    EXPECT_TRUE (target.feedback.isEmpty());

    run ("/zentrel/stop");
    EXPECT_EQ (target.actions, juce::StringArray ("stopAll"));
    EXPECT_EQ (target.feedback, lines ({ "/zentrel/ack/stop", "/zentrel/status" }));

    // Each row holds the argument, the expected action and the expected percentage. Numbers are
    // limited to 0 to 1, so 1.7 becomes 1 and -3 becomes 0. Text is read up to where the number
    // ends, so " 0.75x" counts as 0.75. An empty action marks an argument that must be ignored.
    struct { juce::var arg; juce::String action, status; } volumes[] = {
        { "0.5", "oscVolume 0.5", "50%" }, { "1.7", "oscVolume 1", "100%" },
        { -3, "oscVolume 0", "0%" }, { 0.25, "oscVolume 0.25", "25%" }, { " 0.75x", "oscVolume 0.75", "75%" },
        // What is no finite number leaves the volume alone (it must not silence the show).
        { std::numeric_limits<double>::quiet_NaN(), {}, {} }, { std::numeric_limits<double>::infinity(), {}, {} },
        { "nan", {}, {} }, { "loud", {}, {} }, { "", {}, {} }, { juce::var(), {}, {} },
    };
    for (auto& v : volumes)
    {
        run ("/zentrel/volume", { v.arg });
        const auto what = v.arg.toString();
        if (v.action.isEmpty())
        {
            EXPECT_TRUE (target.actions.isEmpty()) << what;
            EXPECT_TRUE (target.status.isEmpty()) << what;
            EXPECT_TRUE (target.feedback.isEmpty()) << what;
            EXPECT_TRUE (log.contains ("OSC: Volume ignored - value is not a number")) << what;
            continue;
        }
        EXPECT_EQ (target.actions, juce::StringArray (v.action)) << what;
        EXPECT_EQ (target.status, juce::StringArray (getText ("osc_volume") + " " + v.status)) << what;
    }

    // A volume command without an argument is logged as unknown, unlike one whose argument is no
    // number.
    run ("/zentrel/volume");
    EXPECT_TRUE (log.contains ("OSC: Unknown command: volume"));
    EXPECT_TRUE (target.actions.isEmpty());

    run ("/zentrel/mute");
    EXPECT_EQ (target.status, juce::StringArray (getText ("osc_muted")));
    run ("/zentrel/mute");
    EXPECT_EQ (target.status, juce::StringArray (getText ("osc_unmuted")));

    run ("/zentrel/talk");
    EXPECT_EQ (target.actions, juce::StringArray ("talk"));
    EXPECT_EQ (target.feedback, lines ({ "/zentrel/ack/talk", "/zentrel/talk" }));

    // Slot 0,0 exists but is not in the playing list, so there is nothing to pause and only the
    // failure text appears.
    run ("/zentrel/pauseslot/0/0/0");
    EXPECT_EQ (target.status, juce::StringArray (getText ("osc_pause_slot_failed")));

    target.slot (0, 0).inPlayingList = true;
    target.slot (0, 0).hasTransport = true;
    run ("/zentrel/pauseslot/0/0/0");
    EXPECT_EQ (target.actions, juce::StringArray ("pause 0/0"));
    EXPECT_EQ (target.feedback, lines ({ "/zentrel/ack/pauseslot", "/zentrel/slot/0/0/0/state" }));

    // The fake target records the pause but does not change the slot, so the slot still counts as
    // not paused until the test sets the flag itself.
    run ("/zentrel/resumeslot/0/0/0");
    EXPECT_TRUE (log.contains ("OSC: Resume slot ignored - slot not paused"));
    target.slot (0, 0).paused = true;
    run ("/zentrel/resumeslot/0/0/0");
    EXPECT_EQ (target.actions, juce::StringArray ("resume 0/0"));

    // A stop from OSC asks for a fade, which the record shows. The stop from MIDI further down
    // does not.
    run ("/zentrel/stopslot/0/0/0");
    EXPECT_EQ (target.actions, juce::StringArray ("stop 0/0 fade"));

    // The slot commands check row and column against the grid as play does.
    target.slot (0, 6).inPlayingList = true;
    target.slot (0, 6).paused = target.slot (0, 6).hasTransport = true;
    // Slot 6 is row 1, column 0, and it has just been given the flags that let a stop or a resume
    // through. If 0,6 were turned into 0 * 6 + 6 = 6, those commands would act on it, so an empty
    // action list shows that the column itself was checked.
    struct { const char* address; const char* failure; } slotCommands[] = {
        { "/zentrel/stopslot/0/0/6", "osc_stop_slot_failed" },      // would be 1,0 by the combined index
        { "/zentrel/pauseslot/0/-1/6", "osc_pause_slot_failed" },   // would be 0,0
        { "/zentrel/resumeslot/0/0/6", "osc_resume_slot_failed" },
    };
    for (auto& c : slotCommands)
    {
        run (c.address);
        EXPECT_TRUE (target.actions.isEmpty()) << c.address;
        EXPECT_EQ (target.status, juce::StringArray (getText (c.failure))) << c.address;
    }

    target.slot (1, 0).inPlayingList = true;
    target.slot (1, 0).isScene = true;
    run ("/zentrel/stopslot/1/0/0");                  // a running scene cannot be stopped
    EXPECT_EQ (target.status, juce::StringArray (getText ("osc_stop_slot_failed")));
    EXPECT_TRUE (target.actions.isEmpty());

    // An address outside the /zentrel prefix is logged as received but is not read as a command,
    // even though its last part matches one.
    run ("/other/stop");
    EXPECT_TRUE (target.actions.isEmpty());
    EXPECT_TRUE (log.contains ("OSC Message received: /other/stop"));
    EXPECT_FALSE (log.contains ("OSC Command: stop"));

    run ("/zentrel/dance");
    EXPECT_TRUE (log.contains ("OSC: Unknown command: dance"));
}

TEST (OscCommands, PostedMessagesRunInOrderAndNotAfterTheHandlerIsGone)
{
    // The handler is held by pointer so that it can be destroyed while a message it posted is
    // still waiting.
    FakeTarget target;
    auto commands = std::make_unique<RemoteCommands> (target);
    commands->log = [] (const juce::String&) {};

    commands->postOscMessage (msg ("/zentrel/stop"));
    commands->postOscMessage (msg ("/zentrel/pause"));
    runPostedMessages();
    EXPECT_EQ (target.actions, lines ({ "stopAll", "pauseAll" }));

    // This message is still queued when its handler goes away. Running the queue must neither
    // touch the destroyed object nor reach the target, so the action count stays at the two from
    // before.
    commands->postOscMessage (msg ("/zentrel/stop"));
    commands.reset();
    runPostedMessages();
    EXPECT_EQ (target.actions.size(), 2);
}

TEST (MidiCommands, PostedFromTheMidiThreadAndCheckedOnTheMessageThread)
{
    FakeTarget target;
    target.slot (1, 3).hasAudioFile = true;
    RemoteCommands commands (target);
    MIDIController controller;

    MIDICommandMapping slotPlay;
    // Type 144 is a note-on and data1 is the note number. The slot index carries the page in its
    // tens: 13 is page 1, slot 3, and 23 below points to page 2, which this show does not have.
    slotPlay.commandType = MIDICommandType::SlotPlay; slotPlay.midiType = 144; slotPlay.data1 = 60; slotPlay.slotIndex = 13;
    auto outOfShow = slotPlay;
    outOfShow.data1 = 61; outOfShow.slotIndex = 23;      // page 2 of a two-page show
    auto volume = slotPlay;
    // Type 176 is a controller change, and data1 is then the controller number. The talk mapping
    // below keeps the note-on type it copies from slotPlay.
    volume.commandType = MIDICommandType::Volume; volume.midiType = 176; volume.data1 = 7;
    auto talk = slotPlay;
    talk.commandType = MIDICommandType::TalkToggle; talk.data1 = 62;
    controller.setMappings ({ slotPlay, outOfShow, volume, talk });
    commands.installMidiCallbacks (controller);

    // Plays the part of the MIDI driver's thread. It is joined before the checks, so the four
    // messages have been handled by the controller and only the posted work is left.
    std::thread midiThread ([&]
    {
        controller.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        controller.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));
        controller.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, 64));
        controller.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    });
    midiThread.join();
    EXPECT_TRUE (target.actions.isEmpty());   // nothing acts on the MIDI thread

    runPostedMessages();
    // The value 64 of 127 is about 0.504, which the status text rounds to 50%. Slot 13 was
    // resolved to page 1, slot 3, and the mapping to page 2 left no action.
    EXPECT_EQ (target.actions, juce::StringArray (juce::String ("play 1/3"), "midiVolume " + juce::String (64.0f / 127.0f), juce::String ("midiTalk")));
    EXPECT_EQ (target.status, lines ({ getText ("midi_slot_play") + ": 13", getText ("midi_volume_set") + ": 50%", getText ("midi_talk_toggle") }));
    EXPECT_EQ (target.midiFlashes, 4);   // the out-of-show slot flashes but does nothing

    // Pause and resume need a playing (or paused) audio slot; a scene never pauses.
    target.actions.clear();
    // Only three of the calls in this block may act. This pause meets a slot that is not playing,
    // the resume after it one that is not paused, the second pause one that is paused already, and
    // the last resume a scene. The stop still works on a scene here, and without a fade.
    commands.midiSlotPause (13);
    target.slot (1, 3).inPlayingList = true;
    commands.midiSlotResume (13);
    commands.midiSlotPause (13);
    target.slot (1, 3).paused = true;
    commands.midiSlotPause (13);
    commands.midiSlotResume (13);
    target.slot (1, 3).isScene = true;
    commands.midiSlotResume (13);
    commands.midiSlotStop (13);
    EXPECT_EQ (target.actions, lines ({ "pause 1/3", "resume 1/3", "stop 1/3" }));

    // A volume that is no number leaves the volume alone; a play that fails shows nothing.
    target.actions.clear();
    target.status.clear();
    commands.midiVolumeSet (std::numeric_limits<float>::quiet_NaN());
    commands.midiVolumeSet (std::numeric_limits<float>::infinity());
    // Resets the flags set above, such as isScene and paused, so that the failed start is the only
    // reason for the missing status text.
    target.slot (1, 3) = {};
    target.slot (1, 3).exists = target.slot (1, 3).hasAudioFile = true;
    target.startsPlaying = false;
    commands.midiSlotPlay (13);
    EXPECT_EQ (target.actions, juce::StringArray ("play 1/3"));
    EXPECT_TRUE (target.status.isEmpty());
}

// Only a start asks for a fresh check of the slot's file, and once: the start is given what was
// found. A start whose file does not answer is refused with a line that names the file, not the
// line of a slot without a song.
TEST (RemoteSlotCommands, OnlyAStartAsksAboutTheFileAndAFileThatDoesNotAnswerIsNamed)
{
    FakeTarget target;
    RemoteCommands commands (target);
    LogCapture log;
    commands.log = log.sink();
    // Builds the message when the case runs, not when the table is made. Holding the bare pointer
    // works because the addresses are string literals, which live as long as the program.
    auto osc = [&] (const char* address) { return [&commands, address] { commands.handleOscMessage (msg (address)); }; };

    struct Case { const char* name; std::function<void()> run; const char* check; };
    const Case cases[] = {
        { "OSC play", osc ("/zentrel/play/0/1/3"), "forStart 0/9" },
        { "OSC pause", osc ("/zentrel/pauseslot/0/1/3"), "known 0/9" },
        { "OSC resume", osc ("/zentrel/resumeslot/0/1/3"), "known 0/9" },
        { "OSC stop", osc ("/zentrel/stopslot/0/1/3"), "known 0/9" },
        { "MIDI play", [&] { commands.midiSlotPlay (9); }, "forStart 0/9" },
        { "MIDI pause", [&] { commands.midiSlotPause (9); }, "known 0/9" },
        { "MIDI resume", [&] { commands.midiSlotResume (9); }, "known 0/9" },
        { "MIDI stop", [&] { commands.midiSlotStop (9); }, "known 0/9" },
    };
    const auto quiet = juce::String ("/share/quiet cue.wav");
    for (const auto& c : cases)
    {
        const bool start = juce::String (c.check).startsWith ("forStart");
        for (const bool answers : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (answers ? ", file there" : ", file does not answer"));
            auto& slot = target.slot (0, 9);
            // The slot is reset on each pass, so nothing carries over from the case before. The
            // two flags are then set as opposites: a file that does not answer is not reported as
            // an audio file.
            slot = {};
            slot.exists = true;
            slot.hasAudioFile = answers;
            slot.fileDoesNotAnswer = ! answers;
            slot.filePath = answers ? "/show/cue.wav" : quiet;
            target.checks.clear(); target.actions.clear(); target.playedWith.clear(); target.status.clear(); log.clear();

            c.run();
            // The comparison covers the whole list, so it also proves that the slot was asked
            // about once. A second question would add an entry and fail here.
            EXPECT_EQ (target.checks, juce::StringArray (c.check));
            if (! start)
                continue;
            if (answers)
            {
                // The start receives the state that the check found, with its file path, so it has
                // no need to ask about the file again.
                ASSERT_EQ (target.playedWith.size(), 1u);
                EXPECT_TRUE (target.playedWith[0].hasAudioFile);
                EXPECT_EQ (target.playedWith[0].filePath, "/show/cue.wav");
                continue;
            }
            EXPECT_TRUE (target.actions.isEmpty());
            // Takes the part of the case name before the space, "OSC" or "MIDI", which is also how
            // the expected log line begins.
            const auto input = juce::String (c.name).upToFirstOccurrenceOf (" ", false, false);
            EXPECT_TRUE (log.contains (input + ": File does not answer: " + quiet));
            EXPECT_FALSE (log.contains ("OSC: Button has no song or button is null"));
            // Only OSC shows a failure text to the operator. A MIDI start that fails is to be
            // found in the log alone.
            EXPECT_EQ (target.status, input == "OSC" ? juce::StringArray (getText ("osc_play_failed")) : juce::StringArray());
        }
    }
}

TEST (OscController, ReplacedCallbackNeverRunsAfterTheSwap)
{
    OSCController controller;
    const int port = startOnFreePort (controller);
    ASSERT_GT (port, 0);

    std::atomic<bool> sending { true };
    // Sends without pause so that messages keep arriving during each swap. From here to the join
    // the test uses no ASSERT, since leaving early would destroy a running std::thread and end the
    // program.
    std::thread flood ([&]
    {
        juce::DatagramSocket socket (false);
        const char ok[] = "/ok\0";
        while (sending)
            socket.write ("127.0.0.1", port, ok, 4);
    });

    std::atomic<int> lateCalls { 0 }, calls { 0 };

    for (int round = 0; round < 100; ++round)
    {
        // Each round has its own flag, shared with the callback by value. A call that came too
        // late would still find the flag alive and be counted, instead of reading freed memory.
        auto retired = std::make_shared<std::atomic<bool>> (false);
        controller.onMessage = [&calls, &lateCalls, retired] (const OSCController::SimpleOSCMessage&)
        {
            ++calls;
            if (retired->load()) ++lateCalls;
        };
        // Swapped back once it has run: each round catches the callback while messages come.
        const int before = calls.load();
        // The result is ignored on purpose: a round in which nothing arrived in time proves
        // nothing but is no error. The count at the end makes sure that the callback ran at all.
        waitUntil ([&] { return calls.load() > before; }, 2000);
        // The assignment has to wait for a call in progress. If it returned earlier, the flag
        // could be set while the old callback was between its two lines, and that call would count
        // as late.
        controller.onMessage = nullptr;   // the learn mode hands the callback back
        retired->store (true);
    }

    // The flag ends the loop, and the join then makes sure that the thread no longer uses port and
    // sending before they go out of scope.
    sending = false;
    flood.join();
    controller.stopReceiver();
    EXPECT_GT (calls.load(), 0);
    EXPECT_EQ (lateCalls.load(), 0);
}

TEST (OscController, TheReceiveThreadSleepsUntilADatagramOrTheStopComes)
{
    OSCController controller;
    Received received;
    controller.onMessage = [&] (const OSCController::SimpleOSCMessage& m) { received.add (m); };
    const int port = startOnFreePort (controller);
    ASSERT_GT (port, 0);

    Sender (port).send ("/hello");
    // Shows that the thread is up and has dealt with its one datagram, so the count taken next
    // starts from a receiver with nothing left to read.
    ASSERT_TRUE (waitUntil ([&] { return received.size() == 1; }));

    // No datagram, no wake-up: the thread does not poll its socket. (Seeing that nothing
    // happens takes a while of its own; a polling thread wakes dozens of times in it.)
    const int wakes = controller.getReceiveWakeCount();
    pumpMessages (300);
    EXPECT_EQ (controller.getReceiveWakeCount(), wakes);

    // The stop wakes it at once (it would otherwise wait for the next datagram forever).
    controller.stopReceiver();
    EXPECT_FALSE (controller.isRunning());
}

//==============================================================================
// Remote input under load: a real receiver, real datagrams, the handler on the message thread.
namespace
{
    // The members are built in the order they are declared, so target must stand before commands,
    // which keeps a reference to it. The controller comes after both and is destroyed before them,
    // as its callback leads into them.
    struct RemoteInputFixture
    {
        RemoteInputFixture()
        {
            // Gives /zentrel/play/0/1/3 something to play: row 1, column 3 is index 9.
            target.slot (0, 9).hasAudioFile = true;
            commands.log = log.sink();
            controller.onMessage = commands.makeOscCallback();
            port = startOnFreePort (controller);
        }

        ~RemoteInputFixture() { controller.stopReceiver(); }

        // Waits until `n` commands have arrived (waiting, merged into another, or dropped).
        bool arrived (int n)
        {
            // Adds up one snapshot of the counters. Messages that are no command are not part of
            // the sum, so a test must leave them out of `n` or the wait runs into its time limit.
            return waitUntil ([&]
            {
                const auto c = commands.getCounters();
                return c.waiting + c.merged + c.dropped >= n;
            });
        }

        FakeTarget target;
        RemoteCommands commands { target };
        LogCapture log;
        OSCController controller;
        int port = 0;
    };
}

TEST (RemoteInput, AFloodOfMessagesThatAreNoCommandsNeitherWaitsInLineNorFillsTheLog)
{
    RemoteInputFixture f;
    ASSERT_GT (f.port, 0);
    Sender sender (f.port);

    // Even numbers give addresses outside the prefix and odd ones unknown commands inside it, so
    // both kinds of refusal are flooded, ten thousand each.
    constexpr int junk = 20000;
    for (int i = 0; i < junk; ++i)
        sender.send (i % 2 == 0 ? "/junk/" + juce::String (i) : "/zentrel/dance" + juce::String (i));

    // The command after the flood runs. (Under a flood the kernel may drop a datagram: the
    // command is sent again until it came through.)
    int rounds = 0;
    ASSERT_TRUE (waitUntil ([&]
    {
        // The stop goes out on the first check and then on each twentieth, which keeps the repeats
        // from becoming a flood of their own. Several may get through, so the test asks whether
        // the action is in the list and not how often.
        if (rounds++ % 20 == 0)
            sender.send ("/zentrel/stop");
        return f.target.actions.contains ("stopAll");
    }, 30000));

    const auto counters = f.commands.getCounters();
    EXPECT_GT (counters.settled, 0);
    // Zero drops matters more than it seems: had the junk been queued, it would have pushed real
    // commands out of the limited line.
    EXPECT_EQ (counters.dropped, 0);                                 // nothing that is no command took a place in line
    EXPECT_LE (counters.mostWaiting, RemoteCommands::maxWaitingCommands);
    EXPECT_TRUE (f.log.contains ("OSC: Stop all songs"));
    EXPECT_TRUE (f.log.contains ("OSC: Unknown command: dance1"));

    // The log got a bounded share of the flood, and one line that counts what was left out.
    EXPECT_TRUE (waitUntil ([&]
    {
        // The number in the middle of the line depends on how many datagrams survived, so only the
        // fixed start and end are compared.
        for (auto& line : f.log.get())
            if (line.startsWith ("WARNING: ") && line.endsWith (" log lines about remote messages that are no command left out"))
                return true;
        return false;
    }));
    EXPECT_LT (f.log.get().size(), 1000) << "of " << counters.settled << " messages";
}

TEST (RemoteInput, CommandsThatComeBeforeTheStartUpEndsRunAfterItInOrder)
{
    RemoteInputFixture f;
    ASSERT_GT (f.port, 0);
    // From here on commands are accepted and kept in line, but none is carried out until
    // startupComplete is called.
    f.commands.holdUntilStartupComplete();

    MIDIController midi;
    MIDICommandMapping stop;
    stop.commandType = MIDICommandType::GlobalStop; stop.midiType = 176; stop.data1 = 20;
    midi.setMappings ({ stop });
    f.commands.installMidiCallbacks (midi);

    Sender sender (f.port);
    for (auto* address : { "/zentrel/pause", "/zentrel/play/0/1/3", "/zentrel/talk", "/zentrel/dance" })
        sender.send (address);
    // Four messages were sent but only three are commands, and "dance" takes no place in line. The
    // wait also fixes the order, because the MIDI stop below must come after the OSC commands that
    // arrive on another thread.
    ASSERT_TRUE (f.arrived (3));
    std::thread ([&] { midi.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 20, 127)); }).join();

    ASSERT_TRUE (f.arrived (4));
    // Gives posted work its chance to run, so the empty action list shows that the commands are
    // really held and not just late.
    runPostedMessages();
    EXPECT_TRUE (f.target.actions.isEmpty());
    EXPECT_EQ (f.commands.getCounters().waiting, 4);

    // The held commands are carried out before this call returns, which is why the checks follow
    // without a wait. OSC and MIDI share one line, so the stop from MIDI comes last.
    f.commands.startupComplete();
    EXPECT_EQ (f.target.actions, lines ({ "pauseAll", "play 0/9", "talk", "stopAll" }));
    EXPECT_EQ (f.commands.getCounters().waiting, 0);
}

TEST (RemoteInput, OnlyTheLatestOfTheVolumeChangesThatWaitIsCarriedOut)
{
    RemoteInputFixture f;
    ASSERT_GT (f.port, 0);
    f.commands.holdUntilStartupComplete();

    MIDIController midi;
    MIDICommandMapping volume;
    volume.commandType = MIDICommandType::Volume; volume.midiType = 176; volume.data1 = 7;
    midi.setMappings ({ volume });
    f.commands.installMidiCallbacks (midi);

    Sender sender (f.port);
    // The volume changes are sent in two halves with a mute between them, to see whether a command
    // in the middle keeps the later ones from merging with the first. It does not.
    for (int i = 1; i <= 50; ++i)
        sender.send ("/zentrel/volume", (float) i / 100.0f);
    sender.send ("/zentrel/mute");
    for (int i = 51; i <= 100; ++i)
        sender.send ("/zentrel/volume", (float) i / 100.0f);
    ASSERT_TRUE (f.arrived (101));

    std::thread ([&]
    {
        for (int value = 0; value <= 127; ++value)
            midi.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, value));
    }).join();
    // All 229 inputs are accounted for: 3 waiting, 99 merged from OSC and 127 merged from MIDI.
    ASSERT_TRUE (f.arrived (101 + 128));

    const auto counters = f.commands.getCounters();
    // One OSC volume, the mute and one MIDI volume are left. The two volume sources do not merge
    // with each other.
    EXPECT_EQ (counters.waiting, 3);
    EXPECT_EQ (counters.merged, 99 + 127);

    f.commands.startupComplete();
    // The OSC volume keeps the place of its first message, ahead of the mute, but carries the
    // value of the last one, 100 / 100 = 1. The mute leaves no action in the fake target and shows
    // up only among the status texts.
    EXPECT_EQ (f.target.actions, lines ({ "oscVolume 1", "midiVolume 1" }));
    EXPECT_EQ (f.target.status, lines ({ getText ("osc_volume") + " 100%", getText ("osc_muted"), getText ("midi_volume_set") + ": 100%" }));
}

TEST (RemoteInput, CommandsBeyondTheLimitAreDroppedCountedAndReportedInOneLine)
{
    RemoteInputFixture f;
    ASSERT_GT (f.port, 0);
    f.commands.holdUntilStartupComplete();

    constexpr int extra = 36;
    Sender sender (f.port);
    // Stop and pause alternate and none of them may be merged, so each one needs a place of its
    // own and the line fills up to its limit.
    for (int i = 0; i < RemoteCommands::maxWaitingCommands + extra; ++i)
        sender.send (i % 2 == 0 ? "/zentrel/stop" : "/zentrel/pause");
    ASSERT_TRUE (f.arrived (RemoteCommands::maxWaitingCommands + extra));

    const auto counters = f.commands.getCounters();
    // The line stops at the limit and the 36 that came after it are counted as dropped. Commands
    // already waiting are not pushed out, so the first two actions below are still the first two
    // sent.
    EXPECT_EQ (counters.waiting, RemoteCommands::maxWaitingCommands);
    EXPECT_EQ (counters.mostWaiting, RemoteCommands::maxWaitingCommands);
    EXPECT_EQ (counters.dropped, extra);

    f.commands.startupComplete();
    // Each command that was accepted is carried out, even though others were lost.
    EXPECT_EQ (f.target.actions.size(), RemoteCommands::maxWaitingCommands);
    EXPECT_EQ (f.target.actions[0], "stopAll");
    EXPECT_EQ (f.target.actions[1], "pauseAll");

    const auto warning = "WARNING: " + juce::String (extra) + " remote commands dropped (they came faster than they could be carried out)";
    EXPECT_TRUE (waitUntil ([&] { return f.log.contains (warning); }));   // all in one line
    // Finding the full number in one line is not enough, since smaller reports could stand beside
    // it. Counting the matching lines rules that out.
    int warnings = 0;
    for (auto& line : f.log.get())
        warnings += line.contains ("remote commands dropped") ? 1 : 0;
    EXPECT_EQ (warnings, 1);
}
