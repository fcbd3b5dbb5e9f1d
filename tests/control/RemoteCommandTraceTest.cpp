// Every remote command, OSC and MIDI, against a target that records what it is asked: the calls
// that change something, the status texts, the OSC answers and the log lines, in the one order in
// which they happen. The expected traces are what the commands do in a show; a change that moves
// a log line, a status text or an answer shows up here.
#include "ControlTestSupport.h"
#include "control/MIDIController.h"
#include "control/RemoteCommands.h"
#include "app/Theme.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zentrel::model;
using namespace zentrel::control;

using namespace zentrel::test;

namespace
{
    using SlotState = RemoteCommandTarget::SlotState;

    // What every button of the show is like in a case.
    enum class Slots { idle, file, playing, paused, pausedNoTransport, pausedNoFile, playingNoFile, scene, pausedScene, stopping, pausedStopping };

    // Turns the name of a situation into the flags a command looks at. The target hands the same
    // flags out for each existing button, so a case tests how a command decides on them, while the
    // page and index in the trace tell which button it chose.
    SlotState slotState (Slots slots)
    {
        SlotState s;
        // Set for every situation, idle included. It separates an empty button from a place with
        // no button: stopslot logs "Button found: 1" and "Slot found: 0" for an idle button, but
        // "Button found: 0" for the last place of page 1, where a default SlotState is returned.
        s.exists = true;
        // There is no default branch, so a value added to Slots without a case of its own would
        // quietly act like idle.
        switch (slots)
        {
            // A button with nothing on it. OSC play, pauseslot, resumeslot and stopslot all fail
            // on it, and MIDI play, pause and resume only flash. MIDI SlotStop is the exception:
            // it calls stopSlot and shows its status even here.
            case Slots::idle:              break;
            // Loaded but not started, which is the plain situation for play. It is not in the
            // playing list, so pauseslot and resumeslot answer with a failure status and stopslot
            // logs "Slot found: 0". MIDI SlotStop still goes through.
            case Slots::file:              s.hasAudioFile = true; break;
            // Runs with everything in place; paused and stopping stay unset. A play command on it
            // is not refused: both OSC play and MIDI SlotPlay call playSlot again. OSC resumeslot
            // only logs that the slot is not paused, and MIDI SlotResume only flashes.
            case Slots::playing:           s.hasAudioFile = s.inPlayingList = s.hasTransport = true; break;
            // OSC and MIDI part ways here. OSC pauseslot accepts a slot that is already paused,
            // calls pauseSlot again and answers "paused"; MIDI SlotPause flashes and does nothing
            // more. Both remotes can resume it and both can stop it.
            case Slots::paused:            s.hasAudioFile = s.inPlayingList = s.hasTransport = s.paused = true; break;
            // Paused, with a file but no transport. OSC resumeslot needs the transport and logs
            // that it ignored the command, without a status text. MIDI SlotResume does not look at
            // it and resumes the slot.
            case Slots::pausedNoTransport: s.hasAudioFile = s.inPlayingList = s.paused = true; break;
            // The mirror image of the one above: a transport but no file. OSC resumeslot goes
            // ahead, while MIDI SlotResume asks for the file and only flashes. The two cases
            // together keep the two sets of conditions from being merged by mistake.
            case Slots::pausedNoFile:      s.inPlayingList = s.hasTransport = s.paused = true; break;
            // Playing without a file. OSC pauseslot and stopslot do not ask for one and act; MIDI
            // SlotPause does ask and only flashes. MIDI SlotStop acts as it does for any existing
            // button.
            case Slots::playingNoFile:     s.inPlayingList = s.hasTransport = true; break;
            // A scene in the playing list, with no file or transport. OSC stopslot finds it, logs
            // "Slot found: 1" and fails all the same, whereas MIDI SlotStop stops it. Play is
            // refused by both remotes, with a status text from OSC and only a flash from MIDI.
            case Slots::scene:             s.isScene = s.inPlayingList = true; break;
            // A scene that meets every other condition of a pause or resume.
            case Slots::pausedScene:       s.isScene = s.hasAudioFile = s.inPlayingList = s.hasTransport = s.paused = true; break;
            // Fading to its stop (paused before the stop, or not), meeting every other condition.
            case Slots::stopping:          s.hasAudioFile = s.inPlayingList = s.hasTransport = s.stopping = true; break;
            // Differs from paused in the stopping flag alone. MIDI SlotResume acts on paused and
            // only flashes here, so the flag by itself is what holds it back.
            case Slots::pausedStopping:    s.hasAudioFile = s.inPlayingList = s.hasTransport = s.paused = s.stopping = true; break;
        }
        return s;
    }

    // What else the show is like in a case.
    enum Flags { none = 0, somethingPaused = 1, startFails = 2, muted = 4, talkOn = 8, noOutput = 16 };

    // Page 0 is 4 x 6 with 24 buttons; page 1 is 2 x 3, and its last place holds no button.
    struct RecordingTarget : RemoteCommandTarget
    {
        // Unpacks the bits into separate answers. With startFails (2) playSlot returns false while
        // the output still runs; with noOutput (16) both are false. That pair leads OSC play to
        // its two different endings: a "Play failed" status in the first case, a log line and no
        // status in the second.
        RecordingTarget (Slots slots, int flags)
            : state (slotState (slots)), anyPaused ((flags & somethingPaused) != 0),
              starts ((flags & (startFails | noOutput)) == 0), outputRuns ((flags & noOutput) == 0),
              isMuted ((flags & muted) != 0), isTalkOn ((flags & talkOn) != 0)
        {
        }

        // The lamp is the first line of every OSC trace, before the message is logged and before
        // the address is judged. A message that is no command, such as "/other/stop", therefore
        // still flashes.
        void flashOscIndicator() override  { trace.add ("flash OSC"); }
        // MIDI flashes when a handler runs, not when a message comes in. A mapping with command 0
        // or 12, or a slot command with slot -1, leads to no handler, so its trace is empty,
        // without even this line.
        void flashMidiIndicator() override { trace.add ("flash MIDI"); }
        // The time is part of the line, so a changed duration fails a case just as a changed text
        // does. The expected traces use 3000 ms throughout.
        void showStatusMessage (const juce::String& text, int ms) override { trace.add ("status \"" + text + "\" " + juce::String (ms) + " ms"); }
        // Writes each value with its type, because an OSC receiver gets an int 1 and a float 1.0
        // as different arguments. A command that answered with the right number in the wrong type
        // would otherwise pass unseen.
        void sendOscFeedback (const juce::String& address, const std::vector<juce::var>& values) override
        {
            // Address and values form a single event, with the values in the order they are sent.
            // The answer to play on 0/1/2 reads "send /zentrel/ack/play i:0 i:1 i:2", so swapping
            // row and column would show.
            auto line = "send " + address;
            for (auto& v : values)
            {
                // A var made from a bool or a 64-bit integer does not count as isInt. If mute
                // answered with a bool, it would end up as "?:" below and no longer match the
                // expected "i:1".
                if (v.isInt())          line << " i:" << (int) v;
                else if (v.isDouble())  line << " d:" << juce::String ((double) v, 9);
                else if (v.isString())  line << " s:" << v.toString();
                else                    line << " ?:" << v.toString();
            }
            trace.add (line);
        }

        // Play logs this number as "Pages available: 2" and a failed stopslot as "pages size:2".
        // Valid pages are 0 and 1; page 2 and page -1 are the cases just outside.
        int getNumPages() override { return 2; }
        // Returns false for a page that does not exist and leaves the three references untouched,
        // so a caller may use them only after a true.
        bool getPageGrid (int page, int& rows, int& columns, int& buttons) override
        {
            // The index is row * columns + column. Row 1, column 2 gives 1 * 6 + 2 = 8, and 3/5
            // gives the last one, 23. Column 6 in row 0 gives 6, which lies within 24 and is
            // refused nevertheless, so the column is checked as well as the index. For row and
            // column 2147483647 the logged index is 15032385529, which needs more than 32 bits.
            if (page == 0) { rows = 4; columns = 6; buttons = 24; return true; }
            // Claims six places although getSlotState knows only five buttons here. Place 1/1/2
            // gives 1 * 3 + 2 = 5, which passes the range check and then finds no button. That is
            // how the cases reach "Button has no song or button is null" with an index in range.
            if (page == 1) { rows = 2; columns = 3; buttons = 6; return true; }
            return false;
        }
        // The FileCheck argument is ignored, so the traces say nothing about which kind of check a
        // command asks for. Anything outside the known buttons gets a default SlotState, in which
        // exists is unset.
        SlotState getSlotState (int page, int index, FileCheck) override
        {
            // Five on page 1, one fewer than its grid has places. Other pages get 0, so every
            // index on them is unknown. MIDI slot 99, which means page 9 and button 9, ends here
            // without an error.
            const int buttons = page == 0 ? 24 : page == 1 ? 5 : 0;
            // Both ends are tested: index 5 on page 1 and index -1 both give the empty state.
            // Hence a handler may ask about any place and can rely on exists to tell it the truth.
            return index >= 0 && index < buttons ? state : SlotState();
        }
        // All buttons share one state, so either all of them play or none does: 24 on page 0 and 5
        // on page 1 make 29. Stopslot writes the number to its log, which is why a scene or a
        // paused slot also gives 29 there and an idle one 0.
        int getPlayingCount() override { return state.inPlayingList ? 29 : 0; }
        // Comes from the flag and not from the slot state, so a case that wants OSC resume to act
        // must set somethingPaused as well as Slots::paused. Without it OSC only logs that it
        // ignored the command. MIDI GlobalResume gives the same trace with and without the flag.
        bool hasPausedSlots() override { return anyPaused; }

        // Prints page and button index, not row and column. The index is what the command worked
        // out, so "playSlot 0/8" for the address 0/1/2 checks the conversion too. The leading
        // space separates it from the call's name.
        static juce::String at (int page, int index) { return " " + juce::String (page) + "/" + juce::String (index); }

        // The answer goes into the trace because it decides what follows. After true, a status
        // and, for OSC, three answers are sent. After false, OSC goes on to ask audioOutputRuns,
        // while MIDI stops there and claims nothing.
        bool playSlot (int p, int i, const SlotState&) override { trace.add ("playSlot" + at (p, i) + (starts ? " -> true" : " -> false")); return starts; }
        // A pure question, recorded nonetheless: it may turn up only after a playSlot that
        // returned false. A play that succeeds must not contain this line, and one that fails by
        // OSC must contain it before its log line.
        bool audioOutputRuns() override          { trace.add (juce::String ("audioOutputRuns -> ") + (outputRuns ? "true" : "false")); return outputRuns; }
        // Reached by OSC stop and by MIDI GlobalStop. The status texts differ, "OSC: Stopped all
        // songs" against "Global Stop", and only the OSC way sends an acknowledgement and a
        // "stopped" status back.
        void stopAllSongs() override             { trace.add ("stopAllSongs"); }
        // Called without asking whether anything plays: the OSC case with idle slots expects the
        // same pause, status and answers as the one with playing slots.
        void pauseAllSongs() override            { trace.add ("pauseAllSongs"); }
        // MIDI GlobalPlay and GlobalResume both end here and differ in their status text only. OSC
        // resume gets here only if hasPausedSlots said yes.
        void resumeAllSongs() override           { trace.add ("resumeAllSongs"); }
        // Returns nothing, so a command cannot learn from it whether the pause took hold. It has
        // to judge the slot state first; otherwise it would report a pause that did not happen.
        void pauseSlot (int p, int i) override   { trace.add ("pauseSlot" + at (p, i)); }
        // Also gives no result. The OSC answer "playing" and the MIDI status after it rest on the
        // state that was read before the call.
        void resumeSlot (int p, int i) override  { trace.add ("resumeSlot" + at (p, i)); }
        // The last argument is where the two remotes differ: OSC stopslot asks for a fade, MIDI
        // SlotStop stops at once. The words in the trace keep that difference fixed.
        void stopSlot (int p, int i, bool fade) override { trace.add ("stopSlot" + at (p, i) + (fade ? " with fade" : " at once")); }
        // Receives the value after it has been limited: 2 and 1.7 arrive as 1, and -3 and -0.1 as
        // 0. Values that are no finite number do not get here at all. Nine decimals show that the
        // value passed is a float, 0.333000004 for 0.333.
        void setVolumeFromOsc (float v) override { trace.add ("setVolumeFromOsc " + juce::String (v, 9)); }
        // Really flips its state and returns the new one, as the command builds its status and
        // answers from the result. Starting unmuted gives true, "OSC: Muted" and i:1; with the
        // muted flag it gives false, "OSC: Unmuted" and i:0.
        bool toggleMuteFromOsc() override
        {
            isMuted = ! isMuted;
            // Written after the flip, so the line shows the new state and agrees with the number
            // sent in the answers.
            trace.add (juce::String ("toggleMuteFromOsc -> ") + (isMuted ? "true" : "false"));
            return isMuted;
        }
        // Unlike mute, this does not flip anything; it returns what the talkOn flag says. The
        // answer to the client must therefore repeat the returned value: a command that assumed
        // each toggle succeeds would send the wrong number. OSC talk shows no status text.
        bool requestTalkToggle() override
        {
            trace.add (juce::String ("requestTalkToggle -> ") + (isTalkOn ? "true" : "false"));
            return isTalkOn;
        }
        // MIDI values are sevenths bits over 127: 64 gives 0.503937006 and 100 gives 0.787401557.
        // The status for the latter reads 78%, not 79%, so the percentage is cut off and not
        // rounded.
        void setVolumeFromMidi (float v) override { trace.add ("setVolumeFromMidi " + juce::String (v, 9)); }
        // Returns nothing, so the MIDI status can only say "Talk Toggle" and not which way it
        // went. The OSC command uses requestTalkToggle instead and sends the state back.
        void toggleTalkFromMidi() override { trace.add ("toggleTalkFromMidi"); }
        // As with talk, the new state is not known to the caller and the status reads "Mute
        // Toggle". This one leaves isMuted alone; only the OSC variant changes it.
        void toggleMuteFromMidi() override { trace.add ("toggleMuteFromMidi"); }

        // Fixed for the whole run. Calls such as pauseSlot or stopSlot are written down but do not
        // change it, so a command that reads the state again after acting still sees the old one.
        SlotState state;
        // The constructor sets all five. Only isMuted can change afterwards, through
        // toggleMuteFromOsc.
        bool anyPaused, starts, outputRuns, isMuted, isTalkOn;
        // Calls, status texts, answers and log lines share this one list, and that is what makes
        // their order testable. It has no lock: traceOf joins its helper thread before it runs the
        // posted work, so two threads never append at the same time.
        juce::StringArray trace;
    };

    // One remote input: an OSC message, a MIDI message that a command mapping matches, or a call
    // of a MIDI handler with a value the MIDI controller never hands over.
    struct Input
    {
        // Tells traceOf which of the fields below to use. The others hold default values and mean
        // nothing for that kind.
        enum Kind { osc, midi, midiCall } kind;
        // Names the case in a failure report; it takes no part in the comparison.
        juce::String label;
        // Used by the osc kind only. The address carries both the command and the place: a missing
        // row or column counts as 0, "1abc" as 1, "x" as 0, and 99999999999 is held at 2147483647.
        // A slot command with no place at all is treated as unknown.
        OSCController::SimpleOSCMessage message;
        // Belongs to the midi kind, together with the message below. Both are built from the same
        // source in midi(), so they match by construction.
        MIDICommandMapping mapping;
        juce::MidiMessage midiMessage;
        // Set for the midiCall kind only. In the others it is an empty std::function, and calling
        // it would throw.
        std::function<void (RemoteCommands&)> call;
    };

    // Arguments are given as a braced list of vars, so their C++ types decide what is tested: 1 is
    // an int, 0.5 a double, "0.5" a string. Only the first one matters to the volume: 0.25
    // followed by "loud" sets 25%, and the reverse order is ignored. The other commands run the
    // same with arguments as without.
    Input osc (const juce::String& address, std::vector<juce::var> args = {})
    {
        juce::String label = "OSC " + address;
        // Builds the label before the arguments are moved into the message. A void would print as
        // nothing and a bool as a digit, so both get a word of their own; otherwise the case with
        // true would read like the one with 1.
        for (auto& a : args)
            label << " " << (a.isVoid() ? juce::String ("<void>") : a.isBool() ? juce::String ("<bool>") : "<" + a.toString() + ">");
        // The values are matched to the fields of Input by position. Adding or moving a field
        // there means changing this line and the two other builders.
        return { Input::osc, label, { address, std::move (args) }, {}, {}, {} };
    }

    // A MIDI message (Note On 60 on channel 1 unless given) and a mapping of the command that it fires.
    Input midi (int commandType, int slotIndex = -1, juce::MidiMessage message = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100))
    {
        // Derived from the message instead of being written out in the table, so each case needs
        // only the command, the slot and, where it matters, the message.
        MIDICommandMapping mapping;
        mapping.commandType = commandType;
        // Matches the messages of the table, which are all sent on channel 1. A case with a
        // message on another channel would need this to follow it.
        mapping.midiChannel = 1;
        // These are MIDI status bytes without the channel: 176 for a controller, 192 for a program
        // change, 144 for a note on. A note on with velocity 0 also falls to 144; its case expects
        // the command to run, with a volume of 0.
        mapping.midiType = message.isController() ? 176 : message.isProgramChange() ? 192 : 144;
        // The first data byte is the note, controller or program number: 60 for the default note,
        // 7 for the controller cases, 5 for the program change. The value or velocity comes after
        // it and is left out of the mapping.
        mapping.data1 = message.getRawData()[1];
        // Stays at -1 for commands that need no slot. For a slot command -1 means that nothing
        // runs, not even the lamp, which differs from calling the handler directly with -1: that
        // flashes and stops there.
        mapping.slotIndex = slotIndex;
        // Set outright, so the cases do not depend on the default of the mapping type. A disabled
        // mapping is not among the cases.
        mapping.enabled = true;
        // Contains the message's own description, since several volume cases share the command and
        // the slot and differ only in the message.
        const auto label = "MIDI command " + juce::String (commandType) + " slot " + juce::String (slotIndex) + " by " + message.getDescription();
        return { Input::midi, label, {}, mapping, message, {} };
    }

    // Goes round the controller and calls a handler itself. This is the way to test values like
    // 1.5, NaN or slot -1, which show that the handlers guard themselves and do not lean on the
    // controller for it.
    Input midiCall (const juce::String& label, std::function<void (RemoteCommands&)> call)
    {
        return { Input::midiCall, "MIDI handler " + label, {}, {}, {}, std::move (call) };
    }

    // One row of the table: what comes in, what the show is like, and the full trace that must
    // result. Rows are filled by position, so the order of the fields is part of the table's
    // format.
    struct Case
    {
        Input input;
        // Applies to every button at once. Cases about where a slot is keep this fixed and change
        // the address; cases about what a slot is like keep the address 0/1/2, or MIDI slot 13,
        // and change this.
        Slots slots;
        // An int and not the enum, so that several Flags can be joined with |.
        int flags;
        // Complete, not a selection: a line too many fails the case as surely as one missing. An
        // empty text means that the input must have no effect whatsoever.
        const char* expected;
    };

    // Runs one input against a fresh handler and returns its trace, one event a line. OSC messages
    // run either posted from another thread (the way they come in a show) or handed to the handler
    // on the message thread.
    juce::String traceOf (const Case& c, bool posted)
    {
        // New for each run, so a mute that was toggled or a trace that was filled cannot leak into
        // the next case. It is declared before commands, which works on it, and so is destroyed
        // after it.
        RecordingTarget target (c.slots, c.flags);
        RemoteCommands commands (target);
        // Sends the log into the same list as the calls. With a list of its own, a log line that
        // moved from before a call to after it would go unnoticed.
        commands.log = [&target] (const juce::String& line) { target.trace.add ("log \"" + line + "\""); };

        switch (c.input.kind)
        {
            case Input::osc:
                if (posted)
                {
                    // Posts from another thread and joins it, so the post is complete before the
                    // queue is run. The join also keeps the references captured by the lambda
                    // valid for as long as the thread uses them.
                    std::thread ([&] { commands.postOscMessage (c.input.message); }).join();
                    // The command itself runs here, on the thread of the test. Without this step
                    // the trace would be read before the posted work had been done.
                    runPostedMessages();
                }
                else
                {
                    // The direct way needs no queue: everything a command does is in the trace
                    // when this returns.
                    commands.handleOscMessage (c.input.message);
                }
                break;

            case Input::midi:
            {
                MIDIController controller;
                // Only the mapping under test is installed, so any line in the trace must come
                // from that command.
                controller.setMappings ({ c.input.mapping });
                // Links the controller's callbacks to the handlers. It has to happen before the
                // message goes in, or the match would have nothing to call.
                commands.installMidiCallbacks (controller);
                // MIDI input arrives on a thread that is not the message thread, so the case does
                // the same. The controller turns the match into a command here: volume values
                // become a fraction of 127, and a program change, which has no value, gives 0.
                std::thread ([&] { controller.handleIncomingMidiMessage (nullptr, c.input.midiMessage); }).join();
                // Carries out what the MIDI thread left for the message thread. It runs for the
                // cases with an empty trace too, so those show that nothing was left waiting.
                runPostedMessages();
                break;
            }

            case Input::midiCall:
                // Runs on the test's own thread with no queue in between, so the handler has done
                // its work when the call returns.
                c.input.call (commands);
                break;
        }

        // An empty list gives an empty text, which is how a case that expects "" passes.
        return target.trace.joinIntoString ("\n");
    }

    // Lets the table indent its traces freely. The raw strings start with a line break after the
    // bracket and carry the indentation of the source; trim removes the first, and the loop the
    // second. Only the front of each line is touched, so a space within quotes, as in "OSC
    // Command: ", still counts.
    juce::String expectedText (const char* expected)
    {
        auto lines = juce::StringArray::fromLines (juce::String (expected).trim());
        // Takes each line by reference, so the trimmed text goes back into the array. It also
        // means that an event beginning with a space could not be matched.
        for (auto& line : lines)
            line = line.trimStart();
        return lines.joinIntoString ("\n");
    }

    using Type = MIDICommandType;
    // Stands at namespace level, so the lambdas of the midiCall cases can use it without a
    // capture. Limiting a value to 0..1 relies on comparisons, and NaN makes them all false, so it
    // needs a check of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Could have been limited to 1 like any value that is too large, but the expected trace
    // refuses it with the same log line as NaN. The negative one is tested through the MIDI
    // handler as well.
    const float infinity = std::numeric_limits<float>::infinity();

    // Grouped by command, OSC first and then MIDI. Each case runs on its own target, so their
    // order does not matter and a new one can go anywhere. The address is cut at each slash and
    // the empty part in front counts too: "/zentrel/stopslot/0/1/2" logs "Parts size: 6" and
    // "/zentrel/stopslot/0" logs 4. MIDI slots count ten to a page whatever the grid, so slot 13
    // is button 3 of page 1, and 15 falls on the place without a button.
    const Case cases[] = {
        // Messages that are no command: only logged.
        { osc ("/other/stop"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /other/stop")" },
        { osc ("zentrel/stop"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: zentrel/stop")" },
        { osc ("/zentrel"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel")" },
        { osc ("/zentrel/"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/"
            log "OSC Command: "
            log "OSC: Unknown command: ")" },
        { osc ("/zentrel//stop"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel//stop"
            log "OSC Command: "
            log "OSC: Unknown command: ")" },
        { osc ("/zentrel/Stop"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/Stop"
            log "OSC Command: Stop"
            log "OSC: Unknown command: Stop")" },
        { osc ("/zentrel/dance", { 1 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/dance"
            log "OSC Command: dance"
            log "OSC: Unknown command: dance")" },
        { osc ("/zentrel/play"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play"
            log "OSC Command: play"
            log "OSC: Unknown command: play")" },
        { osc ("/zentrel/pauseslot", { 0 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot"
            log "OSC Command: pauseslot"
            log "OSC: Unknown command: pauseslot")" },
        { osc ("/zentrel/resumeslot"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot"
            log "OSC Command: resumeslot"
            log "OSC: Unknown command: resumeslot")" },
        { osc ("/zentrel/stopslot"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot"
            log "OSC Command: stopslot"
            log "OSC: Unknown command: stopslot")" },
        { osc ("/zentrel/volume"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Unknown command: volume")" },
        // Only the start of the address is tested.
        { osc ("/zentrelx/stop"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrelx/stop"
            log "OSC Command: stop"
            log "OSC: Stop all songs"
            stopAllSongs
            status "OSC: Stopped all songs" 3000 ms
            send /zentrel/ack/stop
            send /zentrel/status s:stopped)" },

        // The whole show.
        { osc ("/zentrel/stop"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stop"
            log "OSC Command: stop"
            log "OSC: Stop all songs"
            stopAllSongs
            status "OSC: Stopped all songs" 3000 ms
            send /zentrel/ack/stop
            send /zentrel/status s:stopped)" },
        { osc ("/zentrel/stop/0/1/2", { 1, "x" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stop/0/1/2"
            log "OSC Command: stop"
            log "OSC: Stop all songs"
            stopAllSongs
            status "OSC: Stopped all songs" 3000 ms
            send /zentrel/ack/stop
            send /zentrel/status s:stopped)" },
        { osc ("/zentrel/pause"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pause"
            log "OSC Command: pause"
            log "OSC: Pause all songs"
            pauseAllSongs
            status "OSC: Paused all songs" 3000 ms
            send /zentrel/ack/pause
            send /zentrel/status s:paused)" },
        { osc ("/zentrel/pause", { 0.5 }), Slots::idle, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pause"
            log "OSC Command: pause"
            log "OSC: Pause all songs"
            pauseAllSongs
            status "OSC: Paused all songs" 3000 ms
            send /zentrel/ack/pause
            send /zentrel/status s:paused)" },
        { osc ("/zentrel/resume"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resume"
            log "OSC Command: resume"
            log "OSC: Resume ignored - no paused slots")" },
        { osc ("/zentrel/resume"), Slots::paused, somethingPaused, R"(
            flash OSC
            log "OSC Message received: /zentrel/resume"
            log "OSC Command: resume"
            log "OSC: Resume all songs"
            resumeAllSongs
            status "OSC: Resumed all songs" 3000 ms
            send /zentrel/ack/resume
            send /zentrel/status s:resumed)" },
        { osc ("/zentrel/mute"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/mute"
            log "OSC Command: mute"
            log "OSC: Mute toggled"
            toggleMuteFromOsc -> true
            status "OSC: Muted" 3000 ms
            send /zentrel/ack/mute i:1
            send /zentrel/mute i:1)" },
        { osc ("/zentrel/mute", { 1 }), Slots::playing, muted, R"(
            flash OSC
            log "OSC Message received: /zentrel/mute"
            log "OSC Command: mute"
            log "OSC: Mute toggled"
            toggleMuteFromOsc -> false
            status "OSC: Unmuted" 3000 ms
            send /zentrel/ack/mute i:0
            send /zentrel/mute i:0)" },
        { osc ("/zentrel/talk"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/talk"
            log "OSC Command: talk"
            log "OSC: Talk mode toggled"
            requestTalkToggle -> false
            send /zentrel/ack/talk i:0
            send /zentrel/talk i:0)" },
        { osc ("/zentrel/talk", { 0 }), Slots::playing, talkOn, R"(
            flash OSC
            log "OSC Message received: /zentrel/talk"
            log "OSC Command: talk"
            log "OSC: Talk mode toggled"
            requestTalkToggle -> true
            send /zentrel/ack/talk i:1
            send /zentrel/talk i:1)" },

        // The master volume: an int, a float or a string, within 0..1 or out of it, or no number.
        { osc ("/zentrel/volume", { 0 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0"
            setVolumeFromOsc 0.000000000
            status "OSC: Volume 0%" 3000 ms
            send /zentrel/volume d:0.000000000)" },
        { osc ("/zentrel/volume", { 1 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 1"
            setVolumeFromOsc 1.000000000
            status "OSC: Volume 100%" 3000 ms
            send /zentrel/volume d:1.000000000)" },
        { osc ("/zentrel/volume", { 2 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 1"
            setVolumeFromOsc 1.000000000
            status "OSC: Volume 100%" 3000 ms
            send /zentrel/volume d:1.000000000)" },
        { osc ("/zentrel/volume", { -3 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0"
            setVolumeFromOsc 0.000000000
            status "OSC: Volume 0%" 3000 ms
            send /zentrel/volume d:0.000000000)" },
        { osc ("/zentrel/volume", { (juce::int64) 1 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 1"
            setVolumeFromOsc 1.000000000
            status "OSC: Volume 100%" 3000 ms
            send /zentrel/volume d:1.000000000)" },
        { osc ("/zentrel/volume", { 0.5 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0.5"
            setVolumeFromOsc 0.500000000
            status "OSC: Volume 50%" 3000 ms
            send /zentrel/volume d:0.500000000)" },
        { osc ("/zentrel/volume", { 0.333 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0.333"
            setVolumeFromOsc 0.333000004
            status "OSC: Volume 33%" 3000 ms
            send /zentrel/volume d:0.333000004)" },
        { osc ("/zentrel/volume", { 1.7 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 1"
            setVolumeFromOsc 1.000000000
            status "OSC: Volume 100%" 3000 ms
            send /zentrel/volume d:1.000000000)" },
        { osc ("/zentrel/volume", { -0.1 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0"
            setVolumeFromOsc 0.000000000
            status "OSC: Volume 0%" 3000 ms
            send /zentrel/volume d:0.000000000)" },
        { osc ("/zentrel/volume", { (double) nan }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume ignored - value is not a number")" },
        { osc ("/zentrel/volume", { (double) infinity }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume ignored - value is not a number")" },
        { osc ("/zentrel/volume", { "0.5" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0.5"
            setVolumeFromOsc 0.500000000
            status "OSC: Volume 50%" 3000 ms
            send /zentrel/volume d:0.500000000)" },
        { osc ("/zentrel/volume", { " 0.75x" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0.75"
            setVolumeFromOsc 0.750000000
            status "OSC: Volume 75%" 3000 ms
            send /zentrel/volume d:0.750000000)" },
        { osc ("/zentrel/volume", { "1.7" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 1"
            setVolumeFromOsc 1.000000000
            status "OSC: Volume 100%" 3000 ms
            send /zentrel/volume d:1.000000000)" },
        { osc ("/zentrel/volume", { "-3" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0"
            setVolumeFromOsc 0.000000000
            status "OSC: Volume 0%" 3000 ms
            send /zentrel/volume d:0.000000000)" },
        { osc ("/zentrel/volume", { "loud" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume ignored - value is not a number")" },
        { osc ("/zentrel/volume", { "" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume ignored - value is not a number")" },
        { osc ("/zentrel/volume", { "nan" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume ignored - value is not a number")" },
        { osc ("/zentrel/volume", { juce::var() }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume ignored - value is not a number")" },
        { osc ("/zentrel/volume", { true }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume ignored - value is not a number")" },
        { osc ("/zentrel/volume", { 0.25, "loud" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume set to 0.25"
            setVolumeFromOsc 0.250000000
            status "OSC: Volume 25%" 3000 ms
            send /zentrel/volume d:0.250000000)" },
        { osc ("/zentrel/volume", { "loud", 0.25 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume"
            log "OSC Command: volume"
            log "OSC: Volume ignored - value is not a number")" },
        { osc ("/zentrel/volume/0/1/2", { 0.25 }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/volume/0/1/2"
            log "OSC Command: volume"
            log "OSC: Volume set to 0.25"
            setVolumeFromOsc 0.250000000
            status "OSC: Volume 25%" 3000 ms
            send /zentrel/volume d:0.250000000)" },

        // play: where the slot is, and what it is like.
        { osc ("/zentrel/play/0/1/2"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/1/2"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:1 col:2"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Song found, playing"
            playSlot 0/8 -> true
            status "OSC: Playing 0,1,2" 3000 ms
            send /zentrel/ack/play i:0 i:1 i:2
            send /zentrel/status s:playing
            send /zentrel/slot/0/1/2/state s:playing)" },
        { osc ("/zentrel/play/0"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:0 col:0"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 0 / 24"
            log "OSC: Song found, playing"
            playSlot 0/0 -> true
            status "OSC: Playing 0,0,0" 3000 ms
            send /zentrel/ack/play i:0 i:0 i:0
            send /zentrel/status s:playing
            send /zentrel/slot/0/0/0/state s:playing)" },
        { osc ("/zentrel/play/0/1"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/1"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:1 col:0"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 6 / 24"
            log "OSC: Song found, playing"
            playSlot 0/6 -> true
            status "OSC: Playing 0,1,0" 3000 ms
            send /zentrel/ack/play i:0 i:1 i:0
            send /zentrel/status s:playing
            send /zentrel/slot/0/1/0/state s:playing)" },
        { osc ("/zentrel/play/0/3/5"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/3/5"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:3 col:5"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 23 / 24"
            log "OSC: Song found, playing"
            playSlot 0/23 -> true
            status "OSC: Playing 0,3,5" 3000 ms
            send /zentrel/ack/play i:0 i:3 i:5
            send /zentrel/status s:playing
            send /zentrel/slot/0/3/5/state s:playing)" },
        { osc ("/zentrel/play/1/1/2"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/1/1/2"
            log "OSC Command: play"
            log "OSC: Play command - page:1 row:1 col:2"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 2x3"
            log "OSC: Button index: 5 / 6"
            log "OSC: Button has no song or button is null"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/1/1/1"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/1/1/1"
            log "OSC Command: play"
            log "OSC: Play command - page:1 row:1 col:1"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 2x3"
            log "OSC: Button index: 4 / 6"
            log "OSC: Song found, playing"
            playSlot 1/4 -> true
            status "OSC: Playing 1,1,1" 3000 ms
            send /zentrel/ack/play i:1 i:1 i:1
            send /zentrel/status s:playing
            send /zentrel/slot/1/1/1/state s:playing)" },
        { osc ("/zentrel/play/2/0/0"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/2/0/0"
            log "OSC Command: play"
            log "OSC: Play command - page:2 row:0 col:0"
            log "OSC: Pages available: 2"
            log "OSC: Page index out of range"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/-1/0/0"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/-1/0/0"
            log "OSC Command: play"
            log "OSC: Play command - page:-1 row:0 col:0"
            log "OSC: Pages available: 2"
            log "OSC: Page index out of range"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/0/4/0"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/4/0"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:4 col:0"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 24 / 24"
            log "OSC: Button index out of range"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/0/-1/0"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/-1/0"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:-1 col:0"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: -6 / 24"
            log "OSC: Button index out of range"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/0/0/6"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/0/6"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:0 col:6"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 6 / 24"
            log "OSC: Button index out of range"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/0/0/-1"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/0/-1"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:0 col:-1"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: -1 / 24"
            log "OSC: Button index out of range"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/0/2147483647/2147483647"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/2147483647/2147483647"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:2147483647 col:2147483647"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 15032385529 / 24"
            log "OSC: Button index out of range"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/99999999999/0/0"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/99999999999/0/0"
            log "OSC Command: play"
            log "OSC: Play command - page:2147483647 row:0 col:0"
            log "OSC: Pages available: 2"
            log "OSC: Page index out of range"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/ 1/1abc/x"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/ 1/1abc/x"
            log "OSC Command: play"
            log "OSC: Play command - page:1 row:1 col:0"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 2x3"
            log "OSC: Button index: 3 / 6"
            log "OSC: Song found, playing"
            playSlot 1/3 -> true
            status "OSC: Playing 1,1,0" 3000 ms
            send /zentrel/ack/play i:1 i:1 i:0
            send /zentrel/status s:playing
            send /zentrel/slot/1/1/0/state s:playing)" },
        { osc ("/zentrel/play/0/1/2", { 1, 0.5, "x" }), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/1/2"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:1 col:2"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Song found, playing"
            playSlot 0/8 -> true
            status "OSC: Playing 0,1,2" 3000 ms
            send /zentrel/ack/play i:0 i:1 i:2
            send /zentrel/status s:playing
            send /zentrel/slot/0/1/2/state s:playing)" },
        { osc ("/zentrel/play/0/1/2"), Slots::idle, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/1/2"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:1 col:2"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Button has no song or button is null"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        { osc ("/zentrel/play/0/1/2"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/1/2"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:1 col:2"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Song found, playing"
            playSlot 0/8 -> true
            status "OSC: Playing 0,1,2" 3000 ms
            send /zentrel/ack/play i:0 i:1 i:2
            send /zentrel/status s:playing
            send /zentrel/slot/0/1/2/state s:playing)" },
        { osc ("/zentrel/play/0/1/2"), Slots::file, startFails, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/1/2"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:1 col:2"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Song found, playing"
            playSlot 0/8 -> false
            audioOutputRuns -> true
            log "OSC: Play failed - the slot could not be started"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },
        // Refused because no output runs: the status line keeps naming the missing output, and
        // no answer goes out, as for any play that fails.
        { osc ("/zentrel/play/0/1/2"), Slots::file, noOutput, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/1/2"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:1 col:2"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Song found, playing"
            playSlot 0/8 -> false
            audioOutputRuns -> false
            log "OSC: Play failed - no audio output device is running")" },
        { osc ("/zentrel/play/0/1/2"), Slots::scene, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/play/0/1/2"
            log "OSC Command: play"
            log "OSC: Play command - page:0 row:1 col:2"
            log "OSC: Pages available: 2"
            log "OSC: Target page found. Grid: 4x6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Button has no song or button is null"
            status "OSC: Play failed - invalid slot or no song" 3000 ms)" },

        // pauseslot: where the slot is, and what it is like.
        { osc ("/zentrel/pauseslot/0/1/2"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:2"
            pauseSlot 0/8
            status "OSC: Paused slot 0,1,2" 3000 ms
            send /zentrel/ack/pauseslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:paused)" },
        { osc ("/zentrel/pauseslot/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:0 col:0"
            pauseSlot 0/0
            status "OSC: Paused slot 0,0,0" 3000 ms
            send /zentrel/ack/pauseslot i:0 i:0 i:0
            send /zentrel/slot/0/0/0/state s:paused)" },
        { osc ("/zentrel/pauseslot/0/1"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:0"
            pauseSlot 0/6
            status "OSC: Paused slot 0,1,0" 3000 ms
            send /zentrel/ack/pauseslot i:0 i:1 i:0
            send /zentrel/slot/0/1/0/state s:paused)" },
        { osc ("/zentrel/pauseslot/0/3/5"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/3/5"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:3 col:5"
            pauseSlot 0/23
            status "OSC: Paused slot 0,3,5" 3000 ms
            send /zentrel/ack/pauseslot i:0 i:3 i:5
            send /zentrel/slot/0/3/5/state s:paused)" },
        { osc ("/zentrel/pauseslot/1/1/2"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/1/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:1 row:1 col:2"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/1/1/1"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/1/1/1"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:1 row:1 col:1"
            pauseSlot 1/4
            status "OSC: Paused slot 1,1,1" 3000 ms
            send /zentrel/ack/pauseslot i:1 i:1 i:1
            send /zentrel/slot/1/1/1/state s:paused)" },
        { osc ("/zentrel/pauseslot/2/0/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/2/0/0"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:2 row:0 col:0"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/-1/0/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/-1/0/0"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:-1 row:0 col:0"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/4/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/4/0"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:4 col:0"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/-1/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/-1/0"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:-1 col:0"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/0/6"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/0/6"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:0 col:6"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/0/-1"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/0/-1"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:0 col:-1"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/2147483647/2147483647"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/2147483647/2147483647"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:2147483647 col:2147483647"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/99999999999/0/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/99999999999/0/0"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:2147483647 row:0 col:0"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/ 1/1abc/x"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/ 1/1abc/x"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:1 row:1 col:0"
            pauseSlot 1/3
            status "OSC: Paused slot 1,1,0" 3000 ms
            send /zentrel/ack/pauseslot i:1 i:1 i:0
            send /zentrel/slot/1/1/0/state s:paused)" },
        { osc ("/zentrel/pauseslot/0/1/2", { 1, 0.5, "x" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:2"
            pauseSlot 0/8
            status "OSC: Paused slot 0,1,2" 3000 ms
            send /zentrel/ack/pauseslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:paused)" },
        { osc ("/zentrel/pauseslot/0/1/2"), Slots::idle, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:2"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/1/2"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:2"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/1/2"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:2"
            pauseSlot 0/8
            status "OSC: Paused slot 0,1,2" 3000 ms
            send /zentrel/ack/pauseslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:paused)" },
        { osc ("/zentrel/pauseslot/0/1/2"), Slots::scene, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:2"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/1/2"), Slots::pausedScene, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:2"
            status "OSC: Pause slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/pauseslot/0/1/2"), Slots::playingNoFile, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/pauseslot/0/1/2"
            log "OSC Command: pauseslot"
            log "OSC: Pause slot - page:0 row:1 col:2"
            pauseSlot 0/8
            status "OSC: Paused slot 0,1,2" 3000 ms
            send /zentrel/ack/pauseslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:paused)" },

        // resumeslot: where the slot is, and what it is like.
        { osc ("/zentrel/resumeslot/0/1/2"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:2"
            resumeSlot 0/8
            status "OSC: Resumed slot 0,1,2" 3000 ms
            send /zentrel/ack/resumeslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:playing)" },
        { osc ("/zentrel/resumeslot/0"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:0 col:0"
            resumeSlot 0/0
            status "OSC: Resumed slot 0,0,0" 3000 ms
            send /zentrel/ack/resumeslot i:0 i:0 i:0
            send /zentrel/slot/0/0/0/state s:playing)" },
        { osc ("/zentrel/resumeslot/0/1"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:0"
            resumeSlot 0/6
            status "OSC: Resumed slot 0,1,0" 3000 ms
            send /zentrel/ack/resumeslot i:0 i:1 i:0
            send /zentrel/slot/0/1/0/state s:playing)" },
        { osc ("/zentrel/resumeslot/0/3/5"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/3/5"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:3 col:5"
            resumeSlot 0/23
            status "OSC: Resumed slot 0,3,5" 3000 ms
            send /zentrel/ack/resumeslot i:0 i:3 i:5
            send /zentrel/slot/0/3/5/state s:playing)" },
        { osc ("/zentrel/resumeslot/1/1/2"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/1/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:1 row:1 col:2"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/1/1/1"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/1/1/1"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:1 row:1 col:1"
            resumeSlot 1/4
            status "OSC: Resumed slot 1,1,1" 3000 ms
            send /zentrel/ack/resumeslot i:1 i:1 i:1
            send /zentrel/slot/1/1/1/state s:playing)" },
        { osc ("/zentrel/resumeslot/2/0/0"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/2/0/0"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:2 row:0 col:0"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/-1/0/0"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/-1/0/0"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:-1 row:0 col:0"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/0/4/0"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/4/0"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:4 col:0"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/0/-1/0"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/-1/0"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:-1 col:0"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/0/0/6"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/0/6"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:0 col:6"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/0/0/-1"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/0/-1"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:0 col:-1"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/0/2147483647/2147483647"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/2147483647/2147483647"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:2147483647 col:2147483647"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/99999999999/0/0"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/99999999999/0/0"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:2147483647 row:0 col:0"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/ 1/1abc/x"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/ 1/1abc/x"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:1 row:1 col:0"
            resumeSlot 1/3
            status "OSC: Resumed slot 1,1,0" 3000 ms
            send /zentrel/ack/resumeslot i:1 i:1 i:0
            send /zentrel/slot/1/1/0/state s:playing)" },
        { osc ("/zentrel/resumeslot/0/1/2", { 1, 0.5, "x" }), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:2"
            resumeSlot 0/8
            status "OSC: Resumed slot 0,1,2" 3000 ms
            send /zentrel/ack/resumeslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:playing)" },
        { osc ("/zentrel/resumeslot/0/1/2"), Slots::idle, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:2"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/0/1/2"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:2"
            status "OSC: Resume slot failed - slot not paused" 3000 ms)" },
        { osc ("/zentrel/resumeslot/0/1/2"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:2"
            log "OSC: Resume slot ignored - slot not paused")" },
        { osc ("/zentrel/resumeslot/0/1/2"), Slots::pausedNoTransport, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:2"
            log "OSC: Resume slot ignored - slot not paused")" },
        { osc ("/zentrel/resumeslot/0/1/2"), Slots::pausedScene, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:2"
            log "OSC: Resume slot ignored - slot not paused")" },
        { osc ("/zentrel/resumeslot/0/1/2"), Slots::pausedNoFile, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/resumeslot/0/1/2"
            log "OSC Command: resumeslot"
            log "OSC: Resume slot - page:0 row:1 col:2"
            resumeSlot 0/8
            status "OSC: Resumed slot 0,1,2" 3000 ms
            send /zentrel/ack/resumeslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:playing)" },

        // stopslot: where the slot is, and what it is like.
        { osc ("/zentrel/stopslot/0/1/2"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/1/2"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:1 col:2"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 0/8 with fade
            status "OSC: Stopped slot 0,1,2" 3000 ms
            send /zentrel/ack/stopslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:stopped)" },
        { osc ("/zentrel/stopslot/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:0 col:0"
            log "OSC: Parts size: 4"
            log "OSC: Button index: 0 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 0/0 with fade
            status "OSC: Stopped slot 0,0,0" 3000 ms
            send /zentrel/ack/stopslot i:0 i:0 i:0
            send /zentrel/slot/0/0/0/state s:stopped)" },
        { osc ("/zentrel/stopslot/0/1"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/1"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:1 col:0"
            log "OSC: Parts size: 5"
            log "OSC: Button index: 6 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 0/6 with fade
            status "OSC: Stopped slot 0,1,0" 3000 ms
            send /zentrel/ack/stopslot i:0 i:1 i:0
            send /zentrel/slot/0/1/0/state s:stopped)" },
        { osc ("/zentrel/stopslot/0/3/5"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/3/5"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:3 col:5"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 23 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 0/23 with fade
            status "OSC: Stopped slot 0,3,5" 3000 ms
            send /zentrel/ack/stopslot i:0 i:3 i:5
            send /zentrel/slot/0/3/5/state s:stopped)" },
        { osc ("/zentrel/stopslot/1/1/2"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/1/1/2"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:1 row:1 col:2"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 5 / 6"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 0"
            log "OSC: Slot found: 0"
            log "OSC: Stop slot failed - page:1 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/1/1/1"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/1/1/1"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:1 row:1 col:1"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 4 / 6"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 1/4 with fade
            status "OSC: Stopped slot 1,1,1" 3000 ms
            send /zentrel/ack/stopslot i:1 i:1 i:1
            send /zentrel/slot/1/1/1/state s:stopped)" },
        { osc ("/zentrel/stopslot/2/0/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/2/0/0"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:2 row:0 col:0"
            log "OSC: Parts size: 6"
            log "OSC: Stop slot failed - page:2 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/-1/0/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/-1/0/0"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:-1 row:0 col:0"
            log "OSC: Parts size: 6"
            log "OSC: Stop slot failed - page:-1 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/0/4/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/4/0"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:4 col:0"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 24 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Stop slot failed - page:0 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/0/-1/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/-1/0"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:-1 col:0"
            log "OSC: Parts size: 6"
            log "OSC: Button index: -6 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Stop slot failed - page:0 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/0/0/6"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/0/6"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:0 col:6"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 6 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Stop slot failed - page:0 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/0/0/-1"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/0/-1"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:0 col:-1"
            log "OSC: Parts size: 6"
            log "OSC: Button index: -1 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Stop slot failed - page:0 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/0/2147483647/2147483647"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/2147483647/2147483647"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:2147483647 col:2147483647"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 15032385529 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Stop slot failed - page:0 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/99999999999/0/0"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/99999999999/0/0"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:2147483647 row:0 col:0"
            log "OSC: Parts size: 6"
            log "OSC: Stop slot failed - page:2147483647 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/ 1/1abc/x"), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/ 1/1abc/x"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:1 row:1 col:0"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 3 / 6"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 1/3 with fade
            status "OSC: Stopped slot 1,1,0" 3000 ms
            send /zentrel/ack/stopslot i:1 i:1 i:0
            send /zentrel/slot/1/1/0/state s:stopped)" },
        { osc ("/zentrel/stopslot/0/1/2", { 1, 0.5, "x" }), Slots::playing, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/1/2"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:1 col:2"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 0/8 with fade
            status "OSC: Stopped slot 0,1,2" 3000 ms
            send /zentrel/ack/stopslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:stopped)" },
        { osc ("/zentrel/stopslot/0/1/2"), Slots::idle, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/1/2"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:1 col:2"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Playing slots count: 0"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 0"
            log "OSC: Stop slot failed - page:0 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/0/1/2"), Slots::file, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/1/2"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:1 col:2"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Playing slots count: 0"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 0"
            log "OSC: Stop slot failed - page:0 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/0/1/2"), Slots::paused, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/1/2"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:1 col:2"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 0/8 with fade
            status "OSC: Stopped slot 0,1,2" 3000 ms
            send /zentrel/ack/stopslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:stopped)" },
        { osc ("/zentrel/stopslot/0/1/2"), Slots::scene, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/1/2"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:1 col:2"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            log "OSC: Stop slot failed - page:0 pages size:2"
            status "OSC: Stop slot failed - slot not playing" 3000 ms)" },
        { osc ("/zentrel/stopslot/0/1/2"), Slots::playingNoFile, none, R"(
            flash OSC
            log "OSC Message received: /zentrel/stopslot/0/1/2"
            log "OSC Command: stopslot"
            log "OSC: Stop slot - page:0 row:1 col:2"
            log "OSC: Parts size: 6"
            log "OSC: Button index: 8 / 24"
            log "OSC: Playing slots count: 29"
            log "OSC: Button found: 1"
            log "OSC: Slot found: 1"
            stopSlot 0/8 with fade
            status "OSC: Stopped slot 0,1,2" 3000 ms
            send /zentrel/ack/stopslot i:0 i:1 i:2
            send /zentrel/slot/0/1/2/state s:stopped)" },

        // MIDI: the whole show, TALK and mute act whatever the show is like.
        { midi (Type::GlobalPlay), Slots::playing, none, R"(
            flash MIDI
            resumeAllSongs
            status "Global Play" 3000 ms)" },
        { midi (Type::GlobalPause), Slots::playing, none, R"(
            flash MIDI
            pauseAllSongs
            status "Global Pause" 3000 ms)" },
        { midi (Type::GlobalStop), Slots::playing, none, R"(
            flash MIDI
            stopAllSongs
            status "Global Stop" 3000 ms)" },
        { midi (Type::GlobalResume), Slots::playing, none, R"(
            flash MIDI
            resumeAllSongs
            status "Global Resume" 3000 ms)" },
        { midi (Type::GlobalResume), Slots::paused, somethingPaused, R"(
            flash MIDI
            resumeAllSongs
            status "Global Resume" 3000 ms)" },
        { midi (Type::TalkToggle), Slots::playing, talkOn, R"(
            flash MIDI
            toggleTalkFromMidi
            status "Talk Toggle" 3000 ms)" },
        { midi (Type::MuteToggle), Slots::playing, muted, R"(
            flash MIDI
            toggleMuteFromMidi
            status "Mute Toggle" 3000 ms)" },

        // MIDI volume: from a controller, a note's velocity, or nothing (0).
        { midi (Type::Volume, -1, juce::MidiMessage::controllerEvent (1, 7, 0)), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 0.000000000
            status "Volume: 0%" 3000 ms)" },
        { midi (Type::Volume, -1, juce::MidiMessage::controllerEvent (1, 7, 64)), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 0.503937006
            status "Volume: 50%" 3000 ms)" },
        { midi (Type::Volume, -1, juce::MidiMessage::controllerEvent (1, 7, 127)), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 1.000000000
            status "Volume: 100%" 3000 ms)" },
        { midi (Type::Volume, -1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 0.787401557
            status "Volume: 78%" 3000 ms)" },
        { midi (Type::Volume, -1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0)), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 0.000000000
            status "Volume: 0%" 3000 ms)" },
        { midi (Type::Volume, -1, juce::MidiMessage::programChange (1, 5)), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 0.000000000
            status "Volume: 0%" 3000 ms)" },
        { midiCall ("volume 0.5", [] (RemoteCommands& c) { c.midiVolumeSet (0.5f); }), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 0.500000000
            status "Volume: 50%" 3000 ms)" },
        { midiCall ("volume 1.5", [] (RemoteCommands& c) { c.midiVolumeSet (1.5f); }), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 1.000000000
            status "Volume: 100%" 3000 ms)" },
        { midiCall ("volume -0.5", [] (RemoteCommands& c) { c.midiVolumeSet (-0.5f); }), Slots::playing, none, R"(
            flash MIDI
            setVolumeFromMidi 0.000000000
            status "Volume: 0%" 3000 ms)" },
        { midiCall ("volume NaN", [] (RemoteCommands& c) { c.midiVolumeSet (nan); }), Slots::playing, none, R"(
            flash MIDI
            log "MIDI: Volume ignored - value is not a number")" },
        { midiCall ("volume infinity", [] (RemoteCommands& c) { c.midiVolumeSet (infinity); }), Slots::playing, none, R"(
            flash MIDI
            log "MIDI: Volume ignored - value is not a number")" },
        { midiCall ("volume -infinity", [] (RemoteCommands& c) { c.midiVolumeSet (-infinity); }), Slots::playing, none, R"(
            flash MIDI
            log "MIDI: Volume ignored - value is not a number")" },

        // Commands a mapping cannot name run nothing.
        { midi (0), Slots::playing, none, "" },
        { midi (12), Slots::playing, none, "" },

        // MIDI SlotPlay: slot n is button n % 10 of page n / 10.
        { midi (Type::SlotPlay, 0), Slots::file, none, R"(
            flash MIDI
            playSlot 0/0 -> true
            status "Slot Play: 0" 3000 ms)" },
        { midi (Type::SlotPlay, 13), Slots::file, none, R"(
            flash MIDI
            playSlot 1/3 -> true
            status "Slot Play: 13" 3000 ms)" },
        { midi (Type::SlotPlay, 15), Slots::file, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPlay, 17), Slots::file, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPlay, 23), Slots::file, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPlay, 99), Slots::file, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPlay, -1), Slots::file, none, "" },
        { midiCall ("midiSlotPlay -1", [] (RemoteCommands& c) { c.midiSlotPlay (-1); }), Slots::file, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPlay, 13), Slots::idle, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPlay, 13), Slots::playing, none, R"(
            flash MIDI
            playSlot 1/3 -> true
            status "Slot Play: 13" 3000 ms)" },
        { midi (Type::SlotPlay, 13), Slots::file, startFails, R"(
            flash MIDI
            playSlot 1/3 -> false)" },
        { midi (Type::SlotPlay, 13), Slots::scene, none, R"(
            flash MIDI)" },

        // MIDI SlotPause: slot n is button n % 10 of page n / 10.
        { midi (Type::SlotPause, 0), Slots::playing, none, R"(
            flash MIDI
            pauseSlot 0/0
            status "Slot Pause: 0" 3000 ms)" },
        { midi (Type::SlotPause, 13), Slots::playing, none, R"(
            flash MIDI
            pauseSlot 1/3
            status "Slot Pause: 13" 3000 ms)" },
        { midi (Type::SlotPause, 15), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 17), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 23), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 99), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, -1), Slots::playing, none, "" },
        { midiCall ("midiSlotPause -1", [] (RemoteCommands& c) { c.midiSlotPause (-1); }), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 13), Slots::idle, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 13), Slots::file, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 13), Slots::paused, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 13), Slots::scene, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 13), Slots::pausedScene, none, R"(
            flash MIDI)" },
        { midi (Type::SlotPause, 13), Slots::playingNoFile, none, R"(
            flash MIDI)" },
        // The engine refuses to pause a slot fading to its stop: no status claims it.
        { midi (Type::SlotPause, 13), Slots::stopping, none, R"(
            flash MIDI)" },

        // MIDI SlotResume: slot n is button n % 10 of page n / 10.
        { midi (Type::SlotResume, 0), Slots::paused, none, R"(
            flash MIDI
            resumeSlot 0/0
            status "Slot Resume: 0" 3000 ms)" },
        { midi (Type::SlotResume, 13), Slots::paused, none, R"(
            flash MIDI
            resumeSlot 1/3
            status "Slot Resume: 13" 3000 ms)" },
        { midi (Type::SlotResume, 15), Slots::paused, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 17), Slots::paused, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 23), Slots::paused, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 99), Slots::paused, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, -1), Slots::paused, none, "" },
        { midiCall ("midiSlotResume -1", [] (RemoteCommands& c) { c.midiSlotResume (-1); }), Slots::paused, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 13), Slots::idle, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 13), Slots::file, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 13), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 13), Slots::pausedNoTransport, none, R"(
            flash MIDI
            resumeSlot 1/3
            status "Slot Resume: 13" 3000 ms)" },
        { midi (Type::SlotResume, 13), Slots::pausedScene, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 13), Slots::pausedNoFile, none, R"(
            flash MIDI)" },
        { midi (Type::SlotResume, 13), Slots::pausedStopping, none, R"(
            flash MIDI)" },

        // MIDI SlotStop: slot n is button n % 10 of page n / 10.
        { midi (Type::SlotStop, 0), Slots::playing, none, R"(
            flash MIDI
            stopSlot 0/0 at once
            status "Slot Stop: 0" 3000 ms)" },
        { midi (Type::SlotStop, 13), Slots::playing, none, R"(
            flash MIDI
            stopSlot 1/3 at once
            status "Slot Stop: 13" 3000 ms)" },
        { midi (Type::SlotStop, 15), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotStop, 17), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotStop, 23), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotStop, 99), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotStop, -1), Slots::playing, none, "" },
        { midiCall ("midiSlotStop -1", [] (RemoteCommands& c) { c.midiSlotStop (-1); }), Slots::playing, none, R"(
            flash MIDI)" },
        { midi (Type::SlotStop, 13), Slots::idle, none, R"(
            flash MIDI
            stopSlot 1/3 at once
            status "Slot Stop: 13" 3000 ms)" },
        { midi (Type::SlotStop, 13), Slots::file, none, R"(
            flash MIDI
            stopSlot 1/3 at once
            status "Slot Stop: 13" 3000 ms)" },
        { midi (Type::SlotStop, 13), Slots::paused, none, R"(
            flash MIDI
            stopSlot 1/3 at once
            status "Slot Stop: 13" 3000 ms)" },
        { midi (Type::SlotStop, 13), Slots::scene, none, R"(
            flash MIDI
            stopSlot 1/3 at once
            status "Slot Stop: 13" 3000 ms)" },
        { midi (Type::SlotStop, 13), Slots::playingNoFile, none, R"(
            flash MIDI
            stopSlot 1/3 at once
            status "Slot Stop: 13" 3000 ms)" },
    };
}

// Runs the whole table in one test. The checks on the traces do not abort, so one run reports all
// the cases that differ and not just the first.
TEST (RemoteCommandTraces, EveryCommandDoesWhatItsTraceSays)
{
    // The status texts depend on the language. In the other language a large part of the table
    // would fail for that reason alone, so the test stops here with a single clear message.
    ASSERT_NE (zentrel::app::languageFlag, 1) << "the traces hold the English texts";

    for (auto& c : cases)
    {
        // Adds the input to each failure report. Several cases share an input and differ in the
        // state of the slots, so the expected text is needed to tell those apart.
        SCOPED_TRACE (c.input.label);
        const auto expected = expectedText (c.expected);
        // Compares the whole trace as one text, so the order of the events counts as much as their
        // content. For MIDI inputs the second argument of traceOf has no effect.
        EXPECT_EQ (traceOf (c, false), expected);

        // Only OSC has the two ways in, direct and posted; MIDI cases have had their one run
        // already.
        if (c.input.kind == Input::osc)
        {
            // The same expected text serves for both ways, so posting may not add, lose or reorder
            // anything. The word at the end tells which of the two runs failed, as the label is
            // the same for both.
            EXPECT_EQ (traceOf (c, true), expected) << "posted";
        }
    }
}
