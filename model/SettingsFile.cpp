#include "model/SettingsFile.h"
#include "model/AtomicFile.h"
#include "model/ConfigurationFile.h"
#include "model/FileReading.h"
#include "model/JsonValues.h"
#include "model/MediaPathResolver.h"
#include "model/PinHash.h"
#include "app/Log.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace zentrel::model
{
    using namespace zentrel::app;

    using namespace zentrel::model::json;

    namespace
    {
        void log (const juce::String& line) { zentrel::app::log::write (line); }

        // Lists in the settings file read absent keys as 0, false or empty.
        OSCHost hostFromVar (const juce::var& v)
        {
            OSCHost h;
            h.name = toText (get (v, "name"));
            h.hostname = toText (get (v, "hostname"));
            h.port = toInt (get (v, "port"));
            h.enabled = toBool (get (v, "enabled"));
            const auto& endpoints = get (v, "endpoints");
            if (! endpoints.isVoid() && ! endpoints.isUndefined())
            {
                if (auto* list = endpoints.getArray())
                    for (auto& e : *list)
                        if (json::isObject (e))
                            h.endpoints.push_back (records::endpointFromVar (e));
            }
            else
            {
                // Older files: separate startup and shutdown lists.
                auto legacy = [&] (const char* key, int trigger)
                {
                    if (auto* list = get (v, key).getArray())
                        for (auto& e : *list)
                            if (json::isObject (e))
                            {
                                auto ep = records::endpointFromVar (e);
                                ep.trigger = trigger;
                                h.endpoints.push_back (ep);
                            }
                };
                legacy ("startupEndpoints", LifecycleTrigger::Startup);
                legacy ("shutdownEndpoints", LifecycleTrigger::Shutdown);
            }
            return h;
        }

        juce::var hostToVar (const OSCHost& h)
        {
            auto o = newObject();
            set (o, "name", h.name);
            set (o, "hostname", h.hostname);
            set (o, "port", h.port);
            set (o, "enabled", h.enabled);
            juce::Array<juce::var> list;
            for (auto& e : h.endpoints)
                list.add (records::endpointToVar (e));
            set (o, "endpoints", list);
            return o;
        }

        MIDIDevice deviceFromVar (const juce::var& v)
        {
            MIDIDevice d;
            d.name = toText (get (v, "name"));
            d.connectionType = toInt (get (v, "connectionType"));
            d.port = toText (get (v, "port"));
            d.networkHost = toText (get (v, "networkHost"));
            d.networkPort = toInt (get (v, "networkPort"));
            d.enabled = toBool (get (v, "enabled"));
            if (auto* list = get (v, "messages").getArray())
                for (auto& m : *list)
                    if (json::isObject (m))
                        d.messages.add (records::midiMessageFromVar (m, "pitchBend"));
            return d;
        }

        juce::var deviceToVar (const MIDIDevice& d)
        {
            auto o = newObject();
            set (o, "name", d.name);
            set (o, "connectionType", d.connectionType);
            set (o, "port", d.port);
            set (o, "networkHost", d.networkHost);
            set (o, "networkPort", d.networkPort);
            set (o, "enabled", d.enabled);
            juce::Array<juce::var> list;
            for (auto& m : d.messages)
                list.add (records::midiMessageToVar (m, "pitchBend"));
            set (o, "messages", list);
            return o;
        }

        MIDICommandMapping mappingFromVar (const juce::var& v)
        {
            MIDICommandMapping m;
            m.commandType = toInt (get (v, "commandType"));
            m.midiChannel = toInt (get (v, "midiChannel"));
            m.midiType = toInt (get (v, "midiType"));
            m.data1 = toInt (get (v, "data1"));
            m.slotIndex = toInt (get (v, "slotIndex"));
            m.enabled = toBool (get (v, "enabled"));
            return m;
        }

        juce::var mappingToVar (const MIDICommandMapping& m)
        {
            auto o = newObject();
            set (o, "commandType", m.commandType);
            set (o, "midiChannel", m.midiChannel);
            set (o, "midiType", m.midiType);
            set (o, "data1", m.data1);
            set (o, "slotIndex", m.slotIndex);
            set (o, "enabled", m.enabled);
            return o;
        }

        #define ZENTREL_BROKER_TEXT_KEYS(X) \
            X(name) X(hostname) X(username) X(password) X(clientId) \
            X(startupTopic) X(startupMessage) X(shutdownTopic) X(shutdownMessage) \
            X(bothTopic) X(bothMessage) X(configLoadTopic) X(configLoadMessage) \
            X(configUnloadTopic) X(configUnloadMessage)

        MQTTBroker brokerFromVar (const juce::var& v)
        {
            MQTTBroker b;
            #define X(key) b.key = toText (get (v, #key));
            ZENTREL_BROKER_TEXT_KEYS (X)
            #undef X
            b.port = toInt (get (v, "port"));
            b.enabled = toBool (get (v, "enabled"));
            return b;
        }

        juce::var brokerToVar (const MQTTBroker& b)
        {
            auto o = newObject();
            set (o, "name", b.name);
            set (o, "hostname", b.hostname);
            set (o, "port", b.port);
            set (o, "username", b.username);
            set (o, "password", b.password);
            set (o, "clientId", b.clientId);
            set (o, "enabled", b.enabled);
            set (o, "startupTopic", b.startupTopic);
            set (o, "startupMessage", b.startupMessage);
            set (o, "shutdownTopic", b.shutdownTopic);
            set (o, "shutdownMessage", b.shutdownMessage);
            set (o, "bothTopic", b.bothTopic);
            set (o, "bothMessage", b.bothMessage);
            set (o, "configLoadTopic", b.configLoadTopic);
            set (o, "configLoadMessage", b.configLoadMessage);
            set (o, "configUnloadTopic", b.configUnloadTopic);
            set (o, "configUnloadMessage", b.configUnloadMessage);
            return o;
        }

        template <typename T, typename Reader>
        void readList (const juce::var& v, std::vector<T>& target, Reader reader)
        {
            target.clear();
            if (auto* list = v.getArray())
                for (auto& e : *list)
                    if (json::isObject (e))
                        target.push_back (reader (e));
        }

        bool isNull (const juce::var& v) { return v.isVoid() || v.isUndefined(); }

        SettingsReadReport readObject (juce::var& root, SettingsValues& s)
        {
            SettingsReadReport report;
            report.status = SettingsReadReport::Status::loaded;
            report.document = root;
            if (auto* o = root.getDynamicObject())
                for (auto& p : o->getProperties())
                    report.presentKeys.add (p.name.toString());

            read (root, "audioDevice", s.audioDevice);
            s.autoReconnectEnabled = false;   // absent reads as off in an existing file
            read (root, "autoReconnectEnabled", s.autoReconnectEnabled);
            read (root, "bufferSize", s.bufferSize);
            read (root, "sampleRate", s.sampleRate);
            read (root, "monitorDevice", s.monitorDevice);
            read (root, "monitorEnabled", s.monitorEnabled);

            if (! read (root, "showVolumeControl", s.showVolumeControl) && has (root, "volumePosition"))
                s.showVolumeControl = toInt (get (root, "volumePosition")) == 0;

            read (root, "preCacheCloudFiles", s.preCacheCloudFiles);
            read (root, "enableMediaControls", s.enableMediaControls);
            read (root, "rememberVolume", s.rememberVolume);
            read (root, "linkToMasterVolume", s.linkToMasterVolume);

            if (s.rememberVolume)
            {
                float level = (float) s.volume;
                if (read (root, "volume", level))
                    s.volume = juce::jlimit (0.0, 100.0, (double) level);
                read (root, "isMuted", s.isMuted);
            }
            else
            {
                s.volume = 80.0;
                s.isMuted = false;
            }

            read (root, "fadeInTime", s.fadeInTime);
            read (root, "fadeOutTime", s.fadeOutTime);
            read (root, "timelineScale", s.timelineScale);
            read (root, "showLevelMeter", s.showLevelMeter);
            read (root, "showLevelMeterMarkings", s.showLevelMeterMarkings);
            read (root, "showVolumeMarkings", s.showVolumeMarkings);
            read (root, "talkVolumeReduction", s.talkVolumeReduction);

            if (has (root, "language"))
                s.language = toText (get (root, "language")) == "Swedish" ? 1 : 0;
            if (has (root, "theme"))
                s.theme = toText (get (root, "theme")) == "Light" ? 1 : 0;

            read (root, "oscEnabled", s.oscEnabled);
            read (root, "oscReceivePort", s.oscReceivePort);
            read (root, "oscSendEnabled", s.oscSendEnabled);
            read (root, "oscSendHost", s.oscSendHost);
            read (root, "oscSendPort", s.oscSendPort);
            if (has (root, "oscHosts"))
                readList (get (root, "oscHosts"), s.oscHosts, hostFromVar);

            read (root, "midiEnabled", s.midiEnabled);
            if (has (root, "midiDevices"))
            {
                const auto& devices = get (root, "midiDevices");
                readList (devices, s.midiDevices, deviceFromVar);
                report.legacyMidiXml = devices.isString();
            }
            if (! isNull (get (root, "midiInputDevice")))
                s.midiInputDevice = toText (get (root, "midiInputDevice"));
            if (! isNull (get (root, "midiInputMappings")))
                readList (get (root, "midiInputMappings"), s.midiInputMappings, mappingFromVar);

            read (root, "mqttEnabled", s.mqttEnabled);
            if (has (root, "mqttBrokers"))
                readList (get (root, "mqttBrokers"), s.mqttBrokers, brokerFromVar);

            if (has (root, "recentConfigs"))
            {
                s.recentConfigs.clear();
                if (auto* list = get (root, "recentConfigs").getArray())
                    for (auto& e : *list)
                        if (auto text = toText (e); text.isNotEmpty())
                            s.recentConfigs.add (text);
            }

            if (has (root, "autoloadConfig"))
                s.autoloadConfig = toText (get (root, "autoloadConfig"));

            if (has (root, "updateServerUrl"))
                s.updateServerUrl = toText (get (root, "updateServerUrl")).trim();

            const auto& lock = get (root, "adminLock");
            if (json::isObject (lock))
            {
                report.adminLockRead = true;
                bool wasClear = false;
                s.adminLock = SettingsFile::adminLockFromVar (lock, &wasClear);
                if (wasClear)
                {
                    report.pinUpgraded = true;
                    // Put the hash into the parsed document too, for the rewrite.
                    lock.getDynamicObject()->setProperty ("pin", s.adminLock.pinHash);
                }
            }
            return report;
        }
    }

    //==============================================================================
    void AdminLockSettings::setPin (const juce::String& pin)
    {
        pinHash = pin.isEmpty() ? juce::String() : pin::hash (pin);
    }

    bool AdminLockSettings::checkPin (const juce::String& typedPin) const
    {
        return pin::verify (typedPin, pinHash);
    }

    bool AdminLockSettings::operator== (const AdminLockSettings& o) const
    {
        return enabled == o.enabled && pinHash == o.pinHash && lockSettings == o.lockSettings
            && lockPageManagement == o.lockPageManagement && lockSlotEditing == o.lockSlotEditing
            && lockProtocols == o.lockProtocols && lockSlotMessages == o.lockSlotMessages
            && lockColorPicker == o.lockColorPicker && lockScenes == o.lockScenes
            && lockMainVolume == o.lockMainVolume && showOption == o.showOption;
    }

    bool SettingsValues::operator== (const SettingsValues& o) const
    {
        return audioDevice == o.audioDevice && bufferSize == o.bufferSize && sampleRate == o.sampleRate
            && autoReconnectEnabled == o.autoReconnectEnabled && monitorDevice == o.monitorDevice
            && monitorEnabled == o.monitorEnabled && showVolumeControl == o.showVolumeControl
            && preCacheCloudFiles == o.preCacheCloudFiles && enableMediaControls == o.enableMediaControls
            && rememberVolume == o.rememberVolume && linkToMasterVolume == o.linkToMasterVolume
            && volume == o.volume && isMuted == o.isMuted && fadeInTime == o.fadeInTime
            && fadeOutTime == o.fadeOutTime && timelineScale == o.timelineScale
            && showLevelMeter == o.showLevelMeter && showLevelMeterMarkings == o.showLevelMeterMarkings
            && showVolumeMarkings == o.showVolumeMarkings && talkVolumeReduction == o.talkVolumeReduction
            && language == o.language && theme == o.theme && oscEnabled == o.oscEnabled
            && oscReceivePort == o.oscReceivePort && oscSendEnabled == o.oscSendEnabled
            && oscSendHost == o.oscSendHost && oscSendPort == o.oscSendPort && oscHosts == o.oscHosts
            && midiEnabled == o.midiEnabled && midiDevices == o.midiDevices
            && midiInputDevice == o.midiInputDevice && midiInputMappings == o.midiInputMappings
            && mqttEnabled == o.mqttEnabled && mqttBrokers == o.mqttBrokers
            && recentConfigs == o.recentConfigs && autoloadConfig == o.autoloadConfig
            && updateServerUrl == o.updateServerUrl
            && adminLock == o.adminLock;
    }

    //==============================================================================
    AdminLockSettings SettingsFile::adminLockFromVar (const juce::var& block, bool* pinWasClear)
    {
        AdminLockSettings a;
        a.enabled = toBool (get (block, "enabled"));
        auto stored = toText (get (block, "pin"));
        if (pinWasClear != nullptr)
            *pinWasClear = false;
        if (stored.isNotEmpty() && ! pin::isHashed (stored))
        {
            // An older file holds the PIN itself: keep it working, but only as a hash.
            a.setPin (stored);
            if (pinWasClear != nullptr)
                *pinWasClear = true;
        }
        else
        {
            a.pinHash = stored;
        }
        a.lockSettings = toBool (get (block, "lockSettings"));
        a.lockPageManagement = toBool (get (block, "lockPageManagement"));
        a.lockSlotEditing = toBool (get (block, "lockSlotEditing"));
        a.lockProtocols = toBool (get (block, "lockProtocols"));
        a.lockSlotMessages = toBool (get (block, "lockSlotMessages"));
        a.lockColorPicker = toBool (get (block, "lockColorPicker"));
        a.lockScenes = toBool (get (block, "lockScenes"));
        a.lockMainVolume = toBool (get (block, "lockMainVolume"));
        a.showOption = toBool (get (block, "showOption"));
        return a;
    }

    juce::var SettingsFile::adminLockToVar (const AdminLockSettings& a)
    {
        auto o = newObject();
        set (o, "enabled", a.enabled);
        set (o, "pin", a.pinHash);
        set (o, "lockSettings", a.lockSettings);
        set (o, "lockPageManagement", a.lockPageManagement);
        set (o, "lockSlotEditing", a.lockSlotEditing);
        set (o, "lockProtocols", a.lockProtocols);
        set (o, "lockSlotMessages", a.lockSlotMessages);
        set (o, "lockColorPicker", a.lockColorPicker);
        set (o, "lockScenes", a.lockScenes);
        set (o, "lockMainVolume", a.lockMainVolume);
        set (o, "showOption", a.showOption);
        return o;
    }

    juce::var SettingsFile::toVar (const SettingsValues& s)
    {
        auto o = newObject();
        set (o, "audioDevice", s.audioDevice);
        set (o, "bufferSize", s.bufferSize);
        set (o, "sampleRate", s.sampleRate);
        set (o, "autoReconnectEnabled", s.autoReconnectEnabled);
        if (s.monitorDevice.isNotEmpty())
        {
            set (o, "monitorDevice", s.monitorDevice);
            set (o, "monitorEnabled", s.monitorEnabled);
        }
        set (o, "showVolumeControl", s.showVolumeControl);
        set (o, "volumePosition", s.showVolumeControl ? 0 : 1);
        set (o, "preCacheCloudFiles", s.preCacheCloudFiles);
        set (o, "enableMediaControls", s.enableMediaControls);
        set (o, "rememberVolume", s.rememberVolume);
        set (o, "linkToMasterVolume", s.linkToMasterVolume);
        if (s.rememberVolume)
        {
            set (o, "volume", s.volume);
            set (o, "isMuted", s.isMuted);
        }
        set (o, "fadeInTime", (double) s.fadeInTime);
        set (o, "fadeOutTime", (double) s.fadeOutTime);
        set (o, "timelineScale", (double) s.timelineScale);
        set (o, "showLevelMeter", s.showLevelMeter);
        set (o, "showLevelMeterMarkings", s.showLevelMeterMarkings);
        set (o, "showVolumeMarkings", s.showVolumeMarkings);
        set (o, "talkVolumeReduction", (double) s.talkVolumeReduction);
        set (o, "language", s.language == 1 ? "Swedish" : "English");
        set (o, "theme", s.theme != 0 ? "Light" : "Dark");
        set (o, "oscEnabled", s.oscEnabled);
        set (o, "oscReceivePort", s.oscReceivePort);
        set (o, "oscSendEnabled", s.oscSendEnabled);
        set (o, "oscSendHost", s.oscSendHost);
        set (o, "oscSendPort", s.oscSendPort);
        juce::Array<juce::var> hosts;
        for (auto& h : s.oscHosts)
            hosts.add (hostToVar (h));
        set (o, "oscHosts", hosts);
        set (o, "midiEnabled", s.midiEnabled);
        juce::Array<juce::var> devices;
        for (auto& d : s.midiDevices)
            devices.add (deviceToVar (d));
        set (o, "midiDevices", devices);
        set (o, "midiInputDevice", s.midiInputDevice);
        juce::Array<juce::var> mappings;
        for (auto& m : s.midiInputMappings)
            mappings.add (mappingToVar (m));
        set (o, "midiInputMappings", mappings);
        set (o, "mqttEnabled", s.mqttEnabled);
        juce::Array<juce::var> brokers;
        for (auto& b : s.mqttBrokers)
            brokers.add (brokerToVar (b));
        set (o, "mqttBrokers", brokers);
        juce::Array<juce::var> recent;
        for (auto& r : s.recentConfigs)
            recent.add (r);
        set (o, "recentConfigs", recent);
        if (s.autoloadConfig.isNotEmpty())
            set (o, "autoloadConfig", s.autoloadConfig);
        if (s.updateServerUrl.isNotEmpty())
            set (o, "updateServerUrl", s.updateServerUrl);
        set (o, "adminLock", adminLockToVar (s.adminLock));
        return o;
    }

    juce::Result SettingsFile::saveSettings (const juce::File& file, const SettingsValues& values)
    {
        log ("Saving settings...");
        log ("Saving MIDI devices: " + juce::String ((int) values.midiDevices.size()) + " devices");
        for (auto& d : values.midiDevices)
            log ("  Saving MIDI device: " + describeMidiDevice (d));
        auto result = writeFileAtomically (file, json::toText (toVar (values), true), 0600);
        if (result.wasOk())
            log ("Settings saved to: " + file.getFullPathName());
        else
            log ("ERROR: Failed to save settings: " + result.getErrorMessage());
        return result;
    }

    SettingsReadReport SettingsFile::readText (const juce::String& text, SettingsValues& values)
    {
        juce::var root;
        juce::String error;
        if (! json::parse (text, root, error) || ! json::isObject (root))
        {
            SettingsReadReport report;
            report.status = SettingsReadReport::Status::invalid;
            log ("ERROR: Invalid settings file");
            return report;
        }
        return readObject (root, values);
    }

    SettingsReadReport SettingsFile::loadSettings (const juce::File& file, SettingsValues& values)
    {
        if (! file.existsAsFile())
            return {};

        juce::var root;
        juce::String error;
        const auto whole = readWholeFile (file, maxFileSize);
        if (whole.status != WholeFile::Status::ok
            || ! json::parse (json::textFromBytes (whole.data.getData(), whole.data.getSize()), root, error)
            || ! json::isObject (root))
        {
            SettingsReadReport report;
            report.status = SettingsReadReport::Status::invalid;
            log ("ERROR: Invalid settings file");
            struct stat entry {};
            if (::lstat (file.getFullPathName().toRawUTF8(), &entry) == 0 && (S_ISCHR (entry.st_mode) || S_ISBLK (entry.st_mode)))
            {
                // A device is the system's, not a file of ours to move.
                log ("WARNING: Settings file is a device: " + file.getFullPathName() + "; using default settings");
                return report;
            }

            // Keep the user's file for inspection instead of overwriting it at the next save.
            auto aside = file.getSiblingFile (file.getFileName() + ".bad");
            aside.deleteFile();
            if (file.moveFileTo (aside))
            {
                report.movedAsideTo = aside;
                log ("WARNING: Unreadable settings file moved aside to " + aside.getFullPathName()
                     + "; using default settings");
            }
            else
            {
                log ("WARNING: Unreadable settings file could not be moved aside: " + file.getFullPathName());
            }
            return report;
        }

        auto report = readObject (root, values);

        if (report.pinUpgraded)
        {
            // The clear PIN must not stay on disk: write the same document with the hash.
            auto r = writeFileAtomically (file, json::toText (root, true), 0600);
            log (r.wasOk() ? juce::String ("Admin PIN stored as a hash")
                           : "ERROR: Could not rewrite settings with a hashed PIN: " + r.getErrorMessage());
        }

        return report;
    }

    juce::String SettingsFile::describeMidiDevice (const MIDIDevice& d)
    {
        return d.name + " (type=" + juce::String (d.connectionType) + ", port=" + d.port
             + ", host=" + d.networkHost + ":" + juce::String (d.networkPort) + ")";
    }

    bool SettingsFile::detectSystemLanguage()
    {
        juce::String name;
        for (auto* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            if (auto* value = std::getenv (variable); value != nullptr && *value != 0)
            {
                name = json::textFromBytes (value, std::strlen (value));
                break;
            }
        }
        if (name.isEmpty() || name == "C" || name == "POSIX")
            name = "en";
        name = name.upToFirstOccurrenceOf ("_", false, false).upToFirstOccurrenceOf (".", false, false);

        if (name.startsWithIgnoreCase ("sv"))
        {
            log ("System language detected: Swedish");
            return true;
        }
        log ("System language detected: " + name + " (using English)");
        return false;
    }
}
