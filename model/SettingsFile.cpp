/*
 * Reads and writes the application's settings as a JSON object, driven by one table of keys for
 * the top level and further tables for the nested records. Loading goes from file to text to
 * parsed document, then through readObject, which fills the caller's values and returns a report
 * of what it found. A file that cannot be used leaves those values untouched and is moved aside
 * where possible. The admin lock takes its own route, because a PIN in the clear has to be
 * replaced by a hash in the values, in the document and on disk.
 */
#include "model/SettingsFile.h"
#include "model/AtomicFile.h"
#include "model/ConfigurationFile.h"
#include "model/FileReading.h"
#include "model/JsonValues.h"
#include "model/MediaPathResolver.h"
#include "model/PinHash.h"
#include "model/RecordTables.h"
#include "app/Log.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace zentrel::model
{
    using namespace zentrel::app;

    using namespace zentrel::model::json;
    using namespace zentrel::model::fields;

    namespace
    {
        void log (const juce::String& line) { zentrel::app::log::write (line); }

        // JSON null is parsed by juce::var as void, so a key set to null counts here like one
        // without a value.
        bool isNull (const juce::var& v) { return v.isVoid() || v.isUndefined(); }
        // Keeps only the pointer to the key, so pass a string literal or other text that outlives
        // the table.
        auto notNull (const char* key) { return [key] (const juce::var& o, const SettingsValues&) { return ! isNull (get (o, key)); }; }

        // The lists of the settings file read absent keys as 0, false or empty.
        const Table<MIDIDevice>& midiDeviceFields()
        {
            // The messages are nested objects inside their device. The list field refers to the
            // table from records::midiMessage() without copying it, which works because that table
            // is static.
            static const Table<MIDIDevice> table { Absent::clears, {
                field ("name",           &MIDIDevice::name),
                field ("connectionType", &MIDIDevice::connectionType),
                field ("port",           &MIDIDevice::port),
                field ("networkHost",    &MIDIDevice::networkHost),
                field ("networkPort",    &MIDIDevice::networkPort),
                field ("enabled",        &MIDIDevice::enabled),
                list ("messages",        &MIDIDevice::messages, records::midiMessage()),
            } };
            return table;
        }

        const Table<MIDICommandMapping>& midiMappingFields()
        {
            // A mapping without "slotIndex" reads as index 0, and one without "enabled" reads as
            // off.
            static const Table<MIDICommandMapping> table { Absent::clears, {
                field ("commandType", &MIDICommandMapping::commandType),
                field ("midiChannel", &MIDICommandMapping::midiChannel),
                field ("midiType",    &MIDICommandMapping::midiType),
                field ("data1",       &MIDICommandMapping::data1),
                field ("slotIndex",   &MIDICommandMapping::slotIndex),
                field ("enabled",     &MIDICommandMapping::enabled),
            } };
            return table;
        }

        const Table<MQTTBroker>& mqttBrokerFields()
        {
            // No key here has a write condition, so a broker's empty texts are written too and the
            // entry has the same keys each time.
            static const Table<MQTTBroker> table { Absent::clears, {
                field ("name",                &MQTTBroker::name),
                field ("hostname",            &MQTTBroker::hostname),
                field ("port",                &MQTTBroker::port),
                field ("username",            &MQTTBroker::username),
                field ("password",            &MQTTBroker::password),
                field ("clientId",            &MQTTBroker::clientId),
                field ("enabled",             &MQTTBroker::enabled),
                field ("startupTopic",        &MQTTBroker::startupTopic),
                field ("startupMessage",      &MQTTBroker::startupMessage),
                field ("shutdownTopic",       &MQTTBroker::shutdownTopic),
                field ("shutdownMessage",     &MQTTBroker::shutdownMessage),
                field ("bothTopic",           &MQTTBroker::bothTopic),
                field ("bothMessage",         &MQTTBroker::bothMessage),
                field ("configLoadTopic",     &MQTTBroker::configLoadTopic),
                field ("configLoadMessage",   &MQTTBroker::configLoadMessage),
                field ("configUnloadTopic",   &MQTTBroker::configUnloadTopic),
                field ("configUnloadMessage", &MQTTBroker::configUnloadMessage),
            } };
            return table;
        }

        // The admin lock block; "pin" holds the hash (an older file's PIN in the clear is
        // hashed by adminLockFromVar).
        const Table<AdminLockSettings>& adminLockFields()
        {
            // A flag missing from the block reads as false, whatever default the struct gives it.
            static const Table<AdminLockSettings> table { Absent::clears, {
                field ("enabled",            &AdminLockSettings::enabled),
                field ("pin",                &AdminLockSettings::pinHash),
                field ("lockSettings",       &AdminLockSettings::lockSettings),
                field ("lockPageManagement", &AdminLockSettings::lockPageManagement),
                field ("lockSlotEditing",    &AdminLockSettings::lockSlotEditing),
                field ("lockProtocols",      &AdminLockSettings::lockProtocols),
                field ("lockSlotMessages",   &AdminLockSettings::lockSlotMessages),
                field ("lockColorPicker",    &AdminLockSettings::lockColorPicker),
                field ("lockScenes",         &AdminLockSettings::lockScenes),
                field ("lockMainVolume",     &AdminLockSettings::lockMainVolume),
                field ("showOption",         &AdminLockSettings::showOption),
            } };
            return table;
        }

        using Settings = SettingsValues;
        using SettingsField = Field<Settings>;

        // The write condition of volume and mute. Their readers check the same flag, so that what
        // is not saved is not picked up from a file either.
        bool remembersVolume (const Settings& s) { return s.rememberVolume; }

        // A number of the settings stored as one of two texts; the text `one` reads 1, any other 0.
        SettingsField choice (const char* key, int Settings::* member, const char* one, const char* zero, bool (*writesOne) (int))
        {
            // Writing reduces the number to one of two texts, so other values do not survive a
            // round trip: a theme of 2 is written as "Light" and read back as 1, while a language
            // of 2 is written as "English" and read back as 0. The lambdas hold the text pointers,
            // so the texts must be literals.
            return custom<Settings> (key,
                [=] (const Settings& s) { return juce::var (writesOne (s.*member) ? one : zero); },
                [=] (const juce::var& o, const char* k, Absent, Settings& s)
                {
                    // An absent key keeps the value, but a present one with unknown text sets 0.
                    // The comparison is case sensitive, so "light" reads as 0, the dark theme.
                    if (! has (o, k))
                        return false;
                    s.*member = toText (get (o, k)) == one ? 1 : 0;
                    return true;
                });
        }

        // "settings.json": keys present in the file replace the values, absent ones leave them,
        // except where a key says otherwise.
        const Table<Settings>& settingsFields()
        {
            // The order here is both the order in the file and the order of reading.
            // "rememberVolume" must stay ahead of "volume" and "isMuted", whose readers look at
            // the flag already stored in the record.
            static const Table<Settings> table { Absent::keeps, {
                field ("audioDevice",            &Settings::audioDevice),
                field ("bufferSize",             &Settings::bufferSize),
                field ("sampleRate",             &Settings::sampleRate),
                // Absent reads as off in an existing file.
                field ("autoReconnectEnabled",   &Settings::autoReconnectEnabled).readAs (
                    [] (const juce::var& o, const char* k, Absent, Settings& s)
                    {
                        // Set before the read, so a missing key leaves false rather than the
                        // earlier value, in spite of the table's Absent::keeps.
                        s.autoReconnectEnabled = false;
                        return read (o, k, s.autoReconnectEnabled);
                    }),
                // Only while there is a monitor output.
                field ("monitorDevice",          &Settings::monitorDevice).onlyWrittenIf ([] (const Settings& s) { return s.monitorDevice.isNotEmpty(); }),
                field ("monitorEnabled",         &Settings::monitorEnabled).onlyWrittenIf ([] (const Settings& s) { return s.monitorDevice.isNotEmpty(); }),
                // Older files store the volume slider's position instead (0 shown, 1 hidden).
                field ("showVolumeControl",      &Settings::showVolumeControl).readAs (
                    [] (const juce::var& o, const char* k, Absent, Settings& s)
                    {
                        // The newer key wins when it yields a value; the older one is then not
                        // looked at, although both are written.
                        if (read (o, k, s.showVolumeControl))
                            return true;
                        if (! has (o, "volumePosition"))
                            return false;
                        // Position 0 gives true and any other number false, the reverse of what
                        // the "volumePosition" writer below produces.
                        s.showVolumeControl = toInt (get (o, "volumePosition")) == 0;
                        return true;
                    }),
                custom<Settings> ("volumePosition", [] (const Settings& s) { return juce::var (s.showVolumeControl ? 0 : 1); }, nullptr),
                field ("preCacheCloudFiles",     &Settings::preCacheCloudFiles),
                field ("enableMediaControls",    &Settings::enableMediaControls),
                field ("rememberVolume",         &Settings::rememberVolume),
                field ("linkToMasterVolume",     &Settings::linkToMasterVolume),
                // Kept only while the volume is remembered; otherwise a start has 80 and sound.
                field ("volume",                 &Settings::volume).onlyWrittenIf (remembersVolume).readAs (
                    [] (const juce::var& o, const char* k, Absent, Settings& s)
                    {
                        // A volume present in the file is ignored here, and the value is set to 80
                        // even if the caller passed in another one.
                        if (! s.rememberVolume)
                        {
                            s.volume = 80.0;
                            return false;
                        }
                        // The number passes through a float, so it is rounded to float precision:
                        // 33.3 comes back as about 33.2999992. Code that compares volumes exactly
                        // can notice this.
                        float level = (float) s.volume;
                        if (! read (o, k, level))
                            return false;
                        // Out-of-range values are pulled to the nearest end: 150 becomes 100 and
                        // -5 becomes 0.
                        s.volume = juce::jlimit (0.0, 100.0, (double) level);
                        return true;
                    }),
                field ("isMuted",                &Settings::isMuted).onlyWrittenIf (remembersVolume).readAs (
                    [] (const juce::var& o, const char* k, Absent, Settings& s)
                    {
                        // Same rule as for the volume: without remembering, a stored mute is
                        // dropped and the record ends up unmuted.
                        if (! s.rememberVolume)
                        {
                            s.isMuted = false;
                            return false;
                        }
                        return read (o, k, s.isMuted);
                    }),
                field ("fadeInTime",             &Settings::fadeInTime),
                field ("fadeOutTime",            &Settings::fadeOutTime),
                field ("timelineScale",          &Settings::timelineScale),
                field ("showLevelMeter",         &Settings::showLevelMeter),
                field ("showLevelMeterMarkings", &Settings::showLevelMeterMarkings),
                field ("showVolumeMarkings",     &Settings::showVolumeMarkings),
                field ("talkVolumeReduction",    &Settings::talkVolumeReduction),
                choice ("language",              &Settings::language, "Swedish", "English", [] (int v) { return v == 1; }),
                choice ("theme",                 &Settings::theme, "Light", "Dark", [] (int v) { return v != 0; }),
                field ("oscEnabled",             &Settings::oscEnabled),
                field ("oscReceivePort",         &Settings::oscReceivePort),
                field ("oscSendEnabled",         &Settings::oscSendEnabled),
                field ("oscSendHost",            &Settings::oscSendHost),
                field ("oscSendPort",            &Settings::oscSendPort),
                list ("oscHosts",                &Settings::oscHosts, records::oscHost()),
                field ("midiEnabled",            &Settings::midiEnabled),
                // An older file holds XML text here: it reads as no devices (see legacyMidiXml).
                list ("midiDevices",             &Settings::midiDevices, midiDeviceFields()),
                field ("midiInputDevice",        &Settings::midiInputDevice).onlyReadIf (notNull ("midiInputDevice")),
                list ("midiInputMappings",       &Settings::midiInputMappings, midiMappingFields()).onlyReadIf (notNull ("midiInputMappings")),
                field ("mqttEnabled",            &Settings::mqttEnabled),
                list ("mqttBrokers",             &Settings::mqttBrokers, mqttBrokerFields()),
                // Paths, every entry kept as it stands, empty ones included.
                custom<Settings> ("recentConfigs",
                    [] (const Settings& s)
                    {
                        juce::Array<juce::var> recent;
                        for (auto& r : s.recentConfigs)
                            recent.add (r);
                        return juce::var (recent);
                    },
                    [] (const juce::var& o, const char* k, Absent, Settings& s)
                    {
                        if (! has (o, k))
                            return false;
                        // Cleared before the value is known to be an array, so a present key that
                        // holds something else leaves an empty list, while an absent key leaves
                        // the old one.
                        s.recentConfigs.clear();
                        // Every entry as it stands, empty ones included: the menus show them and a
                        // choice of one reports that no file is there.
                        if (auto* list = get (o, k).getArray())
                            for (auto& e : *list)
                                s.recentConfigs.add (toText (e));
                        return true;
                    }),
                field ("autoloadConfig",         &Settings::autoloadConfig).onlyWrittenIf ([] (const Settings& s) { return s.autoloadConfig.isNotEmpty(); }),
                field ("updateServerUrl",        &Settings::updateServerUrl).onlyWrittenIf ([] (const Settings& s) { return s.updateServerUrl.isNotEmpty(); })
                    .readAs ([] (const juce::var& o, const char* k, Absent, Settings& s)
                    {
                        // A present but blank value replaces the address with an empty text. The
                        // write condition above then leaves the key out of the next save.
                        if (! has (o, k))
                            return false;
                        s.updateServerUrl = toText (get (o, k)).trim();
                        return true;
                    }),
                // Read by readObject, which reports an upgraded PIN.
                custom<Settings> ("adminLock", [] (const Settings& s) { return SettingsFile::adminLockToVar (s.adminLock); }, nullptr),
            } };
            return table;
        }

        // Fills s from a document already known to be an object. It may change that document: root
        // is not const because a PIN in the clear is replaced in it, and loadSettings writes it
        // back afterwards.
        SettingsReadReport readObject (juce::var& root, SettingsValues& s)
        {
            SettingsReadReport report;
            report.status = SettingsReadReport::Status::loaded;
            // Copying a juce::var that holds an object shares the object, so the hash put in
            // further down shows up in report.document as well.
            report.document = root;
            // Collects the top-level names, including keys that the table does not know.
            if (auto* o = root.getDynamicObject())
                for (auto& p : o->getProperties())
                    report.presentKeys.add (p.name.toString());

            // Skips the admin lock, whose field has no reader, so the block below is the only
            // place that sets it.
            settingsFields().read (root, s);
            // For such a file the table has just emptied the device list, as the key is present
            // but not an array. The flag lets the caller tell this from a file that really has no
            // devices.
            report.legacyMidiXml = has (root, "midiDevices") && get (root, "midiDevices").isString();

            const auto& lock = get (root, "adminLock");
            // A missing lock, or one that is no object, leaves s.adminLock and the adminLockRead
            // flag as they were.
            if (json::isObject (lock))
            {
                report.adminLockRead = true;
                bool wasClear = false;
                // Replaces the whole lock instead of merging: keys missing from the block end up
                // false, 0 or empty, not at their earlier values.
                s.adminLock = SettingsFile::adminLockFromVar (lock, &wasClear);
                if (wasClear)
                {
                    // Tells loadSettings to rewrite the file. Callers of readText get the flag
                    // too, but nothing is written for them.
                    report.pinUpgraded = true;
                    // Put the hash into the parsed document too, for the rewrite.
                    lock.getDynamicObject()->setProperty ("pin", s.adminLock.pinHash);
                }
            }
            return report;
        }
    }

    juce::String SettingsReadReport::text (const char* key) const
    {
        return toText (value (key));
    }

    //==============================================================================
    void AdminLockSettings::setPin (const juce::String& pin)
    {
        // An empty PIN is stored as no hash at all. Hashing it would make an empty entry a valid
        // PIN; with an empty pinHash, checkPin refuses whatever is typed.
        pinHash = pin.isEmpty() ? juce::String() : pin::hash (pin);
    }

    bool AdminLockSettings::checkPin (const juce::String& typedPin) const
    {
        // Repeats the full chain of rounds on each call, 20000 for hashes made here, so it costs
        // far more than a text comparison.
        return pin::verify (typedPin, pinHash);
    }

    bool AdminLockSettings::operator== (const AdminLockSettings& o) const
    {
        // Compares hash texts, not PINs. Setting the same PIN again draws a new salt, so the two
        // settings then count as different.
        return enabled == o.enabled && pinHash == o.pinHash && lockSettings == o.lockSettings
            && lockPageManagement == o.lockPageManagement && lockSlotEditing == o.lockSlotEditing
            && lockProtocols == o.lockProtocols && lockSlotMessages == o.lockSlotMessages
            && lockColorPicker == o.lockColorPicker && lockScenes == o.lockScenes
            && lockMainVolume == o.lockMainVolume && showOption == o.showOption;
    }

    bool SettingsValues::operator== (const SettingsValues& o) const
    {
        // A member added to the struct has to be added here by hand, as the field table does not
        // drive this comparison. Values need not equal themselves after a save and a load: with
        // rememberVolume off, a volume of 50 is not written and comes back as 80.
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
        // At this point pinHash holds the raw text of "pin", which may be a hash, a PIN in the
        // clear or nothing.
        auto a = adminLockFields().fromVar (block);
        // The hash prefix decides. "1234" is hashed, an empty text stays empty, and a text that is
        // already a hash is left alone, since hashing it again would make the original PIN fail.
        const bool clear = a.pinHash.isNotEmpty() && ! pin::isHashed (a.pinHash);
        // setPin receives a reference to the very member it assigns. That works because the hash
        // is built as a new string before the assignment.
        if (clear)
        {
            // An older file holds the PIN itself: keep it working, but only as a hash.
            a.setPin (a.pinHash);
        }
        // Written in both cases, so the caller's flag does not keep an old value. Callers that do
        // not care can pass a null pointer.
        if (pinWasClear != nullptr)
            *pinWasClear = clear;
        return a;
    }

    juce::var SettingsFile::adminLockToVar (const AdminLockSettings& a)
    {
        return adminLockFields().toVar (a);
    }

    juce::var SettingsFile::toVar (const SettingsValues& s)
    {
        // Starts from a new object, so a saved file has only keys from the table. Unknown keys of
        // a loaded file are not carried over.
        return settingsFields().toVar (s);
    }

    juce::Result SettingsFile::saveSettings (const juce::File& file, const SettingsValues& values)
    {
        log ("Saving settings...");
        log ("Saving MIDI devices: " + juce::String ((int) values.midiDevices.size()) + " devices");
        for (auto& d : values.midiDevices)
            log ("  Saving MIDI device: " + describeMidiDevice (d));
        // Mode 0600 lets only the file's owner read and write it, which matters because it holds
        // the PIN hash and the brokers' passwords.
        auto result = writeFileAtomically (file, json::toText (toVar (values), true), 0600);
        if (result.wasOk())
            log ("Settings saved to: " + file.getFullPathName());
        else
        {
            log ("ERROR: Failed to save settings");
            log ("  Reason: " + result.getErrorMessage());
        }
        // Failure is logged and also returned, so the caller decides whether to tell the user.
        return result;
    }

    // Works on text alone: it moves no file aside and rewrites nothing. A PIN in the clear is
    // hashed in values and in the report's document only.
    SettingsReadReport SettingsFile::readText (const juce::String& text, SettingsValues& values)
    {
        juce::var root;
        juce::String error;
        // Valid JSON is not enough, the top level must be an object; an array such as [1, 2] is
        // refused. The values are untouched in that case.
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
        // No file is not an error: the default report comes back, nothing is logged and the values
        // stay as passed in. A directory at this path is treated the same way.
        if (! file.existsAsFile())
            return {};

        juce::var root;
        juce::String error;
        const auto whole = readWholeFile (file, maxFileSize);
        // The checks run in this order and stop at the first failure, so bytes are parsed only
        // after a complete read, and root is inspected only after a successful parse.
        if (whole.status != WholeFile::Status::ok
            || ! json::parse (json::textFromBytes (whole.data.getData(), whole.data.getSize()), root, error)
            || ! json::isObject (root))
        {
            SettingsReadReport report;
            report.status = SettingsReadReport::Status::invalid;
            log ("ERROR: Invalid settings file");
            struct stat entry {};
            // lstat describes the entry at the path itself and does not follow a symbolic link, so
            // a link to a device is not counted as a device and goes on to the move below.
            if (::lstat (file.getFullPathName().toRawUTF8(), &entry) == 0 && (S_ISCHR (entry.st_mode) || S_ISBLK (entry.st_mode)))
            {
                // A device is the system's, not a file of ours to move.
                log ("WARNING: Settings file is a device: " + file.getFullPathName() + "; using default settings");
                return report;
            }

            // Keep the user's file for inspection instead of overwriting it at the next save.
            auto aside = file.getSiblingFile (file.getFileName() + ".bad");
            // Only the latest bad file is kept: "settings.json.bad" from an earlier failure is
            // removed to make room for the new one.
            aside.deleteFile();
            if (file.moveFileTo (aside))
            {
                // Set only when the move worked, so an empty value on an invalid report means the
                // file is still in its place or was a device.
                report.movedAsideTo = aside;
                log ("WARNING: Unreadable settings file moved aside to " + aside.getFullPathName()
                     + "; using default settings");
            }
            else
            {
                log ("WARNING: Unreadable settings file could not be moved aside: " + file.getFullPathName());
            }
            // The values have not been touched on this path. The default settings named in the log
            // are therefore whatever the caller passed in, which should be a fresh record.
            return report;
        }

        auto report = readObject (root, values);

        // Writes the parsed document, not toVar (values), so keys unknown to the table and values
        // in an older form survive this rewrite. Only the "pin" entry was changed in it.
        if (report.pinUpgraded)
        {
            // The clear PIN must not stay on disk: write the same document with the hash.
            auto r = writeFileAtomically (file, json::toText (root, true), 0600);
            // A failed rewrite does not fail the load: the values already hold the hash, and
            // pinUpgraded stays true in the report either way.
            log (r.wasOk() ? juce::String ("Admin PIN stored as a hash")
                           : "ERROR: Could not rewrite settings with a hashed PIN: " + r.getErrorMessage());
        }

        return report;
    }

    juce::String SettingsFile::describeMidiDevice (const MIDIDevice& d)
    {
        // Made for log lines, with unset parts left blank: a device "Desk" of type 1 on port "A"
        // without a host gives "Desk (type=1, port=A, host=:0)" when its network port is 0.
        return d.name + " (type=" + juce::String (d.connectionType) + ", port=" + d.port
             + ", host=" + d.networkHost + ":" + juce::String (d.networkPort) + ")";
    }

    // Returns true for Swedish and false for anything else, including an environment that names no
    // language.
    bool SettingsFile::detectSystemLanguage()
    {
        juce::String name;
        // Follows the POSIX precedence, where LC_ALL overrides LC_MESSAGES and LANG comes last.
        // The first variable with text decides, even if its language is not Swedish.
        for (auto* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            // A variable that is set but empty counts as unset, so the search moves on to the next
            // one.
            if (auto* value = std::getenv (variable); value != nullptr && *value != 0)
            {
                name = json::textFromBytes (value, std::strlen (value));
                break;
            }
        }
        // "C" and "POSIX" are locales without a language, so they are treated as English, like an
        // environment with none of the variables.
        if (name.isEmpty() || name == "C" || name == "POSIX")
            name = "en";
        // Drops the region and the encoding: "sv_SE.UTF-8" becomes "sv", and "sv.UTF-8" does too
        // through the second cut. A name with neither mark passes through whole.
        name = name.upToFirstOccurrenceOf ("_", false, false).upToFirstOccurrenceOf (".", false, false);

        // Matches the beginning and ignores case, so "SV" and a name with a modifier such as
        // "sv@euro" are accepted too.
        if (name.startsWithIgnoreCase ("sv"))
        {
            log ("System language detected: Swedish");
            return true;
        }
        log ("System language detected: " + name + " (using English)");
        return false;
    }
}
