/*
 * Turns incoming MIDI messages into command callbacks. Opening a port hands this object over as
 * its callback; from then on the input thread brings each message to handleIncomingMidiMessage,
 * which runs the raw hook, tests a copy of the mappings with matches and passes each enabled hit
 * to executeCommand. The mappings and the log budget are shared between threads, each behind its
 * own mutex, and neither lock is held while a callback runs. The plain std::function callbacks
 * have no lock at all, so they need to be set before start.
 */
#include "control/MIDIController.h"
#include "control/SocketIO.h"

namespace zentrel::control
{
    using namespace zentrel::model;

    MIDIController::MIDIController() = default;

    MIDIController::~MIDIController()
    {
        // Closes the port while the members that its callback uses still exist.
        stop();
    }

    void MIDIController::log (const juce::String& text) const
    {
        if (! onLog)
            return;

        bool allowed = false;
        int leftOut = 0;
        {
            // The budget does no locking of its own, and lines come from the input thread as well
            // as from whoever calls start or stop. The lock ends before onLog runs, so a slow sink
            // does not block another thread here.
            std::lock_guard<std::mutex> guard (logLock);
            allowed = logBudget.allow (zentrel::control::net::nowMs());
            // Emptied after each call to allow, so this is 1 for a refused line and 0 for an
            // allowed one, which add ignores.
            leftOut = logBudget.takeHeldBack();
        }

        // Only counted here: the message thread reports the count once the burst is over.
        linesLeftOut.add (leftOut);

        if (allowed)
            onLog (text);
    }

    bool MIDIController::start (const juce::String& identifier)
    {
        // The old port is closed first, and it stays closed when nothing below can be opened.
        stop();

        auto system = zentrel::control::midi::ports();
        const auto inputs = system->getInputs();

        auto tryOpen = [&] (const zentrel::control::midi::PortInfo& port)
        {
            auto input = system->openInput (port.identifier, *this);

            // A port that refuses to open leaves the members untouched, and the search goes on to
            // the next match.
            if (input == nullptr)
                return false;

            midiInput = std::move (input);
            midiInput->start();
            deviceIdentifier = port.identifier;
            log ("MIDI Controller started on device: " + port.name);
            return true;
        };

        if (identifier.isNotEmpty())
        {
            for (auto& port : inputs)
                if (port.identifier == identifier && tryOpen (port))
                    return true;

            // Names get their turn only after the whole list was searched by identifier, so a port
            // named like another port's identifier cannot win over it.
            for (auto& port : inputs)
                if (port.name == identifier && tryOpen (port))
                    return true;
        }

        log ("Failed to open MIDI device: " + identifier);
        return false;
    }

    void MIDIController::stop()
    {
        if (midiInput == nullptr)
            return;

        midiInput->stop();
        midiInput.reset();
        deviceIdentifier = {};
        log ("MIDI Controller stopped");
    }

    void MIDIController::setMappings (const std::vector<MIDICommandMapping>& newMappings)
    {
        std::lock_guard<std::mutex> lock (mappingsLock);
        mappings = newMappings;
    }

    std::vector<MIDICommandMapping> MIDIController::getMappings() const
    {
        std::lock_guard<std::mutex> lock (mappingsLock);
        return mappings;
    }

    bool MIDIController::matches (const MIDICommandMapping& mapping, const juce::MidiMessage& message)
    {
        // A program change, the shortest message that can match, has two bytes; with fewer there
        // is no data1 to compare.
        if (message.getRawDataSize() < 2)
            return false;

        const auto* data = message.getRawData();
        const int status = data[0];
        // Status 0xb2 gives channel 3 and high nibble 0xb. System messages, from 0xf0 up, carry no
        // channel and get 0.
        const int channel = status < 0xf0 ? (status & 0x0f) + 1 : 0;
        const int highNibble = status >> 4;

        int wantedNibble = 0;

        switch (mapping.midiType)
        {
            case 144: wantedNibble = 0x9; break;
            case 176: wantedNibble = 0xb; break;
            case 192: wantedNibble = 0xc; break;
            default:  return false;
        }

        // The third byte is not compared: a controller mapping fires for whatever value arrives,
        // which Volume relies on.
        return highNibble == wantedNibble && channel == mapping.midiChannel && data[1] == mapping.data1;
    }

    void MIDIController::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        onRawMessage.call (message);

        const auto description = message.getDescription();
        log ("MIDI IN: " + description);

        // The loop runs over a copy, so setMappings may be called meanwhile, even from a callback.
        // Several mappings can fire for one message, in list order.
        for (auto& mapping : getMappings())
        {
            if (! mapping.enabled || ! matches (mapping, message))
                continue;

            log ("MIDI MATCH: Command " + juce::String (mapping.commandType) + " triggered by " + description);
            executeCommand (mapping, message);
        }
    }

    void MIDIController::executeCommand (const MIDICommandMapping& mapping, const juce::MidiMessage& message)
    {
        log ("Processing command: " + juce::String (mapping.commandType));

        auto callSlot = [&] (const std::function<void (int)>& callback)
        {
            // A negative slot index means that no slot is chosen, and the command is ignored.
            if (mapping.slotIndex >= 0 && callback)
                callback (mapping.slotIndex);
        };

        auto call = [] (const std::function<void()>& callback)
        {
            if (callback)
                callback();
        };

        switch (mapping.commandType)
        {
            case MIDICommandType::GlobalPlay:   log ("Triggering GlobalPlay");  call (onGlobalPlay); break;
            case MIDICommandType::GlobalPause:  log ("Triggering GlobalPause"); call (onGlobalPause); break;
            case MIDICommandType::GlobalStop:   call (onGlobalStop); break;
            case MIDICommandType::GlobalResume: call (onGlobalResume); break;
            case MIDICommandType::TalkToggle:   call (onTalkToggle); break;
            case MIDICommandType::MuteToggle:   call (onMuteToggle); break;

            case MIDICommandType::Volume:
            {
                // Scales 0..127 to 0..1: controller value 64 gives about 0.504. A message that is
                // neither kind leaves 0.
                float value = 0.0f;

                if (message.isController())
                    value = (float) message.getControllerValue() / 127.0f;
                else if (message.isNoteOn (false))
                    value = (float) message.getVelocity() / 127.0f;

                if (onVolumeSet)
                    onVolumeSet (value);
                break;
            }

            case MIDICommandType::SlotPlay:   callSlot (onSlotPlay); break;
            case MIDICommandType::SlotPause:  callSlot (onSlotPause); break;
            case MIDICommandType::SlotStop:   callSlot (onSlotStop); break;
            case MIDICommandType::SlotResume: callSlot (onSlotResume); break;
            default: break;
        }
    }
}
