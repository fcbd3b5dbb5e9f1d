#include "control/RemoteCommands.h"
#include "control/MIDIController.h"
#include "control/SocketIO.h"
#include "control/ValueText.h"
#include "app/Log.h"
#include "app/Texts.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace zentrel::control
{
    using namespace zentrel::app;

    namespace
    {
        constexpr int statusMs = 3000;

        juce::String slotSuffix (int page, int row, int column)
        {
            return " " + juce::String (page) + "," + juce::String (row) + "," + juce::String (column);
        }

        juce::String slotStateAddress (int page, int row, int column)
        {
            return "/zentrel/slot/" + juce::String (page) + "/" + juce::String (row) + "/" + juce::String (column) + "/state";
        }

        std::vector<juce::var> coordinates (int page, int row, int column)
        {
            return { juce::var (page), juce::var (row), juce::var (column) };
        }

        // Splits at every '/', keeping empty segments ("/a//b" gives "", "a", "", "b").
        juce::StringArray splitAddress (const juce::String& address)
        {
            juce::StringArray segments;
            int start = 0;

            for (;;)
            {
                const int slash = address.indexOfChar (start, '/');

                if (slash < 0)
                {
                    segments.add (address.substring (start));
                    return segments;
                }

                segments.add (address.substring (start, slash));
                start = slash + 1;
            }
        }

        bool isCommand (const juce::String& command)
        {
            for (auto* known : { "play", "stop", "pause", "resume", "volume", "mute", "talk", "pauseslot", "resumeslot", "stopslot" })
                if (command == known)
                    return true;

            return false;
        }

        bool needsPage (const juce::String& command)
        {
            return command == "play" || command == "pauseslot" || command == "resumeslot" || command == "stopslot";
        }

        // The lines the handler logs before it acts on a message; true when the message turns out to
        // be no command at all (the lines then say why). Cheap, and safe on any thread.
        bool describeIfNotACommand (const OSCController::SimpleOSCMessage& message, juce::StringArray& lines,
                                    juce::String& command)
        {
            lines.add ("OSC Message received: " + message.address);

            if (! message.address.startsWith ("/zentrel"))
                return true;

            const auto parts = splitAddress (message.address);

            if (parts.size() < 3)
                return true;

            command = parts[2];
            lines.add ("OSC Command: " + command);

            if (! isCommand (command) || (needsPage (command) && parts.size() < 4) || (command == "volume" && message.args.empty()))
            {
                lines.add ("OSC: Unknown command: " + command);
                return true;
            }

            if (command == "volume" && ! RemoteCommands::volumeArgument (message.args.front()))
            {
                lines.add ("OSC: Volume ignored - value is not a number");
                return true;
            }

            return false;
        }
    }

    //==============================================================================
    // One command on its way from an input thread to the message thread.
    struct RemoteCommands::Command
    {
        enum class Kind
        {
            osc, oscVolume,
            midiGlobalPlay, midiGlobalPause, midiGlobalStop, midiGlobalResume, midiTalk, midiMute, midiVolume,
            midiSlotPlay, midiSlotPause, midiSlotStop, midiSlotResume
        };

        Kind kind = Kind::osc;
        OSCController::SimpleOSCMessage message;
        float value = 0.0f;
        int slot = 0;
    };

    // The line from the input threads to the message thread. Shared with the callbacks the inputs
    // hold, so it outlives the handler while one of them may still call; once closed it takes nothing.
    struct RemoteCommands::Inbox
    {
        static constexpr int maxNotes = 200;

        mutable std::mutex lock;
        std::deque<Command> waiting;
        std::vector<juce::String> notes;        // log lines of the input threads, within their budget
        zentrel::control::LogBudget noteBudget { 40, 4.0 };
        Counters counters;
        int droppedUnreported = 0;
        bool flashOsc = false;
        bool messagePosted = false;
        bool closed = false;
        juce::WeakReference<RemoteCommands> owner;

        // With the lock held: one framework message at a time carries the line to the handler.
        void postLocked (const std::shared_ptr<Inbox>& self)
        {
            if (messagePosted || closed)
                return;

            // (Without a message loop nothing can be posted; the next arrival tries again.)
            messagePosted = juce::MessageManager::callAsync ([self]
            {
                {
                    std::lock_guard<std::mutex> guard (self->lock);
                    self->messagePosted = false;
                }

                if (auto* commands = self->owner.get())
                    commands->drain();
            });
        }

        static void push (const std::shared_ptr<Inbox>& self, Command command)
        {
            std::lock_guard<std::mutex> guard (self->lock);

            if (self->closed)
                return;

            // Only the latest volume matters: it takes the place of one still waiting.
            if (command.kind == Command::Kind::oscVolume || command.kind == Command::Kind::midiVolume)
            {
                for (auto& queued : self->waiting)
                {
                    if (queued.kind == command.kind)
                    {
                        queued = std::move (command);
                        ++self->counters.merged;
                        return;
                    }
                }
            }

            if ((int) self->waiting.size() >= maxWaitingCommands)
            {
                ++self->counters.dropped;
                ++self->droppedUnreported;
                self->postLocked (self);
                return;
            }

            self->waiting.push_back (std::move (command));
            self->counters.mostWaiting = juce::jmax (self->counters.mostWaiting, (int) self->waiting.size());
            self->postLocked (self);
        }

        static void offerOsc (const std::shared_ptr<Inbox>& self, const OSCController::SimpleOSCMessage& message)
        {
            juce::StringArray lines;
            juce::String name;

            if (! describeIfNotACommand (message, lines, name))
            {
                Command command;
                command.kind = name == "volume" ? Command::Kind::oscVolume : Command::Kind::osc;
                command.message = message;
                push (self, std::move (command));
                return;
            }

            // No command: it is settled here, and only the indicator and (within budget) the log
            // hear of it.
            std::lock_guard<std::mutex> guard (self->lock);

            if (self->closed)
                return;

            ++self->counters.settled;
            self->flashOsc = true;
            const auto now = zentrel::control::net::nowMs();

            for (auto& line : lines)
                if (self->noteBudget.allow (now) && (int) self->notes.size() < maxNotes)
                    self->notes.push_back (line);

            self->postLocked (self);
        }
    };

    //==============================================================================
    RemoteCommands::RemoteCommands (RemoteCommandTarget& t) : target (t), inbox (std::make_shared<Inbox>())
    {
        inbox->owner = this;
    }

    RemoteCommands::~RemoteCommands()
    {
        stopTimer();
        {
            std::lock_guard<std::mutex> guard (inbox->lock);
            inbox->closed = true;
            inbox->waiting.clear();
        }
        masterReference.clear();
    }

    void RemoteCommands::writeNow (const juce::String& line) const
    {
        if (log)
            log (line);
        else
            zentrel::app::log::write (line);
    }

    void RemoteCommands::write (const juce::String& line)
    {
        const auto now = zentrel::control::net::nowMs();

        if (commandLogBudget.allow (now))
        {
            writeNow (line);
            return;
        }

        commandLinesReport.add (commandLogBudget.takeHeldBack(), now);

        if (! isTimerRunning())
            startTimer (250);
    }

    int RemoteCommands::addressNumber (const juce::String& segment)
    {
        return zentrel::control::valuetext::toInt (segment);
    }

    std::optional<float> RemoteCommands::volumeArgument (const juce::var& value)
    {
        double v = 0.0;

        if (value.isInt() || value.isInt64() || value.isDouble())
        {
            v = (double) value;
        }
        else if (value.isString())
        {
            const auto text = value.toString();
            const char* start = text.toRawUTF8();
            char* end = nullptr;
            v = std::strtod (start, &end);

            if (end == start)
                return std::nullopt;
        }
        else
        {
            return std::nullopt;
        }

        if (! std::isfinite (v))
            return std::nullopt;

        return (float) juce::jlimit (0.0, 1.0, v);
    }

    void RemoteCommands::postOscMessage (const OSCController::SimpleOSCMessage& message)
    {
        Inbox::offerOsc (inbox, message);
    }

    std::function<void (const OSCController::SimpleOSCMessage&)> RemoteCommands::makeOscCallback()
    {
        return [shared = inbox] (const OSCController::SimpleOSCMessage& message) { Inbox::offerOsc (shared, message); };
    }

    void RemoteCommands::installMidiCallbacks (MIDIController& controller)
    {
        using Kind = Command::Kind;
        auto pusher = [shared = inbox] (Kind kind, float value = 0.0f, int slot = 0)
        {
            Command command;
            command.kind = kind;
            command.value = value;
            command.slot = slot;
            Inbox::push (shared, std::move (command));
        };

        controller.onGlobalPlay   = [pusher] { pusher (Kind::midiGlobalPlay); };
        controller.onGlobalPause  = [pusher] { pusher (Kind::midiGlobalPause); };
        controller.onGlobalStop   = [pusher] { pusher (Kind::midiGlobalStop); };
        controller.onGlobalResume = [pusher] { pusher (Kind::midiGlobalResume); };
        controller.onTalkToggle   = [pusher] { pusher (Kind::midiTalk); };
        controller.onMuteToggle   = [pusher] { pusher (Kind::midiMute); };
        controller.onVolumeSet    = [pusher] (float v) { pusher (Kind::midiVolume, v); };
        controller.onSlotPlay     = [pusher] (int n) { pusher (Kind::midiSlotPlay, 0.0f, n); };
        controller.onSlotPause    = [pusher] (int n) { pusher (Kind::midiSlotPause, 0.0f, n); };
        controller.onSlotStop     = [pusher] (int n) { pusher (Kind::midiSlotStop, 0.0f, n); };
        controller.onSlotResume   = [pusher] (int n) { pusher (Kind::midiSlotResume, 0.0f, n); };
    }

    void RemoteCommands::holdUntilStartupComplete()
    {
        holding = true;
    }

    void RemoteCommands::startupComplete()
    {
        holding = false;
        drain();
    }

    RemoteCommands::Counters RemoteCommands::getCounters() const
    {
        std::lock_guard<std::mutex> guard (inbox->lock);
        auto counters = inbox->counters;
        counters.waiting = (int) inbox->waiting.size();
        return counters;
    }

    void RemoteCommands::drain()
    {
        std::vector<juce::String> notes;
        bool flashOsc = false;
        int dropped = 0, heldBackNotes = 0;
        const auto now = zentrel::control::net::nowMs();
        {
            std::lock_guard<std::mutex> guard (inbox->lock);
            notes.swap (inbox->notes);
            flashOsc = std::exchange (inbox->flashOsc, false);
            dropped = std::exchange (inbox->droppedUnreported, 0);
            heldBackNotes = inbox->noteBudget.takeHeldBack();
        }

        if (flashOsc)
            target.flashOscIndicator();

        for (auto& note : notes)
            writeNow (note);

        settledLinesReport.add (heldBackNotes, now);
        droppedReport.add (dropped, now);

        if (! holding)
        {
            // A bounded share per turn, so that a flood of real commands leaves the message thread
            // time for everything else; the rest follows in the next turn.
            for (int i = 0; i < maxWaitingCommands; ++i)
            {
                Command command;
                {
                    std::lock_guard<std::mutex> guard (inbox->lock);

                    if (inbox->waiting.empty())
                        break;

                    command = std::move (inbox->waiting.front());
                    inbox->waiting.pop_front();
                }

                run (command);
            }

            std::lock_guard<std::mutex> guard (inbox->lock);

            if (! inbox->waiting.empty())
                inbox->postLocked (inbox);
        }

        reportOverload();
    }

    void RemoteCommands::reportOverload()
    {
        const auto now = zentrel::control::net::nowMs();

        if (droppedReport.due (now))
        {
            writeNow ("WARNING: " + juce::String (droppedReport.count)
                      + " remote commands dropped (they came faster than they could be carried out)");
            droppedReport.count = 0;
        }

        if (settledLinesReport.due (now))
        {
            writeNow ("WARNING: " + juce::String (settledLinesReport.count)
                      + " log lines about remote messages that are no command left out");
            settledLinesReport.count = 0;
        }

        if (commandLinesReport.due (now))
        {
            writeNow ("WARNING: " + juce::String (commandLinesReport.count) + " log lines of remote commands left out");
            commandLinesReport.count = 0;
        }

        if (droppedReport.count > 0 || settledLinesReport.count > 0 || commandLinesReport.count > 0)
        {
            if (! isTimerRunning())
                startTimer (250);
        }
        else
        {
            stopTimer();
        }
    }

    void RemoteCommands::timerCallback()
    {
        // Also collects what the input threads held back while no message came.
        drain();
    }

    void RemoteCommands::run (const Command& command)
    {
        using Kind = Command::Kind;

        switch (command.kind)
        {
            case Kind::osc:
            case Kind::oscVolume:        handleOscMessage (command.message); break;
            case Kind::midiGlobalPlay:   onMidiGlobalPlay(); break;
            case Kind::midiGlobalPause:  onMidiGlobalPause(); break;
            case Kind::midiGlobalStop:   onMidiGlobalStop(); break;
            case Kind::midiGlobalResume: onMidiGlobalResume(); break;
            case Kind::midiTalk:         onMidiTalkToggle(); break;
            case Kind::midiMute:         onMidiMuteToggle(); break;
            case Kind::midiVolume:       midiVolumeSet (command.value); break;
            case Kind::midiSlotPlay:     midiSlotPlay (command.slot); break;
            case Kind::midiSlotPause:    midiSlotPause (command.slot); break;
            case Kind::midiSlotStop:     midiSlotStop (command.slot); break;
            case Kind::midiSlotResume:   midiSlotResume (command.slot); break;
        }
    }

    //==============================================================================
    void RemoteCommands::handleOscMessage (const OSCController::SimpleOSCMessage& message)
    {
        target.flashOscIndicator();

        juce::StringArray lines;
        juce::String command;
        const bool notACommand = describeIfNotACommand (message, lines, command);

        for (auto& line : lines)
            write (line);

        if (notACommand)
            return;

        const auto parts = splitAddress (message.address);
        const int page = parts.size() >= 4 ? addressNumber (parts[3]) : 0;
        const int row = parts.size() >= 5 ? addressNumber (parts[4]) : 0;
        const int column = parts.size() >= 6 ? addressNumber (parts[5]) : 0;
        const auto where = "page:" + juce::String (page) + " row:" + juce::String (row) + " col:" + juce::String (column);

        // Finds the slot's button index. Row and column must each lie in the page's grid: a column
        // past the last one must not reach into the next row, nor a negative row into the page above.
        auto lookUp = [&] (int& index, bool logGrid) -> bool
        {
            int rows = 0, columns = 0, buttons = 0;

            if (page < 0 || page >= target.getNumPages() || ! target.getPageGrid (page, rows, columns, buttons))
            {
                if (logGrid)
                    write ("OSC: Page index out of range");
                return false;
            }

            const auto combined = (juce::int64) column + (juce::int64) row * (juce::int64) columns;

            if (logGrid)
            {
                write ("OSC: Target page found. Grid: " + juce::String (rows) + "x" + juce::String (columns));
                write ("OSC: Button index: " + juce::String (combined) + " / " + juce::String ((juce::int64) rows * columns));
            }

            if (row < 0 || row >= rows || column < 0 || column >= columns)
            {
                if (logGrid)
                    write ("OSC: Button index out of range");
                return false;
            }

            index = (int) combined;
            return true;
        };

        if (command == "play")
        {
            write ("OSC: Play command - " + where);
            write ("OSC: Pages available: " + juce::String (target.getNumPages()));

            int index = 0;
            bool ok = lookUp (index, true);

            if (ok)
            {
                const auto state = target.getSlotState (page, index);

                if (! state.exists || ! state.hasAudioFile)
                {
                    write ("OSC: Button has no song or button is null");
                    ok = false;
                }
            }

            if (ok)
            {
                write ("OSC: Song found, playing");

                // A file that cannot be opened does not start: that is a failure, not "playing".
                if (! target.playSlot (page, index))
                {
                    write ("OSC: Play failed - the slot could not be started");
                    ok = false;
                }
            }

            if (! ok)
            {
                target.showStatusMessage (getText ("osc_play_failed"), statusMs);
                return;
            }

            target.showStatusMessage (getText ("osc_playing") + slotSuffix (page, row, column), statusMs);
            target.sendOscFeedback ("/zentrel/ack/play", coordinates (page, row, column));
            target.sendOscFeedback ("/zentrel/status", { "playing" });
            target.sendOscFeedback (slotStateAddress (page, row, column), { "playing" });
        }
        else if (command == "stop")
        {
            write ("OSC: Stop all songs");
            target.stopAllSongs();
            target.showStatusMessage (getText ("osc_stopped_all"), statusMs);
            target.sendOscFeedback ("/zentrel/ack/stop", {});
            target.sendOscFeedback ("/zentrel/status", { "stopped" });
        }
        else if (command == "pause")
        {
            write ("OSC: Pause all songs");
            target.pauseAllSongs();
            target.showStatusMessage (getText ("osc_paused_all"), statusMs);
            target.sendOscFeedback ("/zentrel/ack/pause", {});
            target.sendOscFeedback ("/zentrel/status", { "paused" });
        }
        else if (command == "resume")
        {
            if (! target.hasPausedSlots())
            {
                write ("OSC: Resume ignored - no paused slots");
                return;
            }

            write ("OSC: Resume all songs");
            target.resumeAllSongs();
            target.showStatusMessage (getText ("osc_resumed_all"), statusMs);
            target.sendOscFeedback ("/zentrel/ack/resume", {});
            target.sendOscFeedback ("/zentrel/status", { "resumed" });
        }
        else if (command == "volume")
        {
            const float value = *volumeArgument (message.args.front());
            write ("OSC: Volume set to " + juce::String (value));
            target.setVolumeFromOsc (value);
            target.showStatusMessage (getText ("osc_volume") + " " + juce::String ((int) (value * 100.0f)) + "%", statusMs);
            target.sendOscFeedback ("/zentrel/volume", { (double) value });
        }
        else if (command == "mute")
        {
            write ("OSC: Mute toggled");
            const bool muted = target.toggleMuteFromOsc();
            target.showStatusMessage (getText (muted ? "osc_muted" : "osc_unmuted"), statusMs);
            target.sendOscFeedback ("/zentrel/ack/mute", { muted ? 1 : 0 });
            target.sendOscFeedback ("/zentrel/mute", { muted ? 1 : 0 });
        }
        else if (command == "talk")
        {
            write ("OSC: Talk mode toggled");
            const bool wasOn = target.requestTalkToggle();
            target.sendOscFeedback ("/zentrel/ack/talk", { wasOn ? 1 : 0 });
            target.sendOscFeedback ("/zentrel/talk", { wasOn ? 1 : 0 });
        }
        else if (command == "pauseslot")
        {
            write ("OSC: Pause slot - " + where);
            int index = 0;
            const bool found = lookUp (index, false);
            const auto state = found ? target.getSlotState (page, index) : RemoteCommandTarget::SlotState();

            if (! state.exists || ! state.inPlayingList || state.isScene)
            {
                target.showStatusMessage (getText ("osc_pause_slot_failed"), statusMs);
                return;
            }

            target.pauseSlot (page, index);
            target.showStatusMessage (getText ("osc_paused_slot") + slotSuffix (page, row, column), statusMs);
            target.sendOscFeedback ("/zentrel/ack/pauseslot", coordinates (page, row, column));
            target.sendOscFeedback (slotStateAddress (page, row, column), { "paused" });
        }
        else if (command == "resumeslot")
        {
            write ("OSC: Resume slot - " + where);
            int index = 0;
            const bool found = lookUp (index, false);
            const auto state = found ? target.getSlotState (page, index) : RemoteCommandTarget::SlotState();

            if (! state.exists || ! state.inPlayingList)
            {
                target.showStatusMessage (getText ("osc_resume_slot_failed"), statusMs);
                return;
            }

            if (! state.paused || ! state.hasTransport || state.isScene)
            {
                write ("OSC: Resume slot ignored - slot not paused");
                return;
            }

            target.resumeSlot (page, index);
            target.showStatusMessage (getText ("osc_resumed_slot") + slotSuffix (page, row, column), statusMs);
            target.sendOscFeedback ("/zentrel/ack/resumeslot", coordinates (page, row, column));
            target.sendOscFeedback (slotStateAddress (page, row, column), { "playing" });
        }
        else if (command == "stopslot")
        {
            write ("OSC: Stop slot - " + where);
            write ("OSC: Parts size: " + juce::String (parts.size()));

            auto fail = [&]
            {
                write ("OSC: Stop slot failed - page:" + juce::String (page) + " pages size:" + juce::String (target.getNumPages()));
                target.showStatusMessage (getText ("osc_stop_slot_failed"), statusMs);
            };

            int rows = 0, columns = 0, buttons = 0;

            if (page < 0 || page >= target.getNumPages() || ! target.getPageGrid (page, rows, columns, buttons))
                return fail();

            const auto combined = (juce::int64) column + (juce::int64) row * (juce::int64) columns;
            write ("OSC: Button index: " + juce::String (combined) + " / " + juce::String ((juce::int64) rows * columns));
            write ("OSC: Playing slots count: " + juce::String (target.getPlayingCount()));

            if (row < 0 || row >= rows || column < 0 || column >= columns)
                return fail();

            const int index = (int) combined;
            const auto state = target.getSlotState (page, index);
            write ("OSC: Button found: " + juce::String (state.exists ? 1 : 0));
            write ("OSC: Slot found: " + juce::String (state.exists && state.inPlayingList ? 1 : 0));

            if (! state.exists || ! state.inPlayingList || state.isScene)
                return fail();

            target.stopSlot (page, index, true);
            target.showStatusMessage (getText ("osc_stopped_slot") + slotSuffix (page, row, column), statusMs);
            target.sendOscFeedback ("/zentrel/ack/stopslot", coordinates (page, row, column));
            target.sendOscFeedback (slotStateAddress (page, row, column), { "stopped" });
        }
    }

    //==============================================================================
    void RemoteCommands::onMidiGlobalPlay()
    {
        target.flashMidiIndicator();
        target.resumeAllSongs();
        target.showStatusMessage (getText ("midi_global_play"), statusMs);
    }

    void RemoteCommands::onMidiGlobalPause()
    {
        target.flashMidiIndicator();
        target.pauseAllSongs();
        target.showStatusMessage (getText ("midi_global_pause"), statusMs);
    }

    void RemoteCommands::onMidiGlobalStop()
    {
        target.flashMidiIndicator();
        target.stopAllSongs();
        target.showStatusMessage (getText ("midi_global_stop"), statusMs);
    }

    void RemoteCommands::onMidiGlobalResume()
    {
        target.flashMidiIndicator();
        target.resumeAllSongs();
        target.showStatusMessage (getText ("midi_global_resume"), statusMs);
    }

    void RemoteCommands::onMidiTalkToggle()
    {
        target.flashMidiIndicator();
        target.clickTalkButton();
        target.showStatusMessage (getText ("midi_talk_toggle"), statusMs);
    }

    void RemoteCommands::onMidiMuteToggle()
    {
        target.flashMidiIndicator();
        target.clickMuteButton();
        target.showStatusMessage (getText ("midi_mute_toggle"), statusMs);
    }

    void RemoteCommands::midiVolumeSet (float value)
    {
        target.flashMidiIndicator();

        // Not a number is no volume: it must not silence the show.
        if (! std::isfinite (value))
        {
            write ("MIDI: Volume ignored - value is not a number");
            return;
        }

        value = juce::jlimit (0.0f, 1.0f, value);
        target.setVolumeFromMidi (value);
        target.showStatusMessage (getText ("midi_volume_set") + ": " + juce::String ((int) (value * 100.0f)) + "%", statusMs);
    }

    bool RemoteCommands::midiSlot (int slotNumber, int& page, int& index, RemoteCommandTarget::SlotState& state)
    {
        target.flashMidiIndicator();

        if (slotNumber < 0)
            return false;

        page = slotNumber / 10;
        index = slotNumber % 10;
        int rows = 0, columns = 0, buttons = 0;

        if (page >= target.getNumPages() || ! target.getPageGrid (page, rows, columns, buttons) || index >= buttons)
            return false;

        state = target.getSlotState (page, index);
        return state.exists;
    }

    void RemoteCommands::midiSlotPlay (int n)
    {
        int page = 0, index = 0;
        RemoteCommandTarget::SlotState state;

        if (! midiSlot (n, page, index, state) || ! state.hasAudioFile)
            return;

        if (! target.playSlot (page, index))
            return;

        target.showStatusMessage (getText ("midi_slot_play") + ": " + juce::String (n), statusMs);
    }

    void RemoteCommands::midiSlotPause (int n)
    {
        int page = 0, index = 0;
        RemoteCommandTarget::SlotState state;

        if (! midiSlot (n, page, index, state) || ! state.hasAudioFile || state.isScene
            || ! state.inPlayingList || state.paused)
            return;

        target.pauseSlot (page, index);
        target.showStatusMessage (getText ("midi_slot_pause") + ": " + juce::String (n), statusMs);
    }

    void RemoteCommands::midiSlotStop (int n)
    {
        int page = 0, index = 0;
        RemoteCommandTarget::SlotState state;

        if (! midiSlot (n, page, index, state))
            return;

        target.stopSlot (page, index, false);
        target.showStatusMessage (getText ("midi_slot_stop") + ": " + juce::String (n), statusMs);
    }

    void RemoteCommands::midiSlotResume (int n)
    {
        int page = 0, index = 0;
        RemoteCommandTarget::SlotState state;

        if (! midiSlot (n, page, index, state) || ! state.hasAudioFile || state.isScene
            || ! state.inPlayingList || ! state.paused)
            return;

        target.resumeSlot (page, index);
        target.showStatusMessage (getText ("midi_slot_resume") + ": " + juce::String (n), statusMs);
    }
}
