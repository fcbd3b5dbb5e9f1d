/*
 * Pins the defaults and the rules of the show records, built directly in memory: a setter or
 * factory is called on a fresh record and the fields it derives are compared. Volumes are brought
 * into range, titles come from paths, and whether a slot is empty follows from its mode, its lists
 * and the caller's word on the file.
 */
#include "model/ShowRecords.h"
#include "TestSupport.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace zentrel::model;

TEST (SlotRecord, VolumeIsClampedToZeroToTwo)
{
    // NaN compares false with both bounds, so a clamp alone would not settle it; it reads as 1,
    // the volume a new slot has. Infinity ends at the upper bound.
    struct Case { float in, expected; } cases[] = {
        { -0.5f, 0.0f }, { 2.5f, 2.0f }, { 1.25f, 1.25f }, { 0.0f, 0.0f }, { 2.0f, 2.0f },
        { std::numeric_limits<float>::infinity(), 2.0f }, { std::nanf (""), 1.0f },
    };
    for (auto c : cases)
    {
        SlotData slot (0);
        slot.setVolume (c.in);
        EXPECT_EQ (c.expected, slot.volume) << "for " << c.in;
    }
}

TEST (SlotRecord, NewSlotAndMarkerDefaults)
{
    SlotData slot (4);
    // Indexes count from 0 and default titles from 1, so index 4 is titled "Slot 5".
    EXPECT_EQ ("Slot 5", slot.title);
    EXPECT_EQ (0xff555555u, slot.colour);
    EXPECT_TRUE (slot.useFadeIn);
    EXPECT_TRUE (slot.useFadeOut);
    EXPECT_EQ (1.0f, slot.volume);
    EXPECT_EQ ((int) SlotMode::Single, slot.slotMode);
    EXPECT_TRUE (slot.isEmpty (false));

    MessageMarker marker;
    EXPECT_EQ ((int) MessageTriggerType::TimePosition, marker.triggerType);
    EXPECT_EQ (0.0, marker.timePosition);
    EXPECT_TRUE (marker.message.enabled);
    EXPECT_EQ ((int) SceneMessageType::OSC, marker.message.type);
    EXPECT_EQ (9000, marker.message.oscPort);

    MIDICommandMapping mapping;
    EXPECT_EQ (-1, mapping.slotIndex);
    EXPECT_EQ (1883, MQTTBroker().port);
    EXPECT_EQ (5004, MIDIDevice().networkPort);
}

// Whether the slot's file is there is the caller's answer (the records never ask the disk; what
// counts as there, a folder or a path of another system not, is the media record's test).
TEST (SlotRecord, EmptinessDependsOnModeListsAndTheFileBeingThere)
{
    SlotData single (0);
    single.setFilePath ("/show/a.wav");
    EXPECT_TRUE (single.isEmpty (false));
    EXPECT_FALSE (single.isEmpty (true));

    SlotData playlist (0);
    playlist.slotMode = SlotMode::Playlist;
    EXPECT_FALSE (playlist.isEmpty (false)) << "a playlist slot is never empty, even without items";

    SlotData withItems (0);
    withItems.playlistItems.push_back ({});
    EXPECT_FALSE (withItems.isEmpty (false)) << "items kept from an earlier playlist";

    SlotData withMessages (0);
    withMessages.sceneMessages.push_back ({});
    EXPECT_FALSE (withMessages.isEmpty (false));
}

TEST (SlotRecord, TitlesComeFromPathsOfEitherSystem)
{
    // Only the last extension goes: "outro.final.wav" gives "outro.final". Both kinds of slash
    // separate folders, and a name whose only dot comes first is kept whole, as cutting there
    // would leave an empty title.
    struct Case { const char* path; const char* title; } cases[] = {
        { "C:\\Show\\Audio\\Intro Music.mp3", "Intro Music" },
        { "/home/show/audio/outro.final.wav", "outro.final" },
        { "D:\\mixed/folder\\no_extension", "no_extension" },
        { "relative\\name.", "name" },
        { "C:\\Music\\.mp3", ".mp3" },
        { "/home/show/.hidden", ".hidden" },
    };
    for (auto c : cases)
    {
        SlotData slot (0);
        slot.setFilePath (c.path);
        EXPECT_EQ (juce::String (c.title), slot.title) << c.path;
    }

    SlotData custom (0);
    custom.setCustomTitle ("Mine");
    // A missing file leaves filePath empty and keeps its path apart, where referencedPath() still
    // finds it; the title set by hand stays.
    custom.setMissingFile ("C:\\x\\gone.wav");
    EXPECT_EQ ("Mine", custom.title);
    EXPECT_TRUE (custom.missingFile);
    EXPECT_TRUE (custom.filePath.isEmpty());
    EXPECT_EQ ("C:\\x\\gone.wav", custom.referencedPath());

    custom.setFilePath ("/tmp/back.wav");
    EXPECT_FALSE (custom.missingFile);
    EXPECT_TRUE (custom.missingFilePath.isEmpty());
}

TEST (PageRecord, NamesAndSizes)
{
    // 2 x 3 gives six slots, so the last index is 5; the page's colour is handed down to its
    // slots.
    auto unnamed = PageData::make (2, 3, {}, 0xff112233);
    EXPECT_EQ ("Page", unnamed.name);
    ASSERT_EQ (6u, unnamed.slots.size());
    EXPECT_EQ (5, unnamed.slots[5].index);
    EXPECT_EQ (0xff112233u, unnamed.slots[5].colour);
    EXPECT_TRUE (PageData::make (0, 4, "Empty", 0).slots.empty());
}
