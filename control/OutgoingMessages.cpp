/*
 * Sends the configured OSC, MIDI and MQTT messages and logs their progress: those attached to
 * markers and scenes, and those tied to startup, shutdown, config load and config unload. An OSC
 * message has its target checked and its stored text turned into a typed argument before sendOsc
 * sends it, at once or when the host name has been looked up. MQTT messages are handed to the
 * controller, whose answer comes back through a callback. Both kinds of callback hold a weak
 * reference to this object, so a late answer finds nothing to call once the object is gone. A
 * result of true therefore means sent or still under way, not received. Settings, host and broker
 * lists, the log and the indicator flashes come from the functions in environment.
 */
#include "control/OutgoingMessages.h"
#include "control/MIDIEncoding.h"
#include "control/MIDIManager.h"
#include "control/MQTTController.h"
#include "control/MidiPorts.h"
#include "control/HostAddresses.h"
#include "control/OSCController.h"
#include "control/Validation.h"
#include "control/ValueText.h"
#include "app/Log.h"

#include <cmath>
#include <limits>

namespace zentrel::control
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        // Sends one message to an address through a sender of its own (its socket closes after).
        OutgoingMessages::OscResult sendOscTo (const juce::String& address, int port, const juce::OSCMessage& message)
        {
            if (address.isEmpty())
                return OutgoingMessages::OscResult::sendFailed;   // the name was not found

            // A local sender, so no socket is shared between messages and a callback that runs
            // late needs nothing from the object that asked for the send.
            juce::OSCSender sender;

            if (! sender.connect (address, port))
                return OutgoingMessages::OscResult::connectFailed;

            // OSC goes out over UDP here, so "sent" means the datagram was handed to the network;
            // it does not show that anything is listening at the other end.
            return sender.send (message) ? OutgoingMessages::OscResult::sent : OutgoingMessages::OscResult::sendFailed;
        }

        // "localhost" is sent to 127.0.0.1 (only that spelling: other names go to the lookup).
        juce::String oscTarget (const juce::String& hostname)
        {
            return hostname == "localhost" ? juce::String ("127.0.0.1") : hostname;
        }

        // Checks the text and the number only, without touching the network: the host must not be
        // empty and the port must lie in 1 to 65535. Port 0 and port 65536 are refused, 1 and
        // 65535 pass. Whether the name can be found shows later, in the lookup.
        bool isUsableTarget (const juce::String& hostname, int port)
        {
            return oscTarget (hostname).isNotEmpty() && port >= 1 && port <= 65535;
        }
    }

    // Either pointer may be null. The MQTT paths then report the message as not sent, and the MIDI
    // part of the lifecycle messages and the device validation are skipped. The MIDI messages of
    // markers and scenes do not use midiManager; they open the port themselves.
    OutgoingMessages::OutgoingMessages (MQTTController* mqtt, MIDIManager* midi)
        : mqttController (mqtt), midiManager (midi)
    {
    }

    OutgoingMessages::~OutgoingMessages()
    {
        // Messages whose host's name is answered within a second of being asked for go now (the
        // shutdown messages' lookups have had the rest of the quit already); the others are given
        // up on and logged as failed while this object still exists.
        zentrel::control::hostaddresses::finishWaiting (finishWaitingMs);
        // Must come after finishWaiting: the callbacks it runs reach this object through weak
        // references, and with those cleared first their outcomes would not be logged.
        masterReference.clear();
    }

    // Writes to the environment's log function when one is set, otherwise to the application log,
    // so messages are logged even when the environment was left empty.
    void OutgoingMessages::log (const juce::String& text) const
    {
        if (environment.log)
            environment.log (text);
        else
            zentrel::app::log::write (text);
    }

    // Turns the stored text into the var whose type decides the OSC argument type in
    // buildOscMessage. An unknown value type gives nullopt, which leads to a message with an
    // address and no argument, not to a failure.
    std::optional<juce::var> OutgoingMessages::oscArgument (const juce::String& value, int valueType)
    {
        switch (valueType)
        {
            case OSCValueType::Int32:   return juce::var (zentrel::control::valuetext::toInt (value));
            // juce::var holds floating point numbers as double, so the float is widened here and
            // narrowed back to float32 when the message is built.
            case OSCValueType::Float32: return juce::var ((double) zentrel::control::valuetext::toFloat (value));
            case OSCValueType::String:  return juce::var (value);
            // An int and not a bool var, because buildOscMessage tests with isInt: a bool var
            // would fail that test and go out as a string. A text read as true is sent as int32 1,
            // one read as false as int32 0.
            case OSCValueType::Bool:    return juce::var (zentrel::control::valuetext::toBool (value) ? 1 : 0);
            default:                    return std::nullopt;
        }
    }

    // Gives nullopt when makeMessage could not build a message for the address; callers must check
    // that before they move the message out. A missing argument is allowed and leaves the message
    // without one.
    std::optional<juce::OSCMessage> OutgoingMessages::buildOscMessage (const juce::String& address, const std::optional<juce::var>& argument)
    {
        auto message = OSCController::makeMessage (address);

        if (message && argument)
        {
            // Covers the three kinds of var that oscArgument makes: int becomes int32, double
            // becomes float32, and what remains is sent as a string. A new kind of argument needs
            // its own branch here, or it goes out as text.
            if (argument->isInt())
                message->addInt32 ((int) *argument);
            else if (argument->isDouble())
                message->addFloat32 ((float) (double) *argument);
            else
                message->addString (argument->toString());
        }

        return message;
    }

    // Returns the result if it is known before this returns, or nullopt if the address is still
    // being looked up. In both cases "then" receives the result, so a caller that logs in "then"
    // must not log the returned value as well. "then" may run before this method returns or long
    // after, so it must capture its data by value.
    std::optional<OutgoingMessages::OscResult> OutgoingMessages::sendOsc (const juce::String& hostname, int port, juce::OSCMessage message,
                                                                          std::function<void (OutgoingMessages&, OscResult)> then)
    {
        // The callers here check the target themselves first; this keeps the rule for one that
        // does not, and still reports through "then" as a later failure would.
        if (! isUsableTarget (hostname, port))
        {
            then (*this, OscResult::connectFailed);
            return OscResult::connectFailed;
        }

        // Shared between this call and the callback, because the callback may write the result
        // after this method has returned and its local variables are gone.
        auto outcome = std::make_shared<std::optional<OscResult>>();

        zentrel::control::hostaddresses::withAddress (oscTarget (hostname),
            [weak = juce::WeakReference<OutgoingMessages> (this), port, message = std::move (message), then = std::move (then), outcome]
            (const juce::String& address)
            {
                *outcome = sendOscTo (address, port, message);

                // The message has already been sent at this point and does not depend on this
                // object. If the object has been destroyed in the meantime, only the report is
                // dropped.
                if (auto* self = weak.get())
                    then (*self, **outcome);
            });

        // Still empty when the callback has not run yet; that is how callers tell "waiting for the
        // name" from a result.
        return *outcome;
    }

    //==============================================================================
    void OutgoingMessages::sendEventMessages (const std::vector<MessageMarker>& markers, int triggerType)
    {
        // Sends the enabled messages whose marker has the given trigger type, in list order. The
        // markers are logged before the filter, so the log also shows those that were passed over
        // and why. A message that fails does not stop the ones after it.
        log ("sendEventMessages called with triggerType=" + juce::String (triggerType)
             + ", found " + juce::String ((int) markers.size()) + " markers");

        for (size_t i = 0; i < markers.size(); ++i)
        {
            const auto& marker = markers[i];
            const auto& m = marker.message;

            log ("  Marker " + juce::String ((int) i) + ": triggerType=" + juce::String (marker.triggerType)
                 + ", enabled=" + (m.enabled ? "true" : "false") + ", type=" + juce::String (m.type));

            // Trigger types are compared for equality; there is no "both" value here as there is
            // for the lifecycle messages. A disabled message is dropped before sendMessage, which
            // would refuse it too but would leave a "not sent" line in the log.
            if (marker.triggerType != triggerType || ! m.enabled)
                continue;

            switch (m.type)
            {
                case SceneMessageType::OSC:
                    log ("    -> Sending OSC: '" + m.name + "' to " + m.oscHostname + ":" + juce::String (m.oscPort)
                         + " " + m.oscAddress + " = " + m.oscValue);
                    break;
                case SceneMessageType::MIDI:
                    log ("    -> Sending MIDI: '" + m.name + "' to " + m.midiDeviceName + " ch=" + juce::String (m.midiChannel));
                    break;
                case SceneMessageType::MQTT:
                    log ("    -> Sending MQTT: '" + m.name + "' topic=" + m.mqttTopic + " payload=" + m.mqttPayload);
                    break;
                default:
                    break;
            }

            // For OSC and MQTT, "sent successfully" can be logged while the host name or the
            // broker's answer is still awaited. The real outcome then follows as a line of its
            // own.
            if (sendMessage (m))
                log ("    -> Message sent successfully");
            else
                log ("    -> Message not sent");
        }

        log ("sendEventMessages completed");
    }

    // Sends one message and returns false if it is disabled, invalid or known to have failed. OSC
    // and MIDI go out whatever their enabled settings say, while MQTT needs its setting switched
    // on.
    bool OutgoingMessages::sendMessage (const SceneMessage& m)
    {
        if (! m.enabled)
            return false;

        log ("sendMessage called - type=" + juce::String (m.type) + " name='" + m.name + "'");
        bool sent = false;

        switch (m.type)
        {
            case SceneMessageType::OSC:
            {
                log ("  Processing OSC message: host=" + m.oscHostname + ":" + juce::String (m.oscPort) + " addr=" + m.oscAddress);

                // Tested ahead of the general validation so that a missing slash gets its own,
                // plainer log line.
                if (! m.oscAddress.startsWithChar ('/'))
                {
                    log ("  ERROR: Invalid OSC address '" + m.oscAddress + "' - must start with '/'");
                    return false;
                }

                // The validation returns the reason as text, and an empty text means the address
                // is acceptable.
                const auto problem = OSCValidation::validateOSCAddress (m.oscAddress);

                if (problem.isNotEmpty())
                {
                    log ("  ERROR: Invalid OSC address '" + m.oscAddress + "' - " + problem);
                    break;
                }

                // Built now and captured by value, since the callback may run after the caller's
                // message m is gone. It shows the address really used, so "localhost" appears as
                // 127.0.0.1.
                const auto failedToConnect = "  OSC connect failed to " + oscTarget (m.oscHostname) + ":" + juce::String (m.oscPort);

                // Checked before the message is built, so a bad host or port is logged as a
                // connection failure even if the address could not have been turned into a message
                // either.
                if (! isUsableTarget (m.oscHostname, m.oscPort))
                {
                    log (failedToConnect);
                    break;
                }

                auto message = buildOscMessage (m.oscAddress, oscArgument (m.oscValue, m.oscValueType));

                if (! message)
                {
                    log ("  OSC send failed");
                    break;
                }

                // A host name is looked up off the message thread: the outcome is logged when the
                // message went, which for a name that is not known yet is a moment later.
                const auto outcome = sendOsc (m.oscHostname, m.oscPort, std::move (*message), [failedToConnect] (OutgoingMessages& self, OscResult result)
                {
                    switch (result)
                    {
                        case OscResult::sent:
                            self.log ("  OSC message sent successfully");

                            // The OSC setting decides only whether the indicator flashes; the
                            // message has gone out by then.
                            if (self.flag (self.environment.isOscEnabled))
                                call (self.environment.flashOsc);
                            break;
                        case OscResult::connectFailed:
                            self.log (failedToConnect);
                            break;
                        case OscResult::sendFailed:
                            self.log ("  OSC send failed");
                            break;
                    }
                });

                // A lookup that is still running counts as sent. With a known host the result
                // decides: sent gives true, connectFailed or sendFailed gives false. With a name
                // not yet known the outcome is empty and this gives true, even if the send fails
                // later and is logged by the callback.
                sent = ! outcome.has_value() || *outcome == OscResult::sent;
                break;
            }

            case SceneMessageType::MIDI:
                sent = sendMidiToLocalPort (m, false);
                break;

            case SceneMessageType::MQTT:
                log ("  Processing MQTT message: topic=" + m.mqttTopic + " payload=" + m.mqttPayload);

                if (flag (environment.isMqttEnabled) && mqttController != nullptr)
                {
                    // The broker's answer comes later, from the broker's own thread: a slow or silent
                    // broker never holds the slot that sends.
                    sent = publishMqtt (m, [] (OutgoingMessages& self, bool ok)
                    {
                        self.log (ok ? "  MQTT message published" : "  MQTT publish failed");

                        if (ok)
                            call (self.environment.flashMqtt);
                    });

                    // Covers a publish that was refused at once; a failure reported later by the
                    // broker is logged in the callback above.
                    if (! sent)
                        log ("  MQTT publish failed");
                }
                else
                {
                    log ("  MQTT not enabled or controller not available");
                }
                break;

            default:
                log ("  Unknown message type: " + juce::String (m.type));
                break;
        }

        log ("sendMessage completed");
        return sent;
    }

    // Wraps a callback for the MQTT controller: it drops the text that comes with the answer and
    // passes on only the ok flag, together with this object if it still exists. The weak reference
    // is needed because the answer may come after this object's destruction.
    std::function<void (bool, const juce::String&)> OutgoingMessages::whenDone (std::function<void (OutgoingMessages&, bool ok)> then)
    {
        return [weak = juce::WeakReference<OutgoingMessages> (this), then = std::move (then)] (bool ok, const juce::String&)
        {
            if (auto* self = weak.get())
                then (*self, ok);
        };
    }

    // Returns whether the controller accepted the message, not whether the broker did; that
    // arrives in "then". Without a controller it returns false and "then" is never called, so the
    // caller must log the failure itself.
    bool OutgoingMessages::publishMqtt (const SceneMessage& m, std::function<void (OutgoingMessages&, bool ok)> then)
    {
        return mqttController != nullptr
            && mqttController->publish (m.mqttTopic, m.mqttPayload, m.mqttBrokerName, whenDone (std::move (then)));
    }

    // Finds the output port by name, opens it for this one message and sends. sceneStyleLog
    // changes the wording and number of log lines, not what is sent. False means the port was not
    // found or could not be opened; true means the message was handed to the port.
    bool OutgoingMessages::sendMidiToLocalPort (const SceneMessage& m, bool sceneStyleLog)
    {
        if (! sceneStyleLog)
            log ("  Processing MIDI message: device=" + m.midiDeviceName);

        auto system = zentrel::control::midi::ports();
        const auto outputs = system->getOutputs();
        // Stays at -1 when no port matches, which the check below relies on before the index is
        // used.
        int index = -1;

        for (size_t i = 0; i < outputs.size(); ++i)
        {
            // The name must match exactly. If two ports carry the same name, the first in the list
            // is used and the loop stops there.
            if (outputs[i].name == m.midiDeviceName)
            {
                index = (int) i;
                break;
            }
        }

        if (index < 0)
        {
            log (sceneStyleLog ? "  ERROR: MIDI device not found: " + m.midiDeviceName
                               : "  MIDI device not found: " + m.midiDeviceName);
            return false;
        }

        if (! sceneStyleLog)
            log ("  Found MIDI device at index " + juce::String (index));

        // The name is only for finding the port; opening goes by its identifier. The port is
        // looked up again for each message, so one that was plugged in since the last message is
        // found.
        auto output = system->openOutput (outputs[(size_t) index].identifier);

        if (output == nullptr)
        {
            log (sceneStyleLog ? "  ERROR: Failed to open MIDI device: " + m.midiDeviceName
                               : juce::String ("  Failed to open MIDI device"));
            return false;
        }

        const auto bytes = zentrel::control::midi::encodeSceneMessage (m.midiType, m.midiChannel, m.midiData1, m.midiData2);

        if (sceneStyleLog)
        {
            const auto head = "  MIDI: " + m.name;
            const auto ch = juce::String (m.midiChannel);

            // Logs the stored values, not the encoded bytes. A program change has a single data
            // value, so midiData2 is left out of its line. Other types are sent without a line of
            // their own.
            switch (m.midiType)
            {
                case MIDIMessageType::NoteOn:
                    log (head + " -> Note On ch:" + ch + " note:" + juce::String (m.midiData1) + " vel:" + juce::String (m.midiData2));
                    break;
                case MIDIMessageType::NoteOff:
                    log (head + " -> Note Off ch:" + ch + " note:" + juce::String (m.midiData1) + " vel:" + juce::String (m.midiData2));
                    break;
                case MIDIMessageType::ControlChange:
                    log (head + " -> CC ch:" + ch + " cc:" + juce::String (m.midiData1) + " val:" + juce::String (m.midiData2));
                    break;
                case MIDIMessageType::ProgramChange:
                    log (head + " -> Program Change ch:" + ch + " prog:" + juce::String (m.midiData1));
                    break;
                default:
                    break;
            }
        }

        output->sendMessageNow (juce::MidiMessage (bytes.data(), (int) bytes.size()));

        if (! sceneStyleLog)
            log ("  MIDI message sent");

        call (environment.flashMidi);
        return true;
    }

    //==============================================================================
    bool OutgoingMessages::executeSceneMessage (const SceneMessage& m)
    {
        // The scene counterpart of sendMessage, with other log lines. It does not look at
        // m.enabled, so a caller that wants disabled messages left out must filter them first.
        switch (m.type)
        {
            case SceneMessageType::OSC:
            {
                const auto problem = OSCValidation::validateOSCAddress (m.oscAddress);

                if (problem.isNotEmpty())
                {
                    log ("  ERROR: Invalid OSC address '" + m.oscAddress + "' - " + problem);
                    return false;
                }

                // Both texts are prepared before the send, because the callback may need either
                // one after m no longer exists.
                const auto failedToConnect = "  ERROR: Failed to connect to OSC host " + m.oscHostname + ":" + juce::String (m.oscPort);
                const auto failedToSend = "  ERROR: Failed to send OSC message: " + m.name;

                if (! isUsableTarget (m.oscHostname, m.oscPort))
                {
                    log (failedToConnect);
                    return false;
                }

                const auto argument = oscArgument (m.oscValue, m.oscValueType);
                const auto head = "  OSC: " + m.name + " -> " + m.oscAddress + " = ";

                // Reading the argument is valid in these cases because oscArgument returns a value
                // for exactly these four types. The default case must not touch it: it is nullopt
                // there. The int and float lines show the converted number that is sent, not the
                // stored text.
                switch (m.oscValueType)
                {
                    case OSCValueType::Int32:   log (head + argument->toString() + " (int)"); break;
                    case OSCValueType::Float32: log (head + argument->toString() + " (float)"); break;
                    case OSCValueType::String:  log (head + m.oscValue + " (string)"); break;
                    case OSCValueType::Bool:    log (head + ((int) *argument != 0 ? "true" : "false") + " (bool)"); break;
                    default: break;
                }

                auto message = buildOscMessage (m.oscAddress, argument);

                if (! message)
                {
                    log (failedToSend);
                    return false;
                }

                // A successful send logs nothing more here, since the value line above was already
                // written. Failures are logged by the callback, so the return below adds no line.
                const auto outcome = sendOsc (m.oscHostname, m.oscPort, std::move (*message),
                                              [failedToConnect, failedToSend] (OutgoingMessages& self, OscResult result)
                {
                    if (result == OscResult::sent)
                    {
                        if (self.flag (self.environment.isOscEnabled))
                            call (self.environment.flashOsc);
                    }
                    else
                    {
                        self.log (result == OscResult::connectFailed ? failedToConnect : failedToSend);
                    }
                });

                // As in sendMessage, a host name still being looked up counts as success.
                return ! outcome.has_value() || *outcome == OscResult::sent;
            }

            case SceneMessageType::MIDI:
                return sendMidiToLocalPort (m, true);

            case SceneMessageType::MQTT:
                if (flag (environment.isMqttEnabled) && mqttController != nullptr)
                {
                    const auto sentLine = "  MQTT: " + m.name + " -> topic:" + m.mqttTopic + " payload:" + m.mqttPayload;
                    const auto failedLine = "  ERROR: Failed to publish MQTT message: " + m.name;

                    // True as soon as the controller has accepted the message. The line with topic
                    // and payload is written only when the broker confirms, which may be after the
                    // scene has moved on.
                    if (publishMqtt (m, [sentLine, failedLine] (OutgoingMessages& self, bool ok)
                        {
                            self.log (ok ? sentLine : failedLine);

                            if (ok)
                                call (self.environment.flashMqtt);
                        }))
                        return true;

                    log (failedLine);
                    return false;
                }

                log ("  ERROR: MQTT not enabled or controller not available");
                return false;

            default:
                return false;
        }
    }


    //==============================================================================
    namespace
    {
        // The log texts for one lifecycle moment, so that one routine can serve all four. The
        // tables below fill the fields by position: a new field must be added at the same place in
        // each table, and swapping two would compile and log the wrong text.
        struct MomentTexts
        {
            const char* oscLead;
            const char* oscHost;
            const char* oscNotSent;
            const char* midiLead;
            const char* midiNotSent;
            const char* mqttLead;
            const char* mqttSent;
            const char* mqttFailed;
            const char* mqttNotSent;
        };

        const MomentTexts startupTexts {
            "OSC: Sending startup messages to ", "OSC: Sending startup messages to host: ",
            "OSC: Startup messages not sent (OSC disabled or no hosts configured)",
            "MIDI: Sending startup messages", "MIDI: Startup messages not sent (MIDI disabled or not configured)",
            "MQTT: Sending startup messages to ", "MQTT: Sent startup message to ",
            "ERROR: Failed to send MQTT startup message to ",
            "MQTT: Startup messages not sent (MQTT disabled or no brokers configured)" };

        const MomentTexts shutdownTexts {
            "OSC: Sending shutdown messages to ", "OSC: Sending shutdown messages to host: ",
            "OSC: Shutdown messages not sent (OSC disabled or no hosts configured)",
            "MIDI: Sending shutdown messages", "MIDI: Shutdown messages not sent (MIDI disabled or not configured)",
            "MQTT: Sending shutdown messages to ", "MQTT: Sent shutdown message to ",
            "ERROR: Failed to send MQTT shutdown message to ",
            "MQTT: Shutdown messages not sent (MQTT disabled or no brokers configured)" };

        const MomentTexts configLoadTexts {
            "OSC: Sending config load messages to ", "OSC: Sending config load messages to host: ",
            "OSC: Config load messages not sent (OSC disabled or no hosts configured)",
            "MIDI: Sending config load messages", "MIDI: Config load messages not sent (MIDI disabled or not configured)",
            "MQTT: Sending config load messages to ", "MQTT: Sent config load message to ",
            "ERROR: Failed to send MQTT config load message to ",
            "MQTT: Config load messages not sent (MQTT disabled or no brokers configured)" };

        const MomentTexts configUnloadTexts {
            "OSC: Sending config unload messages to ", "OSC: Sending config unload messages to host: ",
            "OSC: Config unload messages not sent (OSC disabled or no hosts configured)",
            "MIDI: Sending config unload messages", "MIDI: Config unload messages not sent (MIDI disabled or not configured)",
            "MQTT: Sending config unload messages to ", "MQTT: Sent config unload message to ",
            "ERROR: Failed to send MQTT config unload message to ",
            "MQTT: Config unload messages not sent (MQTT disabled or no brokers configured)" };
    }

    // The four OSC calls also send the MIDI messages of the same moment; there is no separate MIDI
    // call. The MQTT messages need the matching call below.
    void OutgoingMessages::sendOscStartupMessages()       { sendOscAndMidi (Moment::startup); }
    void OutgoingMessages::sendOscShutdownMessages()      { sendOscAndMidi (Moment::shutdown); }
    void OutgoingMessages::sendOscConfigLoadMessages()    { sendOscAndMidi (Moment::configLoad); }
    void OutgoingMessages::sendOscConfigUnloadMessages()  { sendOscAndMidi (Moment::configUnload); }
    void OutgoingMessages::sendMqttStartupMessages()      { sendMqtt (Moment::startup); }
    void OutgoingMessages::sendMqttShutdownMessages()     { sendMqtt (Moment::shutdown); }
    void OutgoingMessages::sendMqttConfigLoadMessages()   { sendMqtt (Moment::configLoad); }
    void OutgoingMessages::sendMqttConfigUnloadMessages() { sendMqtt (Moment::configUnload); }

    namespace
    {
        // The numbers are the values of Moment cast to int, here and in triggerMatches. If the
        // order of Moment changes, both switches must change with it, or a moment would use
        // another one's texts and triggers.
        const MomentTexts& textsFor (int moment)
        {
            switch (moment)
            {
                case 0:  return startupTexts;
                case 1:  return shutdownTexts;
                case 2:  return configLoadTexts;
                default: return configUnloadTexts;
            }
        }

        // Startup and shutdown also send what is marked "both".
        bool triggerMatches (int moment, int trigger)
        {
            switch (moment)
            {
                case 0:  return trigger == LifecycleTrigger::Startup || trigger == LifecycleTrigger::Both;
                case 1:  return trigger == LifecycleTrigger::Shutdown || trigger == LifecycleTrigger::Both;
                case 2:  return trigger == LifecycleTrigger::ConfigLoad;
                // Config load and unload match their own trigger only. A message marked "both"
                // therefore goes out at startup and at shutdown, but not when a config is loaded
                // or unloaded.
                default: return trigger == LifecycleTrigger::ConfigUnload;
            }
        }
    }

    // Sends the OSC endpoints first, then the MIDI messages, for one moment. The two parts are
    // independent: OSC being off or having no hosts does not hold back MIDI.
    void OutgoingMessages::sendOscAndMidi (Moment moment)
    {
        const int m = (int) moment;
        const auto& texts = textsFor (m);
        // A getter that is not set counts as an empty list, so it ends in the "not sent" line.
        const auto hosts = environment.getOscHosts != nullptr ? environment.getOscHosts() : std::vector<OSCHost>();

        if (flag (environment.isOscEnabled) && ! hosts.empty())
        {
            // The number is that of the configured hosts, including the disabled ones that the
            // loop then skips.
            log (texts.oscLead + juce::String ((int) hosts.size()) + " host(s)");

            for (auto& host : hosts)
            {
                if (! host.enabled)
                {
                    log ("OSC: Skipping disabled host: " + host.name);
                    continue;
                }

                std::vector<OSCEndpoint> endpoints;

                // Selects by trigger only. Whether an endpoint is enabled and has a valid address
                // is checked in sendOscEndpointsToHost.
                for (auto& endpoint : host.endpoints)
                    if (triggerMatches (m, endpoint.trigger))
                        endpoints.push_back (endpoint);

                log (texts.oscHost + host.name + " (" + host.hostname + ":" + juce::String (host.port) + ")");
                sendOscEndpointsToHost (endpoints, host.hostname, host.port);
            }
        }
        else
        {
            log (texts.oscNotSent);
        }

        if (midiManager != nullptr && flag (environment.isMidiEnabled))
        {
            log (texts.midiLead);

            // The manager has a switch of its own besides the environment's setting, and both must
            // be on. This leaves the method, so anything added after the MIDI part would be
            // skipped as well.
            if (! midiManager->enabled)
                return;

            // A copy of the list, so the loop does not depend on the manager's own list staying
            // unchanged while messages are sent.
            const auto devices = midiManager->devices;

            for (auto& device : devices)
            {
                if (! device.enabled)
                    continue;

                for (auto& message : device.messages)
                    if (message.enabled && triggerMatches (m, message.trigger))
                        midiManager->sendMessage (message, device);
            }
        }
        else
        {
            log (texts.midiNotSent);
        }
    }

    // Sends the endpoints to one host in list order. A bad endpoint is logged and skipped, and the
    // rest still go out; a bad host or port ends the whole call with one line instead of one per
    // endpoint.
    void OutgoingMessages::sendOscEndpointsToHost (const std::vector<OSCEndpoint>& endpoints, const juce::String& hostname, int port)
    {
        if (endpoints.empty())
            return;

        if (! isUsableTarget (hostname, port))
        {
            log ("OSC: Failed to connect to " + hostname + ":" + juce::String (port));
            return;
        }

        log ("OSC: Connected to " + hostname + ":" + juce::String (port));

        for (auto& endpoint : endpoints)
        {
            const auto& address = endpoint.endpoint;

            // Skipped without a log line: a disabled endpoint or an empty address is a normal
            // setting, unlike the invalid address below.
            if (! endpoint.enabled || address.isEmpty())
                continue;

            const auto problem = OSCValidation::validateOSCAddress (address);

            if (problem.isNotEmpty())
            {
                log ("OSC: Skipping invalid address " + address + " - " + problem);
                continue;
            }

            // For an unknown value type this is nullopt: nothing is logged about the value, and
            // the message still goes out with its address alone.
            const auto argument = oscArgument (endpoint.value, endpoint.valueType);
            const auto head = "OSC: Sending " + address + " = ";

            switch (endpoint.valueType)
            {
                case OSCValueType::Int32:   log (head + endpoint.value + " (int32)"); break;
                case OSCValueType::Float32: log (head + endpoint.value + " (float32)"); break;
                case OSCValueType::String:  log (head + endpoint.value + " (string)"); break;
                case OSCValueType::Bool:    log (head + ((int) *argument != 0 ? "true" : "false") + " (bool as int32)"); break;
                default: break;
            }

            // Captured by value in the callback, which may run after the endpoint list is gone. It
            // serves for both a failed connection and a failed send.
            const auto failed = "OSC: Failed to send " + address;
            auto message = buildOscMessage (address, argument);

            if (! message)
            {
                log (failed);
                continue;
            }

            // The indicator lights for what comes in, not for these. Messages to one host keep
            // their order, also while its name is looked up.
            sendOsc (hostname, port, std::move (*message), [failed] (OutgoingMessages& self, OscResult result)
            {
                if (result != OscResult::sent)
                    self.log (failed);
            });
        }
    }

    // Publishes the moment's topics to each enabled broker. The calls do not wait for answers, so
    // lines about success may appear after this method has returned.
    void OutgoingMessages::sendMqtt (Moment moment)
    {
        const int m = (int) moment;
        const auto& texts = textsFor (m);
        const auto brokers = environment.getMqttBrokers != nullptr ? environment.getMqttBrokers() : std::vector<MQTTBroker>();

        if (! flag (environment.isMqttEnabled) || brokers.empty())
        {
            log (texts.mqttNotSent);
            return;
        }

        log (texts.mqttLead + juce::String ((int) brokers.size()) + " broker(s)");

        for (size_t b = 0; b < brokers.size(); ++b)
        {
            const auto& broker = brokers[b];

            if (! broker.enabled)
                continue;

            // Each enabled broker has a connection of its own, also when two of them look alike
            // (the same name, or none): the how-many-th of its kind this one is picks its own.
            int sameBrokerIndex = 0;

            // Counts only enabled brokers before this one. If three alike are listed and the
            // second is disabled, the first gets 0 and the third gets 1, not 2.
            for (size_t earlier = 0; earlier < b; ++earlier)
                if (brokers[earlier].enabled && MQTTController::sameConnection (brokers[earlier], broker))
                    ++sameBrokerIndex;

            // Points into the local broker list instead of copying the texts. That list outlives
            // the pairs, but the pointers must not be kept for the callback, which gets its own
            // strings.
            struct Pair { const juce::String* topic; const juce::String* message; bool both; };
            std::vector<Pair> pairs;

            // At startup and shutdown the moment's own topic goes first and the "both" topic after
            // it. If both are set, the broker gets two messages.
            switch (moment)
            {
                case Moment::startup:      pairs.push_back ({ &broker.startupTopic, &broker.startupMessage, false });
                                           pairs.push_back ({ &broker.bothTopic, &broker.bothMessage, true }); break;
                case Moment::shutdown:     pairs.push_back ({ &broker.shutdownTopic, &broker.shutdownMessage, false });
                                           pairs.push_back ({ &broker.bothTopic, &broker.bothMessage, true }); break;
                case Moment::configLoad:   pairs.push_back ({ &broker.configLoadTopic, &broker.configLoadMessage, false }); break;
                case Moment::configUnload: pairs.push_back ({ &broker.configUnloadTopic, &broker.configUnloadMessage, false }); break;
            }

            for (auto& pair : pairs)
            {
                const auto& topic = *pair.topic;

                // An empty topic means there is nothing to send for this moment. An empty message
                // with a topic set is still published, with an empty payload.
                if (topic.isEmpty())
                    continue;

                const auto sentLine = (pair.both ? juce::String ("MQTT: Sent 'Both' message to ") : juce::String (texts.mqttSent))
                                      + broker.name + " - topic: " + topic;
                const auto failedLine = (pair.both ? juce::String ("ERROR: Failed to send MQTT 'Both' message to ")
                                                   : juce::String (texts.mqttFailed))
                                        + broker.name;

                // Only this broker's own connection: a broker that is down costs its own messages, never
                // sends them elsewhere. Its answer is logged when it comes.
                const bool queued = mqttController != nullptr
                                 && mqttController->publishToBroker (broker, sameBrokerIndex, topic, *pair.message,
                                                                     whenDone ([sentLine, failedLine] (OutgoingMessages& self, bool ok)
                                                                     {
                                                                         self.log (ok ? sentLine : failedLine);

                                                                         if (ok)
                                                                             call (self.environment.flashMqtt);
                                                                     }));

                // Reached with false when there is no controller or it refused the message. The
                // loop goes on, so each topic that could not be queued gets its own line.
                if (! queued)
                    log (failedLine);
            }
        }
    }

    // Compares the configured MIDI devices with the outputs present now and logs the result. It
    // only reports: no device is disabled or opened, and nothing is returned to the caller.
    void OutgoingMessages::validateMidiDevices()
    {
        if (midiManager == nullptr || ! flag (environment.isMidiEnabled))
            return;

        log ("=== MIDI Device Validation ===");
        const auto available = getMidiOutputDeviceNames();
        log ("Available MIDI outputs: " + juce::String (available.size()));

        for (auto& name : available)
            log ("  - " + name);

        // The environment's list takes precedence when its getter is set; the manager's own list
        // is the fallback.
        const auto devices = environment.getMidiDevices != nullptr ? environment.getMidiDevices() : midiManager->devices;

        for (auto& device : devices)
        {
            if (! device.enabled)
                continue;

            // The port name is compared, not the device's own name, which is a label used in the
            // log.
            if (available.contains (device.port))
                log ("MIDI device '" + device.name + "' is available");
            else
                log ("WARNING: MIDI device '" + device.name + "' (port: '" + device.port
                     + "') is not available - hardware may be unplugged");
        }

        log ("=== End MIDI Device Validation ===");
    }
}
