#pragma once

#include "control/OSCController.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <vector>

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
        bool hasAudioFile = false;    // its file path names an existing file that is not a folder
        bool isScene = false;         // scene mode
        bool inPlayingList = false;   // it has an entry in the playing list
        bool paused = false;          // that entry is marked paused
        bool hasTransport = false;    // that entry plays audio (a scene has none)
    };
    virtual SlotState getSlotState (int page, int buttonIndex) = 0;
    virtual int getPlayingCount() = 0;
    virtual bool hasPausedSlots() = 0;

    virtual void playSlot (int page, int buttonIndex) = 0;                 // playSongButton
    virtual void stopAllSongs() = 0;
    virtual void pauseAllSongs() = 0;
    virtual void resumeAllSongs() = 0;
    // Pauses the slot's entry: a fade-out that pauses when the slot fades out and the fade-out
    // time is above 0, else its transport stops and the button shows paused; marked paused now.
    virtual void pauseSlot (int page, int buttonIndex) = 0;
    // Resumes the paused entry: transport starts, button playing, paused cleared, then a fade-in
    // (slot fades in, fade-in time above 0) or the slot's gain.
    virtual void resumeSlot (int page, int buttonIndex) = 0;
    // withFade: a fade-out that stops when the slot fades out and the fade-out time is above 0;
    // otherwise (and always without withFade) stopSongButton at once.
    virtual void stopSlot (int page, int buttonIndex, bool withFade) = 0;

    // OSC volume: the master slider to value x 100 without notifying, then the session volume.
    virtual void setVolumeFromOsc (float value0to1) = 0;
    // OSC mute: inverts the mute state and applies it; returns the new state.
    virtual bool toggleMuteFromOsc() = 0;
    // OSC talk: what a click on TALK does (the timer applies it); returns the TALK state before.
    virtual bool requestTalkToggle() = 0;

    // MIDI volume: the master slider to value x 100 with an asynchronous change notification.
    virtual void setVolumeFromMidi (float value0to1) = 0;
    virtual void clickTalkButton() = 0;
    virtual void clickMuteButton() = 0;
};

// The OSC command handler and the MIDI command handlers. OSC messages arrive on the receive
// thread and MIDI commands on the MIDI input thread; both are posted to the message thread, where
// they run one at a time in arrival order against the target.
class RemoteCommands
{
public:
    explicit RemoteCommands (RemoteCommandTarget& target);
    ~RemoteCommands();

    // Log sink; unset: the program's log file.
    std::function<void (const juce::String&)> log;

    // Safe from any thread: posts a copy of the message to the message thread.
    void postOscMessage (const OSCController::SimpleOSCMessage& message);

    // A callback for OSCController::onMessage that posts each message here. It holds only a weak
    // reference, so it may outlive this object (posted messages are then dropped).
    std::function<void (const OSCController::SimpleOSCMessage&)> makeOscCallback();

    // Sets the eleven command callbacks of the MIDI controller so that each posts its command
    // (through a weak reference, as above).
    void installMidiCallbacks (MIDIController& controller);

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

private:
    void write (const juce::String& line) const;
    static void post (const juce::WeakReference<RemoteCommands>& target, std::function<void (RemoteCommands&)> action);
    bool midiSlot (int slotNumber, int& page, int& index, RemoteCommandTarget::SlotState& state);

    RemoteCommandTarget& target;
    juce::WeakReference<RemoteCommands> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RemoteCommands)
    JUCE_DECLARE_NON_COPYABLE (RemoteCommands)
};
