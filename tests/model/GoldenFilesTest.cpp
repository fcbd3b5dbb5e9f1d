#include "model/ConfigurationFile.h"
#include "model/SettingsFile.h"
#include "model/JsonValues.h"
#include "model/MediaPathResolver.h"
#include "model/PinHash.h"
#include "app/Log.h"
#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Pins what the show and settings files look like byte for byte, what their readers return and
// the log lines both write, against the files in tests/model/golden/. Any change of the file
// format, of a default or of a log line shows here as a difference.
//
// ZENTREL_WRITE_GOLDEN=1 writes the golden files anew from what the code does now; review the
// difference before committing it.

using namespace zentrel::model;
using TempFolder = zentrel::test::PrivateTempFolder;

namespace
{
    // Unset and empty both mean compare. Any other value switches to writing, "0" included,
    // because just the presence of text is tested.
    bool writingGolden() { return juce::SystemStats::getEnvironmentVariable ("ZENTREL_WRITE_GOLDEN", {}).isNotEmpty(); }

    // Comparing and writing both get their path here, so a rewritten file is the one the next run
    // compares with.
    juce::File goldenFile (const juce::String& name)
    {
        return zentrel::test::sourceDir().getChildFile ("tests/model/golden").getChildFile (name);
    }

    // Compares with the golden file, naming the first line that differs.
    void expectGolden (const juce::String& name, const juce::String& actual)
    {
        auto file = goldenFile (name);
        // Write mode compares nothing: a run with the variable set passes here whatever the code
        // produced, unless the file cannot be written.
        if (writingGolden())
        {
            // Lets the first write work in a tree without the folder. The result is not looked at,
            // since a failure shows in the write that follows.
            file.getParentDirectory().createDirectory();
            // The two false flags keep the file free of UTF-16 and of a byte order mark, and the
            // null line ending leaves the line ends of the text as they are. Converting them would
            // make the next comparison differ from what was produced.
            ASSERT_TRUE (file.replaceWithText (actual, false, false, nullptr)) << name;
            return;
        }
        // A failed ASSERT leaves this function but not the test that called it, so one run can
        // report several golden files that are missing or differ.
        ASSERT_TRUE (file.existsAsFile()) << "missing golden file " << name;
        const auto expected = file.loadFileAsString();
        if (expected == actual)
            return;
        // addLines drops the line ends while splitting, so two texts that differ just in those
        // give equal lists and fall through to the last message.
        juce::StringArray want, got;
        want.addLines (expected);
        got.addLines (actual);
        // Runs to the end of the longer list. An index past the end of a StringArray gives an
        // empty string, so with 3 lines wanted and 5 found, the line at index 3 is compared with
        // "" and reported if it holds text.
        for (int i = 0; i < juce::jmax (want.size(), got.size()); ++i)
            if (want[i] != got[i])
            {
                // Counts from 1, as editors do.
                ADD_FAILURE() << name << " differs at line " << (i + 1) << "\n  expected: "
                              << want[i].toStdString() << "\n  actual:   " << got[i].toStdString();
                // Stops at the first difference: one added or lost line shifts those after it, and
                // listing them would bury the cause.
                return;
            }
        // Reached when the texts differ but no line does, as with "\r\n" against "\n" or a final
        // line end that one side lacks.
        ADD_FAILURE() << name << " differs in its line ends";
    }

    // Paths below the test's own folder read the same on every machine.
    struct Normaliser
    {
        // Full path of the test's folder, without a slash at its end.
        juce::String folder;
        // Filled by the tests as soon as a hash is known. A hash that is not listed stays in the
        // text and makes the comparison fail.
        juce::StringArray hashes;   // salted PIN hashes, new every run
        // Texts that depend on where the test's folder lies, each with what stands for it.
        std::vector<std::pair<juce::String, juce::String>> placed;

        // Works on its own copy of the text. The order counts: the folder goes last, because a
        // placed text that contained the folder's path could no longer be found once that path had
        // been replaced.
        juce::String operator() (juce::String text) const
        {
            for (auto& h : hashes)
                text = text.replace (h, "<pin hash>");
            for (auto& [found, standIn] : placed)
                text = text.replace (found, standIn);
            // With the folder /tmp/x, the path /tmp/x/Audio/opening.wav becomes
            // <folder>/Audio/opening.wav, while the part below the folder is still compared.
            return text.replace (folder, "<folder>");
        }
    };

    // The log lines written while it lives.
    struct LogCapture
    {
        // The old log file is remembered in the initialiser list, before the body points the log
        // elsewhere. Asking for it later would give back the capture file itself.
        explicit LogCapture (const juce::File& f) : file (f), previous (zentrel::app::log::getFile())
        {
            // Starts from no file, in step with `taken` being 0.
            file.deleteFile();
            zentrel::app::log::setFile (file);
        }
        // Puts the log back where it was, so that later tests do not go on writing into this
        // test's folder.
        ~LogCapture() { zentrel::app::log::setFile (previous); }

        // Returns what was logged since the last call and moves the mark on. If the file held 40
        // characters at one call and holds 65 at the next, the second returns the last 25. With
        // nothing new it returns an empty text. It relies on the log growing at its end: after a
        // truncation the mark would no longer fit the file.
        juce::String take()
        {
            auto all = file.loadFileAsString();
            auto fresh = all.substring (taken);
            taken = all.length();
            return fresh;
        }

        juce::File file, previous;
        // Length in characters, not bytes, of the log already handed out, since it is used as an
        // index into a juce::String.
        int taken = 0;
    };

    //==============================================================================
    // Every field of the records as text, one per line.
    struct Dump
    {
        juce::String out;
        // Nesting level of the block being written. At depth 2 a line starts with four spaces.
        int depth = 0;

        void line (const juce::String& text) { out << juce::String::repeatedString ("  ", depth) << text << "\n"; }
        // The quotes tell a text from a number, "5" from 5, and make an empty text visible. Quotes
        // inside the value are not escaped: the dump is meant for comparing, not for parsing.
        void field (const char* name, const juce::String& v) { line (juce::String (name) + " = \"" + v + "\""); }
        // Needed for string literals. Without it a const char* would pick the bool overload, since
        // a built-in conversion is preferred to building a juce::String, and would print as true.
        void field (const char* name, const char* v) { field (name, juce::String (v)); }
        void field (const char* name, int v) { line (juce::String (name) + " = " + juce::String (v)); }
        void field (const char* name, bool v) { line (juce::String (name) + " = " + (v ? "true" : "false")); }
        void field (const char* name, double v) { line (juce::String (name) + " = " + juce::var (v).toString()); }
        // Widens first, so the rounding of the float is kept: 0.7f goes on as roughly 0.699999988
        // and not as 0.7.
        void field (const char* name, float v) { field (name, (double) v); }
        // Widening to 64 bits keeps the alpha byte out of the sign bit, so 0xff123456 stays
        // positive. Leading zeros are not printed: a colour of 0x00000012 reads 0x12.
        void colour (const char* name, juce::uint32 v) { line (juce::String (name) + " = 0x" + juce::String::toHexString ((juce::int64) v)); }

        // Runs the body at once and before returning, so the lambdas passed in may capture loop
        // variables by reference. The depth is raised after the title and lowered again at the
        // end, which leaves the title level with the block's neighbours.
        template <typename Body>
        void block (const juce::String& title, Body body)
        {
            line (title);
            ++depth;
            body();
            --depth;
        }

        // Lists the fields of all message types whatever the type is, so a field that was not
        // stored shows with the value the reader left in it. The list is kept by hand: a field
        // added to SceneMessage goes unchecked in the dumps until it is added here.
        void message (const SceneMessage& m)
        {
            field ("type", m.type);
            field ("enabled", m.enabled);
            field ("name", m.name);
            field ("trigger", m.trigger);
            field ("delayMs", m.delayMs);
            field ("oscAddress", m.oscAddress);
            field ("oscValue", m.oscValue);
            field ("oscValueType", m.oscValueType);
            field ("oscHostname", m.oscHostname);
            field ("oscPort", m.oscPort);
            field ("midiDeviceName", m.midiDeviceName);
            field ("midiType", m.midiType);
            field ("midiChannel", m.midiChannel);
            field ("midiData1", m.midiData1);
            field ("midiData2", m.midiData2);
            field ("mqttBrokerName", m.mqttBrokerName);
            field ("mqttTopic", m.mqttTopic);
            field ("mqttPayload", m.mqttPayload);
        }

        void marker (const MessageMarker& mk)
        {
            field ("triggerType", mk.triggerType);
            field ("timePosition", mk.timePosition);
            block ("message", [&] { message (mk.message); });
        }

        // The three lists are dumped whatever the slot mode, so an item or message that turns up
        // in the wrong kind of slot shows. An empty list leaves no line.
        void slot (const SlotData& s)
        {
            field ("index", s.index);
            field ("title", s.title);
            field ("filePath", s.filePath);
            colour ("colour", s.colour);
            field ("playState", s.playState);
            field ("hasCustomTitle", s.hasCustomTitle);
            field ("hasCustomColour", s.hasCustomColour);
            field ("slotMode", s.slotMode);
            field ("volume", s.volume);
            field ("singlePlayback", s.singlePlayback);
            field ("loop", s.loop);
            field ("useFadeIn", s.useFadeIn);
            field ("useFadeOut", s.useFadeOut);
            field ("monitorFlag", s.monitorFlag);
            field ("missingFile", s.missingFile);
            field ("missingFilePath", s.missingFilePath);
            field ("startTime", s.startTime);
            field ("endTime", s.endTime);
            for (auto& item : s.playlistItems)
                block ("playlistItem", [&]
                {
                    field ("filePath", item.filePath);
                    field ("title", item.title);
                    field ("volume", item.volume);
                    field ("useFadeIn", item.useFadeIn);
                    field ("useFadeOut", item.useFadeOut);
                    field ("startTime", item.startTime);
                    field ("endTime", item.endTime);
                    field ("duration", item.duration);
                });
            for (auto& m : s.sceneMessages)
                block ("sceneMessage", [&] { message (m); });
            for (auto& mk : s.messageMarkers)
                block ("messageMarker", [&] { marker (mk); });
        }

        // Used for hosts from a show and from the settings alike, so a changed line here alters
        // the golden files of both.
        void host (const OSCHost& h)
        {
            field ("name", h.name);
            field ("hostname", h.hostname);
            field ("port", h.port);
            field ("enabled", h.enabled);
            for (auto& e : h.endpoints)
                block ("endpoint", [&]
                {
                    field ("endpoint", e.endpoint);
                    field ("value", e.value);
                    field ("valueType", e.valueType);
                    field ("trigger", e.trigger);
                    field ("enabled", e.enabled);
                });
        }

        // Prints the port and the network fields side by side without regard to the connection
        // type, so values left over from the other type are seen too.
        void device (const MIDIDevice& d)
        {
            field ("name", d.name);
            field ("connectionType", d.connectionType);
            field ("port", d.port);
            field ("networkHost", d.networkHost);
            field ("networkPort", d.networkPort);
            field ("enabled", d.enabled);
            for (auto& m : d.messages)
                block ("message", [&]
                {
                    field ("name", m.name);
                    field ("type", m.type);
                    field ("channel", m.channel);
                    field ("data1", m.data1);
                    field ("data2", m.data2);
                    field ("pitchBend", m.pitchBend);
                    field ("trigger", m.trigger);
                    field ("enabled", m.enabled);
                });
        }

        void broker (const MQTTBroker& b)
        {
            field ("name", b.name);
            field ("hostname", b.hostname);
            field ("port", b.port);
            field ("username", b.username);
            field ("password", b.password);
            field ("clientId", b.clientId);
            field ("enabled", b.enabled);
            field ("startupTopic", b.startupTopic);
            field ("startupMessage", b.startupMessage);
            field ("shutdownTopic", b.shutdownTopic);
            field ("shutdownMessage", b.shutdownMessage);
            field ("bothTopic", b.bothTopic);
            field ("bothMessage", b.bothMessage);
            field ("configLoadTopic", b.configLoadTopic);
            field ("configLoadMessage", b.configLoadMessage);
            field ("configUnloadTopic", b.configUnloadTopic);
            field ("configUnloadMessage", b.configUnloadMessage);
        }

        // Shared by the show dump, the settings dump and the merge dump. Entries keep the order of
        // their list, so a reordering counts as a difference.
        void lists (const std::vector<OSCHost>& hosts, const std::vector<MIDIDevice>& devices,
                    const std::vector<MQTTBroker>& brokers)
        {
            for (auto& h : hosts)
                block ("oscHost", [&] { host (h); });
            for (auto& d : devices)
                block ("midiDevice", [&] { device (d); });
            for (auto& b : brokers)
                block ("mqttBroker", [&] { broker (b); });
        }

        // Dumps the show even when `ok` is false, so what a failed read leaves in it is pinned as
        // well.
        void readResult (const ConfigurationReader::Result& r)
        {
            field ("ok", r.ok);
            field ("error", r.error);
            field ("pathsCorrected", r.pathsCorrected);
            field ("missingFiles", r.missingFiles);
            field ("currentPage", r.show.currentPage);
            for (auto& page : r.show.pages)
                block ("page", [&]
                {
                    field ("name", page.name);
                    field ("rows", page.rows);
                    field ("cols", page.cols);
                    colour ("standardColour", page.standardColour);
                    for (auto& s : page.slots)
                        block ("slot", [&] { slot (s); });
                });
            // An empty list prints nothing below, so for a list that came back empty these flags
            // are the trace left in the dump.
            field ("hasOscHosts", r.show.hasOscHosts);
            field ("hasMidiDevices", r.show.hasMidiDevices);
            field ("hasMqttBrokers", r.show.hasMqttBrokers);
            lists (r.show.oscHosts, r.show.midiDevices, r.show.mqttBrokers);
        }

        void settings (const SettingsValues& s)
        {
            field ("audioDevice", s.audioDevice);
            field ("bufferSize", s.bufferSize);
            field ("sampleRate", s.sampleRate);
            field ("autoReconnectEnabled", s.autoReconnectEnabled);
            field ("monitorDevice", s.monitorDevice);
            field ("monitorEnabled", s.monitorEnabled);
            field ("showVolumeControl", s.showVolumeControl);
            field ("preCacheCloudFiles", s.preCacheCloudFiles);
            field ("enableMediaControls", s.enableMediaControls);
            field ("rememberVolume", s.rememberVolume);
            field ("linkToMasterVolume", s.linkToMasterVolume);
            field ("volume", s.volume);
            field ("isMuted", s.isMuted);
            field ("fadeInTime", s.fadeInTime);
            field ("fadeOutTime", s.fadeOutTime);
            field ("timelineScale", s.timelineScale);
            field ("showLevelMeter", s.showLevelMeter);
            field ("showLevelMeterMarkings", s.showLevelMeterMarkings);
            field ("showVolumeMarkings", s.showVolumeMarkings);
            field ("talkVolumeReduction", s.talkVolumeReduction);
            field ("language", s.language);
            field ("theme", s.theme);
            field ("oscEnabled", s.oscEnabled);
            field ("oscReceivePort", s.oscReceivePort);
            field ("oscSendEnabled", s.oscSendEnabled);
            field ("oscSendHost", s.oscSendHost);
            field ("oscSendPort", s.oscSendPort);
            field ("midiEnabled", s.midiEnabled);
            field ("midiInputDevice", s.midiInputDevice);
            field ("mqttEnabled", s.mqttEnabled);
            lists (s.oscHosts, s.midiDevices, s.mqttBrokers);
            for (auto& m : s.midiInputMappings)
                block ("midiInputMapping", [&]
                {
                    field ("commandType", m.commandType);
                    field ("midiChannel", m.midiChannel);
                    field ("midiType", m.midiType);
                    field ("data1", m.data1);
                    field ("slotIndex", m.slotIndex);
                    field ("enabled", m.enabled);
                });
            // One line an entry, in list order: a dropped, added or moved path shows.
            for (auto& r : s.recentConfigs)
                field ("recentConfig", r);
            field ("autoloadConfig", s.autoloadConfig);
            field ("updateServerUrl", s.updateServerUrl);
            block ("adminLock", [&]
            {
                auto& a = s.adminLock;
                field ("enabled", a.enabled);
                // Differs from run to run, so a test adds the hash to `normalise.hashes` before
                // this text reaches the comparison.
                field ("pinHash", a.pinHash);
                field ("lockSettings", a.lockSettings);
                field ("lockPageManagement", a.lockPageManagement);
                field ("lockSlotEditing", a.lockSlotEditing);
                field ("lockProtocols", a.lockProtocols);
                field ("lockSlotMessages", a.lockSlotMessages);
                field ("lockColorPicker", a.lockColorPicker);
                field ("lockScenes", a.lockScenes);
                field ("lockMainVolume", a.lockMainVolume);
                field ("showOption", a.showOption);
            });
        }

        void report (const SettingsReadReport& r)
        {
            // Whatever is neither loaded nor missing prints as invalid. A status added to the enum
            // would read so too until it gets a name of its own here.
            field ("status", r.status == SettingsReadReport::Status::loaded ? "loaded"
                           : r.status == SettingsReadReport::Status::missing ? "missing" : "invalid");
            // The keys are joined in the order the reader reports them, which makes that order
            // part of the golden file.
            field ("presentKeys", r.presentKeys.joinIntoString (","));
            field ("legacyMidiXml", r.legacyMidiXml);
            field ("pinUpgraded", r.pinUpgraded);
            field ("adminLockRead", r.adminLockRead);
            // A File that was never set has an empty path and prints as "".
            field ("movedAsideTo", r.movedAsideTo.getFullPathName());
        }
    };

    //==============================================================================
    // A message with every field away from its default, those of the other types too (the
    // writer stores only its own type's).
    SceneMessage richMessage (int type, int n)
    {
        // `n` keeps the messages apart, so a mix-up between two of them shows. For n = 1 the delay
        // is 250, the OSC port 9101, the MIDI channel 4 and the data bytes 8 and 89. An n above 13
        // takes the channel past 16, the highest MIDI has, so keep below that where the MIDI
        // fields matter.
        SceneMessage m;
        m.type = type;
        m.enabled = false;
        // The quotes have to be escaped in JSON, and the dash and the last letter lie outside
        // ASCII, so the name tests both on the way out and back. fromUTF8 is needed because a
        // juce::String built straight from a const char* expects ASCII.
        m.name = "Message " + juce::String (n) + juce::String::fromUTF8 (" \"quoted\" – \xc3\xa5");
        m.trigger = SceneTrigger::Delay;
        m.delayMs = 250 * n;
        m.oscAddress = "/cue/" + juce::String (n);
        m.oscValue = "0.75";
        m.oscValueType = OSCValueType::Float32;
        m.oscHostname = "10.0.0." + juce::String (n);
        m.oscPort = 9100 + n;
        m.midiDeviceName = "Desk " + juce::String (n);
        m.midiType = MIDIMessageType::ControlChange;
        m.midiChannel = 3 + n;
        m.midiData1 = 7 + n;
        m.midiData2 = 90 - n;
        m.mqttBrokerName = "Broker " + juce::String (n);
        m.mqttTopic = "show/cue/" + juce::String (n);
        // A payload that is JSON itself, {"go": 1} for n = 1. It has to come back as text and not
        // as a nested object.
        m.mqttPayload = "{\"go\": " + juce::String (n) + "}";
        return m;
    }

    // Makes real media files below `folder` for the paths that should be found again, so the
    // folder has to exist for as long as the show is read or written. Slots 0 to 4 are indexed
    // without a check: the page made here needs at least five.
    ShowDocument richShow (const juce::File& folder)
    {
        auto audio = folder.getChildFile ("Audio");
        ShowDocument show;
        show.currentPage = 1;

        auto page = PageData::make (2, 3, juce::String::fromUTF8 ("Main – Act I"), 0xff123456);

        // A reference into page.slots, like those below. It holds while the vector is not resized
        // and the page has not been moved into the show, which is done last.
        auto& single = page.slots[0];
        single.setFilePath (zentrel::test::makeMediaFile (audio.getChildFile ("opening.wav")).getFullPathName());
        single.setCustomTitle ("Opening");
        // False here and true on the next slot, so both values of the flag pass through writer and
        // reader.
        single.setColour (0xffabcdef, false);
        // The fractions in this show are exact in binary, so a difference in the golden file is a
        // changed value and not rounding.
        single.setVolume (1.5f);
        single.singlePlayback = true;
        single.loop = true;
        single.useFadeIn = false;
        single.useFadeOut = false;
        single.startTime = 1.25;
        single.endTime = 9.5;
        // Pairs each trigger type with another message type: t = 0 gives TimePosition at 2.5, t =
        // 1 gives End at 5.0, t = 2 gives Pause at 7.5. The middle message is the disabled one.
        // Resume, the fourth trigger type used, comes with the playlist slot.
        for (int t = 0; t < 3; ++t)
        {
            MessageMarker marker;
            marker.triggerType = t == 0 ? MessageTriggerType::TimePosition : t == 1 ? MessageTriggerType::End : MessageTriggerType::Pause;
            marker.timePosition = 2.5 * (t + 1);
            marker.message = richMessage (t, t + 1);
            marker.message.enabled = t != 1;
            single.messageMarkers.push_back (marker);
        }

        page.slots[1].setCustomTitle ("Announcement");
        page.slots[1].setColour (0xff00ff00, true);

        // No media file is made for this path, so it is still missing when the show is read back.
        auto& missing = page.slots[2];
        missing.setMissingFile (audio.getChildFile ("gone.wav").getFullPathName());
        missing.setCustomTitle ("Gone but kept");

        auto& playlist = page.slots[3];
        playlist.slotMode = SlotMode::Playlist;
        playlist.setVolume (0.5f);
        playlist.setFilePath (zentrel::test::makeMediaFile (audio.getChildFile ("list-owner.wav")).getFullPathName());
        // The fade flags are set so that no two items match: neither for item 0, fade-in for item
        // 1, fade-out for item 2. Item 2 gets volume 2.25, start 1.0 and end 8.0.
        for (int i = 0; i < 3; ++i)
        {
            PlaylistItem item;
            // The third item keeps its path empty, so an item with just a title is covered too.
            if (i < 2)
                item.filePath = zentrel::test::makeMediaFile (audio.getChildFile ("item" + juce::String (i) + ".flac")).getFullPathName();
            item.title = "Item " + juce::String (i);
            item.volume = 0.25f + (float) i;
            item.useFadeIn = i == 1;
            item.useFadeOut = i == 2;
            item.startTime = 0.5 * i;
            item.endTime = 4.0 * i;
            item.duration = 99.0;
            playlist.playlistItems.push_back (item);
        }
        MessageMarker resume;
        resume.triggerType = MessageTriggerType::Resume;
        resume.message = richMessage (SceneMessageType::MQTT, 9);
        playlist.messageMarkers.push_back (resume);

        auto& scene = page.slots[4];
        scene.slotMode = SlotMode::Scene;
        scene.setCustomTitle ("Blackout");
        // Message 10 runs at Start, 11 on Delay and 12 on EndAsEvent, and the last is disabled.
        // The numbers do not overlap with those of the markers, so a message in the wrong list can
        // be told by its name.
        for (int t = 0; t < 3; ++t)
        {
            auto m = richMessage (t, 10 + t);
            m.trigger = t == 0 ? SceneTrigger::Start : t == 1 ? SceneTrigger::Delay : SceneTrigger::EndAsEvent;
            m.enabled = t != 2;
            scene.sceneMessages.push_back (m);
        }
        // A scene slot also keeps fades and markers it never stores.
        MessageMarker stray;
        // If scene slots began to store markers, "Message 20" would turn up in show_rich.json.
        stray.message = richMessage (SceneMessageType::OSC, 20);
        scene.messageMarkers.push_back (stray);

        show.pages.push_back (std::move (page));
        // A plain page after the rich one, which shows what a page with nothing set costs in the
        // file and that the page order holds.
        show.pages.push_back (PageData::make (1, 1, "Second", defaultSlotColour));
        return show;
    }

    // Supplies one crowded and at least one sparse entry of each kind. The odd show refers to
    // several of these entries by name or port, so renaming one here changes what the merge finds
    // there.
    zentrel::test::ConfigLists richLists()
    {
        zentrel::test::ConfigLists lists;

        OSCHost lights;
        lights.name = "Lights";
        lights.hostname = "10.0.0.5";
        lights.port = 8000;
        lights.enabled = false;
        // Runs through the triggers 0 to 4. The value type wraps round with t % 4, so t = 4 has
        // type 0 again, and t = 3 is the disabled endpoint.
        for (int t = 0; t <= 4; ++t)
            lights.endpoints.push_back ({ "/lifecycle/" + juce::String (t), "v" + juce::String (t), t % 4, t, t != 3 });
        lists.oscHosts.push_back (lights);

        // Its single endpoint has neither the ConfigLoad nor the ConfigUnload trigger, in contrast
        // to the host above.
        OSCHost startupOnly;
        startupOnly.name = "Video";
        startupOnly.hostname = "10.0.0.6";
        startupOnly.endpoints.push_back ({ "/go", "1", OSCValueType::Bool, LifecycleTrigger::Both, true });
        lists.oscHosts.push_back (startupOnly);

        MIDIDevice desk;
        desk.name = "Desk";
        desk.connectionType = 1;
        desk.port = "Desk Port 1";
        desk.networkHost = "192.0.2.10";
        desk.networkPort = 5008;
        desk.enabled = false;
        // Values step with t so that a swapped field shows: t = 0 gives channel 2, data 10 and 20,
        // bend -4000; t = 4 gives channel 6, data 14 and 24, bend 0, and is disabled.
        for (int t = 0; t <= 4; ++t)
        {
            MIDIMessageData m;
            m.name = "Lifecycle " + juce::String (t);
            m.type = MIDIMessageType::PitchBend;
            m.channel = 2 + t;
            m.data1 = 10 + t;
            m.data2 = 20 + t;
            m.pitchBend = -4000 + 1000 * t;
            m.trigger = t;
            m.enabled = t != 4;
            desk.messages.add (m);
        }
        lists.midiDevices.push_back (desk);

        MIDIDevice quiet;
        quiet.name = "Quiet";
        quiet.port = "Quiet Port";
        // A message left at its defaults, to pin what those are.
        quiet.messages.add (MIDIMessageData());
        lists.midiDevices.push_back (quiet);

        MQTTBroker full;
        full.name = "Broker";
        full.hostname = "127.0.0.1";
        full.port = 1884;
        full.username = "operator";
        full.password = "secret-password";
        full.clientId = "zentrel-stage";
        full.enabled = false;
        full.startupTopic = "show/startup";         full.startupMessage = "up";
        full.shutdownTopic = "show/shutdown";       full.shutdownMessage = "down";
        full.bothTopic = "show/both";               full.bothMessage = "either";
        full.configLoadTopic = "show/load";         full.configLoadMessage = "loaded";
        full.configUnloadTopic = "show/unload";     full.configUnloadMessage = "unloaded";
        lists.mqttBrokers.push_back (full);

        // Has an unload message but no unload topic, which shows how half a pair is treated.
        MQTTBroker loadOnly;
        loadOnly.name = "Loader";
        loadOnly.hostname = "broker.local";
        loadOnly.configLoadTopic = "only/load";
        loadOnly.configLoadMessage = "1";
        loadOnly.configUnloadMessage = "not written without a topic";
        lists.mqttBrokers.push_back (loadOnly);

        // Has a startup topic alone and no topic for loading or unloading a configuration.
        MQTTBroker none;
        none.name = "Silent";
        none.hostname = "silent.local";
        none.startupTopic = "never/in/show";
        lists.mqttBrokers.push_back (none);
        return lists;
    }

    // Serves twice: saved and read back, and as the ground over which sparse texts are read. In
    // the second use a value the reader leaves alone keeps its unusual setting and so stands apart
    // from one that was reset.
    SettingsValues richSettings()
    {
        auto lists = richLists();
        SettingsValues s;
        s.audioDevice = juce::String::fromUTF8 ("Scarlett – 18i20");
        s.bufferSize = 256;
        s.sampleRate = 48000.0;
        s.autoReconnectEnabled = false;
        s.monitorDevice = "Headphones";
        s.monitorEnabled = true;
        s.showVolumeControl = false;
        s.preCacheCloudFiles = false;
        s.enableMediaControls = true;
        s.rememberVolume = true;
        s.linkToMasterVolume = true;
        s.volume = 63.5;
        s.isMuted = true;
        s.fadeInTime = 0.25f;
        s.fadeOutTime = 2.5f;
        s.timelineScale = 12.0f;
        s.showLevelMeter = false;
        s.showLevelMeterMarkings = false;
        s.showVolumeMarkings = true;
        // Not exact in binary, unlike the other floats here, so the golden file also pins how the
        // rounding of a float is written.
        s.talkVolumeReduction = 0.7f;
        s.language = 1;
        s.theme = 1;
        s.oscEnabled = true;
        s.oscReceivePort = 9500;
        s.oscSendEnabled = true;
        s.oscSendHost = "10.1.1.1";
        s.oscSendPort = 9501;
        s.oscHosts = lists.oscHosts;
        s.midiEnabled = true;
        s.midiDevices = lists.midiDevices;
        s.midiInputDevice = "Keys";
        // One slot command that is disabled and one volume command that is enabled with slot index
        // -1: the negative index has to survive the round trip.
        s.midiInputMappings.push_back ({ MIDICommandType::SlotPlay, 2, 144, 60, 13, false });
        s.midiInputMappings.push_back ({ MIDICommandType::Volume, 16, 176, 7, -1, true });
        s.mqttEnabled = true;
        s.mqttBrokers = lists.mqttBrokers;
        s.recentConfigs = { "/shows/a.json", juce::String::fromUTF8 ("/shows/b – \xc3\xa5.json") };
        s.autoloadConfig = "/shows/a.json";
        s.updateServerUrl = "https://updates.example.org/zentrel";
        auto& a = s.adminLock;
        a.enabled = true;
        // Stores a salted hash, so a test that uses these settings adds adminLock.pinHash to the
        // normaliser before it compares.
        a.setPin ("2468");
        a.lockSettings = a.lockPageManagement = a.lockSlotEditing = a.lockProtocols = true;
        a.lockSlotMessages = a.lockColorPicker = a.lockScenes = a.lockMainVolume = a.showOption = true;
        return s;
    }

    // Odd files: wrong types, missing keys, keys of older versions, numbers out of range.
    // "<folder>" stands for the test's folder.
    const char* const oddShowText = R"({
  "currentPage": "2",
  "pages": [
    { "name": 42, "rows": "2", "cols": 99, "standardColour": "ff00ff00",
      "slots": [
        { "hasFile": 1, "filePath": "<folder>/Audio/present.wav", "relativeFilePath": "", "customTitle": 7,
          "slotColour": "ffabcdef", "volume": "1.75", "singlePlayback": 1, "loop": "true", "useFadeIn": 0,
          "useFadeOut": null, "startTime": "2.5s", "endTime": 1e999, "slotMode": 1.9,
          "playlistItems": [
            { "filePath": 5, "title": null, "volume": "x", "useFadeIn": "0", "startTime": -1, "endTime": "3" },
            17,
            { "title": "only a title", "volume": 1e300 },
            { "filePath": "<folder>/Elsewhere/item.flac", "relativeFilePath": "Audio/item.flac", "useFadeOut": 0 }
          ],
          "playlistMessageMarkers": [
            { "triggerType": "1", "timePosition": "4.5", "enabled": 0,
              "message": { "type": 1, "midiChannel": "5", "midiData1": 3.7, "trigger": 2, "delayMs": 50, "oscAddress": "/ignored" } },
            { "message": [] },
            "not an object"
          ] },
        "not a slot",
        { "customTitle": "Old style", "customColour": "ff112233", "volume": 5, "slotMode": 2,
          "sceneMessages": [
            { "type": "2", "mqttTopic": 12, "mqttPayload": null, "trigger": "4", "delayMs": "abc", "enabled": "false" },
            { "type": 7, "name": "unknown type", "oscAddress": "/x" },
            { "type": 0, "oscPort": 1e20, "oscValueType": -3, "oscValue": true, "oscHostname": "h", "midiChannel": 9 }
          ] },
        { "hasFile": true, "filePath": "/nowhere/Audio/found.wav", "relativeFilePath": "Audio/found.wav", "slotName": "not read" },
        { "hasFile": "1", "filePath": "C:\\Shows\\Audio\\searched.wav", "relativeFilePath": "", "customTitle": "Searched" },
        { "hasFile": true, "filePath": "/gone/away.wav", "customTitle": "Away", "volume": -3 },
        { "slotName": "Named", "slotColour": 123, "slotMode": "0", "startTime": "abc",
          "messageMarkers": [ { "triggerType": 0, "message": { "type": 2, "mqttBrokerName": "B", "name": "marker" } } ] },
        { "hasFile": false, "filePath": "/not/read.wav", "customTitle": "Old no file" }
      ] },
    12,
    { "name": null, "rows": 0, "cols": -5, "standardColour": "zz", "slots": {} }
  ],
  "oscHosts": [
    { "name": "Lights", "hostname": 5, "port": "8000", "enabled": "1",
      "endpoints": [ { "endpoint": "/load", "value": 1.5, "valueType": "1", "trigger": 3, "enabled": 1 },
                     { "endpoint": "/startup", "trigger": 0 }, { "trigger": "4" }, [] ] },
    "junk",
    { "name": "New host", "hostname": "10.9.9.9", "port": 7000, "endpoints": [ { "endpoint": "/x", "trigger": 4 } ] },
    { "name": "No endpoints" }
  ],
  "midiDevices": [
    { "name": "Desk", "portIdentifier": "Desk Port 1", "enabled": 0,
      "messages": [ { "name": "m", "type": "2", "channel": 3, "data1": "64", "data2": 1e999, "pitchBendValue": "-100",
                      "pitchBend": 55, "trigger": 3, "enabled": true }, { "trigger": 1 }, { "trigger": 4 } ] },
    { "name": "Unknown", "portIdentifier": "none", "messages": [] },
    { "portIdentifier": "Quiet Port", "messages": [ { "trigger": "3", "name": "by port" } ] }
  ],
  "mqttBrokers": [
    { "name": "Broker", "hostname": "127.0.0.1", "configLoadTopic": 5, "configUnloadTopic": null, "configUnloadMessage": "x",
      "username": "not read", "port": 1 },
    { "name": "Other", "hostname": "h" },
    { "name": "Loader", "hostname": "broker.local", "configUnloadTopic": "u" }
  ]
})";

    // Some numbers are chosen for where they stop fitting: 1e999 exceeds the largest double, about
    // 1.8e308, while 1e300 fits a double but not a float, and 1e12 fits no 32-bit int. The first
    // OSC host has just the two split endpoint lists, the second has `endpoints` and a split list
    // together. In a raw string the backslashes reach the JSON parser as they stand, and a closing
    // bracket followed by a quote would end the text early.
    const char* const oddSettingsText = R"({
  "audioDevice": 5, "bufferSize": "512", "sampleRate": "44100.5",
  "monitorDevice": null, "monitorEnabled": "1",
  "volumePosition": 1,
  "preCacheCloudFiles": 0, "enableMediaControls": "true", "rememberVolume": true, "linkToMasterVolume": 1.5,
  "volume": 250, "isMuted": 1,
  "fadeInTime": "x", "fadeOutTime": 1e999, "timelineScale": 1e300, "showLevelMeter": null,
  "showLevelMeterMarkings": "0", "showVolumeMarkings": [], "talkVolumeReduction": "0.3",
  "language": "Swedish", "theme": "Light",
  "oscEnabled": "yes", "oscReceivePort": 1e12, "oscSendEnabled": 2, "oscSendHost": 12, "oscSendPort": "abc",
  "oscHosts": [
    { "name": "Old", "hostname": "h", "port": "9", "enabled": 1,
      "startupEndpoints": [ { "endpoint": "/s", "value": "1", "trigger": 4, "valueType": 3 } ],
      "shutdownEndpoints": [ { "endpoint": "/d" }, 3 ] },
    { "name": "New", "endpoints": [ { "endpoint": "/n", "valueType": 2, "trigger": "3", "enabled": "0" }, null ],
      "startupEndpoints": [ { "endpoint": "/ignored" } ] },
    "junk",
    {}
  ],
  "midiEnabled": 1, "midiDevices": "<devices><device name=\"Old\"/></devices>",
  "midiInputDevice": null,
  "midiInputMappings": [ { "commandType": "8", "midiChannel": 2.5, "slotIndex": -1, "enabled": "1" }, {}, 4 ],
  "mqttEnabled": true,
  "mqttBrokers": [ { "name": "B", "port": "1883", "username": null, "configLoadTopic": 4, "password": 99 }, [] ],
  "recentConfigs": [ "/a.json", "", 5, null, { "x": 1 } ],
  "autoloadConfig": null, "updateServerUrl": "  https://u.example/  ",
  "adminLock": { "enabled": 1, "pin": "1234", "lockScenes": "1", "showOption": true, "lockSettings": 0 },
  "unknownKey": "kept in the document"
})";

    // Read over non-default values: what an absent or odd key leaves alone.
    const char* const partialSettingsText = R"({
  "rememberVolume": false, "volume": 12, "isMuted": true,
  "showVolumeControl": true, "volumePosition": 1,
  "language": "English", "theme": "Dark",
  "midiDevices": [ { "name": "Net", "connectionType": "1", "networkHost": "h", "networkPort": "5010", "enabled": true,
                     "messages": [ { "name": "pb", "type": 4, "pitchBend": -8192, "pitchBendValue": 5, "trigger": 2 }, "x" ] } ],
  "midiInputMappings": null,
  "mqttBrokers": "not a list",
  "recentConfigs": "not a list",
  "adminLock": "not an object"
})";

    struct Golden : ::testing::Test
    {
        TempFolder temp;
        Normaliser normalise { temp.folder.getFullPathName(), {}, {} };
        // Declared after `temp` and so destroyed before it: the log is turned away from this file
        // before the folder's own destructor runs.
        LogCapture logged { temp.file ("log.txt") };

        // Returns the text as it lies on disk and not what the writer was given. EXPECT is used
        // because ASSERT cannot be used in a function that returns a value, so after a failed save
        // the test goes on with whatever the file holds, an empty text if there is none.
        juce::String save (const juce::File& file, const ShowDocument& show, const zentrel::test::ConfigLists& lists)
        {
            EXPECT_TRUE (ConfigurationWriter::saveConfiguration (file, show, lists.oscHosts, lists.midiDevices, lists.mqttBrokers).wasOk());
            return file.loadFileAsString();
        }

        juce::String dumpRead (const ConfigurationReader::Result& r)
        {
            Dump d;
            d.readResult (r);
            return d.out;
        }

        juce::String dumpLists (const zentrel::test::ConfigLists& lists)
        {
            Dump d;
            d.lists (lists.oscHosts, lists.midiDevices, lists.mqttBrokers);
            return d.out;
        }

        // Puts report and values under separate titles, as some of their names could otherwise be
        // mixed up.
        juce::String dumpSettings (const SettingsReadReport& report, const SettingsValues& values)
        {
            Dump d;
            d.block ("report", [&] { d.report (report); });
            d.block ("values", [&] { d.settings (values); });
            return d.out;
        }

        void golden (const juce::String& name, const juce::String& text) { expectGolden (name, normalise (text)); }
    };
}

//==============================================================================
TEST_F (Golden, RichShowWrittenAndReadBack)
{
    auto show = richShow (temp.folder);
    auto lists = richLists();
    // Throws away what building the show may have logged, so that the next piece starts with the
    // save.
    logged.take();

    auto file = temp.file ("Shows/rich.json");
    // The show lies in Shows, beside Audio and not above it, so a media path relative to it has to
    // climb first, as in ../Audio/opening.wav.
    file.getParentDirectory().createDirectory();
    const auto written = save (file, show, lists);
    golden ("show_rich.json", written);
    golden ("show_rich_save.log", logged.take());

    auto read = ConfigurationReader::readFile (file);
    // Taken before the merges below, which would otherwise add their lines to this piece.
    golden ("show_rich_read.log", logged.take());
    golden ("show_rich_read.txt", dumpRead (read));

    // Merged into the lists they came from, and into lists that lack them.
    auto merged = lists;
    // Merging changes the lists it is given. It works on a copy here because `lists` is needed
    // unchanged for the second save.
    ConfigurationReader::mergeConfigMessages (read.show, merged.oscHosts, merged.midiDevices, merged.mqttBrokers);
    zentrel::test::ConfigLists fresh;
    ConfigurationReader::mergeConfigMessages (read.show, fresh.oscHosts, fresh.midiDevices, fresh.mqttBrokers);
    // One piece of log for both merges, the one into the filled lists first.
    golden ("show_rich_merge.log", logged.take());
    golden ("show_rich_merged.txt", dumpLists (merged) + "--- into empty lists\n" + dumpLists (fresh));

    // What was read writes back as it was.
    EXPECT_EQ (written, save (temp.file ("Shows/again.json"), read.show, lists));
}

// Sets little beyond what is needed for an entry to have a load or unload message, so a changed
// default shows here even where the rich show overrides it.
TEST_F (Golden, DefaultShowWrittenAndReadBack)
{
    ShowDocument show;
    show.pages.push_back (PageData::make (1, 2, {}, defaultSlotColour));
    zentrel::test::ConfigLists lists;
    OSCHost host;
    host.endpoints.push_back ({});
    // The endpoint was added as a default one in the line above, and just its trigger is changed.
    host.endpoints.back().trigger = LifecycleTrigger::ConfigLoad;
    lists.oscHosts.push_back (host);
    MIDIDevice device;
    device.messages.add ({});
    // getReference is needed because operator[] of a juce::Array returns a copy, and setting the
    // trigger on that would be lost.
    device.messages.getReference (0).trigger = LifecycleTrigger::ConfigUnload;
    lists.midiDevices.push_back (device);
    MQTTBroker broker;
    broker.configLoadTopic = "t";
    lists.mqttBrokers.push_back (broker);
    logged.take();

    auto file = temp.file ("defaults.json");
    golden ("show_defaults.json", save (file, show, lists));
    auto read = ConfigurationReader::readFile (file);
    // The log was last cut before the save, so this piece holds the lines of the save and of the
    // read.
    golden ("show_defaults_read.log", logged.take());
    golden ("show_defaults_read.txt", dumpRead (read));
}

TEST_F (Golden, OddShowReadAndWrittenBack)
{
    // What lies on disk decides which paths can be resolved. present.wav is where its full path
    // says. found.wav and item.flac have a dead full path but a relative one that fits.
    // searched.wav matches by file name alone, as it lies in Deep/Down. Nothing is made for
    // away.wav.
    zentrel::test::makeMediaFile (temp.file ("Audio/present.wav"));
    zentrel::test::makeMediaFile (temp.file ("Audio/found.wav"));
    zentrel::test::makeMediaFile (temp.file ("Audio/item.flac"));
    zentrel::test::makeMediaFile (temp.file ("Deep/Down/searched.wav"));
    logged.take();

    // The path goes into the JSON without escaping, which works for forward slashes; a backslash
    // would start an escape sequence. The odd text itself has to stay ASCII, because it is turned
    // into a juce::String without fromUTF8.
    auto text = juce::String (oddShowText).replace ("<folder>", temp.folder.getFullPathName());
    // Read from text, so there is no show file whose place could be used: the folder is passed
    // along instead.
    auto read = ConfigurationReader::readText (text, temp.folder);
    golden ("show_odd_read.log", logged.take());
    golden ("show_odd_read.txt", dumpRead (read));

    // Some entries of the odd show meet a partner here and some do not: "Lights", "Desk", "Broker"
    // and "Loader" exist by name, "New host", "Unknown" and "Other" do not. One MIDI device has no
    // name and gives just "Quiet Port", the port of the device called Quiet.
    auto lists = richLists();
    ConfigurationReader::mergeConfigMessages (read.show, lists.oscHosts, lists.midiDevices, lists.mqttBrokers);
    golden ("show_odd_merge.log", logged.take());
    golden ("show_odd_merged.txt", dumpLists (lists));

    // A file outside the show's folder is written relative to it: the way up to the root is as
    // long as the temporary folder is deep.
    const auto awayFromFolder = MediaPathResolver::relativePath (juce::File ("/gone/away.wav"), temp.folder);
    ASSERT_TRUE (awayFromFolder.endsWith ("../gone/away.wav")) << awayFromFolder;
    // The quotes are part of what is looked for, so a whole JSON string is replaced and not the
    // tail of a longer path. It has to be registered before the comparison that follows.
    normalise.placed.push_back ({ "\"" + awayFromFolder + "\"", "\"<up from folder>/gone/away.wav\"" });
    golden ("show_odd_written.json", save (temp.file ("odd-again.json"), read.show, lists));
    // Drops the lines of the save, which would otherwise open the log of the empty show.
    logged.take();

    // A file without pages or message lists.
    auto empty = ConfigurationReader::readText ("{}", temp.folder);
    // Merges a show without message lists into empty lists. Lines logged by this end up in the
    // same piece as those of the read.
    zentrel::test::ConfigLists untouched;
    ConfigurationReader::mergeConfigMessages (empty.show, untouched.oscHosts, untouched.midiDevices, untouched.mqttBrokers);
    golden ("show_empty_read.log", logged.take());
    golden ("show_empty_read.txt", dumpRead (empty));
}

TEST_F (Golden, RichSettingsWrittenAndReadBack)
{
    auto values = richSettings();
    // Registered before the first comparison, because the saved file contains the hash as well as
    // the dump.
    normalise.hashes.add (values.adminLock.pinHash);
    auto file = temp.file ("settings.json");
    logged.take();

    ASSERT_TRUE (SettingsFile::saveSettings (file, values).wasOk());
    const auto written = file.loadFileAsString();
    golden ("settings_rich.json", written);
    golden ("settings_rich_save.log", logged.take());

    // Starts from the defaults, so an unusual value in the dump must have come from the file. The
    // hash read back has to equal the saved one, or it would not be replaced and the dump would
    // differ.
    SettingsValues read;
    auto report = SettingsFile::loadSettings (file, read);
    golden ("settings_rich_read.txt", dumpSettings (report, read));
    golden ("settings_rich_read.log", logged.take());
    // Loading has to leave a file of the current form as it is. The odd settings are the contrast:
    // there the load itself rewrites the file.
    EXPECT_EQ (written, file.loadFileAsString());
}

TEST_F (Golden, DefaultSettingsWrittenAndReadBack)
{
    SettingsValues values;
    auto file = temp.file ("settings.json");
    logged.take();
    ASSERT_TRUE (SettingsFile::saveSettings (file, values).wasOk());
    golden ("settings_defaults.json", file.loadFileAsString());
    golden ("settings_defaults_save.log", logged.take());

    SettingsValues read;
    auto report = SettingsFile::loadSettings (file, read);
    golden ("settings_defaults_read.txt", dumpSettings (report, read));

    // An empty object read over values that are all changed.
    auto over = richSettings();
    // Needed although this hash is not saved: it appears in the dump of the values below.
    normalise.hashes.add (over.adminLock.pinHash);
    // Reads into `over` itself, so what "{}" does not mention can be seen to stay or change.
    auto emptyReport = SettingsFile::readText ("{}", over);
    golden ("settings_empty_over_rich.txt", dumpSettings (emptyReport, over));
    // Covers both reads of this test, the one from the file and the one of the empty object.
    golden ("settings_defaults_read.log", logged.take());
}

TEST_F (Golden, OddSettingsReadAndWrittenBack)
{
    auto file = temp.file ("settings.json");
    // Goes through a file instead of readText, since part of what is checked is what loading does
    // to that file.
    ASSERT_TRUE (file.replaceWithText (oddSettingsText));
    logged.take();

    SettingsValues read;
    auto report = SettingsFile::loadSettings (file, read);
    // The PIN kept in the clear is now a hash of it, on disk too.
    EXPECT_TRUE (read.adminLock.checkPin ("1234"));
    // The hash is made while loading, so it cannot be registered any earlier, and it has to be
    // there before the dump and the rewritten file are compared.
    normalise.hashes.add (read.adminLock.pinHash);
    golden ("settings_odd_read.log", logged.take());
    golden ("settings_odd_read.txt", dumpSettings (report, read));
    // Read before the test saves anything, so it holds what the load alone left on disk.
    golden ("settings_odd_rewritten.json", file.loadFileAsString());

    // Saves what was read over the file the load had rewritten. Having both results as golden
    // files keeps the upgrade during loading apart from a full save.
    ASSERT_TRUE (SettingsFile::saveSettings (file, read).wasOk());
    golden ("settings_odd_written.json", file.loadFileAsString());
    golden ("settings_odd_save.log", logged.take());

    // Keys of an older or partial file read over changed values.
    auto over = richSettings();
    // Added to the hash registered earlier, which stays in the list: the two sets of settings
    // carry different hashes.
    normalise.hashes.add (over.adminLock.pinHash);
    auto partial = SettingsFile::readText (partialSettingsText, over);
    golden ("settings_partial_over_rich.txt", dumpSettings (partial, over));
    // Goes onto the file left by the save above and not onto a new one, so if a save keeps
    // anything of the file it replaces, that shows in the golden file.
    ASSERT_TRUE (SettingsFile::saveSettings (file, over).wasOk());
    golden ("settings_partial_written.json", file.loadFileAsString());
    // Holds the lines of the partial read and of the save after it, as the log was last cut before
    // both.
    golden ("settings_partial.log", logged.take());
}
