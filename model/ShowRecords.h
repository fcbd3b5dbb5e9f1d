#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace zentrel::model
{
    // The records of a show and of the per-user set-up: plain values that the slot buttons and
    // pages, the playback engine, the remote control, the editors, the configuration file and
    // "settings.json" all share. The integer enumerations carry the values stored in the files.
    //
    // Colours are 32-bit ARGB values (construct a juce::Colour from them where one is needed); the
    // model itself only needs juce_core, so its file readers can be built and fuzzed on their own.

    //==============================================================================
    // Enumerations (fields holding them are plain ints, as the files store them).

    struct SlotMode
    {
        enum Value : int { Single = 0, Playlist = 1, Scene = 2 };
        // "Single", "Playlist", "Scene" as the log lines read them; any other number reads "Scene".
        static juce::String toLogText (int mode);
    };

    struct PlayState
    {
        enum Value : int { Stopped = 0, Playing = 1, Paused = 2 };
    };

    // When a message marker of a slot is sent.
    struct MessageTriggerType
    {
        enum Value : int { Start = 0, TimePosition = 1, Pause = 2, Resume = 3, End = 4 };
    };

    // When a scene message is sent: at the start, after the delays of the Delay messages up to and
    // including it, or after the delays of all Delay messages.
    struct SceneTrigger
    {
        enum Value : int { Start = 0, Delay = 1, End = 2, EndAsEvent = 4 };

        // The scene editor offers Start, Delay and End and stores End as 4 (the slot event
        // number); show files carry End as 2. A scene sends both at its end, or every End the
        // operator picks in the editor would stay silent. The editor shows both as End and keeps a
        // stored 2 while the operator leaves the trigger as it was.
        static constexpr bool isEnd (int trigger) { return trigger == End || trigger == EndAsEvent; }
    };

    // When an OSC endpoint, a MIDI message or an MQTT broker message is sent.
    struct LifecycleTrigger
    {
        enum Value : int { Startup = 0, Shutdown = 1, Both = 2, ConfigLoad = 3, ConfigUnload = 4 };
        static bool isConfigTrigger (int trigger) { return trigger == ConfigLoad || trigger == ConfigUnload; }
    };

    struct SceneMessageType
    {
        enum Value : int { OSC = 0, MIDI = 1, MQTT = 2 };
    };

    struct OSCValueType
    {
        enum Value : int { Int32 = 0, Float32 = 1, String = 2, Bool = 3 };
    };

    struct MIDIMessageType
    {
        enum Value : int { NoteOn = 0, NoteOff = 1, ControlChange = 2, ProgramChange = 3,
                           PitchBend = 4, PolyAftertouch = 5, ChannelPressure = 6 };
    };

    struct MIDICommandType
    {
        enum Value : int { GlobalPlay = 1, GlobalPause = 2, GlobalStop = 3, GlobalResume = 4,
                           TalkToggle = 5, MuteToggle = 6, Volume = 7,
                           SlotPlay = 8, SlotPause = 9, SlotStop = 10, SlotResume = 11 };
    };

    //==============================================================================
    // Limits of the show.
    constexpr int minGridSize = 1;        // rows and columns of a page
    constexpr int maxGridSize = 8;
    constexpr int maxPagesInFile = 100;   // more pages than this in a file is refused as damaged
    constexpr juce::uint32 defaultSlotColour = 0xff555555;
    constexpr float minSlotVolume = 0.0f;
    constexpr float maxSlotVolume = 2.0f;

    // The file name of a path without folder and extension: the text between the last "\" or "/"
    // and the last dot after it (the whole name when no dot follows its first character, so
    // ".hidden" stays ".hidden"). Paths made on Windows and here are treated alike.
    juce::String titleFromPath (const juce::String& path);

    // The name part of a path (after the last "\" or "/").
    juce::String fileNameOfPath (const juce::String& path);

    //==============================================================================
    // One file of a playlist slot.
    struct PlaylistItem
    {
        juce::String filePath;
        juce::String title;
        float volume = 1.0f;          // multiplied with the slot volume; not clamped
        bool useFadeIn = true;
        bool useFadeOut = true;
        double startTime = 0.0;       // seconds
        double endTime = 0.0;         // seconds, 0 plays to the end
        double duration = 0.0;        // length of the file as last read; a cache, never stored

        bool operator== (const PlaylistItem&) const;
        bool operator!= (const PlaylistItem& o) const { return ! (*this == o); }
    };

    // One outgoing OSC, MIDI or MQTT message: a message of a scene slot, or the message of a marker.
    struct SceneMessage
    {
        int type = SceneMessageType::OSC;
        bool enabled = true;
        juce::String name;
        int trigger = SceneTrigger::Start;   // scene messages only
        int delayMs = 0;                     // scene messages with trigger Delay only

        juce::String oscAddress;
        juce::String oscValue;
        int oscValueType = OSCValueType::Int32;
        juce::String oscHostname;
        int oscPort = 9000;

        juce::String midiDeviceName;
        int midiType = MIDIMessageType::NoteOn;
        int midiChannel = 1;
        int midiData1 = 60;
        int midiData2 = 100;

        juce::String mqttBrokerName;
        juce::String mqttTopic;
        juce::String mqttPayload;

        bool operator== (const SceneMessage&) const;
        bool operator!= (const SceneMessage& o) const { return ! (*this == o); }
    };

    // A message bound to a slot event. Its message's `enabled` is the marker's enabled state; the
    // message's trigger and delay are not used.
    struct MessageMarker
    {
        int triggerType = MessageTriggerType::TimePosition;
        double timePosition = 0.0;           // seconds, for time markers only
        SceneMessage message;

        bool operator== (const MessageMarker&) const;
        bool operator!= (const MessageMarker& o) const { return ! (*this == o); }
    };

    //==============================================================================
    // One lifecycle message of an OSC host.
    struct OSCEndpoint
    {
        juce::String endpoint;               // the OSC address
        juce::String value;
        int valueType = OSCValueType::Int32;
        int trigger = LifecycleTrigger::Startup;
        bool enabled = true;

        bool operator== (const OSCEndpoint&) const;
        bool operator!= (const OSCEndpoint& o) const { return ! (*this == o); }
    };

    struct OSCHost
    {
        juce::String name;
        juce::String hostname;
        int port = 9000;
        bool enabled = true;
        std::vector<OSCEndpoint> endpoints;

        bool operator== (const OSCHost&) const;
        bool operator!= (const OSCHost& o) const { return ! (*this == o); }
    };

    // One lifecycle message of a MIDI output.
    struct MIDIMessageData
    {
        juce::String name;
        int type = MIDIMessageType::NoteOn;
        int channel = 1;
        int data1 = 60;
        int data2 = 100;
        int pitchBend = 0;                   // -8192 to 8191
        int trigger = LifecycleTrigger::Startup;
        bool enabled = true;

        bool operator== (const MIDIMessageData&) const;
        bool operator!= (const MIDIMessageData& o) const { return ! (*this == o); }
    };

    struct MIDIDevice
    {
        juce::String name;
        int connectionType = 0;              // 0 a local MIDI output port, 1 a network peer
        juce::String port;                   // name of the local output
        juce::String networkHost;
        int networkPort = 5004;
        bool enabled = true;
        juce::Array<MIDIMessageData> messages;

        bool operator== (const MIDIDevice&) const;
        bool operator!= (const MIDIDevice& o) const { return ! (*this == o); }
    };

    // One MIDI input command.
    struct MIDICommandMapping
    {
        int commandType = 0;                 // MIDICommandType
        int midiChannel = 1;                 // 1 to 16
        int midiType = 0;                    // 144 Note On, 176 Control Change, 192 Program Change
        int data1 = 0;                       // note or controller
        int slotIndex = -1;                  // slot commands: page n / 10, slot n % 10; -1 unused
        bool enabled = true;

        bool operator== (const MIDICommandMapping&) const;
        bool operator!= (const MIDICommandMapping& o) const { return ! (*this == o); }
    };

    // One configured MQTT broker (the MQTT client names it MQTTController::MQTTBroker).
    // A topic/message pair with an empty topic is not sent.
    struct MQTTBroker
    {
        juce::String name;
        juce::String hostname;
        int port = 1883;
        juce::String username;
        juce::String password;
        juce::String clientId;               // empty: the client makes one
        bool enabled = true;
        juce::String startupTopic, startupMessage;
        juce::String shutdownTopic, shutdownMessage;
        juce::String bothTopic, bothMessage;
        juce::String configLoadTopic, configLoadMessage;
        juce::String configUnloadTopic, configUnloadMessage;

        bool operator== (const MQTTBroker&) const;
        bool operator!= (const MQTTBroker& o) const { return ! (*this == o); }
    };

    // One row of the message list of the MQTT broker editor.
    struct MQTTMessageItem
    {
        MQTTMessageItem() = default;
        MQTTMessageItem (juce::String t, juce::String p, int trig)
            : topic (std::move (t)), payload (std::move (p)), trigger (trig) {}

        juce::String topic;
        juce::String payload;
        int trigger = LifecycleTrigger::Startup;
        bool enabled = true;
    };

    //==============================================================================
    // Everything a slot stores as a record, without the widget. A slot button keeps one of these;
    // the configuration reader and writer, playback and tests work on it directly.
    struct SlotData
    {
        SlotData() = default;
        explicit SlotData (int slotIndex);

        int index = 0;                       // position on its page, row by row
        juce::String title { "Slot 1" };
        juce::String filePath;               // full path of the file of a single slot; empty: none
        juce::uint32 colour = zentrel::model::defaultSlotColour;
        int playState = PlayState::Stopped;
        bool hasCustomTitle = false;
        bool hasCustomColour = false;        // chosen for this slot rather than taken from the page
        int slotMode = SlotMode::Single;
        std::vector<PlaylistItem> playlistItems;
        std::vector<SceneMessage> sceneMessages;
        std::vector<MessageMarker> messageMarkers;
        float volume = 1.0f;                 // [0, 2]
        bool singlePlayback = false;         // exclusive: starting it fades out everything else
        bool loop = false;
        bool useFadeIn = true;
        bool useFadeOut = true;
        bool monitorFlag = false;
        bool missingFile = false;            // the configuration named a file that was not found
        juce::String missingFilePath;        // the path that was not found; filePath stays empty
        bool cloudPlaceholder = false;       // runtime only: the file is a cloud placeholder
        double startTime = 0.0;              // seconds
        double endTime = 0.0;                // seconds, 0 plays to the end
        double position = 0.0;               // progress of the running playback, for display
        double length = 0.0;

        // Plain accessors (no repaint, no notification).
        void setSlotMode (int mode)                                      { slotMode = mode; }
        void setPlaylistItems (const std::vector<PlaylistItem>& items)   { if (&items != &playlistItems) playlistItems = items; }
        void setSceneMessages (const std::vector<SceneMessage>& msgs)    { if (&msgs != &sceneMessages) sceneMessages = msgs; }
        void setMessageMarkers (const std::vector<MessageMarker>& mks)   { if (&mks != &messageMarkers) messageMarkers = mks; }
        void setVolume (float v);                                        // clamped to [0, 2]; NaN gives 1
        void setSinglePlayback (bool b)                                  { singlePlayback = b; }
        void setLoop (bool b)                                            { loop = b; }
        void setStartTime (double t)                                     { startTime = t; }
        void setEndTime (double t)                                       { endTime = t; }
        const juce::String& getFilePath() const                          { return filePath; }
        const juce::String& getTitle() const                             { return title; }

        // Stores the path, clears the missing mark and, unless the title is custom, derives the title.
        void setFilePath (const juce::String& path);
        void setCustomTitle (const juce::String& text);
        void setColour (juce::uint32 argb, bool custom)                  { colour = argb; hasCustomColour = custom; }
        // Marks the slot missing with the path that was not found; filePath stays as it is.
        void setMissingFile (const juce::String& path);

        // Single mode, no playlist items and no scene messages, and its file is not there (the
        // caller says so: whether a file exists is a question for the disk, which the records
        // never ask).
        bool isEmpty (bool fileIsThere) const;

        // The path this slot refers to: its file, or the missing file it keeps for the next load.
        juce::String referencedPath() const                              { return filePath.isNotEmpty() ? filePath : missingFilePath; }

        // Compares the stored record (not the runtime state: play state, progress, caches).
        bool sameRecord (const SlotData& other) const;
    };

    // One page of the show as plain data.
    struct PageData
    {
        juce::String name { "Page" };
        int rows = 0;
        int cols = 0;
        juce::uint32 standardColour = zentrel::model::defaultSlotColour;
        std::vector<SlotData> slots;         // rows x cols, row by row

        // A page of rows x cols fresh slots in the standard colour (none when the product is <= 0).
        static PageData make (int rows, int cols, const juce::String& name, juce::uint32 standardColour);
    };
}
