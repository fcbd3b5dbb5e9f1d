#pragma once

#include "control/LogBudget.h"
#include "control/OSCController.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zentrel::control
{
    class MIDIController;

    // What the OSC and MIDI commands ask of the program. The main component implements it; every
    // call comes on the message thread. Pages and slots are addressed by page index (tab order) and
    // button index (row by row), both from 0.
    class RemoteCommandTarget
    {
    public:
        virtual ~RemoteCommandTarget() = default;

        virtual void flashOscIndicator() = 0;
        virtual void flashMidiIndicator() = 0;
        virtual void showStatusMessage (const juce::String& text, int milliseconds) = 0;
        // The one road of OSC feedback (honours "oscSendEnabled", host and port).
        virtual void sendOscFeedback (const juce::String& address, const std::vector<juce::var>& values) = 0;

        virtual int getNumPages() = 0;
        // Grid of a page and the number of buttons it holds; false when there is no such page.
        virtual bool getPageGrid (int page, int& rows, int& columns, int& numButtons) = 0;

        struct SlotState
        {
            bool exists = false;          // a button at that place
            // Of a slot in the playing list, these two say what it held when it started (what sounds),
            // whatever it holds now.
            // At rest: its file path names an existing file that is not a folder. In the playing
            // list: it started with a file of its own, whatever the disk says of that file now.
            bool hasAudioFile = false;
            bool isScene = false;         // scene mode
            bool inPlayingList = false;   // it has an entry in the playing list
            bool paused = false;          // that entry is marked paused
            bool stopping = false;        // that entry fades to its stop: no pause or resume reaches it
            bool hasTransport = false;    // that entry plays audio (a scene has none)
            // At rest, asked for a start: the slot names a file whose check gave no answer within
            // the start's wait (its disk is slow or does not answer). hasAudioFile is false then.
            bool fileDoesNotAnswer = false;
            juce::String filePath;        // the slot's file path, at rest
        };
        // How a slot at rest learns of its file: what the record of the media files knows now
        // (never waits), or, for a start, a fresh check waited for a short bounded time. Only a
        // start asks for the fresh one, and it asks once: playSlot is given what it found.
        enum class FileCheck { known, forStart };
        virtual SlotState getSlotState (int page, int buttonIndex, FileCheck check) = 0;
        virtual int getPlayingCount() = 0;
        virtual bool hasPausedSlots() = 0;
        // The entries of the playing list that fade to their stop (a pause of everything leaves them).
        virtual int getStoppingCount() { return 0; }

        // playSongButton; true when the slot has an entry in the playing list afterwards (it started,
        // or it was playing already), false when it could not be started (also for a slot that is
        // listed while the main output does not run: nothing can be heard of it then). `found` is
        // what getSlotState found for the start: its file is not asked about again.
        virtual bool playSlot (int page, int buttonIndex, const SlotState& found) = 0;
        // Whether the main audio output runs (a start is refused while it does not, and the status
        // line then names the missing output).
        virtual bool audioOutputRuns() { return true; }
        virtual void stopAllSongs() = 0;
        virtual void pauseAllSongs() = 0;
        virtual void resumeAllSongs() = 0;
        // Pauses the slot's entry: a fade-out that pauses when the slot fades out and the fade-out
        // time is above 0, else its transport stops and the button shows paused; marked paused now.
        // Sends none of the slot's Pause messages and no status feedback of its own.
        virtual void pauseSlot (int page, int buttonIndex) = 0;
        // Resumes the paused entry: transport starts, button playing, paused cleared, then a fade-in
        // (slot fades in, fade-in time above 0) or the slot's gain. Sends none of the slot's Resume
        // messages and no status feedback of its own.
        virtual void resumeSlot (int page, int buttonIndex) = 0;
        // withFade: a fade-out that stops when the slot fades out and the fade-out time is above 0;
        // otherwise (and always without withFade) stopSongButton at once.
        virtual void stopSlot (int page, int buttonIndex, bool withFade) = 0;

        // OSC volume: the master slider to value x 100 without notifying, then the session volume.
        virtual void setVolumeFromOsc (float value0to1) = 0;
        // OSC mute: inverts the mute state and applies it; returns the new state. The command sends
        // the answers, so this sends no feedback of its own.
        virtual bool toggleMuteFromOsc() = 0;
        // OSC talk: what a click on TALK does (the timer applies it); returns the TALK state before.
        virtual bool requestTalkToggle() = 0;

        // MIDI volume: the master slider to value x 100 with an asynchronous change notification.
        virtual void setVolumeFromMidi (float value0to1) = 0;
        // MIDI TALK and mute: what a click on the TALK or the mute button does (the mute with its
        // "/zentrel/mute" feedback), also while the button takes no clicks: the admin lock disables
        // the mute button, and the remote commands still act under it.
        virtual void toggleTalkFromMidi() = 0;
        virtual void toggleMuteFromMidi() = 0;
    };

    // The OSC command handler and the MIDI command handlers. OSC messages arrive on the receive
    // thread and MIDI commands on the MIDI input thread; both wait in one bounded line for the
    // message thread, where they run one at a time in arrival order against the target. What can be
    // settled on arrival (addresses that are no command) never waits in that line, a volume change
    // replaces the one still waiting, and what does not fit is dropped and counted; the log hears of
    // a flood in a bounded number of lines.
    class RemoteCommands
    {
    public:
        explicit RemoteCommands (RemoteCommandTarget& target);
        ~RemoteCommands();

        // Log sink (message thread); unset: the program's log file.
        std::function<void (const juce::String&)> log;

        // The most commands that wait for the message thread at once.
        static constexpr int maxWaitingCommands = 64;

        // Safe from any thread: hands the message to the message thread.
        void postOscMessage (const OSCController::SimpleOSCMessage& message);

        // A callback for OSCController::onMessage that hands each message over as postOscMessage
        // does. It may outlive this object (messages are then dropped).
        std::function<void (const OSCController::SimpleOSCMessage&)> makeOscCallback();

        // Sets the eleven command callbacks of the MIDI controller so that each hands its command
        // over in the same way.
        void installMidiCallbacks (MIDIController& controller);

        // Start-up: commands that arrive from now on wait (in order, bounded as above) until
        // startupComplete(), which runs them. Message thread.
        void holdUntilStartupComplete();
        void startupComplete();

        struct Counters
        {
            int waiting = 0;       // commands waiting for the message thread now
            int mostWaiting = 0;   // the most that ever waited at once
            int dropped = 0;       // commands dropped because too many waited
            int merged = 0;        // volume changes replaced by a later one before they ran
            int settled = 0;       // OSC messages settled on arrival as no command
        };
        Counters getCounters() const;

        // Message thread.
        void handleOscMessage (const OSCController::SimpleOSCMessage& message);

        void onMidiGlobalPlay();
        void onMidiGlobalPause();
        void onMidiGlobalStop();
        void onMidiGlobalResume();
        void onMidiTalkToggle();
        void onMidiMuteToggle();
        void midiVolumeSet (float value0to1);
        void midiSlotPlay (int slotNumber);
        void midiSlotPause (int slotNumber);
        void midiSlotStop (int slotNumber);
        void midiSlotResume (int slotNumber);

        // Like C atoi on an address segment, but out-of-range numbers are clamped.
        static int addressNumber (const juce::String& segment);

        // The volume (0..1) that an OSC argument asks for: an int or a float as it is, a string by
        // its leading decimal number; nothing for what is not a finite number.
        static std::optional<float> volumeArgument (const juce::var& value);

    private:
        struct Handlers;   // the tables of the OSC and MIDI commands, and their handlers
        struct Pending;
        struct Inbox;

        void write (const juce::String& line);
        void writeNow (const juce::String& line) const;
        void drain();
        void run (const Pending& command);
        void runMidiCommand (int type, float value, int slotNumber);

        RemoteCommandTarget& target;
        std::shared_ptr<Inbox> inbox;
        bool holding = false;

        // What a flood left out, each counted in one log line once the burst is over.
        zentrel::control::LeftOutReport droppedReport { "remote commands dropped (they came faster than they could be carried out)",
                                                        [this] (const juce::String& line) { writeNow (line); } };
        zentrel::control::LeftOutReport settledLinesReport { "log lines about remote messages that are no command left out",
                                                             [this] (const juce::String& line) { writeNow (line); } };
        zentrel::control::LeftOutReport commandLinesReport { "log lines of remote commands left out",
                                                             [this] (const juce::String& line) { writeNow (line); } };
        zentrel::control::LogBudget commandLogBudget { 400, 40.0 };

        JUCE_DECLARE_WEAK_REFERENCEABLE (RemoteCommands)
        JUCE_DECLARE_NON_COPYABLE (RemoteCommands)
    };
}
