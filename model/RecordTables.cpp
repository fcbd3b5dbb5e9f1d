/*
 * Builds the tables that map shared show and settings records to their JSON keys, each once, on
 * the first call of its function. Callers get a reference to a static table, which matters because
 * a list field keeps a reference to its item table. Scene and marker tables leave a field alone
 * when its key is absent, while the OSC and MIDI tables of the settings clear it. Where one key
 * depends on another, the order of the entries decides the result.
 */
#include "model/RecordTables.h"

namespace zentrel::model::records
{
    using namespace fields;

    namespace
    {
        // These tests serve both directions through onlyIf. On reading they see the record as
        // filled so far, so "type" has to come before the keys that depend on it.
        bool isOsc (const SceneMessage& m)  { return m.type == SceneMessageType::OSC; }
        bool isMidi (const SceneMessage& m) { return m.type == SceneMessageType::MIDI; }
        bool isMqtt (const SceneMessage& m) { return m.type == SceneMessageType::MQTT; }
    }

    const Table<SceneMessage>& sceneMessage()
    {
        // A key of another type is neither written nor read. With type OSC, a "midiChannel" in the
        // file is ignored and the member keeps its value.
        static const Table<SceneMessage> table { Absent::keeps, {
            field ("type",           &SceneMessage::type),
            field ("name",           &SceneMessage::name),
            field ("enabled",        &SceneMessage::enabled),
            field ("trigger",        &SceneMessage::trigger),
            field ("delayMs",        &SceneMessage::delayMs),
            field ("oscAddress",     &SceneMessage::oscAddress).onlyIf (isOsc),
            field ("oscHostname",    &SceneMessage::oscHostname).onlyIf (isOsc),
            field ("oscPort",        &SceneMessage::oscPort).onlyIf (isOsc),
            field ("oscValueType",   &SceneMessage::oscValueType).onlyIf (isOsc),
            field ("oscValue",       &SceneMessage::oscValue).onlyIf (isOsc),
            field ("midiDeviceName", &SceneMessage::midiDeviceName).onlyIf (isMidi),
            field ("midiChannel",    &SceneMessage::midiChannel).onlyIf (isMidi),
            field ("midiType",       &SceneMessage::midiType).onlyIf (isMidi),
            field ("midiData1",      &SceneMessage::midiData1).onlyIf (isMidi),
            field ("midiData2",      &SceneMessage::midiData2).onlyIf (isMidi),
            field ("mqttBrokerName", &SceneMessage::mqttBrokerName).onlyIf (isMqtt),
            field ("mqttTopic",      &SceneMessage::mqttTopic).onlyIf (isMqtt),
            field ("mqttPayload",    &SceneMessage::mqttPayload).onlyIf (isMqtt),
        } };
        return table;
    }

    const Table<SceneMessage>& markerMessage()
    {
        // Derived from the scene table, so a key added there appears here too. Reading leaves the
        // message's trigger and delay as they were.
        static const auto table = sceneMessage().without ({ "trigger", "delayMs" });
        return table;
    }

    const Table<MessageMarker>& marker()
    {
        static const Table<MessageMarker> table { Absent::keeps, {
            field ("triggerType",  &MessageMarker::triggerType),
            field ("timePosition", &MessageMarker::timePosition),
            // The marker's enabled state is its message's.
            custom<MessageMarker> ("enabled",
                [] (const MessageMarker& m) { return juce::var (m.message.enabled); },
                [] (const juce::var& o, const char* k, Absent, MessageMarker& m) { return json::read (o, k, m.message.enabled); }),
            // Read into the message as it stands, so a message without "enabled" keeps the marker's.
            custom<MessageMarker> ("message",
                [] (const MessageMarker& m) { return markerMessage().toVar (m.message); },
                [] (const juce::var& o, const char* k, Absent, MessageMarker& m)
                {
                    // Example: a marker with "enabled" false and a message without that key stays
                    // disabled, but a message with "enabled" true switches it on, as it is read
                    // later.
                    const auto& message = json::get (o, k);
                    if (! json::isObject (message))
                        return false;
                    // Reads in place; fromVar would start from a fresh message and lose the
                    // enabled state just read.
                    markerMessage().read (message, m.message);
                    return true;
                }),
        } };
        return table;
    }

    const Table<OSCEndpoint>& oscEndpoint()
    {
        // With Absent::clears, an entry without "enabled" reads as off and one without "trigger"
        // as 0, whatever the record's defaults are.
        static const Table<OSCEndpoint> table { Absent::clears, {
            field ("endpoint",  &OSCEndpoint::endpoint),
            field ("value",     &OSCEndpoint::value),
            field ("valueType", &OSCEndpoint::valueType),
            field ("trigger",   &OSCEndpoint::trigger),
            field ("enabled",   &OSCEndpoint::enabled),
        } };
        return table;
    }

    const Table<OSCHost>& oscHost()
    {
        static const Table<OSCHost> table { Absent::clears, {
            field ("name",     &OSCHost::name),
            field ("hostname", &OSCHost::hostname),
            field ("port",     &OSCHost::port),
            field ("enabled",  &OSCHost::enabled),
            list ("endpoints", &OSCHost::endpoints, oscEndpoint()).readAs (
                [] (const juce::var& o, const char* k, Absent, OSCHost& h)
                {
                    // This reader appends without clearing first, unlike the one that list
                    // supplies, so it counts on a host whose endpoints are still empty.
                    const auto& endpoints = json::get (o, k);
                    // A present "endpoints" decides alone, even as an empty array or a value that
                    // is no array; the older keys are looked at only when it is missing or null.
                    if (! endpoints.isVoid() && ! endpoints.isUndefined())
                    {
                        if (auto* entries = endpoints.getArray())
                            for (auto& e : *entries)
                                if (json::isObject (e))
                                    h.endpoints.push_back (oscEndpoint().fromVar (e));
                        return true;
                    }
                    // Older files: separate startup and shutdown lists.
                    for (auto [legacyKey, trigger] : { std::pair { "startupEndpoints", (int) LifecycleTrigger::Startup },
                                                       std::pair { "shutdownEndpoints", (int) LifecycleTrigger::Shutdown } })
                        if (auto* entries = json::get (o, legacyKey).getArray())
                            for (auto& e : *entries)
                                if (json::isObject (e))
                                {
                                    auto endpoint = oscEndpoint().fromVar (e);
                                    // The list an entry came from decides its trigger, over any
                                    // "trigger" key the entry has. Startup entries end up ahead of
                                    // shutdown ones.
                                    endpoint.trigger = trigger;
                                    h.endpoints.push_back (endpoint);
                                }
                    return true;
                }),
        } };
        return table;
    }

    const Table<MIDIMessageData>& midiMessage()
    {
        // Numbers are taken as read, with no range check here; a missing "channel" or "data1"
        // becomes 0.
        static const Table<MIDIMessageData> table { Absent::clears, {
            field ("name",      &MIDIMessageData::name),
            field ("type",      &MIDIMessageData::type),
            field ("channel",   &MIDIMessageData::channel),
            field ("data1",     &MIDIMessageData::data1),
            field ("data2",     &MIDIMessageData::data2),
            field ("pitchBend", &MIDIMessageData::pitchBend),
            field ("trigger",   &MIDIMessageData::trigger),
            field ("enabled",   &MIDIMessageData::enabled),
        } };
        return table;
    }
}
