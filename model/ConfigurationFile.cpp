#include "model/ConfigurationFile.h"
#include "model/AtomicFile.h"
#include "model/FileReading.h"
#include "model/JsonValues.h"
#include "model/MediaPathResolver.h"
#include "app/Log.h"
#include "app/SlotPaletteEntries.h"

namespace zentrel::model
{
    using namespace zentrel::app;

    using namespace zentrel::model::json;

    namespace
    {
        void log (const juce::String& line) { zentrel::app::log::write (line); }

        juce::String onOff (bool b) { return b ? "ON" : "OFF"; }

        const juce::Array<juce::var>* arrayOf (const juce::var& object, const char* key)
        {
            const auto& v = get (object, key);
            return v.isArray() ? v.getArray() : nullptr;
        }
    }

    juce::String colourToText (juce::uint32 argb)
    {
        return juce::String::toHexString ((int) argb);
    }

    juce::uint32 colourFromText (const juce::String& text)
    {
        return juce::CharacterFunctions::HexParser<juce::uint32>::parse (text.getCharPointer());
    }

    //==============================================================================
    namespace records
    {
        juce::var sceneMessageToVar (const SceneMessage& m, bool withSceneKeys)
        {
            auto o = newObject();
            set (o, "type", m.type);
            set (o, "name", m.name);
            set (o, "enabled", m.enabled);
            if (withSceneKeys)
            {
                set (o, "trigger", m.trigger);
                set (o, "delayMs", m.delayMs);
            }
            if (m.type == SceneMessageType::OSC)
            {
                set (o, "oscAddress", m.oscAddress);
                set (o, "oscHostname", m.oscHostname);
                set (o, "oscPort", m.oscPort);
                set (o, "oscValueType", m.oscValueType);
                set (o, "oscValue", m.oscValue);
            }
            else if (m.type == SceneMessageType::MIDI)
            {
                set (o, "midiDeviceName", m.midiDeviceName);
                set (o, "midiChannel", m.midiChannel);
                set (o, "midiType", m.midiType);
                set (o, "midiData1", m.midiData1);
                set (o, "midiData2", m.midiData2);
            }
            else if (m.type == SceneMessageType::MQTT)
            {
                set (o, "mqttBrokerName", m.mqttBrokerName);
                set (o, "mqttTopic", m.mqttTopic);
                set (o, "mqttPayload", m.mqttPayload);
            }
            return o;
        }

        static void readTypedKeys (const juce::var& v, SceneMessage& m)
        {
            if (m.type == SceneMessageType::MIDI)
            {
                read (v, "midiDeviceName", m.midiDeviceName);
                read (v, "midiChannel", m.midiChannel);
                read (v, "midiType", m.midiType);
                read (v, "midiData1", m.midiData1);
                read (v, "midiData2", m.midiData2);
            }
            else if (m.type == SceneMessageType::MQTT)
            {
                read (v, "mqttBrokerName", m.mqttBrokerName);
                read (v, "mqttTopic", m.mqttTopic);
                read (v, "mqttPayload", m.mqttPayload);
            }
            else if (m.type == SceneMessageType::OSC)
            {
                read (v, "oscAddress", m.oscAddress);
                read (v, "oscHostname", m.oscHostname);
                read (v, "oscPort", m.oscPort);
                read (v, "oscValueType", m.oscValueType);
                read (v, "oscValue", m.oscValue);
            }
        }

        SceneMessage sceneMessageFromVar (const juce::var& v, bool withSceneKeys)
        {
            SceneMessage m;
            read (v, "type", m.type);
            read (v, "name", m.name);
            read (v, "enabled", m.enabled);
            if (withSceneKeys)
            {
                read (v, "trigger", m.trigger);
                read (v, "delayMs", m.delayMs);
            }
            readTypedKeys (v, m);
            return m;
        }

        juce::var markerToVar (const MessageMarker& mk)
        {
            auto o = newObject();
            set (o, "triggerType", mk.triggerType);
            set (o, "timePosition", mk.timePosition);
            set (o, "enabled", mk.message.enabled);
            set (o, "message", sceneMessageToVar (mk.message, false));
            return o;
        }

        MessageMarker markerFromVar (const juce::var& v)
        {
            MessageMarker mk;
            read (v, "triggerType", mk.triggerType);
            read (v, "timePosition", mk.timePosition);
            read (v, "enabled", mk.message.enabled);
            const auto& msg = get (v, "message");
            if (json::isObject (msg))
            {
                read (msg, "type", mk.message.type);
                read (msg, "name", mk.message.name);
                read (msg, "enabled", mk.message.enabled);
                readTypedKeys (msg, mk.message);
            }
            return mk;
        }

        juce::var endpointToVar (const OSCEndpoint& e)
        {
            auto o = newObject();
            set (o, "endpoint", e.endpoint);
            set (o, "value", e.value);
            set (o, "valueType", e.valueType);
            set (o, "trigger", e.trigger);
            set (o, "enabled", e.enabled);
            return o;
        }

        OSCEndpoint endpointFromVar (const juce::var& v)
        {
            // Absent keys read as empty, 0 and false in stored lists.
            OSCEndpoint e;
            e.valueType = toInt (get (v, "valueType"));
            e.trigger = toInt (get (v, "trigger"));
            e.enabled = toBool (get (v, "enabled"));
            e.endpoint = toText (get (v, "endpoint"));
            e.value = toText (get (v, "value"));
            return e;
        }

        juce::var midiMessageToVar (const MIDIMessageData& m, const char* pitchBendKey)
        {
            auto o = newObject();
            set (o, "name", m.name);
            set (o, "type", m.type);
            set (o, "channel", m.channel);
            set (o, "data1", m.data1);
            set (o, "data2", m.data2);
            set (o, pitchBendKey, m.pitchBend);
            set (o, "trigger", m.trigger);
            set (o, "enabled", m.enabled);
            return o;
        }

        MIDIMessageData midiMessageFromVar (const juce::var& v, const char* pitchBendKey)
        {
            MIDIMessageData m;
            m.name = toText (get (v, "name"));
            m.type = toInt (get (v, "type"));
            m.channel = toInt (get (v, "channel"));
            m.data1 = toInt (get (v, "data1"));
            m.data2 = toInt (get (v, "data2"));
            m.pitchBend = toInt (get (v, pitchBendKey));
            m.trigger = toInt (get (v, "trigger"));
            m.enabled = toBool (get (v, "enabled"));
            return m;
        }
    }

    //==============================================================================
    namespace
    {
        juce::var slotToVar (const SlotData& slot, const juce::File& folder)
        {
            auto o = newObject();

            // A slot keeps its file reference even while the file is absent (a missing file, a
            // removed drive), so the next load marks it missing instead of emptying it.
            auto path = slot.referencedPath();
            bool hasFile = path.isNotEmpty();
            set (o, "hasFile", hasFile);
            if (hasFile)
            {
                set (o, "filePath", path);
                auto file = MediaPathResolver::toFile (path);
                set (o, "relativeFilePath", file != juce::File() ? MediaPathResolver::relativePath (file, folder) : path);
                if (slot.hasCustomTitle)
                    set (o, "customTitle", slot.title);
            }
            else if (slot.hasCustomTitle)
            {
                set (o, "slotName", slot.title);
            }

            set (o, "slotColour", colourToText (slot.colour));
            set (o, "volume", (double) slot.volume);
            set (o, "singlePlayback", slot.singlePlayback);
            set (o, "loop", slot.loop);
            bool scene = slot.slotMode == SlotMode::Scene;
            set (o, "useFadeIn", scene ? false : slot.useFadeIn);
            set (o, "useFadeOut", scene ? false : slot.useFadeOut);
            set (o, "startTime", slot.startTime);
            set (o, "endTime", slot.endTime);
            set (o, "slotMode", slot.slotMode);

            auto markers = [&]
            {
                juce::Array<juce::var> list;
                for (auto& mk : slot.messageMarkers)
                    list.add (records::markerToVar (mk));
                return list;
            };

            if (slot.slotMode == SlotMode::Playlist)
            {
                juce::Array<juce::var> items;
                for (auto& item : slot.playlistItems)
                {
                    auto io = newObject();
                    set (io, "filePath", item.filePath);
                    auto file = MediaPathResolver::toFile (item.filePath);
                    set (io, "relativeFilePath", item.filePath.isEmpty() ? juce::String()
                                                 : file != juce::File() ? MediaPathResolver::relativePath (file, folder)
                                                 : item.filePath);
                    set (io, "title", item.title);
                    set (io, "volume", (double) item.volume);
                    set (io, "useFadeIn", item.useFadeIn);
                    set (io, "useFadeOut", item.useFadeOut);
                    set (io, "startTime", item.startTime);
                    set (io, "endTime", item.endTime);
                    items.add (io);
                }
                set (o, "playlistItems", items);
                if (! slot.messageMarkers.empty())
                    set (o, "playlistMessageMarkers", markers());
            }
            else if (slot.slotMode == SlotMode::Scene)
            {
                juce::Array<juce::var> messages;
                for (auto& m : slot.sceneMessages)
                    messages.add (records::sceneMessageToVar (m, true));
                set (o, "sceneMessages", messages);
            }
            else if (slot.slotMode == SlotMode::Single && ! slot.messageMarkers.empty())
            {
                set (o, "messageMarkers", markers());
            }
            return o;
        }
    }

    juce::var ConfigurationWriter::buildDocument (const ShowDocument& show, const juce::File& target,
                                                  const std::vector<OSCHost>& oscHosts,
                                                  const std::vector<MIDIDevice>& midiDevices,
                                                  const std::vector<MQTTBroker>& mqttBrokers)
    {
        auto folder = target.getParentDirectory();
        auto root = newObject();
        set (root, "currentPage", show.currentPage);

        juce::Array<juce::var> pages;
        for (auto& page : show.pages)
        {
            auto po = newObject();
            set (po, "name", page.name);
            set (po, "rows", page.rows);
            set (po, "cols", page.cols);
            set (po, "standardColour", colourToText (page.standardColour));
            juce::Array<juce::var> slots;
            for (auto& slot : page.slots)
                slots.add (slotToVar (slot, folder));
            set (po, "slots", slots);
            pages.add (po);
        }
        set (root, "pages", pages);

        juce::Array<juce::var> hosts;
        for (auto& host : oscHosts)
        {
            juce::Array<juce::var> endpoints;
            for (auto& e : host.endpoints)
                if (LifecycleTrigger::isConfigTrigger (e.trigger))
                    endpoints.add (records::endpointToVar (e));
            if (endpoints.isEmpty())
                continue;
            auto ho = newObject();
            set (ho, "name", host.name);
            set (ho, "hostname", host.hostname);
            set (ho, "port", host.port);
            set (ho, "enabled", host.enabled);
            set (ho, "endpoints", endpoints);
            hosts.add (ho);
        }
        set (root, "oscHosts", hosts);

        juce::Array<juce::var> devices;
        for (auto& device : midiDevices)
        {
            juce::Array<juce::var> messages;
            for (auto& m : device.messages)
                if (LifecycleTrigger::isConfigTrigger (m.trigger))
                    messages.add (records::midiMessageToVar (m, "pitchBendValue"));
            if (messages.isEmpty())
                continue;
            auto d = newObject();
            set (d, "name", device.name);
            set (d, "portIdentifier", device.port);
            set (d, "enabled", device.enabled);
            set (d, "messages", messages);
            devices.add (d);
        }
        set (root, "midiDevices", devices);

        juce::Array<juce::var> brokers;
        for (auto& broker : mqttBrokers)
        {
            if (broker.configLoadTopic.isEmpty() && broker.configUnloadTopic.isEmpty())
                continue;
            auto b = newObject();
            set (b, "name", broker.name);
            set (b, "hostname", broker.hostname);
            set (b, "port", broker.port);
            // The configuration file is shared and archived: no login goes into it.
            set (b, "username", juce::String());
            set (b, "password", juce::String());
            set (b, "clientId", broker.clientId);
            set (b, "enabled", broker.enabled);
            if (broker.configLoadTopic.isNotEmpty())
            {
                set (b, "configLoadTopic", broker.configLoadTopic);
                set (b, "configLoadMessage", broker.configLoadMessage);
            }
            if (broker.configUnloadTopic.isNotEmpty())
            {
                set (b, "configUnloadTopic", broker.configUnloadTopic);
                set (b, "configUnloadMessage", broker.configUnloadMessage);
            }
            brokers.add (b);
        }
        set (root, "mqttBrokers", brokers);
        return root;
    }

    juce::Result ConfigurationWriter::saveConfiguration (const juce::File& target, const ShowDocument& show,
                                                         const std::vector<OSCHost>& oscHosts,
                                                         const std::vector<MIDIDevice>& midiDevices,
                                                         const std::vector<MQTTBroker>& mqttBrokers)
    {
        auto document = buildDocument (show, target, oscHosts, midiDevices, mqttBrokers);
        auto result = writeFileAtomically (target, json::toText (document, true));
        if (result.wasOk())
            log ("Configuration saved to: " + target.getFullPathName());
        else
            log ("ERROR: Failed to save configuration to " + target.getFullPathName() + ": " + result.getErrorMessage());
        return result;
    }

    //==============================================================================
    namespace
    {
        struct SlotReader
        {
            MediaPathResolver& resolver;
            ConfigurationReader::Result& result;
            ShowReadListener* listener = nullptr;

            void corrected()
            {
                result.pathsCorrected = true;
                if (listener != nullptr)
                    listener->pathCorrected();
            }

            void readSlot (const juce::var& so, int elementIndex, SlotData& slot)
            {
                if (toBool (get (so, "hasFile")))
                {
                    auto fullPath = toText (get (so, "filePath"));
                    auto relative = toText (get (so, "relativeFilePath"));
                    log ("    Slot " + juce::String (elementIndex) + ": " + fullPath);
                    auto found = resolver.resolve (fullPath, relative);
                    if (found.found)
                    {
                        if (found.how == MediaPathResolver::Result::How::absolute)
                        {
                            log ("      File found via absolute path");
                            if (relative.isEmpty())
                                log ("      Added relative path: "
                                     + MediaPathResolver::relativePath (juce::File (found.path), resolver.getFolder()));
                        }
                        else if (found.how == MediaPathResolver::Result::How::relative)
                            log ("      File found via relative path, updated absolute path");
                        else
                            log ("      File found by search: " + found.path);

                        slot.setFilePath (found.path);
                        log ("      File loaded");
                        if (has (so, "customTitle"))
                        {
                            slot.setCustomTitle (toText (get (so, "customTitle")));
                            log ("      Custom title: " + slot.title);
                        }
                        if (found.corrected)
                            corrected();
                    }
                    else
                    {
                        log ("      WARNING: File not found - marking as missing");
                        // Keep the path the file names, in this system's spelling when it is one
                        // of ours, so the next save writes it back.
                        auto asFile = MediaPathResolver::toFile (fullPath);
                        slot.setMissingFile (fullPath);
                        if (asFile != juce::File() && asFile.getFullPathName() != fullPath)
                            slot.missingFilePath = asFile.getFullPathName();
                        ++result.missingFiles;
                        if (has (so, "customTitle"))
                        {
                            slot.setCustomTitle (toText (get (so, "customTitle")));
                            log ("      Custom title preserved: " + slot.title);
                        }
                    }
                }
                else if (has (so, "slotName"))
                {
                    slot.setCustomTitle (toText (get (so, "slotName")));
                    log ("    Slot " + juce::String (elementIndex) + " name: " + slot.title);
                }
                else if (has (so, "customTitle"))
                {
                    slot.setCustomTitle (toText (get (so, "customTitle")));
                    log ("    Slot " + juce::String (elementIndex) + " name (old format): " + slot.title);
                }

                if (has (so, "slotColour"))
                {
                    auto text = toText (get (so, "slotColour"));
                    slot.setColour (colourFromText (text), false);
                    log ("      Slot color loaded: " + text);
                }
                else if (has (so, "customColour"))
                {
                    slot.setColour (colourFromText (toText (get (so, "customColour"))), true);
                    log ("      Custom color set (old format)");
                }

                float volume = slot.volume;
                if (read (so, "volume", volume))
                {
                    slot.setVolume (volume);
                    log ("      Volume set to: " + juce::String (volume));
                }
                if (read (so, "singlePlayback", slot.singlePlayback))
                    log ("      Single playback set to: " + onOff (slot.singlePlayback));
                if (read (so, "loop", slot.loop))
                    log ("      Loop set to: " + onOff (slot.loop));
                read (so, "useFadeIn", slot.useFadeIn);
                read (so, "useFadeOut", slot.useFadeOut);
                if (read (so, "startTime", slot.startTime))
                    log ("      Start time set to: " + juce::String (slot.startTime, 2) + "s");
                if (read (so, "endTime", slot.endTime))
                    log ("      End time set to: " + juce::String (slot.endTime, 2) + "s");
                if (read (so, "slotMode", slot.slotMode))
                    log ("      Slot mode set to: " + SlotMode::toLogText (slot.slotMode));

                if (auto* items = arrayOf (so, "playlistItems"))
                {
                    std::vector<PlaylistItem> list;
                    for (auto& iv : *items)
                    {
                        if (! json::isObject (iv))
                            continue;
                        PlaylistItem item;
                        if (has (iv, "filePath"))
                        {
                            auto fullPath = toText (get (iv, "filePath"));
                            // An item's search is not announced: the status line speaks of slots.
                            auto found = resolver.resolve (fullPath, toText (get (iv, "relativeFilePath")), false);
                            if (found.found)
                            {
                                item.filePath = found.path;
                                if (found.corrected)
                                    corrected();
                            }
                            else
                            {
                                // Kept as it is, so the next save writes it back unchanged.
                                item.filePath = fullPath;
                            }
                        }
                        read (iv, "title", item.title);
                        read (iv, "volume", item.volume);
                        read (iv, "useFadeIn", item.useFadeIn);
                        read (iv, "useFadeOut", item.useFadeOut);
                        read (iv, "startTime", item.startTime);
                        read (iv, "endTime", item.endTime);
                        list.push_back (std::move (item));
                    }
                    slot.setPlaylistItems (list);
                    log ("      Loaded " + juce::String ((int) list.size()) + " playlist items");
                }

                if (auto* messages = arrayOf (so, "sceneMessages"))
                {
                    std::vector<SceneMessage> list;
                    for (auto& mv : *messages)
                        if (json::isObject (mv))
                            list.push_back (records::sceneMessageFromVar (mv, true));
                    slot.setSceneMessages (list);
                    log ("      Loaded " + juce::String ((int) list.size()) + " scene messages");
                }

                auto readMarkers = [&] (const char* key, const char* what)
                {
                    if (auto* markers = arrayOf (so, key))
                    {
                        std::vector<MessageMarker> list;
                        for (auto& mv : *markers)
                            if (json::isObject (mv))
                                list.push_back (records::markerFromVar (mv));
                        slot.setMessageMarkers (list);
                        log ("      Loaded " + juce::String ((int) list.size()) + what);
                    }
                };
                readMarkers ("messageMarkers", " message markers");
                readMarkers ("playlistMessageMarkers", " playlist message markers");
            }
        };

    }

    ParsedConfiguration ConfigurationReader::parseFile (const juce::File& file)
    {
        auto refuse = [] (const juce::String& error)
        {
            ParsedConfiguration p;
            p.error = error;
            log ("ERROR: " + error);
            return p;
        };

        if (! file.existsAsFile())
            return refuse ("Configuration file not found");

        log ("Reading file...");
        const auto whole = readWholeFile (file, maxFileSize);
        const auto path = file.getFullPathName();
        switch (whole.status)
        {
            case WholeFile::Status::ok:         break;
            case WholeFile::Status::missing:    return refuse ("Configuration file not found");
            case WholeFile::Status::notRegular: return refuse ("Configuration file is not a regular file: " + path);
            case WholeFile::Status::tooLarge:   return refuse ("Configuration file is too large: " + path);
            case WholeFile::Status::unreadable: return refuse ("Configuration file cannot be read: " + path + " (" + whole.reason + ")");
        }

        return parseText (json::textFromBytes (whole.data.getData(), whole.data.getSize()), file.getParentDirectory());
    }

    ParsedConfiguration ConfigurationReader::parseText (const juce::String& text, const juce::File& folder)
    {
        ParsedConfiguration parsed;
        juce::String parseError;
        if (! json::parse (text, parsed.root, parseError) || ! json::isObject (parsed.root))
        {
            parsed.root = juce::var();
            parsed.error = "Invalid configuration file";
            log ("ERROR: " + parsed.error);
            return parsed;
        }

        if (auto* pages = arrayOf (parsed.root, "pages"); pages != nullptr && pages->size() > maxPagesInFile)
        {
            parsed.error = "Invalid configuration file: " + juce::String (pages->size())
                         + " pages, at most " + juce::String (maxPagesInFile) + " are allowed";
            parsed.root = juce::var();
            log ("ERROR: " + parsed.error);
            return parsed;
        }

        parsed.ok = true;
        parsed.folder = folder;
        log ("File parsed successfully");
        return parsed;
    }

    ConfigurationReader::Result ConfigurationReader::readFile (const juce::File& file, std::function<void()> onSearchStarting)
    {
        struct Searches : ShowReadListener
        {
            std::function<void()> f;
            void searchStarting() override { if (f) f(); }
        } searches;
        searches.f = std::move (onSearchStarting);
        return buildShow (parseFile (file), &searches);
    }

    ConfigurationReader::Result ConfigurationReader::readText (const juce::String& text, const juce::File& folder,
                                                               std::function<void()> onSearchStarting)
    {
        struct Searches : ShowReadListener
        {
            std::function<void()> f;
            void searchStarting() override { if (f) f(); }
        } searches;
        searches.f = std::move (onSearchStarting);
        return buildShow (parseText (text, folder), &searches);
    }

    ConfigurationReader::Result ConfigurationReader::buildShow (const ParsedConfiguration& parsed, ShowReadListener* listener)
    {
        Result result;
        if (! parsed.ok)
        {
            result.error = parsed.error;
            return result;
        }

        const auto& root = parsed.root;
        auto* pages = arrayOf (root, "pages");

        MediaPathResolver resolver (parsed.folder);
        if (listener != nullptr)
            resolver.onSearchStarting = [listener] { listener->searchStarting(); };
        SlotReader slotReader { resolver, result, listener };
        auto& show = result.show;

        log ("Loading pages from configuration...");
        if (pages == nullptr)
        {
            log ("No pages array found in configuration");
        }
        else
        {
            log ("Found " + juce::String (pages->size()) + " pages in config");
            for (int i = 0; i < pages->size(); ++i)
            {
                const auto& pv = pages->getReference (i);
                log ("Loading page " + juce::String (i + 1) + "...");
                if (json::isObject (pv))
                {
                    int rows = 0, cols = 0;
                    read (pv, "rows", rows);
                    read (pv, "cols", cols);
                    auto name = toText (get (pv, "name"));
                    log ("  Page name: " + name + ", rows: " + juce::String (rows) + ", cols: " + juce::String (cols));
                    // Pages hold 1 to 8 rows and columns; a damaged file cannot ask for more.
                    rows = juce::jlimit (minGridSize, maxGridSize, rows);
                    cols = juce::jlimit (minGridSize, maxGridSize, cols);

                    // A new page takes a palette colour at random; the file's colour replaces it.
                    const bool hasColour = has (pv, "standardColour");
                    const auto colour = hasColour ? colourFromText (toText (get (pv, "standardColour")))
                                                  : zentrel::app::SlotPalette::randomColour();

                    auto page = PageData::make (rows, cols, name, colour);
                    log ("  Page created");
                    if (hasColour)
                        log ("  Page color loaded: " + toText (get (pv, "standardColour")));
                    if (listener != nullptr)
                        listener->pageCreated (page);

                    log ("  Loading song slots...");
                    if (auto* slots = arrayOf (pv, "slots"))
                    {
                        log ("    Found " + juce::String (slots->size()) + " slots");
                        size_t s = 0;
                        for (int e = 0; e < slots->size() && s < page.slots.size(); ++e)
                        {
                            const auto& so = slots->getReference (e);
                            if (! json::isObject (so))
                                continue;
                            slotReader.readSlot (so, e, page.slots[s]);
                            ++s;
                        }
                        log ("  Slots loaded");
                    }
                    else
                    {
                        log ("  No slots array found");
                    }
                    show.pages.push_back (std::move (page));
                    if (listener != nullptr)
                        listener->pageSlotsRead ((int) show.pages.size() - 1, show.pages.back());
                }
                log ("Page " + juce::String (i + 1) + " loaded successfully");
            }
        }

        show.currentPage = 0;
        read (root, "currentPage", show.currentPage);

        if (auto* hosts = arrayOf (root, "oscHosts"))
        {
            show.hasOscHosts = true;
            for (auto& hv : *hosts)
            {
                if (! json::isObject (hv))
                    continue;
                OSCHost host;
                host.name = toText (get (hv, "name"));
                host.hostname = toText (get (hv, "hostname"));
                host.port = toInt (get (hv, "port"));
                host.enabled = toBool (get (hv, "enabled"));
                if (auto* endpoints = arrayOf (hv, "endpoints"))
                    for (auto& ev : *endpoints)
                        if (json::isObject (ev))
                            if (auto e = records::endpointFromVar (ev); LifecycleTrigger::isConfigTrigger (e.trigger))
                                host.endpoints.push_back (e);
                show.oscHosts.push_back (std::move (host));
            }
        }

        if (auto* devices = arrayOf (root, "midiDevices"))
        {
            show.hasMidiDevices = true;
            for (auto& dv : *devices)
            {
                if (! json::isObject (dv))
                    continue;
                MIDIDevice device;
                device.name = toText (get (dv, "name"));
                device.port = toText (get (dv, "portIdentifier"));
                device.enabled = toBool (get (dv, "enabled"));
                if (auto* messages = arrayOf (dv, "messages"))
                    for (auto& mv : *messages)
                        if (json::isObject (mv))
                            if (auto m = records::midiMessageFromVar (mv, "pitchBendValue"); LifecycleTrigger::isConfigTrigger (m.trigger))
                                device.messages.add (m);
                show.midiDevices.push_back (std::move (device));
            }
        }

        if (auto* brokers = arrayOf (root, "mqttBrokers"))
        {
            show.hasMqttBrokers = true;
            for (auto& bv : *brokers)
            {
                if (! json::isObject (bv))
                    continue;
                MQTTBroker broker;
                broker.name = toText (get (bv, "name"));
                broker.hostname = toText (get (bv, "hostname"));
                if (has (bv, "configLoadTopic"))
                {
                    broker.configLoadTopic = toText (get (bv, "configLoadTopic"));
                    broker.configLoadMessage = toText (get (bv, "configLoadMessage"));
                }
                if (has (bv, "configUnloadTopic"))
                {
                    broker.configUnloadTopic = toText (get (bv, "configUnloadTopic"));
                    broker.configUnloadMessage = toText (get (bv, "configUnloadMessage"));
                }
                show.mqttBrokers.push_back (std::move (broker));
            }
        }

        result.ok = true;
        return result;
    }

    void ConfigurationReader::mergeConfigMessages (const ShowDocument& show,
                                                   std::vector<OSCHost>& oscHosts,
                                                   std::vector<MIDIDevice>& midiDevices,
                                                   std::vector<MQTTBroker>& mqttBrokers)
    {
        mergeOscHosts (show, oscHosts);
        mergeMidiDevices (show, midiDevices);
        mergeMqttBrokers (show, mqttBrokers);
    }

    void ConfigurationReader::mergeOscHosts (const ShowDocument& show, std::vector<OSCHost>& oscHosts)
    {
        if (! show.hasOscHosts)
        {
            log ("No OSC config messages in config file");
        }
        else
        {
            log ("Loading OSC config messages...");
            for (auto& fileHost : show.oscHosts)
            {
                auto it = std::find_if (oscHosts.begin(), oscHosts.end(), [&] (const OSCHost& h)
                {
                    return h.name == fileHost.name || (h.hostname == fileHost.hostname && h.port == fileHost.port);
                });
                if (it == oscHosts.end())
                {
                    OSCHost added;
                    added.name = fileHost.name;
                    added.hostname = fileHost.hostname;
                    added.port = fileHost.port;
                    added.enabled = fileHost.enabled;
                    oscHosts.push_back (std::move (added));
                    it = std::prev (oscHosts.end());
                }
                auto& eps = it->endpoints;
                eps.erase (std::remove_if (eps.begin(), eps.end(), [] (const OSCEndpoint& e)
                           { return LifecycleTrigger::isConfigTrigger (e.trigger); }), eps.end());
                for (auto& e : fileHost.endpoints)
                    eps.push_back (e);
            }
            log ("OSC config messages loaded and merged");
        }
    }

    void ConfigurationReader::mergeMidiDevices (const ShowDocument& show, std::vector<MIDIDevice>& midiDevices)
    {
        if (! show.hasMidiDevices)
        {
            log ("No MIDI config messages in config file");
        }
        else
        {
            log ("Loading MIDI config messages...");
            for (auto& fileDevice : show.midiDevices)
            {
                auto it = std::find_if (midiDevices.begin(), midiDevices.end(), [&] (const MIDIDevice& d)
                {
                    return d.name == fileDevice.name || d.port == fileDevice.port;
                });
                if (it == midiDevices.end())
                {
                    log ("WARNING: Config references MIDI device '" + fileDevice.name + "' which is not in settings - skipping");
                    continue;
                }
                juce::Array<MIDIMessageData> kept;
                for (auto& m : it->messages)
                    if (! LifecycleTrigger::isConfigTrigger (m.trigger))
                        kept.add (m);
                kept.addArray (fileDevice.messages);
                it->messages = kept;
            }
            log ("MIDI config messages loaded and merged");
        }
    }

    void ConfigurationReader::mergeMqttBrokers (const ShowDocument& show, std::vector<MQTTBroker>& mqttBrokers)
    {
        if (! show.hasMqttBrokers)
        {
            log ("No MQTT config messages in config file");
        }
        else
        {
            log ("Loading MQTT config messages...");
            for (auto& fileBroker : show.mqttBrokers)
            {
                auto it = std::find_if (mqttBrokers.begin(), mqttBrokers.end(), [&] (const MQTTBroker& b)
                {
                    return b.name == fileBroker.name && b.hostname == fileBroker.hostname;
                });
                if (it == mqttBrokers.end())
                {
                    log ("WARNING: Config references MQTT broker '" + fileBroker.name + "' which is not in settings - skipping");
                    continue;
                }
                it->configLoadTopic = fileBroker.configLoadTopic;
                it->configLoadMessage = fileBroker.configLoadMessage;
                it->configUnloadTopic = fileBroker.configUnloadTopic;
                it->configUnloadMessage = fileBroker.configUnloadMessage;
            }
            log ("MQTT config messages loaded and merged");
        }
    }
}
