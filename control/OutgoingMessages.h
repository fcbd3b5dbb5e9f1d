#pragma once

#include "model/ShowRecords.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zentrel::control
{
    class MQTTController;
    class MIDIManager;

    // The messages the program sends to other equipment: the lifecycle messages (start-up, shutdown,
    // configuration load and unload), the message markers of slots, and the messages of scenes.
    // Everything runs on the message thread. Local MIDI and OSC to an address go out at once; OSC to
    // a host name waits for the name's lookup off the message thread; MQTT and network MIDI are
    // handed to the peer's own thread. So a slow peer or name server never holds the show, and
    // the outcome of such a message is logged when it is known. The owner (the main
    // component) wires the environment once; every function reads the current settings through it.
    class OutgoingMessages
    {
    public:
        struct Environment
        {
            std::function<void (const juce::String&)> log;      // unset: the program's log file
            std::function<bool()> isOscEnabled, isMidiEnabled, isMqttEnabled;
            std::function<void()> flashOsc, flashMidi, flashMqtt;
            std::function<std::vector<zentrel::model::OSCHost>()> getOscHosts;
            std::function<std::vector<zentrel::model::MQTTBroker>()> getMqttBrokers;
            std::function<std::vector<zentrel::model::MIDIDevice>()> getMidiDevices;   // unset: the MIDI manager's
        };

        OutgoingMessages (MQTTController* mqtt, MIDIManager* midi);
        ~OutgoingMessages();

        Environment environment;

        void setMqttController (MQTTController* mqtt) noexcept { mqttController = mqtt; }
        void setMidiManager (MIDIManager* midi) noexcept       { midiManager = midi; }

        //==============================================================================
        // Slot event messages: sends the enabled markers of one trigger type (MessageTriggerType)
        // from a slot's marker list, logging every marker.
        void sendEventMessages (const std::vector<zentrel::model::MessageMarker>& markers, int triggerType);
        void sendEventMessages (const zentrel::model::SlotData& slot, int triggerType) { sendEventMessages (slot.messageMarkers, triggerType); }

        // Sends one marker message by its type (nothing for a disabled one); true when it went out.
        bool sendMessage (const zentrel::model::SceneMessage& message);

        //==============================================================================
        // Scenes: sends one scene message whatever its enabled flag. The playback engine groups a
        // scene's messages and runs its delays and its end.
        bool executeSceneMessage (const zentrel::model::SceneMessage& message);

        //==============================================================================
        // Lifecycle messages.
        void sendOscStartupMessages();
        void sendOscShutdownMessages();
        void sendOscConfigLoadMessages();
        void sendOscConfigUnloadMessages();
        void sendMqttStartupMessages();
        void sendMqttShutdownMessages();
        void sendMqttConfigLoadMessages();
        void sendMqttConfigUnloadMessages();

        void sendOscEndpointsToHost (const std::vector<zentrel::model::OSCEndpoint>& endpoints, const juce::String& hostname, int port);

        // Reports configured MIDI outputs whose port is not available (log only).
        void validateMidiDevices();

        //==============================================================================
        enum class OscResult { sent, connectFailed, sendFailed };

        // How long, from when it was asked for, a host's name may take at quit.
        static constexpr int finishWaitingMs = 1000;

        // One OSC message through a sender of its own, once the host's address is known
        // ("localhost" goes to 127.0.0.1; a name is looked up off the message thread, and a name
        // that is not found fails the send). `then` gets the outcome on the message thread while
        // this object exists, before this returns when no lookup is needed. Returns the outcome
        // when it is known now, nothing while the message waits for its host's name.
        std::optional<OscResult> sendOsc (const juce::String& hostname, int port, juce::OSCMessage message,
                                          std::function<void (OutgoingMessages&, OscResult)> then);

        // The message for an address with one argument, or nothing when the address is refused.
        static std::optional<juce::OSCMessage> buildOscMessage (const juce::String& address, const std::optional<juce::var>& argument);

        // The argument for a value text by OSCValueType (int, float, string, bool as int); none for
        // another type.
        static std::optional<juce::var> oscArgument (const juce::String& value, int valueType);

    private:
        enum class Moment { startup, shutdown, configLoad, configUnload };

        void log (const juce::String& text) const;
        bool flag (const std::function<bool()>& f) const { return f != nullptr && f(); }
        static void call (const std::function<void()>& f) { if (f) f(); }

        void sendOscAndMidi (Moment moment);
        void sendMqtt (Moment moment);
        bool sendMidiToLocalPort (const zentrel::model::SceneMessage& message, bool sceneStyleLog);
        bool publishMqtt (const zentrel::model::SceneMessage& message, std::function<void (OutgoingMessages&, bool ok)> then);
        // An MQTT outcome callback that runs `then` only while this object exists.
        std::function<void (bool, const juce::String&)> whenDone (std::function<void (OutgoingMessages&, bool ok)> then);

        MQTTController* mqttController = nullptr;
        MIDIManager* midiManager = nullptr;

        JUCE_DECLARE_WEAK_REFERENCEABLE (OutgoingMessages)
        JUCE_DECLARE_NON_COPYABLE (OutgoingMessages)
    };
}
