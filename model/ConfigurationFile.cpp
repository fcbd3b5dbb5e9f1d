/*
 * Turns a show into a JSON document and back. On saving, buildDocument walks pages, slots and
 * output lists through field tables, and the text replaces the target in one step. Loading has
 * separate stages: parsing gives a checked tree, buildShow turns that tree into a ShowDocument
 * while looking up the media files, and the merge functions then carry the show's configuration
 * messages into the settings lists. Most tables serve both directions, so a key changed in one
 * changes what is written and what is understood. Paths are kept twice, in full and relative to
 * the show's folder.
 */
#include "model/ConfigurationFile.h"
#include "model/AtomicFile.h"
#include "model/FileReading.h"
#include "model/JsonValues.h"
#include "model/MediaPathResolver.h"
#include "model/RecordTables.h"
#include "app/Log.h"
#include "app/SlotPaletteEntries.h"

#include <set>

namespace zentrel::model
{
    using namespace zentrel::app;

    using namespace zentrel::model::json;
    using namespace zentrel::model::fields;

    namespace
    {
        // A plain function rather than direct calls to the logger, because readSlot also hands it
        // to the slot table as the place where the table's own log lines go.
        void log (const juce::String& line) { zentrel::app::log::write (line); }

        juce::String onOff (bool b) { return b ? "ON" : "OFF"; }

        // The pointer leads into the array held by the object and is good only while that object
        // keeps it. Null stands for a key that is absent as well as for one that holds something
        // else.
        const juce::Array<juce::var>* arrayOf (const juce::var& object, const char* key)
        {
            const auto& v = get (object, key);
            return v.isArray() ? v.getArray() : nullptr;
        }

        // Hands each object of the array under the key to `use`, in order (entries that are
        // not objects are skipped); false when the key holds no array.
        template <typename Use>
        bool forEachObject (const juce::var& object, const char* key, Use&& use)
        {
            auto* entries = arrayOf (object, key);
            if (entries == nullptr)
                return false;
            for (auto& e : *entries)
                if (json::isObject (e))
                    use (e);
            // An empty array counts as present and gives true. Callers build on that difference:
            // an empty list in the file is handed on as an empty list, while an absent key leaves
            // the target's value alone.
            return true;
        }

        // The records of a list of one table, when the key holds an array.
        template <typename Record, typename List = std::vector<Record>>
        bool readList (const juce::var& object, const char* key, const Table<Record>& table, List& list)
        {
            // Appends to the list without clearing it first, so callers pass a fresh one. The
            // return value is that of forEachObject: true for an empty array, false when there is
            // none.
            return forEachObject (object, key, [&] (const juce::var& e) { list.push_back (table.fromVar (e)); });
        }
    }

    // Writes the colour as lower-case hex without leading zeros: 0xff102030 becomes "ff102030",
    // and 0x00102030 becomes "102030". The shorter text still reads back to the same number, since
    // colourFromText fills up from the right.
    juce::String colourToText (juce::uint32 argb)
    {
        return juce::String::toHexString ((int) argb);
    }

    // Has no failure result. Characters that are not hex digits are passed over, so "#ff102030"
    // gives 0xff102030, and a text without any hex digit gives 0. With more than eight digits the
    // last eight count, because each new digit shifts the earlier ones up by four bits.
    juce::uint32 colourFromText (const juce::String& text)
    {
        return juce::CharacterFunctions::HexParser<juce::uint32>::parse (text.getCharPointer());
    }

    //==============================================================================
    namespace
    {
        // The keys of a slot after its file and title (which depend on the show's folder), in
        // the file's order; the reader logs most of them as it reads them.
        const Table<SlotData>& slotFields()
        {
            // Built once on the first call and then shared by reading and writing. A key the file
            // lacks leaves the slot's present value in place. The fades are an exception to a
            // plain round trip: a Scene slot with useFadeIn set to true is written with false, so
            // it comes back without the fade after a save and a load.
            static const Table<SlotData> table { Absent::keeps, {
                custom<SlotData> ("slotColour",
                    [] (const SlotData& s) { return juce::var (colourToText (s.colour)); },
                    [] (const juce::var& o, const char* k, Absent, SlotData& s)
                    {
                        // Returning false says that nothing was read, and the slot keeps the
                        // colour it had.
                        if (! has (o, k))
                            return false;
                        // The flag is false here and true for the older customColour key;
                        // otherwise both keys are read alike. customColour has no writer, so a
                        // show loaded from an older file is saved with slotColour instead.
                        s.setColour (colourFromText (toText (get (o, k))), false);
                        return true;
                    }).logs ([] (const SlotData&, const juce::var& v) { return "      Slot color loaded: " + toText (v); }),
                // Older files: a colour chosen for the slot itself.
                custom<SlotData> ("customColour", nullptr,
                    [] (const juce::var& o, const char* k, Absent, SlotData& s)
                    {
                        // This reader does not run when slotColour is there too: with both keys in
                        // a slot, slotColour decides and customColour is ignored.
                        if (! has (o, k))
                            return false;
                        s.setColour (colourFromText (toText (get (o, k))), true);
                        return true;
                    }).onlyReadIf ([] (const juce::var& o, const SlotData&) { return ! has (o, "slotColour"); })
                      .logs ([] (const SlotData&, const juce::var&) { return juce::String ("      Custom color set (old format)"); }),
                // Clamped as it is set; the log tells the file's value.
                field ("volume",         &SlotData::volume).readAs ([] (const juce::var& o, const char* k, Absent, SlotData& s)
                    {
                        // Read into a local first, because reading straight into the member would
                        // go round setVolume and its clamping. When the read fails, the slot's
                        // volume is not touched.
                        float volume = s.volume;
                        if (! read (o, k, volume))
                            return false;
                        s.setVolume (volume);
                        return true;
                    }).logs ([] (const SlotData&, const juce::var& v) { return "      Volume set to: " + juce::String ((float) toDouble (v)); }),
                field ("singlePlayback", &SlotData::singlePlayback).logs ([] (const SlotData& s, const juce::var&) { return "      Single playback set to: " + onOff (s.singlePlayback); }),
                field ("loop",           &SlotData::loop).logs ([] (const SlotData& s, const juce::var&) { return "      Loop set to: " + onOff (s.loop); }),
                // A scene has no fades.
                field ("useFadeIn",      &SlotData::useFadeIn).writtenAs ([] (const SlotData& s) { return juce::var (s.slotMode != SlotMode::Scene && s.useFadeIn); }),
                field ("useFadeOut",     &SlotData::useFadeOut).writtenAs ([] (const SlotData& s) { return juce::var (s.slotMode != SlotMode::Scene && s.useFadeOut); }),
                field ("startTime",      &SlotData::startTime).logs ([] (const SlotData& s, const juce::var&) { return "      Start time set to: " + juce::String (s.startTime, 2) + "s"; }),
                field ("endTime",        &SlotData::endTime).logs ([] (const SlotData& s, const juce::var&) { return "      End time set to: " + juce::String (s.endTime, 2) + "s"; }),
                field ("slotMode",       &SlotData::slotMode).logs ([] (const SlotData& s, const juce::var&) { return "      Slot mode set to: " + SlotMode::toLogText (s.slotMode); }),
            } };
            return table;
        }

        // The keys of a playlist item after its paths.
        const Table<PlaylistItem>& playlistItemFields()
        {
            // Used after the paths have been handled, by slotToVar on writing and by readItem on
            // reading. An item without one of these keys keeps the value a new PlaylistItem starts
            // with.
            static const Table<PlaylistItem> table { Absent::keeps, {
                field ("title",      &PlaylistItem::title),
                field ("volume",     &PlaylistItem::volume),
                field ("useFadeIn",  &PlaylistItem::useFadeIn),
                field ("useFadeOut", &PlaylistItem::useFadeOut),
                field ("startTime",  &PlaylistItem::startTime),
                field ("endTime",    &PlaylistItem::endTime),
            } };
            return table;
        }

        // A page before its slots. Its colour is read by the reader (a page without one takes
        // a palette colour).
        const Table<PageData>& pageFields()
        {
            // The colour has a writer but no reader here, as buildShow needs to know whether the
            // key is present before it picks one. Rows and columns are read unclamped through this
            // table, which serves the log; the size of the page comes from gridDimension.
            static const Table<PageData> table { Absent::keeps, {
                field ("name", &PageData::name),
                field ("rows", &PageData::rows),
                field ("cols", &PageData::cols),
                custom<PageData> ("standardColour", [] (const PageData& p) { return juce::var (colourToText (p.standardColour)); }, nullptr),
            } };
            return table;
        }

        // The show file carries only the configuration messages of the OSC hosts, MIDI outputs
        // and MQTT brokers, with what names them; absent keys read as 0, false or empty.
        const Table<OSCHost>& showOscHostFields()
        {
            // Endpoints are taken out of the shared table because they need filtering by trigger:
            // withConfigMessages adds the chosen ones on writing, and buildShow picks them on
            // reading. Left in, the table would write the full list of the host.
            static const auto table = records::oscHost().without ({ "endpoints" });
            return table;
        }

        // Name and port are both stored because mergeMidiDevices accepts either as a match. The
        // port goes under the key "portIdentifier", and the messages are handled apart from this
        // table, as they are filtered by trigger.
        const Table<MIDIDevice>& showMidiDeviceFields()
        {
            static const Table<MIDIDevice> table { Absent::clears, {
                field ("name",           &MIDIDevice::name),
                field ("portIdentifier", &MIDIDevice::port),
                field ("enabled",        &MIDIDevice::enabled),
            } };
            return table;
        }

        // A changed copy of the shared message table, so the other users of that table keep their
        // key for the pitch bend while the show file has its own.
        const Table<MIDIMessageData>& showMidiMessageFields()
        {
            static const auto table = records::midiMessage().renamed ("pitchBend", "pitchBendValue");
            return table;
        }

        // A pair of a configuration message stands in the file only with its topic.
        Field<MQTTBroker> withTopic (Field<MQTTBroker> f, juce::String MQTTBroker::* topic, const char* topicKey)
        {
            // Both fields of a pair are tied to the same topic. A broker with the load message
            // "go" and an empty load topic writes neither key. On reading, the presence of the
            // topic key counts, so a message that stands alone in the file is ignored.
            return f.onlyWrittenIf ([topic] (const MQTTBroker& b) { return (b.*topic).isNotEmpty(); })
                    .onlyReadIf ([topicKey] (const juce::var& o, const MQTTBroker&) { return has (o, topicKey); });
        }

        // Keys marked notRead are written to describe the broker but have no effect on loading.
        // What the reader needs is the name and the hostname, which mergeMqttBrokers matches on,
        // and the two topic and message pairs it copies.
        const Table<MQTTBroker>& showMqttBrokerFields()
        {
            // The show file is shared and archived: no login goes into it.
            auto blank = [] (const MQTTBroker&) { return juce::var (juce::String()); };
            static const Table<MQTTBroker> table { Absent::clears, {
                field ("name",     &MQTTBroker::name),
                field ("hostname", &MQTTBroker::hostname),
                field ("port",     &MQTTBroker::port).notRead(),
                field ("username", &MQTTBroker::username).writtenAs (blank).notRead(),
                field ("password", &MQTTBroker::password).writtenAs (blank).notRead(),
                field ("clientId", &MQTTBroker::clientId).notRead(),
                field ("enabled",  &MQTTBroker::enabled).notRead(),
                withTopic (field ("configLoadTopic",     &MQTTBroker::configLoadTopic),     &MQTTBroker::configLoadTopic,   "configLoadTopic"),
                withTopic (field ("configLoadMessage",   &MQTTBroker::configLoadMessage),   &MQTTBroker::configLoadTopic,   "configLoadTopic"),
                withTopic (field ("configUnloadTopic",   &MQTTBroker::configUnloadTopic),   &MQTTBroker::configUnloadTopic, "configUnloadTopic"),
                withTopic (field ("configUnloadMessage", &MQTTBroker::configUnloadMessage), &MQTTBroker::configUnloadTopic, "configUnloadTopic"),
            } };
            return table;
        }

        // A host or output with its configuration messages only; void when it has none.
        template <typename Record, typename Messages, typename Message>
        juce::var withConfigMessages (const Record& record, const Table<Record>& table, const char* key,
                                      const Messages& messages, const Table<Message>& messageTable)
        {
            // Messages with other triggers belong to the settings and stay out of the show file.
            // The filter runs before the record is built, as its outcome decides whether there is
            // a record at all.
            juce::Array<juce::var> list;
            for (auto& m : messages)
                if (LifecycleTrigger::isConfigTrigger (m.trigger))
                    list.add (messageTable.toVar (m));
            // The void value is the sign for buildDocument to leave the record out; an empty
            // object would be added to the list.
            if (list.isEmpty())
                return {};
            auto o = table.toVar (record);
            set (o, key, list);
            return o;
        }

        // Writes one slot with its paths, its title, the table's fields and the lists of its mode.
        // The title's key depends on the file: "customTitle" next to a file, "slotName" without
        // one. readSlot tells the two cases apart by the same "hasFile" flag, so the two functions
        // must change together.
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
                // toFile gives an empty File for a path that has no form on this system. Such a
                // path cannot be made relative, so its text is stored unchanged under both keys.
                set (o, "relativeFilePath", file != juce::File() ? MediaPathResolver::relativePath (file, folder) : path);
                if (slot.hasCustomTitle)
                    set (o, "customTitle", slot.title);
            }
            else if (slot.hasCustomTitle)
            {
                set (o, "slotName", slot.title);
            }

            slotFields().write (slot, o);

            // The mode picks which lists are saved. Playlist items still held by a slot that is
            // now a Scene are therefore not in the file and are gone after the next load. Items
            // and scene messages are written even when the list is empty, markers only when there
            // are some, and markers have a different key for Playlist and Single.
            if (slot.slotMode == SlotMode::Playlist)
            {
                juce::Array<juce::var> items;
                for (auto& item : slot.playlistItems)
                {
                    auto io = newObject();
                    set (io, "filePath", item.filePath);
                    auto file = MediaPathResolver::toFile (item.filePath);
                    // Three cases: an item without a path gets an empty text, a path this system
                    // can express is made relative to the show's folder, and any other path is
                    // repeated as it stands.
                    set (io, "relativeFilePath", item.filePath.isEmpty() ? juce::String()
                                                 : file != juce::File() ? MediaPathResolver::relativePath (file, folder)
                                                 : item.filePath);
                    playlistItemFields().write (item, io);
                    items.add (io);
                }
                set (o, "playlistItems", items);
                if (! slot.messageMarkers.empty())
                    set (o, "playlistMessageMarkers", records::marker().toVarList (slot.messageMarkers));
            }
            else if (slot.slotMode == SlotMode::Scene)
            {
                set (o, "sceneMessages", records::sceneMessage().toVarList (slot.sceneMessages));
            }
            else if (slot.slotMode == SlotMode::Single && ! slot.messageMarkers.empty())
            {
                set (o, "messageMarkers", records::marker().toVarList (slot.messageMarkers));
            }
            return o;
        }
    }

    // The target serves only to find the folder that the relative paths start from; writing is
    // left to saveConfiguration. A document built for one folder does not fit another, so saving a
    // show elsewhere needs a new one.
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
            auto po = pageFields().toVar (page);
            juce::Array<juce::var> slots;
            for (auto& slot : page.slots)
                slots.add (slotToVar (slot, folder));
            set (po, "slots", slots);
            pages.add (po);
        }
        set (root, "pages", pages);

        // Hosts and outputs without configuration messages are left out.
        juce::Array<juce::var> hosts;
        for (auto& host : oscHosts)
            if (auto o = withConfigMessages (host, showOscHostFields(), "endpoints", host.endpoints, records::oscEndpoint()); ! o.isVoid())
                hosts.add (o);
        // Set even when the list is empty. buildShow then reports the list as present but without
        // hosts, and a merge of it changes nothing in the settings. The lists of devices and
        // brokers are set in the same way.
        set (root, "oscHosts", hosts);

        juce::Array<juce::var> devices;
        for (auto& device : midiDevices)
            if (auto o = withConfigMessages (device, showMidiDeviceFields(), "messages", device.messages, showMidiMessageFields()); ! o.isVoid())
                devices.add (o);
        set (root, "midiDevices", devices);

        // A broker has no message list to filter: it holds at most one load pair and one unload
        // pair. Either topic alone is enough to include it, and withTopic leaves out the pair that
        // has none.
        juce::Array<juce::var> brokers;
        for (auto& broker : mqttBrokers)
            if (broker.configLoadTopic.isNotEmpty() || broker.configUnloadTopic.isNotEmpty())
                brokers.add (showMqttBrokerFields().toVar (broker));
        set (root, "mqttBrokers", brokers);
        return root;
    }

    // The whole document and its text exist before the target is touched. No mode is passed, so
    // the file gets the default permission of writeFileAtomically, not the one for secrets. The
    // outcome is both logged and returned, and it is for the caller to tell the user of a failure.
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
        // Holds what the slots of one load share: the resolver, the result that collects counts
        // and flags, and the listener, which may be null. The references point to locals of
        // buildShow, so a reader must not outlive that call.
        struct SlotReader
        {
            MediaPathResolver& resolver;
            ConfigurationReader::Result& result;
            ShowReadListener* listener = nullptr;

            // Called for each path that was found somewhere other than where the file says. The
            // flag stays set once any path has been corrected, while the listener hears of each
            // one.
            void corrected()
            {
                result.pathsCorrected = true;
                if (listener != nullptr)
                    listener->pathCorrected();
            }

            // Builds one playlist item, with the path settled first and the other fields read
            // after it. An item whose file is not found keeps its path but is not added to
            // missingFiles, which counts slots.
            PlaylistItem readItem (const juce::var& iv)
            {
                PlaylistItem item;
                if (has (iv, "filePath"))
                {
                    auto fullPath = toText (get (iv, "filePath"));
                    // An item's search is not announced: the status line speaks of slots.
                    auto found = resolver.resolve (fullPath, toText (get (iv, "relativeFilePath")), false);
                    if (found.found)
                    {
                        // The resolver's path is taken over even when it differs from the file's,
                        // so the next save stores the place where the media was found.
                        item.filePath = found.path;
                        if (found.corrected)
                            corrected();
                    }
                    else if (found.how == MediaPathResolver::Result::How::silent)
                    {
                        log ("      WARNING: Playlist item file does not answer - kept at its path: " + found.path);
                        item.filePath = found.path;
                    }
                    else
                    {
                        // Kept as it is, so the next save writes it back unchanged.
                        item.filePath = fullPath;
                    }
                }
                playlistItemFields().read (iv, item);
                return item;
            }

            // Fills one slot in a fixed order: file, title, table fields, then the lists. The
            // title comes after the file so that the one stored in the show is the last to be set.
            // elementIndex is the position in the file's array and serves the log alone; it can
            // differ from the slot's place on the page.
            void readSlot (const juce::var& so, int elementIndex, SlotData& slot)
            {
                // The flag decides, not the path: a "filePath" in a slot without "hasFile" is
                // ignored. mediaCandidates applies the same test, so the files asked for ahead are
                // those looked up here.
                if (toBool (get (so, "hasFile")))
                {
                    auto fullPath = toText (get (so, "filePath"));
                    auto relative = toText (get (so, "relativeFilePath"));
                    log ("    Slot " + juce::String (elementIndex) + ": " + fullPath);
                    auto found = resolver.resolve (fullPath, relative);
                    if (found.how == MediaPathResolver::Result::How::silent)
                    {
                        // Its share does not answer: the slot keeps the file and plays it once
                        // the share answers again.
                        log ("      WARNING: File does not answer - kept at its path: " + found.path);
                        // A file that does not answer is not counted as missing, and its path is
                        // not reported as corrected.
                        slot.setFilePath (found.path);
                        if (has (so, "customTitle"))
                        {
                            slot.setCustomTitle (toText (get (so, "customTitle")));
                            log ("      Custom title: " + slot.title);
                        }
                    }
                    else if (found.found)
                    {
                        // These branches differ only in what they log; the slot is set up the same
                        // way after them.
                        if (found.how == MediaPathResolver::Result::How::absolute)
                        {
                            log ("      File found via absolute path");
                            // Nothing is stored here. slotToVar works out the relative path from
                            // the full one at each save, so the next save adds it to the file.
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
                        // A path without a form on this system gives an empty File, and the slot
                        // then keeps the text exactly as the file has it. The spelling is replaced
                        // only when this system would write the same path differently.
                        if (asFile != juce::File() && asFile.getFullPathName() != fullPath)
                            slot.missingFilePath = asFile.getFullPathName();
                        // Missing files do not make the load fail: the result still ends as ok,
                        // and this count tells the caller how many slots are affected.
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
                    // A slot without a file has its name under "slotName". The older "customTitle"
                    // is looked at only when that key is absent, so "slotName" wins if both are
                    // there.
                    slot.setCustomTitle (toText (get (so, "slotName")));
                    log ("    Slot " + juce::String (elementIndex) + " name: " + slot.title);
                }
                else if (has (so, "customTitle"))
                {
                    slot.setCustomTitle (toText (get (so, "customTitle")));
                    log ("    Slot " + juce::String (elementIndex) + " name (old format): " + slot.title);
                }

                // Runs for slots without a file too, so an empty slot or a scene gets back its
                // colour, volume and mode.
                slotFields().read (so, slot, log);

                std::vector<PlaylistItem> items;
                // The lists are read whatever the slot's mode is. The setter is called for an
                // empty array as well, but not when the key is absent, so the slot then keeps the
                // list it was made with.
                if (forEachObject (so, "playlistItems", [&] (const juce::var& iv) { items.push_back (readItem (iv)); }))
                {
                    slot.setPlaylistItems (items);
                    log ("      Loaded " + juce::String ((int) items.size()) + " playlist items");
                }

                if (std::vector<SceneMessage> messages; readList (so, "sceneMessages", records::sceneMessage(), messages))
                {
                    slot.setSceneMessages (messages);
                    log ("      Loaded " + juce::String ((int) messages.size()) + " scene messages");
                }

                // Both marker keys end in the same setter. A saved slot carries at most one of
                // them, depending on its mode; in a file with both, the playlist markers are set
                // last.
                auto readMarkers = [&] (const char* key, const char* what)
                {
                    if (std::vector<MessageMarker> markers; readList (so, key, records::marker(), markers))
                    {
                        slot.setMessageMarkers (markers);
                        log ("      Loaded " + juce::String ((int) markers.size()) + what);
                    }
                };
                readMarkers ("messageMarkers", " message markers");
                readMarkers ("playlistMessageMarkers", " playlist message markers");
            }
        };


        // Every media file the slots and playlist items of the file name, as their lookups ask
        // about them, so that all of them are asked for at once.
        juce::StringArray mediaCandidates (const juce::var& root, const MediaPathResolver& resolver)
        {
            juce::StringArray paths;
            // Remembers what has been added, so a file used by many slots is asked for once. The
            // array beside it keeps the order of first appearance, which a set would lose.
            std::set<juce::String> seen;
            auto add = [&] (const juce::var& object)
            {
                for (auto& path : resolver.candidates (toText (get (object, "filePath")), toText (get (object, "relativeFilePath"))))
                    if (seen.insert (path).second)
                        paths.add (path);
            };

            forEachObject (root, "pages", [&] (const juce::var& pv)
            {
                // The slots a page holds; the surplus of the file is not read.
                const auto slotCount = ConfigurationReader::gridDimension (pv, "rows") * ConfigurationReader::gridDimension (pv, "cols");
                int s = 0;
                forEachObject (pv, "slots", [&] (const juce::var& so)
                {
                    // Counts the way buildShow fills a page: entries that are not objects do not
                    // reach this point and use up no slot. With 2 rows and 3 columns, six objects
                    // are looked at and the seventh is left out. If one of the two places counts
                    // differently, files are asked about for nothing or looked up without having
                    // been asked ahead.
                    if (s++ >= slotCount)
                        return;
                    if (toBool (get (so, "hasFile")))
                        add (so);
                    // Outside the test for "hasFile", since a playlist slot can have items without
                    // a file of its own.
                    forEachObject (so, "playlistItems", [&] (const juce::var& iv)
                    {
                        if (has (iv, "filePath"))
                            add (iv);
                    });
                });
            });
            return paths;
        }
    }

    // Reads and checks the file without building a show or looking for media. Each failure comes
    // back as an error text in the result, with ok left unset, and buildShow passes that text on.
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
        // The size limit goes to the reading function, which reports a file above it through its
        // status. A file that disappears after the check above is caught by the "missing" status.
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

        // The file's folder travels with the parsed tree, because the relative paths of the media
        // are resolved against it later.
        return parseText (json::textFromBytes (whole.data.getData(), whole.data.getSize()), file.getParentDirectory());
    }

    // Returns an empty text when the content is accepted, otherwise the reason. On refusal the
    // root is set back to void, so the caller is not left with a tree it must not use. A file
    // without a "pages" array passes and becomes a show without pages; exactly maxPagesInFile
    // pages are still allowed.
    juce::String ConfigurationReader::checkText (const juce::String& text, juce::var& root)
    {
        juce::String parseError;
        if (! json::parse (text, root, parseError) || ! json::isObject (root))
        {
            root = juce::var();
            return "Invalid configuration file";
        }

        if (auto* pages = arrayOf (root, "pages"); pages != nullptr && pages->size() > maxPagesInFile)
        {
            // Taken before the root is cleared: the pages pointer leads into that tree and must
            // not be used once it has been released.
            const int count = pages->size();
            root = juce::var();
            return "Invalid configuration file: " + juce::String (count)
                 + " pages, at most " + juce::String (maxPagesInFile) + " are allowed";
        }
        return {};
    }

    // Tells whether a text would be refused as a file, without keeping the parsed tree. The size
    // is measured in UTF-8 bytes, as the limit applies to the file and not to the number of
    // characters: an "é" counts as two.
    juce::String ConfigurationReader::refusalOfFileText (const juce::String& text)
    {
        if ((juce::int64) text.getNumBytesAsUTF8() > maxFileSize)
            return "Configuration file is too large";
        juce::var root;
        return checkText (text, root);
    }

    // For text already in memory; the folder stands in for the place of the file when relative
    // paths are resolved. ok is set only after the check has passed, so a result with ok holds a
    // JSON object as its root.
    ParsedConfiguration ConfigurationReader::parseText (const juce::String& text, const juce::File& folder)
    {
        ParsedConfiguration parsed;
        parsed.error = checkText (text, parsed.root);
        if (parsed.error.isNotEmpty())
        {
            log ("ERROR: " + parsed.error);
            return parsed;
        }

        parsed.ok = true;
        parsed.folder = folder;
        log ("File parsed successfully");
        return parsed;
    }

    // A missing or unreadable value leaves n at 0, which is raised to the minimum. With limits of
    // 1 and 8, 0 gives 1, 4 stays 4 and 12 gives 8. Both buildShow and mediaCandidates size a page
    // through this function, which keeps their slot counts equal.
    int ConfigurationReader::gridDimension (const juce::var& page, const char* key)
    {
        int n = 0;
        json::read (page, key, n);
        return juce::jlimit (minGridSize, maxGridSize, n);
    }

    // Parses and builds in one call, for callers that want to hear only about a starting search.
    // The listener lives on this function's stack, which is enough because buildShow uses it only
    // until it returns. An empty callback is allowed.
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

    // The same as readFile for a text in memory, with the folder given by the caller because there
    // is no file to take it from.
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

    // Turns the parsed tree into a show. The settings are not changed here: the outputs' messages
    // are collected in the show and wait for mergeConfigMessages. The listener may be null; it is
    // called during this function, between the steps of each page.
    ConfigurationReader::Result ConfigurationReader::buildShow (const ParsedConfiguration& parsed, ShowReadListener* listener,
                                                                FileCheck checkFiles)
    {
        Result result;
        if (! parsed.ok)
        {
            result.error = parsed.error;
            return result;
        }

        const auto& root = parsed.root;
        auto* pages = arrayOf (root, "pages");

        MediaPathResolver resolver (parsed.folder, std::move (checkFiles));
        // The callback holds the bare listener pointer. It cannot outlast the call, as the
        // resolver that owns it is a local.
        if (listener != nullptr)
            resolver.onSearchStarting = [listener] { listener->searchStarting(); };
        // One question for all the files, so shares that do not answer cost one wait in all.
        resolver.askAhead (mediaCandidates (root, resolver));
        SlotReader slotReader { resolver, result, listener };
        auto& show = result.show;

        log ("Loading pages from configuration...");
        // Not an error: the rest of the file is still read, and the result is ok with no pages.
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
                    // The file's values as they are: a page without a name is named by make.
                    PageData stored;
                    // Cleared because the page table keeps the present value when the key is
                    // absent, and a new page's own name would then pass for the file's.
                    stored.name.clear();
                    pageFields().read (pv, stored);
                    const auto& name = stored.name;
                    // Logs the numbers of the file, not those of the page: a damaged file with 20
                    // rows shows 20 here, while the page gets 8.
                    log ("  Page name: " + name + ", rows: " + juce::String (stored.rows) + ", cols: " + juce::String (stored.cols));
                    // Pages hold 1 to 8 rows and columns; a damaged file cannot ask for more.
                    const auto rows = gridDimension (pv, "rows");
                    const auto cols = gridDimension (pv, "cols");

                    // A new page takes a palette colour at random; the file's colour replaces it.
                    const bool hasColour = has (pv, "standardColour");
                    const auto colour = hasColour ? colourFromText (toText (get (pv, "standardColour")))
                                                  : zentrel::app::SlotPalette::randomColour();

                    auto page = PageData::make (rows, cols, name, colour);
                    log ("  Page created");
                    if (hasColour)
                        log ("  Page color loaded: " + toText (get (pv, "standardColour")));
                    // Told before the slots are read, so the listener sees the page with its size,
                    // name and colour but without content. The page is moved into the show later,
                    // so the reference must not be kept after the call.
                    if (listener != nullptr)
                        listener->pageCreated (page);

                    log ("  Loading song slots...");
                    if (auto* slots = arrayOf (pv, "slots"))
                    {
                        log ("    Found " + juce::String (slots->size()) + " slots");
                        // Two positions run side by side: e through the file's entries, s through
                        // the page's slots. For [a, null, b], b stands at e = 2 but fills slot 1.
                        // The loop ends with whichever runs out first: surplus entries are
                        // dropped, and slots without an entry stay as make created them.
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
                    // The index is the page's place in the show, not in the file. They differ
                    // after an entry that is not an object: the pages of [x, null, y] are reported
                    // as 0 and 1.
                    if (listener != nullptr)
                        listener->pageSlotsRead ((int) show.pages.size() - 1, show.pages.back());
                }
                log ("Page " + juce::String (i + 1) + " loaded successfully");
            }
        }

        // Set before the read, so a file without the key opens at the first page.
        show.currentPage = 0;
        read (root, "currentPage", show.currentPage);

        // Only the configuration messages of the file's hosts and outputs are kept.
        show.hasOscHosts = forEachObject (root, "oscHosts", [&] (const juce::var& hv)
        {
            // The table has no endpoints, so the host starts without any and gets those that pass
            // the trigger test below. The flag set from the return value tells an absent list from
            // an empty one.
            auto host = showOscHostFields().fromVar (hv);
            forEachObject (hv, "endpoints", [&] (const juce::var& ev)
            {
                if (auto e = records::oscEndpoint().fromVar (ev); LifecycleTrigger::isConfigTrigger (e.trigger))
                    host.endpoints.push_back (e);
            });
            show.oscHosts.push_back (std::move (host));
        });

        show.hasMidiDevices = forEachObject (root, "midiDevices", [&] (const juce::var& dv)
        {
            auto device = showMidiDeviceFields().fromVar (dv);
            forEachObject (dv, "messages", [&] (const juce::var& mv)
            {
                // Filtered on reading as well as on writing, so a file that carries messages with
                // other triggers cannot bring them into the settings through the merge.
                if (auto m = showMidiMessageFields().fromVar (mv); LifecycleTrigger::isConfigTrigger (m.trigger))
                    device.messages.add (m);
            });
            show.midiDevices.push_back (std::move (device));
        });

        // No trigger test is needed here, as the broker table reads nothing but the identifying
        // names, the topics and their messages.
        show.hasMqttBrokers = readList (root, "mqttBrokers", showMqttBrokerFields(), show.mqttBrokers);

        result.ok = true;
        return result;
    }

    // Changes the settings lists in place and leaves the show as it is. It needs a show that
    // buildShow has filled, since the lists and their flags come from there. The three kinds do
    // not depend on each other.
    void ConfigurationReader::mergeConfigMessages (const ShowDocument& show,
                                                   std::vector<OSCHost>& oscHosts,
                                                   std::vector<MIDIDevice>& midiDevices,
                                                   std::vector<MQTTBroker>& mqttBrokers)
    {
        mergeOscHosts (show, oscHosts);
        mergeMidiDevices (show, midiDevices);
        mergeMqttBrokers (show, mqttBrokers);
    }

    namespace
    {
        // Merges the file's records of one kind into the settings list, telling the log.
        template <typename Record, typename Merge>
        void mergeFromFile (bool fileHasList, const std::vector<Record>& fromFile, const juce::String& kind, Merge merge)
        {
            // Without a list in the file the settings stay untouched. Otherwise the records are
            // merged in the file's order, so when two of them match the same entry, the later one
            // replaces the messages of the earlier.
            if (! fileHasList)
            {
                log ("No " + kind + " config messages in config file");
                return;
            }
            log ("Loading " + kind + " config messages...");
            for (auto& record : fromFile)
                merge (record);
            log (kind + " config messages loaded and merged");
        }
    }

    // A host matches by name, or by hostname and port together, so a renamed host is still found
    // through its address. The first match in the settings' order is taken, even when a later
    // entry would match by name. Unlike MIDI devices and MQTT brokers, an unknown host is added.
    void ConfigurationReader::mergeOscHosts (const ShowDocument& show, std::vector<OSCHost>& oscHosts)
    {
        mergeFromFile (show.hasOscHosts, show.oscHosts, "OSC", [&] (const OSCHost& fileHost)
        {
            auto it = std::find_if (oscHosts.begin(), oscHosts.end(), [&] (const OSCHost& h)
            {
                return h.name == fileHost.name || (h.hostname == fileHost.hostname && h.port == fileHost.port);
            });
            if (it == oscHosts.end())
            {
                OSCHost added = fileHost;
                // Added without endpoints, so new and known hosts go through the same steps below.
                added.endpoints.clear();
                oscHosts.push_back (std::move (added));
                // push_back can move the vector's storage, after which the old iterator must not
                // be used, so it is taken anew.
                it = std::prev (oscHosts.end());
            }
            auto& eps = it->endpoints;
            // The old configuration endpoints go first and the file's are then appended; endpoints
            // with other triggers stay, in their order. A host with [other, oldConfig] and a file
            // with [newConfig] ends as [other, newConfig]. Loading the same show twice therefore
            // does not double them.
            eps.erase (std::remove_if (eps.begin(), eps.end(), [] (const OSCEndpoint& e)
                       { return LifecycleTrigger::isConfigTrigger (e.trigger); }), eps.end());
            for (auto& e : fileHost.endpoints)
                eps.push_back (e);
        });
    }

    // Either the name or the port is enough for a match, so a device that was renamed or moved to
    // another port is still found. A device unknown to the settings is skipped with a warning and
    // not added.
    void ConfigurationReader::mergeMidiDevices (const ShowDocument& show, std::vector<MIDIDevice>& midiDevices)
    {
        mergeFromFile (show.hasMidiDevices, show.midiDevices, "MIDI", [&] (const MIDIDevice& fileDevice)
        {
            auto it = std::find_if (midiDevices.begin(), midiDevices.end(), [&] (const MIDIDevice& d)
            {
                return d.name == fileDevice.name || d.port == fileDevice.port;
            });
            if (it == midiDevices.end())
            {
                log ("WARNING: Config references MIDI device '" + fileDevice.name + "' which is not in settings - skipping");
                return;
            }
            // Collects the messages with other triggers in a new list, appends the file's and then
            // replaces the device's list as a whole, which avoids removing entries from the array
            // while going through it.
            juce::Array<MIDIMessageData> kept;
            for (auto& m : it->messages)
                if (! LifecycleTrigger::isConfigTrigger (m.trigger))
                    kept.add (m);
            kept.addArray (fileDevice.messages);
            it->messages = kept;
        });
    }

    // Stricter than the other two merges: name and hostname must both match. An unknown broker is
    // skipped with a warning, as the file holds no login to connect with.
    void ConfigurationReader::mergeMqttBrokers (const ShowDocument& show, std::vector<MQTTBroker>& mqttBrokers)
    {
        mergeFromFile (show.hasMqttBrokers, show.mqttBrokers, "MQTT", [&] (const MQTTBroker& fileBroker)
        {
            auto it = std::find_if (mqttBrokers.begin(), mqttBrokers.end(), [&] (const MQTTBroker& b)
            {
                return b.name == fileBroker.name && b.hostname == fileBroker.hostname;
            });
            if (it == mqttBrokers.end())
            {
                log ("WARNING: Config references MQTT broker '" + fileBroker.name + "' which is not in settings - skipping");
                return;
            }
            // All four values are taken over, empty ones too. A broker with only a load pair in
            // the file therefore loses the unload topic and message it had in the settings. Port,
            // login and client id stay those of the settings.
            it->configLoadTopic = fileBroker.configLoadTopic;
            it->configLoadMessage = fileBroker.configLoadMessage;
            it->configUnloadTopic = fileBroker.configUnloadTopic;
            it->configUnloadMessage = fileBroker.configUnloadMessage;
        });
    }
}
