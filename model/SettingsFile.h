#pragma once

#include "model/ShowRecords.h"

namespace zentrel::model
{
    // The admin lock's stored state. The PIN is kept only as a salted hash (see PinHash.h).
    struct AdminLockSettings
    {
        bool enabled = false;
        juce::String pinHash;                // empty: no PIN set
        bool lockSettings = false;
        bool lockPageManagement = false;
        bool lockSlotEditing = false;
        bool lockProtocols = false;
        bool lockSlotMessages = false;
        bool lockColorPicker = false;
        bool lockScenes = false;
        bool lockMainVolume = false;
        bool showOption = false;

        // Stores a new PIN (hashed); an empty PIN clears it.
        void setPin (const juce::String& pin);
        bool checkPin (const juce::String& typedPin) const;
        bool hasPin() const { return pinHash.isNotEmpty(); }

        bool operator== (const AdminLockSettings&) const;
        bool operator!= (const AdminLockSettings& o) const { return ! (*this == o); }
    };

    // Everything "settings.json" holds, with the values a first start has.
    struct SettingsValues
    {
        // Main output: device name, buffer size in samples, sample rate.
        juce::String audioDevice;
        int bufferSize = 0;
        double sampleRate = 0.0;
        bool autoReconnectEnabled = true;
        // The monitor output's open device; empty when it has none (then neither it nor
        // "monitorEnabled" is written).
        juce::String monitorDevice;
        bool monitorEnabled = false;

        bool showVolumeControl = true;
        bool preCacheCloudFiles = true;
        bool enableMediaControls = false;
        bool rememberVolume = true;
        bool linkToMasterVolume = false;
        double volume = 80.0;                // 0 to 100
        bool isMuted = false;
        float fadeInTime = 1.0f;             // seconds
        float fadeOutTime = 1.0f;
        float timelineScale = 5.0f;          // pixels per second
        bool showLevelMeter = true;
        bool showLevelMeterMarkings = true;
        bool showVolumeMarkings = false;
        float talkVolumeReduction = 0.5f;    // fraction
        int language = 0;                    // languageFlag: 1 Swedish, otherwise English
        int theme = 0;                       // lightThemeFlag: non-zero light

        bool oscEnabled = false;
        int oscReceivePort = 9000;
        bool oscSendEnabled = false;
        juce::String oscSendHost { "127.0.0.1" };
        int oscSendPort = 9001;
        std::vector<OSCHost> oscHosts;

        bool midiEnabled = false;
        std::vector<MIDIDevice> midiDevices;
        juce::String midiInputDevice;        // empty: none
        std::vector<MIDICommandMapping> midiInputMappings;

        bool mqttEnabled = false;
        std::vector<MQTTBroker> mqttBrokers;

        juce::StringArray recentConfigs;     // most recent first
        juce::String autoloadConfig;         // full path; empty: none
        // The update server asked for "/version.json"; empty: no update check.
        juce::String updateServerUrl;

        AdminLockSettings adminLock;

        bool operator== (const SettingsValues&) const;
        bool operator!= (const SettingsValues& o) const { return ! (*this == o); }
    };

    // What a read found, for the caller that applies the values to the running system and tells
    // the log what it restored, key by key, as it applies them.
    struct SettingsReadReport
    {
        enum class Status { loaded, missing, invalid } status = Status::missing;
        juce::StringArray presentKeys;       // top-level keys the file had
        juce::var document;                  // the file as read (loaded only)
        bool legacyMidiXml = false;          // "midiDevices" held the old XML text
        bool pinUpgraded = false;            // a PIN in the clear was found and hashed
        bool adminLockRead = false;          // "adminLock" was an object and was read
        juce::File movedAsideTo;             // where an unreadable file was moved

        bool has (const char* key) const { return presentKeys.contains (key); }
        // The key is present and holds neither null nor nothing.
        bool hasValue (const char* key) const { return has (key) && ! value (key).isVoid() && ! value (key).isUndefined(); }
        bool isArray (const char* key) const { return value (key).isArray(); }
        // The number of entries of an array key (0 for anything else).
        int arraySize (const char* key) const { return isArray (key) ? value (key).getArray()->size() : 0; }
        // The value as text, as the file holds it (converted as the reader converts a text).
        juce::String text (const char* key) const;
        juce::var value (const char* key) const { return document.getProperty (juce::Identifier (key), {}); }
    };

    // Reader and writer of "settings.json".
    class SettingsFile
    {
    public:
        static constexpr juce::int64 maxFileSize = 16 * 1024 * 1024;

        // Reads the file into `values`: keys that are present replace the values, absent ones
        // leave them (except where the file format says otherwise, e.g. a missing
        // "autoReconnectEnabled" reads as off). A missing file leaves every value; without a
        // file or a "language" key the caller takes the language from the system
        // (detectSystemLanguage). Nothing is logged but what goes wrong: the caller logs what it
        // restores as it applies it. A file that is not a JSON object, or larger than
        // maxFileSize, or no regular file at all (a pipe, a link to a device), is moved aside as
        // "settings.json.bad" with a warning, so the next save cannot silently replace it, and
        // the values stay; a device itself is left where it is. A PIN stored in the clear is
        // hashed and the file rewritten at once.
        static SettingsReadReport loadSettings (const juce::File& file, SettingsValues& values);

        // The same on text in memory (no file is touched; a clear PIN is hashed in `values`).
        static SettingsReadReport readText (const juce::String& text, SettingsValues& values);

        // Writes every value, replacing the file only once the new one is complete; the file
        // is created with mode 0600 (it holds logins). Logs "Settings saved to: " + path, or
        // "ERROR: Failed to save settings" and the reason on a line of its own ("  Reason: "),
        // leaving the old file as it was.
        static juce::Result saveSettings (const juce::File& file, const SettingsValues& values);

        // The document as written (for tests and tools).
        static juce::var toVar (const SettingsValues& values);

        // The admin lock block, as the admin lock reads and writes it.
        static AdminLockSettings adminLockFromVar (const juce::var& block, bool* pinWasClear = nullptr);
        static juce::var adminLockToVar (const AdminLockSettings& lock);

        // True when the user's language is Swedish (LC_ALL, LC_MESSAGES, LANG); logs the result.
        static bool detectSystemLanguage();

        // A MIDI output as the log names it: name (type=…, port=…, host=…:…).
        static juce::String describeMidiDevice (const MIDIDevice& device);
    };
}
