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
    using zentrel::model::MIDICommandType;

    namespace
    {
        constexpr int statusMs = 3000;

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

        // A volume as a whole percentage, cut (not rounded).
        juce::String percent (float value)
        {
            return juce::String ((int) (value * 100.0f)) + "%";
        }
    }

    //==============================================================================
    // The commands. Each input has a table of them: what a command is called there, what it takes,
    // and the handler that carries it out with the values of its row. OSC and MIDI share a handler
    // where they do the same; where they differ on purpose each has its own.
    struct RemoteCommands::Handlers
    {
        // What a command takes from its input.
        enum class Takes
        {
            nothing,      // OSC: arguments and address pieces after the command are ignored
            slot,         // OSC: a page in the address (a fourth piece), then row and column (0 when missing)
            volume,       // OSC: a first argument that reads as a finite number (volumeArgument)
            level,        // MIDI: the value the controller hands over
            slotNumber,   // MIDI: slot number n, the button n % 10 of page n / 10
        };

        // One command as it arrived.
        struct Call
        {
            int pieces = 0;                       // OSC: the number of address pieces
            int page = 0, row = 0, column = 0;    // OSC: the slot's place, each from 0
            float value = 0.0f;                   // OSC volume, MIDI level
            int slotNumber = 0;                   // MIDI
        };

        struct Command;
        using Handler = void (Handlers::*) (const Command&, const Call&);

        // What a command does. The columns after the handler are read by the handlers that act on
        // the whole show and, for the status text, by the MIDI handlers.
        struct Command
        {
            Takes takes;
            Handler run;
            void (RemoteCommandTarget::*act)() = nullptr;   // what is done to the show
            const char* statusKey = nullptr;                 // the status text once it acted
            const char* logLine = nullptr;                   // OSC: logged before it acts
            const char* ackAddress = nullptr;                // OSC: the acknowledgement (no values)
            const char* state = nullptr;                     // OSC: then "/zentrel/status" with this
        };

        struct OscCommand
        {
            const char* name;   // the address piece after "/zentrel/", compared exactly
            Command command;
        };

        struct MidiCommand
        {
            int type;           // MIDICommandType
            Command command;
        };

        static const OscCommand oscCommands[];
        static const MidiCommand midiCommands[];

        // The lines the handler logs before it acts on a message, and the command the message
        // names with what it takes from it; none when it turns out to be no command at all (the
        // lines then say why). Cheap, and safe on any thread.
        static const Command* describe (const OSCController::SimpleOSCMessage& message, juce::StringArray& lines, Call& call);
        static const Command* findMidi (int type);

        // The rest runs on the message thread.
        RemoteCommands& self;
        RemoteCommandTarget& target;

        void run (const Command& command, const Call& call) { (this->*command.run) (command, call); }
        void write (const juce::String& line) { self.write (line); }
        void status (const juce::String& text) { target.showStatusMessage (text, statusMs); }

        // OSC and MIDI.
        void actOnShow (const Command&, const Call&);

        // OSC.
        void pauseAll (const Command&, const Call&);
        void oscResumeAll (const Command&, const Call&);
        void oscVolume (const Command&, const Call&);
        void oscMute (const Command&, const Call&);
        void oscTalk (const Command&, const Call&);
        void oscPlaySlot (const Command&, const Call&);
        void oscPauseSlot (const Command&, const Call&);
        void oscResumeSlot (const Command&, const Call&);
        void oscStopSlot (const Command&, const Call&);
        bool findOscSlot (const Call&, int& index, bool logGrid);
        void answerSlot (const Call&, const char* statusKey, const juce::String& ackAddress, const char* showState, const char* slotState);

        // MIDI.
        void midiVolume (const Command&, const Call&);
        void midiPlaySlot (const Command&, const Call&);
        void midiPauseSlot (const Command&, const Call&);
        void midiResumeSlot (const Command&, const Call&);
        void midiStopSlot (const Command&, const Call&);
        template <typename Act> void midiSlot (const Command&, const Call&, RemoteCommandTarget::FileCheck, Act act);

        // Short names for the tables.
        using H = Handlers;
        using T = RemoteCommandTarget;
    };

    // The OSC commands, under "/zentrel/". The dispatcher flashes the OSC indicator and logs the
    // address and the command (or why it is none) before the row's handler runs.
    const RemoteCommands::Handlers::OscCommand RemoteCommands::Handlers::oscCommands[] = {
        // name         takes              handler            on the show         status             log line                  acknowledgement        state
        { "play",       { Takes::slot,     &H::oscPlaySlot } },
        { "stop",       { Takes::nothing,  &H::actOnShow,     &T::stopAllSongs,   "osc_stopped_all", "OSC: Stop all songs",   "/zentrel/ack/stop",   "stopped" } },
        { "pause",      { Takes::nothing,  &H::pauseAll,      &T::pauseAllSongs,  "osc_paused_all",  "OSC: Pause all songs",  "/zentrel/ack/pause",  "paused" } },
        { "resume",     { Takes::nothing,  &H::oscResumeAll,  &T::resumeAllSongs, "osc_resumed_all", "OSC: Resume all songs", "/zentrel/ack/resume", "resumed" } },
        { "volume",     { Takes::volume,   &H::oscVolume } },
        { "mute",       { Takes::nothing,  &H::oscMute } },
        { "talk",       { Takes::nothing,  &H::oscTalk } },
        { "pauseslot",  { Takes::slot,     &H::oscPauseSlot } },
        { "resumeslot", { Takes::slot,     &H::oscResumeSlot } },
        { "stopslot",   { Takes::slot,     &H::oscStopSlot } },
    };

    // The MIDI input commands. The dispatcher flashes the MIDI indicator before the row's handler
    // runs; MIDI commands log nothing and send no answers of their own. Play resumes what is
    // paused, as Resume does, and neither asks whether anything is; TALK and mute do what a click
    // on their buttons does (not through the buttons, which the admin lock may have disabled), and
    // the volume moves the slider, whose own handler applies it.
    const RemoteCommands::Handlers::MidiCommand RemoteCommands::Handlers::midiCommands[] = {
        // type                          takes                handler             on the show             status
        { MIDICommandType::GlobalPlay,   { Takes::nothing,    &H::actOnShow,      &T::resumeAllSongs,     "midi_global_play" } },
        { MIDICommandType::GlobalPause,  { Takes::nothing,    &H::pauseAll,       &T::pauseAllSongs,      "midi_global_pause" } },
        { MIDICommandType::GlobalStop,   { Takes::nothing,    &H::actOnShow,      &T::stopAllSongs,       "midi_global_stop" } },
        { MIDICommandType::GlobalResume, { Takes::nothing,    &H::actOnShow,      &T::resumeAllSongs,     "midi_global_resume" } },
        { MIDICommandType::TalkToggle,   { Takes::nothing,    &H::actOnShow,      &T::toggleTalkFromMidi, "midi_talk_toggle" } },
        { MIDICommandType::MuteToggle,   { Takes::nothing,    &H::actOnShow,      &T::toggleMuteFromMidi, "midi_mute_toggle" } },
        { MIDICommandType::Volume,       { Takes::level,      &H::midiVolume,     nullptr,                "midi_volume_set" } },
        { MIDICommandType::SlotPlay,     { Takes::slotNumber, &H::midiPlaySlot,   nullptr,                "midi_slot_play" } },
        { MIDICommandType::SlotPause,    { Takes::slotNumber, &H::midiPauseSlot,  nullptr,                "midi_slot_pause" } },
        { MIDICommandType::SlotStop,     { Takes::slotNumber, &H::midiStopSlot,   nullptr,                "midi_slot_stop" } },
        { MIDICommandType::SlotResume,   { Takes::slotNumber, &H::midiResumeSlot, nullptr,                "midi_slot_resume" } },
    };

    const RemoteCommands::Handlers::Command* RemoteCommands::Handlers::describe (const OSCController::SimpleOSCMessage& message,
                                                                                 juce::StringArray& lines, Call& call)
    {
        lines.add ("OSC Message received: " + message.address);

        if (! message.address.startsWith ("/zentrel"))
            return nullptr;

        const auto parts = splitAddress (message.address);

        if (parts.size() < 3)
            return nullptr;

        const auto name = parts[2];
        lines.add ("OSC Command: " + name);
        const Command* command = nullptr;

        for (auto& c : oscCommands)
        {
            if (name == c.name)
            {
                command = &c.command;
                break;
            }
        }

        if (command == nullptr || (command->takes == Takes::slot && parts.size() < 4)
            || (command->takes == Takes::volume && message.args.empty()))
        {
            lines.add ("OSC: Unknown command: " + name);
            return nullptr;
        }

        const auto volume = command->takes == Takes::volume ? volumeArgument (message.args.front()) : std::nullopt;

        if (command->takes == Takes::volume && ! volume)
        {
            lines.add ("OSC: Volume ignored - value is not a number");
            return nullptr;
        }

        call.pieces = parts.size();
        call.page = parts.size() >= 4 ? addressNumber (parts[3]) : 0;
        call.row = parts.size() >= 5 ? addressNumber (parts[4]) : 0;
        call.column = parts.size() >= 6 ? addressNumber (parts[5]) : 0;
        call.value = volume.value_or (0.0f);
        return command;
    }

    const RemoteCommands::Handlers::Command* RemoteCommands::Handlers::findMidi (int type)
    {
        for (auto& c : midiCommands)
            if (type == c.type)
                return &c.command;

        return nullptr;
    }

    //==============================================================================
    // The whole show, OSC and MIDI: the action, then the status text. OSC logs a line before and
    // answers after; MIDI does neither.
    void RemoteCommands::Handlers::actOnShow (const Command& c, const Call&)
    {
        if (c.logLine != nullptr)
            write (c.logLine);

        (target.*c.act)();
        status (getText (c.statusKey));

        if (c.ackAddress != nullptr)
        {
            target.sendOscFeedback (c.ackAddress, {});
            target.sendOscFeedback ("/zentrel/status", { c.state });
        }
    }

    // A pause of everything when every listed slot fades to its stop pauses nothing: it is not
    // answered "paused" (nor shown). With nothing listed it acts and answers as ever.
    void RemoteCommands::Handlers::pauseAll (const Command& c, const Call& call)
    {
        const int listed = target.getPlayingCount();

        if (listed > 0 && target.getStoppingCount() >= listed)
        {
            if (c.ackAddress != nullptr)
                write ("OSC: Pause ignored - every listed slot is fading out to its stop");
            return;
        }

        actOnShow (c, call);
    }

    // OSC resume acts only when something is paused; MIDI resumes in any case.
    void RemoteCommands::Handlers::oscResumeAll (const Command& c, const Call& call)
    {
        if (! target.hasPausedSlots())
        {
            write ("OSC: Resume ignored - no paused slots");
            return;
        }

        actOnShow (c, call);
    }

    //==============================================================================
    // OSC volume, mute and TALK act on the program directly and answer themselves; MIDI moves the
    // slider and does what the buttons' clicks do (see the MIDI table).
    void RemoteCommands::Handlers::oscVolume (const Command&, const Call& call)
    {
        write ("OSC: Volume set to " + juce::String (call.value));
        target.setVolumeFromOsc (call.value);
        status (getText ("osc_volume") + " " + percent (call.value));
        target.sendOscFeedback ("/zentrel/volume", { (double) call.value });
    }

    void RemoteCommands::Handlers::oscMute (const Command&, const Call&)
    {
        write ("OSC: Mute toggled");
        const bool muted = target.toggleMuteFromOsc();
        status (getText (muted ? "osc_muted" : "osc_unmuted"));
        target.sendOscFeedback ("/zentrel/ack/mute", { muted ? 1 : 0 });
        target.sendOscFeedback ("/zentrel/mute", { muted ? 1 : 0 });
    }

    // Answers with the TALK state before the toggle (the main timer applies it); no status text.
    void RemoteCommands::Handlers::oscTalk (const Command&, const Call&)
    {
        write ("OSC: Talk mode toggled");
        const bool wasOn = target.requestTalkToggle();
        target.sendOscFeedback ("/zentrel/ack/talk", { wasOn ? 1 : 0 });
        target.sendOscFeedback ("/zentrel/talk", { wasOn ? 1 : 0 });
    }

    //==============================================================================
    // OSC slot commands: a slot by page, row and column.
    namespace
    {
        juce::String slotPlace (int page, int row, int column)
        {
            return "page:" + juce::String (page) + " row:" + juce::String (row) + " col:" + juce::String (column);
        }
    }

    // Finds the slot's button index. Row and column must each lie in the page's grid: a column past
    // the last one must not reach into the next row, nor a negative row into the page above.
    bool RemoteCommands::Handlers::findOscSlot (const Call& call, int& index, bool logGrid)
    {
        int rows = 0, columns = 0, buttons = 0;

        if (call.page < 0 || call.page >= target.getNumPages() || ! target.getPageGrid (call.page, rows, columns, buttons))
        {
            if (logGrid)
                write ("OSC: Page index out of range");
            return false;
        }

        const auto combined = (juce::int64) call.column + (juce::int64) call.row * (juce::int64) columns;

        if (logGrid)
        {
            write ("OSC: Target page found. Grid: " + juce::String (rows) + "x" + juce::String (columns));
            write ("OSC: Button index: " + juce::String (combined) + " / " + juce::String ((juce::int64) rows * columns));
        }

        if (call.row < 0 || call.row >= rows || call.column < 0 || call.column >= columns)
        {
            if (logGrid)
                write ("OSC: Button index out of range");
            return false;
        }

        index = (int) combined;
        return true;
    }

    // The answers of a slot command that acted: its status text with the slot's place, the
    // acknowledgement with page, row and column, the show's state (play only) and the slot's.
    void RemoteCommands::Handlers::answerSlot (const Call& call, const char* statusKey, const juce::String& ackAddress,
                                               const char* showState, const char* slotState)
    {
        const auto page = juce::String (call.page), row = juce::String (call.row), column = juce::String (call.column);
        status (getText (statusKey) + " " + page + "," + row + "," + column);
        target.sendOscFeedback (ackAddress, { call.page, call.row, call.column });

        if (showState != nullptr)
            target.sendOscFeedback ("/zentrel/status", { showState });

        target.sendOscFeedback ("/zentrel/slot/" + page + "/" + row + "/" + column + "/state", { slotState });
    }

    void RemoteCommands::Handlers::oscPlaySlot (const Command&, const Call& call)
    {
        write ("OSC: Play command - " + slotPlace (call.page, call.row, call.column));
        write ("OSC: Pages available: " + juce::String (target.getNumPages()));

        int index = 0;
        bool ok = findOscSlot (call, index, true);
        RemoteCommandTarget::SlotState state;

        if (ok)
        {
            state = target.getSlotState (call.page, index, RemoteCommandTarget::FileCheck::forStart);

            if (! state.exists || ! state.hasAudioFile)
            {
                // A slot whose file's disk did not answer has a song: the line says so.
                if (state.exists && state.fileDoesNotAnswer)
                    write ("OSC: File does not answer: " + state.filePath);
                else
                    write ("OSC: Button has no song or button is null");
                ok = false;
            }
        }

        if (ok)
        {
            write ("OSC: Song found, playing");

            // A file that cannot be opened does not start: that is a failure, not "playing".
            if (! target.playSlot (call.page, index, state))
            {
                // Refused for want of an output: the status line already names it, and stays.
                if (! target.audioOutputRuns())
                {
                    write ("OSC: Play failed - no audio output device is running");
                    return;
                }
                write ("OSC: Play failed - the slot could not be started");
                ok = false;
            }
        }

        if (! ok)
        {
            status (getText ("osc_play_failed"));
            return;
        }

        answerSlot (call, "osc_playing", "/zentrel/ack/play", "playing", "playing");
    }

    // Pauses a slot in the playing list, also one paused already; a scene is refused.
    void RemoteCommands::Handlers::oscPauseSlot (const Command&, const Call& call)
    {
        write ("OSC: Pause slot - " + slotPlace (call.page, call.row, call.column));
        int index = 0;
        const bool found = findOscSlot (call, index, false);
        const auto state = found ? target.getSlotState (call.page, index, RemoteCommandTarget::FileCheck::known) : RemoteCommandTarget::SlotState();

        if (! state.exists || ! state.inPlayingList || state.isScene)
        {
            status (getText ("osc_pause_slot_failed"));
            return;
        }

        // A slot fading to its stop ends there: the pause is refused, and not answered "paused".
        if (state.stopping)
        {
            write ("OSC: Pause slot ignored - slot is fading out to its stop");
            status (getText ("osc_pause_slot_failed"));
            return;
        }

        target.pauseSlot (call.page, index);
        answerSlot (call, "osc_paused_slot", "/zentrel/ack/pauseslot", nullptr, "paused");
    }

    void RemoteCommands::Handlers::oscResumeSlot (const Command&, const Call& call)
    {
        write ("OSC: Resume slot - " + slotPlace (call.page, call.row, call.column));
        int index = 0;
        const bool found = findOscSlot (call, index, false);
        const auto state = found ? target.getSlotState (call.page, index, RemoteCommandTarget::FileCheck::known) : RemoteCommandTarget::SlotState();

        if (! state.exists || ! state.inPlayingList)
        {
            status (getText ("osc_resume_slot_failed"));
            return;
        }

        // A slot fading to its stop is not paused (whatever paused it before the stop).
        if (! state.paused || ! state.hasTransport || state.isScene || state.stopping)
        {
            write ("OSC: Resume slot ignored - slot not paused");
            return;
        }

        target.resumeSlot (call.page, index);
        answerSlot (call, "osc_resumed_slot", "/zentrel/ack/resumeslot", nullptr, "playing");
    }

    // Stops with the slot's fade-out; logs each step of its own look-up.
    void RemoteCommands::Handlers::oscStopSlot (const Command&, const Call& call)
    {
        write ("OSC: Stop slot - " + slotPlace (call.page, call.row, call.column));
        write ("OSC: Parts size: " + juce::String (call.pieces));

        auto fail = [&]
        {
            write ("OSC: Stop slot failed - page:" + juce::String (call.page) + " pages size:" + juce::String (target.getNumPages()));
            status (getText ("osc_stop_slot_failed"));
        };

        int rows = 0, columns = 0, buttons = 0;

        if (call.page < 0 || call.page >= target.getNumPages() || ! target.getPageGrid (call.page, rows, columns, buttons))
            return fail();

        const auto combined = (juce::int64) call.column + (juce::int64) call.row * (juce::int64) columns;
        write ("OSC: Button index: " + juce::String (combined) + " / " + juce::String ((juce::int64) rows * columns));
        write ("OSC: Playing slots count: " + juce::String (target.getPlayingCount()));

        if (call.row < 0 || call.row >= rows || call.column < 0 || call.column >= columns)
            return fail();

        const int index = (int) combined;
        const auto state = target.getSlotState (call.page, index, RemoteCommandTarget::FileCheck::known);
        write ("OSC: Button found: " + juce::String (state.exists ? 1 : 0));
        write ("OSC: Slot found: " + juce::String (state.exists && state.inPlayingList ? 1 : 0));

        if (! state.exists || ! state.inPlayingList || state.isScene)
            return fail();

        target.stopSlot (call.page, index, true);
        answerSlot (call, "osc_stopped_slot", "/zentrel/ack/stopslot", nullptr, "stopped");
    }

    //==============================================================================
    // MIDI volume: not a number is no volume (it must not silence the show); the rest is clamped
    // to 0..1.
    void RemoteCommands::Handlers::midiVolume (const Command& c, const Call& call)
    {
        if (! std::isfinite (call.value))
        {
            write ("MIDI: Volume ignored - value is not a number");
            return;
        }

        const float value = juce::jlimit (0.0f, 1.0f, call.value);
        target.setVolumeFromMidi (value);
        status (getText (c.statusKey) + ": " + percent (value));
    }

    // MIDI slot commands: slot number n. When there is a button at its place and `act` finds it
    // ready and acts (true), the status text with n follows; otherwise nothing does. Only a start
    // asks for a fresh check of the slot's file (`check`).
    template <typename Act>
    void RemoteCommands::Handlers::midiSlot (const Command& c, const Call& call, RemoteCommandTarget::FileCheck check, Act act)
    {
        const int n = call.slotNumber;

        if (n < 0)
            return;

        const int page = n / 10, index = n % 10;
        int rows = 0, columns = 0, buttons = 0;

        if (page >= target.getNumPages() || ! target.getPageGrid (page, rows, columns, buttons) || index >= buttons)
            return;

        const auto state = target.getSlotState (page, index, check);

        if (state.exists && act (state, page, index))
            status (getText (c.statusKey) + ": " + juce::String (n));
    }

    // Unlike OSC play, a slot without a file of its own (a playlist or a scene) is not started.
    void RemoteCommands::Handlers::midiPlaySlot (const Command& c, const Call& call)
    {
        midiSlot (c, call, RemoteCommandTarget::FileCheck::forStart, [this] (const RemoteCommandTarget::SlotState& s, int page, int index)
        {
            if (s.fileDoesNotAnswer)
            {
                write ("MIDI: File does not answer: " + s.filePath);
                return false;
            }
            return s.hasAudioFile && target.playSlot (page, index, s);
        });
    }

    // Unlike OSC, only an audio slot that plays and is not paused yet (nor fading to its stop).
    void RemoteCommands::Handlers::midiPauseSlot (const Command& c, const Call& call)
    {
        midiSlot (c, call, RemoteCommandTarget::FileCheck::known, [this] (const RemoteCommandTarget::SlotState& s, int page, int index)
        {
            if (! s.hasAudioFile || s.isScene || ! s.inPlayingList || s.paused || s.stopping)
                return false;

            target.pauseSlot (page, index);
            return true;
        });
    }

    // As for pause, only an audio slot in the playing list; here one that is paused.
    void RemoteCommands::Handlers::midiResumeSlot (const Command& c, const Call& call)
    {
        midiSlot (c, call, RemoteCommandTarget::FileCheck::known, [this] (const RemoteCommandTarget::SlotState& s, int page, int index)
        {
            if (! s.hasAudioFile || s.isScene || ! s.inPlayingList || ! s.paused || s.stopping)
                return false;

            target.resumeSlot (page, index);
            return true;
        });
    }

    // Unlike OSC, at once and whatever the slot is like (the stop itself refuses a scene).
    void RemoteCommands::Handlers::midiStopSlot (const Command& c, const Call& call)
    {
        midiSlot (c, call, RemoteCommandTarget::FileCheck::known, [this] (const RemoteCommandTarget::SlotState&, int page, int index)
        {
            target.stopSlot (page, index, false);
            return true;
        });
    }

    //==============================================================================
    // One command on its way from an input thread to the message thread.
    struct RemoteCommands::Pending
    {
        enum class Input { osc, midi };

        Input input = Input::osc;
        bool isVolume = false;                   // a volume change: a later one of its input replaces it
        OSCController::SimpleOSCMessage message; // OSC
        int midiType = 0;                        // MIDI: MIDICommandType, with its value or slot number
        float value = 0.0f;
        int slot = 0;
    };

    // The line from the input threads to the message thread. Shared with the callbacks the inputs
    // hold, so it outlives the handler while one of them may still call; once closed it takes nothing.
    struct RemoteCommands::Inbox
    {
        static constexpr int maxNotes = 200;

        mutable std::mutex lock;
        std::deque<Pending> waiting;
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

        static void push (const std::shared_ptr<Inbox>& self, Pending command)
        {
            std::lock_guard<std::mutex> guard (self->lock);

            if (self->closed)
                return;

            // Only the latest volume matters: it takes the place of one still waiting.
            if (command.isVolume)
            {
                for (auto& queued : self->waiting)
                {
                    if (queued.isVolume && queued.input == command.input)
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
            Handlers::Call call;

            if (const auto* found = Handlers::describe (message, lines, call))
            {
                Pending command;
                command.input = Pending::Input::osc;
                command.isVolume = found->takes == Handlers::Takes::volume;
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
            writeNow (line);

        commandLinesReport.add (commandLogBudget.takeHeldBack());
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
        auto post = [shared = inbox] (int type, float value, int slot)
        {
            Pending command;
            command.input = Pending::Input::midi;
            command.isVolume = type == MIDICommandType::Volume;
            command.midiType = type;
            command.value = value;
            command.slot = slot;
            Inbox::push (shared, std::move (command));
        };

        using Type = MIDICommandType;
        controller.onGlobalPlay   = [post] { post (Type::GlobalPlay, 0.0f, 0); };
        controller.onGlobalPause  = [post] { post (Type::GlobalPause, 0.0f, 0); };
        controller.onGlobalStop   = [post] { post (Type::GlobalStop, 0.0f, 0); };
        controller.onGlobalResume = [post] { post (Type::GlobalResume, 0.0f, 0); };
        controller.onTalkToggle   = [post] { post (Type::TalkToggle, 0.0f, 0); };
        controller.onMuteToggle   = [post] { post (Type::MuteToggle, 0.0f, 0); };
        controller.onVolumeSet    = [post] (float v) { post (Type::Volume, v, 0); };
        controller.onSlotPlay     = [post] (int n) { post (Type::SlotPlay, 0.0f, n); };
        controller.onSlotPause    = [post] (int n) { post (Type::SlotPause, 0.0f, n); };
        controller.onSlotStop     = [post] (int n) { post (Type::SlotStop, 0.0f, n); };
        controller.onSlotResume   = [post] (int n) { post (Type::SlotResume, 0.0f, n); };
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

        settledLinesReport.add (heldBackNotes);
        droppedReport.add (dropped);

        if (! holding)
        {
            // A bounded share per turn, so that a flood of real commands leaves the message thread
            // time for everything else; the rest follows in the next turn.
            for (int i = 0; i < maxWaitingCommands; ++i)
            {
                Pending command;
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
    }

    void RemoteCommands::run (const Pending& command)
    {
        if (command.input == Pending::Input::osc)
            handleOscMessage (command.message);
        else
            runMidiCommand (command.midiType, command.value, command.slot);
    }

    //==============================================================================
    // The one dispatcher of each input: the indicator, what the message thread logs of the
    // message, then the command's row.
    void RemoteCommands::handleOscMessage (const OSCController::SimpleOSCMessage& message)
    {
        target.flashOscIndicator();

        juce::StringArray lines;
        Handlers::Call call;
        const auto* command = Handlers::describe (message, lines, call);

        for (auto& line : lines)
            write (line);

        if (command != nullptr)
            Handlers { *this, target }.run (*command, call);
    }

    void RemoteCommands::runMidiCommand (int type, float value, int slotNumber)
    {
        const auto* command = Handlers::findMidi (type);

        if (command == nullptr)
            return;

        target.flashMidiIndicator();
        Handlers::Call call;
        call.value = value;
        call.slotNumber = slotNumber;
        Handlers { *this, target }.run (*command, call);
    }

    void RemoteCommands::onMidiGlobalPlay()          { runMidiCommand (MIDICommandType::GlobalPlay, 0.0f, 0); }
    void RemoteCommands::onMidiGlobalPause()         { runMidiCommand (MIDICommandType::GlobalPause, 0.0f, 0); }
    void RemoteCommands::onMidiGlobalStop()          { runMidiCommand (MIDICommandType::GlobalStop, 0.0f, 0); }
    void RemoteCommands::onMidiGlobalResume()        { runMidiCommand (MIDICommandType::GlobalResume, 0.0f, 0); }
    void RemoteCommands::onMidiTalkToggle()          { runMidiCommand (MIDICommandType::TalkToggle, 0.0f, 0); }
    void RemoteCommands::onMidiMuteToggle()          { runMidiCommand (MIDICommandType::MuteToggle, 0.0f, 0); }
    void RemoteCommands::midiVolumeSet (float value) { runMidiCommand (MIDICommandType::Volume, value, 0); }
    void RemoteCommands::midiSlotPlay (int n)        { runMidiCommand (MIDICommandType::SlotPlay, 0.0f, n); }
    void RemoteCommands::midiSlotPause (int n)       { runMidiCommand (MIDICommandType::SlotPause, 0.0f, n); }
    void RemoteCommands::midiSlotStop (int n)        { runMidiCommand (MIDICommandType::SlotStop, 0.0f, n); }
    void RemoteCommands::midiSlotResume (int n)      { runMidiCommand (MIDICommandType::SlotResume, 0.0f, n); }
}
