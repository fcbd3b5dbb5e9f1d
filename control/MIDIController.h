#pragma once

#include "model/ShowRecords.h"
#include "control/LogBudget.h"
#include "control/MidiPorts.h"
#include "control/SwappableCallback.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zentrel::control
{
    // MIDI input commands: one input port is opened, and every incoming message is matched against
    // the command mappings on the MIDI input thread. A match calls one of eleven command callbacks,
    // which the owner sets so that they only post the command to the message thread.
    class MIDIController : public juce::MidiInputCallback
    {
    public:
        MIDIController();
        ~MIDIController() override;

        // Log sink (one line per call); nothing is logged while it is unset. Called on the MIDI
        // input thread as well. A flood of input is held back to a trickle of lines (200 at once,
        // then 40 a second); the lines left out are counted in one line on the message thread,
        // "WARNING: <count> log lines of MIDI input left out", once the burst is over (nothing left
        // out for a second) and every 10 s while it lasts.
        std::function<void (const juce::String&)> onLog;

        // Learn hook: sees every incoming message first, on the MIDI input thread. It may be set and
        // cleared from the message thread while messages arrive.
        zentrel::control::SwappableCallback<void (const juce::MidiMessage&)> onRawMessage;

        std::function<void()> onGlobalPlay, onGlobalPause, onGlobalStop, onGlobalResume, onTalkToggle, onMuteToggle;
        std::function<void (float)> onVolumeSet;
        std::function<void (int)> onSlotPlay, onSlotPause, onSlotStop, onSlotResume;

        // Stops, then opens and starts the available input whose identifier (or, failing that,
        // name) equals the argument. The program stores identifiers (ALSA's "client-port"
        // numbers); the name is for a stored value that is a port's name. An identifier that is
        // gone opens nothing, even when its device is back under new numbers: the names of ports
        // that are gone are not known.
        bool start (const juce::String& identifier);
        void stop();
        bool isInputOpen() const noexcept { return midiInput != nullptr; }
        juce::String getDeviceIdentifier() const { return deviceIdentifier; }

        void setMappings (const std::vector<zentrel::model::MIDICommandMapping>& newMappings);
        std::vector<zentrel::model::MIDICommandMapping> getMappings() const;

        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
        void executeCommand (const zentrel::model::MIDICommandMapping& mapping, const juce::MidiMessage& message);

        // True when the mapping fires for the message (enabled flag not considered).
        static bool matches (const zentrel::model::MIDICommandMapping& mapping, const juce::MidiMessage& message);

        // The open input (null when none); tested by the settings and the learn mode.
        std::unique_ptr<zentrel::control::midi::InputPort> midiInput;

    private:
        void log (const juce::String& text) const;

        juce::String deviceIdentifier;
        mutable std::mutex logLock;
        mutable zentrel::control::LogBudget logBudget { 200, 40.0 };
        mutable zentrel::control::LeftOutReport linesLeftOut { "log lines of MIDI input left out",
                                                               [this] (const juce::String& line) { if (onLog) onLog (line); } };
        mutable std::mutex mappingsLock;
        std::vector<zentrel::model::MIDICommandMapping> mappings;

        JUCE_DECLARE_NON_COPYABLE (MIDIController)
    };
}
