/*
 * Gives the show's plain records their behaviour: titles derived from file paths, field-by-field
 * comparison, the slot rules and the building of a page. A page's slots start with numbered
 * titles, which setFilePath and setMissingFile replace with one taken from the path until
 * setCustomTitle locks it. Comparisons nest, so a slot compares its playlist items, messages and
 * markers through their own operators, and the order of list entries counts. The field lists are
 * written by hand: a new stored field has to be added to its comparison too, or a change to it
 * goes unnoticed. Nothing here touches the disk.
 */
#include "model/ShowRecords.h"

#include <cmath>

namespace zentrel::model
{
    juce::String SlotMode::toLogText (int mode)
    {
        if (mode == Single)   return "Single";
        if (mode == Playlist) return "Playlist";
        return "Scene";
    }

    // Index of the last separator of either kind, or -1 when there is none. The larger index wins,
    // so a path that mixes both kinds is cut at the right place.
    static int lastSeparator (const juce::String& path)
    {
        return juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    }

    juce::String fileNameOfPath (const juce::String& path)
    {
        // Without a separator this is substring (0), the whole text. For "C:\music\a.wav" the last
        // separator is at 8, so the name starts at 9.
        return path.substring (lastSeparator (path) + 1);
    }

    juce::String titleFromPath (const juce::String& path)
    {
        auto name = fileNameOfPath (path);
        // A leading full stop is part of the name (".hidden" stays ".hidden").
        auto dot = name.lastIndexOfChar ('.');
        // Only the last extension goes: "a.tar.gz" gives "a.tar". A dot at 0 or no dot at all (-1)
        // keeps the whole name.
        return dot > 0 ? name.substring (0, dot) : name;
    }

    //==============================================================================
    bool PlaylistItem::operator== (const PlaylistItem& o) const
    {
        // The duration is left out because it is a cache: reading a file's length must not make
        // the item count as changed.
        return filePath == o.filePath && title == o.title && volume == o.volume
            && useFadeIn == o.useFadeIn && useFadeOut == o.useFadeOut
            && startTime == o.startTime && endTime == o.endTime;
    }

    bool SceneMessage::operator== (const SceneMessage& o) const
    {
        return type == o.type && enabled == o.enabled && name == o.name && trigger == o.trigger
            && delayMs == o.delayMs && oscAddress == o.oscAddress && oscValue == o.oscValue
            && oscValueType == o.oscValueType && oscHostname == o.oscHostname && oscPort == o.oscPort
            && midiDeviceName == o.midiDeviceName && midiType == o.midiType && midiChannel == o.midiChannel
            && midiData1 == o.midiData1 && midiData2 == o.midiData2 && mqttBrokerName == o.mqttBrokerName
            && mqttTopic == o.mqttTopic && mqttPayload == o.mqttPayload;
    }

    bool MessageMarker::operator== (const MessageMarker& o) const
    {
        return triggerType == o.triggerType && timePosition == o.timePosition && message == o.message;
    }

    bool OSCEndpoint::operator== (const OSCEndpoint& o) const
    {
        return endpoint == o.endpoint && value == o.value && valueType == o.valueType
            && trigger == o.trigger && enabled == o.enabled;
    }

    bool OSCHost::operator== (const OSCHost& o) const
    {
        return name == o.name && hostname == o.hostname && port == o.port && enabled == o.enabled
            && endpoints == o.endpoints;
    }

    bool MIDIMessageData::operator== (const MIDIMessageData& o) const
    {
        return name == o.name && type == o.type && channel == o.channel && data1 == o.data1
            && data2 == o.data2 && pitchBend == o.pitchBend && trigger == o.trigger && enabled == o.enabled;
    }

    bool MIDIDevice::operator== (const MIDIDevice& o) const
    {
        return name == o.name && connectionType == o.connectionType && port == o.port
            && networkHost == o.networkHost && networkPort == o.networkPort && enabled == o.enabled
            && messages == o.messages;
    }

    bool MIDICommandMapping::operator== (const MIDICommandMapping& o) const
    {
        return commandType == o.commandType && midiChannel == o.midiChannel && midiType == o.midiType
            && data1 == o.data1 && slotIndex == o.slotIndex && enabled == o.enabled;
    }

    bool MQTTBroker::operator== (const MQTTBroker& o) const
    {
        return name == o.name && hostname == o.hostname && port == o.port && username == o.username
            && password == o.password && clientId == o.clientId && enabled == o.enabled
            && startupTopic == o.startupTopic && startupMessage == o.startupMessage
            && shutdownTopic == o.shutdownTopic && shutdownMessage == o.shutdownMessage
            && bothTopic == o.bothTopic && bothMessage == o.bothMessage
            && configLoadTopic == o.configLoadTopic && configLoadMessage == o.configLoadMessage
            && configUnloadTopic == o.configUnloadTopic && configUnloadMessage == o.configUnloadMessage;
    }

    //==============================================================================
    SlotData::SlotData (int slotIndex)
        : index (slotIndex), title ("Slot " + juce::String (slotIndex + 1))
    {
    }

    void SlotData::setVolume (float v)
    {
        // NaN has to be caught first: every comparison with it is false, so jlimit would let it
        // through, and the slot would then never equal even itself in sameRecord.
        if (std::isnan (v))
            v = 1.0f;
        volume = juce::jlimit (zentrel::model::minSlotVolume, zentrel::model::maxSlotVolume, v);
    }

    // The path is read again for the title after missingFilePath has been cleared, so it must not
    // be a reference to that member; referencedPath() returns a copy. An empty path gives an empty
    // title, not "Slot n", unless the title is custom.
    void SlotData::setFilePath (const juce::String& path)
    {
        filePath = path;
        missingFile = false;
        missingFilePath.clear();
        if (! hasCustomTitle)
            title = zentrel::model::titleFromPath (path);
    }

    void SlotData::setCustomTitle (const juce::String& text)
    {
        title = text;
        hasCustomTitle = true;
    }

    // As filePath is left alone, referencedPath() gives the missing path only while filePath is
    // empty.
    void SlotData::setMissingFile (const juce::String& path)
    {
        missingFile = true;
        missingFilePath = path;
        if (! hasCustomTitle)
            title = zentrel::model::titleFromPath (path);
    }

    // Title, colour, markers and a remembered missing path do not count, so a single slot whose
    // file was not found is empty here when the caller passes false.
    bool SlotData::isEmpty (bool fileIsThere) const
    {
        return slotMode == SlotMode::Single && ! fileIsThere
            && playlistItems.empty() && sceneMessages.empty();
    }

    bool SlotData::sameRecord (const SlotData& o) const
    {
        return index == o.index && title == o.title && filePath == o.filePath && colour == o.colour
            && hasCustomTitle == o.hasCustomTitle && hasCustomColour == o.hasCustomColour
            && slotMode == o.slotMode && playlistItems == o.playlistItems
            && sceneMessages == o.sceneMessages && messageMarkers == o.messageMarkers
            && volume == o.volume && singlePlayback == o.singlePlayback && loop == o.loop
            && useFadeIn == o.useFadeIn && useFadeOut == o.useFadeOut && monitorFlag == o.monitorFlag
            && missingFile == o.missingFile && missingFilePath == o.missingFilePath
            && startTime == o.startTime && endTime == o.endTime;
    }

    // The page keeps the sizes as given, without clamping them to maxGridSize. A 2 x 3 page gets
    // indices 0 to 5, titled "Slot 1" to "Slot 6"; index 4 is row 1, column 1, counted from 0.
    PageData PageData::make (int rows, int cols, const juce::String& name, juce::uint32 standardColour)
    {
        PageData page;
        page.name = name.isEmpty() ? juce::String ("Page") : name;
        page.rows = rows;
        page.cols = cols;
        page.standardColour = standardColour;
        // Each size is tested by itself, since two negative ones would have a positive product.
        if (rows > 0 && cols > 0)
        {
            page.slots.reserve ((size_t) (rows * cols));
            for (int i = 0; i < rows * cols; ++i)
            {
                SlotData slot (i);
                // Set directly, so hasCustomColour stays false and the colour still counts as the
                // page's.
                slot.colour = standardColour;
                page.slots.push_back (std::move (slot));
            }
        }
        return page;
    }
}
