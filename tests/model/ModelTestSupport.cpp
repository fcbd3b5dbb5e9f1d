/*
 * Builds repeatable fixture data for tests of the show model and puts a few process-wide settings
 * under scoped control. The show builder derives its variation from a running slot number, so
 * equal arguments give equal shows, and it writes a real media file for each path it stores. The
 * scoped types change the disk, the environment or a resource limit in their constructor and undo
 * that in their destructor, so objects that touch the same setting must be destroyed in reverse
 * order of creation.
 */
#include "ModelTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace zentrel::test
{
    using namespace zentrel::model;

    PrivateTempFolder::PrivateTempFolder()
    {
        // Must be a writable string: mkdtemp replaces the six X characters in place, and the
        // result is then read back from it.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("zentrel-model-XXXXXX").getFullPathName().toStdString();
        // mkdtemp creates only the last path component, so its parent has to exist first.
        juce::File::getSpecialLocation (juce::File::tempDirectory).createDirectory();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String (pattern));
    }

    PrivateTempFolder::~PrivateTempFolder()
    {
        // An empty File means mkdtemp failed, so there is no folder to remove.
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    juce::File makeMediaFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("not really audio");
        return file;
    }

    // Derives the fields from n, so neighbouring numbers give different messages: n = 7 is
    // disabled, with trigger 1 and a delay of 700 ms. A type that is neither OSC nor MIDI gets the
    // MQTT fields.
    static SceneMessage message (int type, int n)
    {
        SceneMessage m;
        m.type = type;
        m.name = "Message " + juce::String (n);
        m.enabled = (n % 2) == 0;
        m.trigger = n % 3;
        m.delayMs = 100 * n;
        // Only the keys of its type are stored.
        if (type == SceneMessageType::OSC)
        {
            m.oscAddress = "/cue/" + juce::String (n);
            m.oscValue = juce::String (n) + ".5";
            m.oscValueType = OSCValueType::Float32;
            m.oscHostname = "localhost";
            m.oscPort = 9100 + n;
        }
        else if (type == SceneMessageType::MIDI)
        {
            m.midiDeviceName = "Desk";
            m.midiType = MIDIMessageType::ControlChange;
            // Wraps into the MIDI ranges, 1 to 16 for the channel and 0 to 127 for data. With n =
            // 130 the channel is 3 and the data bytes are 2 and 125.
            m.midiChannel = 1 + n % 16;
            m.midiData1 = n % 128;
            m.midiData2 = 127 - n % 128;
        }
        else
        {
            m.mqttBrokerName = "Broker";
            m.mqttTopic = "show/cue" + juce::String (n);
            m.mqttPayload = juce::String::fromUTF8 ("G\u00e5 ") + juce::String (n);
        }
        return m;
    }

    ShowDocument makeShow (const juce::File& folder, int pages, int rows, int cols)
    {
        ShowDocument show;
        show.currentPage = pages > 1 ? 1 : 0;
        auto audio = folder.getChildFile ("Audio");
        // Runs on across pages instead of restarting, so the same slot position usually gets
        // different settings on another page. It is raised before use, so the first slot is 1.
        int n = 0;
        for (int p = 0; p < pages; ++p)
        {
            auto page = PageData::make (rows, cols, "Page " + juce::String (p + 1), 0xff1e3a8a + (juce::uint32) p);
            for (auto& slot : page.slots)
            {
                ++n;
                auto file = makeMediaFile (audio.getChildFile ("p" + juce::String (p) + "_" + juce::String (slot.index) + ".wav"));
                slot.setFilePath (file.getFullPathName());
                // Steps of a quarter from 0 to 1.75 are exact in binary floating point, so they
                // carry no rounding error of their own.
                slot.setVolume (0.25f * (float) (n % 8));
                slot.singlePlayback = n % 3 == 0;
                slot.loop = n % 4 == 0;
                slot.useFadeIn = n % 5 != 0;
                slot.useFadeOut = n % 6 != 0;
                slot.startTime = 0.5 * (n % 4);
                // Every fourth slot has both start and end at 0; the others start at 0.5 to 1.5
                // and end at 10.25.
                slot.endTime = n % 4 == 0 ? 0.0 : 10.25;
                if (n % 2 == 0)
                    slot.setCustomTitle (juce::String::fromUTF8 ("Cue ") + juce::String (n) + juce::String::fromUTF8 (" – Överture"));
                if (n % 3 == 0)
                    slot.setColour (0xff00aa00 + (juce::uint32) n, false);

                // Playlist is tested before scene, so a number divisible by both, such as 35,
                // becomes a playlist. The slot's own file path stays set in either mode.
                if (n % 5 == 0)
                {
                    slot.slotMode = SlotMode::Playlist;
                    for (int i = 0; i < 3; ++i)
                    {
                        PlaylistItem item;
                        item.filePath = makeMediaFile (audio.getChildFile ("list_" + juce::String (n) + "_" + juce::String (i) + ".flac")).getFullPathName();
                        item.title = "Item " + juce::String (i);
                        item.volume = 0.5f + 0.25f * (float) i;
                        item.useFadeIn = i != 1;
                        item.startTime = 0.125 * i;
                        item.endTime = 3.0 * i;
                        slot.playlistItems.push_back (item);
                    }
                }
                else if (n % 7 == 0)
                {
                    slot.slotMode = SlotMode::Scene;
                    // The loop index serves as the message type, and n + i varies the content:
                    // slot 7 holds messages 7, 8 and 9, with triggers 1, 2 and 0.
                    for (int i = 0; i < 3; ++i)
                        slot.sceneMessages.push_back (message (i, n + i));
                }

                // Playlists can carry markers too: slot 5 is one and 5 % 4 is 1. Slot 21 also
                // matches the remainder but is a scene, so it gets none.
                if (slot.slotMode != SlotMode::Scene && n % 4 == 1)
                {
                    for (int i = 0; i < 3; ++i)
                    {
                        MessageMarker marker;
                        marker.triggerType = i == 0 ? MessageTriggerType::TimePosition : MessageTriggerType::End;
                        // Set on the End markers as well, giving 1.5, 3.0 and 4.5.
                        marker.timePosition = 1.5 * (i + 1);
                        marker.message = message (i, n * 10 + i);
                        // Overrides what message() derived from its number; for slot 9 the second
                        // marker is message 91, which would otherwise have trigger 1 and a delay
                        // of 9100 ms.
                        marker.message.trigger = 0;
                        marker.message.delayMs = 0;
                        slot.messageMarkers.push_back (marker);
                    }
                }
            }
            show.pages.push_back (std::move (page));
        }
        return show;
    }

    ConfigLists makeConfigLists()
    {
        ConfigLists lists;
        OSCHost host;
        host.name = "Lights";
        host.hostname = "10.0.0.5";
        host.port = 8000;
        // One endpoint per trigger value from 0 to 4, with the same digit in its path and value,
        // so a sent message can be traced to its trigger.
        for (int t = 0; t <= 4; ++t)
        {
            OSCEndpoint e;
            e.endpoint = "/lifecycle/" + juce::String (t);
            e.value = juce::String (t);
            e.trigger = t;
            host.endpoints.push_back (e);
        }
        lists.oscHosts.push_back (host);

        // The port is not assigned here, so this host keeps the type's default, unlike the first
        // one.
        OSCHost startupOnly;
        startupOnly.name = "Video";
        startupOnly.hostname = "10.0.0.6";
        startupOnly.endpoints.push_back ({ "/go", "1", 0, LifecycleTrigger::Startup, true });
        lists.oscHosts.push_back (startupOnly);

        MIDIDevice device;
        device.name = "Desk";
        device.port = "Desk Port 1";
        MIDIMessageData load;
        load.name = "Load";
        load.trigger = LifecycleTrigger::ConfigLoad;
        load.pitchBend = -200;
        device.messages.add (load);
        MIDIMessageData startup;
        startup.trigger = LifecycleTrigger::Startup;
        device.messages.add (startup);
        lists.midiDevices.push_back (device);

        MQTTBroker broker;
        broker.name = "Broker";
        broker.hostname = "127.0.0.1";
        broker.username = "operator";
        broker.password = "secret-password";
        broker.configUnloadTopic = "show/unload";
        broker.configUnloadMessage = "bye";
        lists.mqttBrokers.push_back (broker);
        return lists;
    }

    const std::vector<EscapedText>& surrogateEscapeCases()
    {
        static const std::vector<EscapedText> cases {
            { "an escaped pair",                          "\\ud83d\\ude00",            "\xf0\x9f\x98\x80" },
            { "an escaped pair in capitals, in words",    "Hi \\uD83D\\uDE00!",        "Hi \xf0\x9f\x98\x80!" },
            { "two escaped pairs",                        "\\ud83c\\udfb5\\ud83d\\ude00", "\xf0\x9f\x8e\xb5\xf0\x9f\x98\x80" },
            { "the highest character",                    "\\udbff\\udfff",            "\xf4\x8f\xbf\xbf" },
            { "raw UTF-8",                                "\xf0\x9f\x98\x80",          "\xf0\x9f\x98\x80" },
            { "a lone escaped high surrogate",            "a\\ud83db",                 "a?b" },
            { "a lone escaped low surrogate",             "a\\ude00b",                 "a?b" },
            { "a high surrogate at the end",              "x\\ud83d",                  "x?" },
            { "a low surrogate before a high one",        "\\ude00\\ud83d",            "??" },
            { "a high surrogate before a pair",           "\\ud83d\\ud83d\\ude00",     "?\xf0\x9f\x98\x80" },
            { "a high surrogate before a raw character",  "\\ud83d\xf0\x9f\x98\x80",   "?\xf0\x9f\x98\x80" },
            { "an escaped backslash before uD83D",        "\\\\uD83D\\\\uDE00",        "\\uD83D\\uDE00" },
            { "an escaped backslash before a pair",       "\\\\\\ud83d\\ude00",        "\\\xf0\x9f\x98\x80" },
            { "escapes below the surrogates",             "caf\\u00e9 \\u20ac\\uffff", "caf\xc3\xa9 \xe2\x82\xac\xef\xbf\xbf" },
            { "a raw encoded surrogate",                  "\xed\xa0\xbd!",             "??" "?!" },
        };
        return cases;
    }

    FileSizeLimit::FileSizeLimit (rlim_t bytes)
    {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with EFBIG, which the code under test can handle. It stays ignored after this
        // object goes.
        std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        // Only the soft limit is lowered. Lowering the hard one would stop an unprivileged process
        // from raising it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    FileSizeLimit::~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
    }

    ScopedEnv::ScopedEnv (const char* n, const juce::String& value) : name (n)
    {
        // Copied before setenv, which may invalidate the pointer from getenv. The flag separates a
        // variable that was unset from one that was set but empty, so the destructor can restore
        // either state.
        if (auto* v = std::getenv (n)) { hadOld = true; old = v; }
        setenv (n, value.toRawUTF8(), 1);
    }

    ScopedEnv::~ScopedEnv()
    {
        if (hadOld) setenv (name.toRawUTF8(), old.toRawUTF8(), 1);
        else unsetenv (name.toRawUTF8());
    }
}
